#pragma once
// A list of equally sized pictures, as the library's icon list fills it
// (IPghLibrary::GetDatabaseIconList). Pixels of an image's mask colour are transparent.

#include <vector>

#include <QImage>

namespace pgh {

struct TPghImageList {
    int Width = 16;
    int Height = 16;
    std::vector<QImage> Images;
};

}  // namespace pgh
