#pragma once
// MIME types and type descriptions of files, from the registry's file-type keys under
// HKEY_CLASSES_ROOT and, where those hold nothing, from the system's shared MIME database.
//
// Results are UTF-8 bytes, which is the system code page here; where the system code page
// differs, the conversion of the text layer belongs at these returns.

#include <string>

namespace pgh {

// The "Content Type" value of HKEY_CLASSES_ROOT\<extension of the URL's file name>; else the
// MIME database's type of that extension; else "text/html".
std::string GetUrlMimeType(const std::string& Url);

// The description of the file's extension: HKEY_CLASSES_ROOT\<extension> names a class whose
// default value describes it; else the MIME database's description of the extension's type;
// else the extension followed by " 文件".
std::string GetFileTypeName(const std::string& FileName);

}  // namespace pgh
