#pragma once
// Small sites of pages for the tests, the import benchmark and the README's demo: HTML pages in
// section folders, each with a style sheet and pictures in a folder beside it and a banner
// picture that the section's pages share. Every byte is made here, so a fresh checkout needs no
// network and no outside files.
//
//   DIR/index.html                      links to every page
//   DIR/<section>/img/banner.gif        shared by the section's pages
//   DIR/<section>/<page>.html           <link href="<page>_files/page.css">, <img src=...>
//   DIR/<section>/<page>_files/page.css
//   DIR/<section>/<page>_files/picN.gif N = 1..PicturesPerPage, each a different GIF

#include <string>
#include <vector>

namespace pgh::sitegen {

struct TSiteOptions {
    int Sections = 2;
    int PagesPerSection = 3;
    int PicturesPerPage = 2;
};

struct TGeneratedPage {
    std::string Path;   // the page file
    std::string Title;  // its <title>
    std::string Word;   // a word that occurs in this page's text and in no other page
    // The files the page references inside its folder, as the local names an import gives
    // them ("pic1.gif") with the files' paths.
    std::vector<std::pair<std::string, std::string>> Files;
};

// Writes the site into Dir (created when missing) and returns its pages in section order.
// Throws std::runtime_error when a file cannot be written.
std::vector<TGeneratedPage> GenerateSite(const std::string& Dir, const TSiteOptions& Options);

// A valid 1x1 GIF picture whose colour comes from Seed.
std::string TinyGif(unsigned Seed);

}  // namespace pgh::sitegen
