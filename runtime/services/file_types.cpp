/*
 * Answers what a file's or URL's extension stands for: first from the registry's file-type keys
 * under HKEY_CLASSES_ROOT, then from the shared MIME database, then with a fixed fallback. Both
 * lookups cut the extension with ExtensionOf, and an empty registry value counts as missing and
 * falls through to the next source.
 */
#include "runtime/services/file_types.h"

#include "platform/registry/registry.h"
#include "runtime/services/mime_database.h"
#include "runtime/services/url_names.h"

namespace pgh {

namespace {

// The extension with its dot, from the last path component ("" when there is none).
std::string ExtensionOf(const std::string& name) {
    std::size_t dot = name.find_last_of('.');
    std::size_t sep = name.find_last_of("/\\");
    // A dot before the last separator belongs to a folder, so "a.b/c" gives "" and "x/y.tar.gz"
    // gives ".gz".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return {};
    return name.substr(dot);
}

}  // namespace

std::string GetUrlMimeType(const std::string& Url) {
    const std::string ext = ExtensionOf(GetUrlFileName(Url));
    if (!ext.empty()) {
        std::optional<std::string> type =
            registry::GetString(HKEY_CLASSES_ROOT, ext, "Content Type");
        if (type && !type->empty()) return *type;
        std::string system_type = MimeTypeOfExtension(ext);
        if (!system_type.empty()) return system_type;
    }
    return "text/html";
}

std::string GetFileTypeName(const std::string& FileName) {
    const std::string ext = ExtensionOf(FileName);
    if (!ext.empty()) {
        std::optional<std::string> cls = registry::GetString(HKEY_CLASSES_ROOT, ext, "");
        if (cls && !cls->empty()) {
            std::optional<std::string> description =
                registry::GetString(HKEY_CLASSES_ROOT, *cls, "");
            if (description && !description->empty()) return *description;
        }
        std::string system = MimeTypeDescription(MimeTypeOfExtension(ext));
        if (!system.empty()) return system;
    }
    // With no extension this is " 文件": a leading space and no extension text.
    return ext + " 文件";
}

}  // namespace pgh
