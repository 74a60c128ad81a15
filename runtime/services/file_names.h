#pragma once
// File names, sizes and clean-up helpers shared by capture, import and export.
// Names are bytes in the system code page (UTF-8 on this system).

#include <cstdint>
#include <string>
#include <string_view>

namespace pgh {

// Removes every ' " and +, then turns > < * ? : & = % | / \ and space into "_".
std::string FormatCorrectFileName(const std::string& Name);

// The name itself when nothing of that name exists, else the first free "Base[n]Ext" (Ext is
// the extension with its dot). Files try n = 1..100 and take the candidate with 100 even when
// it exists; folders (IsDirectory) count on without limit.
std::string FormatUniqueFileName(const std::string& Name, bool IsDirectory);

// What a file's name says of its content, by its extension (ASCII case ignored): a web page
// (htm, html, xhtml, shtml), plain text (txt, text), other text (md, csv, xml, log) or none of
// these. Pages and plain texts are what an import of files makes articles of; every text kind
// is searchable.
enum class TTextFileKind { None, Page, PlainText, OtherText };
TTextFileKind TextFileKindOfName(std::string_view FileName);

// A readable, non-empty file whose first 101 bytes hold no byte below 8 and none in 14..30.
bool IsTextFile(const std::string& FileName);

// "1000 KB", "1.5 KB", "1 MB": up to 1,024,000 bytes in KB, above in MB, one decimal at most.
std::string FormatSizeName(std::int64_t Size);

// Deletes the folder and everything in it without asking; failures leave what could not be
// deleted. Symbolic links inside are removed, never followed. ProgressTitle is accepted for
// callers that show one; nothing is shown.
void WinDeleteDirectory(const std::string& Dir, const std::string& ProgressTitle = {});

// Removes a library folder's leftover engine files: "dblog.txt", every "*.lck", and every
// "*.udx" renamed to a free "*.pbk" name. Failures are ignored file by file.
void DeleteTempDatabaseFiles(const std::string& Folder);

}  // namespace pgh
