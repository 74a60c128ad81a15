#pragma once
// Making pictures of the library's icons (IPghLibrary::GetDatabaseIconList) needs the
// user-interface layer, which installs its filler here (the views do when they are loaded); the
// object model only reads the icons' bitmaps. Without a filler, as in a program without a user
// interface, GetDatabaseIconList leaves the list as it is.

#include <string>
#include <vector>

namespace pgh {

struct TPghImageList;

// Replaces Images' pictures with one picture of its size per bitmap, in order.
using TIconListFiller = void (*)(const std::vector<std::string>& Bitmaps, TPghImageList& Images);

// Installs the filler (nullptr removes it). Thread: the user-interface thread.
void InstallIconListFiller(TIconListFiller Filler);
TIconListFiller InstalledIconListFiller();

}  // namespace pgh
