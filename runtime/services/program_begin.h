#pragma once
// Start-up paths of the suite's programs and the search for library files.
//
// Folders are written with the system's separator "/"; "with its trailing separator" means a
// folder name that ends in "/". Names are 8-bit strings in the system code page, the start-up
// globals wide (UTF-16). Thread: the user-interface thread.

#include <string>
#include <vector>

namespace pgh {

// Set once by PghProgramBegin and read thereafter.
extern std::u16string Global_RegExeFileName;  // the "ExeName" setting
extern std::u16string Global_ExeFilePath;     // folder of the running program, trailing "/"
extern std::u16string Global_TempPath;        // GetTempDirectory()

// Called once at start by the suite's programs before anything reads the globals.
void PghProgramBegin();

// The suite's private per-user temporary folder with its trailing "/" (at most 255 bytes); an
// empty string when no safe folder is available (see platform/files/paths.h), so that nothing
// is ever written to a folder other users can reach.
std::string GetTempDirectory();

// The full name of the running program (from /proc/self/exe); empty when unknown.
std::string CurrentExeFileName();

// Appends Folder + name for every entry of Folder whose name matches Mask (any kind of entry;
// "." and ".." never match). Matching is as the suite's masks have always worked: "*" and "?"
// wildcards, letters compared without regard to case, "*.*" matching every name. Names come in
// byte order. With Recursive, subfolders (real folders, not links, not hidden dot-folders) are
// searched the same way after the folder's own entries. A "/" is added to Folder when it lacks
// one. True when an entry matched at any level; a blank mask returns false at once.
bool SearchFile(const std::string& Folder, const std::string& Mask, std::vector<std::string>& List,
                bool Recursive);

// Appends the full names of the library files ("*.pgl") found directly in each folder of the
// "SearchPath" setting, in its order (pieces trimmed, empty pieces skipped). Duplicates stay.
void SearchAllLibrary(std::vector<std::string>& List);

}  // namespace pgh
