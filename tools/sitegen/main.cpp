// pgh_make_site DIR [--sections N] [--pages N] [--pictures N]: writes a small site of pages
// with pictures and style sheets into DIR and lists its pages.
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/sitegen/site_generator.h"

int main(int argc, char** argv) {
    pgh::sitegen::TSiteOptions options;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Each of the three count options names the field its value goes into; any other argument
        // gives null.
        int* target = a == "--sections"   ? &options.Sections
                      : a == "--pages"    ? &options.PagesPerSection
                      : a == "--pictures" ? &options.PicturesPerPage
                                          : nullptr;
        // An option needs a following value; std::atoi turns a non-number into 0.
        if (target && i + 1 < argc) {
            *target = std::atoi(argv[++i]);
        } else if (!target && dir.empty() && a[0] != '-') {
            dir = a;
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty() || options.Sections < 0 || options.PagesPerSection < 0 ||
        options.PicturesPerPage < 0) {
        std::cerr << "Usage: pgh_make_site DIR [--sections N] [--pages N] [--pictures N]\n";
        return 2;
    }
    try {
        for (const auto& page : pgh::sitegen::GenerateSite(dir, options))
            std::cout << page.Path << "\t" << page.Title << "\n";
    } catch (const std::exception& e) {
        std::cerr << "pgh_make_site: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
