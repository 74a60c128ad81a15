/*
 * Builds a demo site on disk: per section a shared banner GIF, per page a style sheet, pictures
 * and the HTML referencing them, then an index linking every page. One seed counter runs across
 * all pages, and each page's record pairs the local names an import would give its files with
 * their paths.
 */
#include "tools/sitegen/site_generator.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace pgh::sitegen {

namespace fs = std::filesystem;

namespace {

const char* const kSections[] = {"Travel", "Recipes", "Gardening", "Astronomy"};
// The first pages of each section.
const char* const kTopics[][3] = {{"Night train to Xi'an", "Harbour walk", "Old town by bicycle"},
                                  {"Green tea bread", "Dumplings", "Plum soup"},
                                  {"Tomatoes in pots", "Winter roses", "Compost"},
                                  {"Watching Jupiter", "The Orion nebula", "A clear night"}};

void Write(const fs::path& file, const std::string& bytes) {
    // Creates the missing folders first; a file that cannot be opened also throws, since the
    // failed open leaves the stream failing at flush.
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string SectionName(int s) {
    const int known = static_cast<int>(std::size(kSections));
    // Sections past the named ones get numbered names: index 5 gives "Section 6".
    return s < known ? kSections[s] : "Section " + std::to_string(s + 1);
}

std::string PageTitle(int s, int p, int per_section) {
    // The first three pages of the four named sections take fixed topics; the rest are numbered
    // across the site, e.g. s=1, p=3 with 5 pages per section gives "Recipes page 9".
    if (s < static_cast<int>(std::size(kTopics)) && p < 3) return kTopics[s][p];
    return SectionName(s) + " page " + std::to_string(s * per_section + p + 1);
}

}  // namespace

std::string TinyGif(unsigned Seed) {
    // Header, logical screen 1x1 with a two-colour table, the table, an image descriptor and
    // the LZW data of one pixel of colour 0, then the trailer.
    std::string gif = "GIF89a";
    gif += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
    // Seed's low three bytes, lowest first, fill the first colour entry; higher bits are dropped.
    gif += static_cast<char>(Seed & 0xFF);
    gif += static_cast<char>((Seed >> 8) & 0xFF);
    gif += static_cast<char>((Seed >> 16) & 0xFF);
    gif += std::string("\xFF\xFF\xFF", 3);
    gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif += std::string("\x02\x02\x44\x01\x00", 5);
    gif += ';';
    return gif;
}

std::vector<TGeneratedPage> GenerateSite(const std::string& Dir, const TSiteOptions& Options) {
    const fs::path root(Dir);
    std::vector<TGeneratedPage> pages;
    std::string index = "<html><head><title>Demo site</title></head><body>\n<h1>Demo site</h1>\n";
    unsigned seed = 1;
    for (int s = 0; s < Options.Sections; ++s) {
        const std::string section = SectionName(s);
        const fs::path folder = root / section;
        // The banner's seed depends on the section only, so all pages of a section share one
        // picture.
        Write(folder / "img" / "banner.gif", TinyGif(0x102030u + static_cast<unsigned>(s)));
        index += "<h2>" + section + "</h2>\n";
        for (int p = 0; p < Options.PagesPerSection; ++p) {
            TGeneratedPage page;
            page.Title = PageTitle(s, p, Options.PagesPerSection);
            const std::string stem = "page" + std::to_string(p + 1);
            const std::string files = stem + "_files";
            page.Path = (folder / (stem + ".html")).string();
            // The trailing x keeps each word from being a prefix of another, as lantern1 would be
            // of lantern10.
            page.Word = "lantern" + std::to_string(s * Options.PagesPerSection + p + 1) + "x";
            // The seed advances only with pictures: with two per page the sheets get #100001,
            // #100003 and so on, and with none every sheet is the same.
            const std::string css = "body { font-family: serif; margin: 2em; }\nh1 { color: #" +
                                    std::to_string(100000 + seed) + "; }\n";
            Write(folder / files / "page.css", css);
            page.Files.emplace_back("page.css", (folder / files / "page.css").string());
            page.Files.emplace_back("banner.gif", (folder / "img" / "banner.gif").string());
            std::string html =
                "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + page.Title +
                "</title>\n<link rel=\"stylesheet\" href=\"" + files +
                "/page.css\">\n</head>\n<body>\n<img src=\"img/banner.gif\" "
                "alt=\"banner\">\n<h1>" +
                page.Title + "</h1>\n<p>Notes on " + page.Title + " in the section " + section +
                ", with the word " + page.Word + ".</p>\n";
            for (int k = 1; k <= Options.PicturesPerPage; ++k) {
                const std::string pic = "pic" + std::to_string(k) + ".gif";
                // The multiplier is odd, so seeds below 2^24 give distinct low 24 bits and thus
                // distinct colours, even though the unsigned product wraps.
                Write(folder / files / pic, TinyGif(seed++ * 2654435761u));
                page.Files.emplace_back(pic, (folder / files / pic).string());
                html += "<p><img src=\"" + files + "/" + pic + "\" alt=\"picture " +
                        std::to_string(k) + "\"></p>\n";
            }
            html += "<p><a href=\"../index.html\">All pages</a></p>\n</body>\n</html>\n";
            Write(page.Path, html);
            // Index links are relative to DIR, while each page links back with ../index.html.
            index +=
                "<p><a href=\"" + section + "/" + stem + ".html\">" + page.Title + "</a></p>\n";
            pages.push_back(std::move(page));
        }
    }
    index += "</body></html>\n";
    Write(root / "index.html", index);
    return pages;
}

}  // namespace pgh::sitegen
