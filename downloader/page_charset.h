#pragma once
// The text of a fetched page: its charset from the HTTP header or the page's own meta tag, and
// its conversion to the system code page without losing a character.

#include <string>
#include <string_view>

namespace pgh::downloader {

// The charset of a Content-Type value ("text/html; charset=GBK" -> "GBK"); empty when none.
std::string CharsetOfContentType(std::string_view ContentType);
// The charset a page declares in a meta tag (<meta charset=...> or the http-equiv form) within
// its first 8 KB; empty when none.
std::string CharsetOfMeta(std::string_view Html);

struct TDecodedPage {
    std::u16string Text;
    std::string Charset;       // the label used (as declared), or "UTF-8" / "ISO-8859-1"
    std::string UnknownLabel;  // a declared label that could not be used, else empty
};

// Decodes a page with the charset of its Content-Type header, else of its meta tag. Without a
// usable label it is read as UTF-8 when it is valid UTF-8, else as ISO-8859-1 (which keeps
// every byte). Bytes invalid in the chosen charset become U+FFFD.
TDecodedPage DecodePage(std::string_view Bytes, std::string_view ContentType);

// Text in the system code page, every character the code page cannot hold written as a numeric
// character reference ("&#8364;"), so none is dropped or turned into "?".
std::string ToSystemWithReferences(std::u16string_view Text);

}  // namespace pgh::downloader
