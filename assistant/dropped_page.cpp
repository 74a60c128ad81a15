/*
 * Turns the two data formats of a drop into a TDroppedPage. ReadDroppedPage splits the text and
 * the HTML description into lines with SplitLines and trims with Trim. The title comes from the
 * text's first line and the address from the description's eighth line, both converted from the
 * system code page by SystemToUtf16. The description's lines from the tenth on are joined again
 * and passed to DecodeDroppedHtml, which turns UTF-8 bytes into UTF-16.
 */
#include "assistant/dropped_page.h"

#include <vector>

#include "platform/text/code_page.h"

namespace pgh::assistant {

namespace {

// Lines as the system's string lists split text: at CR LF, LF or CR; a final line break does
// not start another line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only CR and LF end a line; every other byte just extends the current one.
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one break, so "a\r\nb" gives two lines, not three with an empty one
        // between.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A trailing piece is kept only if it is not empty, so "a\n" gives {"a"} while "a\n\nb" gives
    // {"a", "", "b"}.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Trims spaces and control characters at both ends, as the system's Trim does.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::u16string DecodeDroppedHtml(std::string_view Bytes) {
    std::u16string out;
    // Each input byte gives at most one UTF-16 unit, since a four-byte sequence gives two, so this
    // reservation is never outgrown.
    out.reserve(Bytes.size());
    std::size_t i = 0;
    auto cont = [&](std::size_t k) {
        return char32_t(static_cast<unsigned char>(Bytes[i + k]) & 0x3F);
    };
    while (i < Bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(Bytes[i]);
        std::size_t length = 1;
        char32_t c = lead;
        if (lead >= 0xF8) {
            c = 0xFFFD;  // no UTF-8 sequence starts so
        } else if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        // For example, "ab\xE4\xB8" stops after "ab": the three-byte lead would need a byte past
        // the end.
        if (i + length > Bytes.size()) break;  // cut off by the end of the text
        switch (length) {
            case 2:
                c = (char32_t(lead & 0x1F) << 6) | cont(1);
                break;
            case 3:
                c = (char32_t(lead & 0x0F) << 12) | (cont(1) << 6) | cont(2);
                break;
            case 4:
                c = (char32_t(lead & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
                if (c < 0x10000 || c > 0x10FFFF) c = 0xFFFD;
                break;
            default:
                break;
        }
        // Worked example: U+1F600 minus 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and
        // 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += length;
    }
    return out;
}

std::optional<TDroppedPage> ReadDroppedPage(const std::optional<std::string>& HtmlFormat,
                                            const std::optional<std::string>& Text) {
    if (!HtmlFormat && !Text) return std::nullopt;
    TDroppedPage page;
    if (Text) {
        const std::vector<std::string_view> lines = SplitLines(*Text);
        // Only the first line becomes the title; an empty text gives no lines and leaves Title
        // empty.
        if (!lines.empty()) page.Title = SystemToUtf16(Trim(lines[0]));
    }
    if (!HtmlFormat) {
        // Text is present here, since both formats missing returned above; it is wrapped whole and
        // untrimmed, line breaks included.
        page.Src = u"<pre>" + SystemToUtf16(Text.value_or(std::string())) + u"</pre>";
        return page;
    }
    const std::vector<std::string_view> lines = SplitLines(*HtmlFormat);
    if (lines.size() > 7) {
        const std::string_view source = Trim(lines[7]);
        // The first colon ends the field name, so later colons stay in the address:
        // "SourceURL:u:v" gives "u:v"; no colon gives an empty address.
        const std::size_t colon = source.find(':');
        std::string url =
            colon == std::string_view::npos ? std::string() : std::string(source.substr(colon + 1));
        if (url.find("http://localhost") != std::string::npos) url = "localhost://";
        page.Url = SystemToUtf16(url);
    }
    std::string rest;
    // The first nine lines (indices 0 to 8) are skipped; a description with nine lines or fewer
    // leaves Src empty.
    for (std::size_t i = 9; i < lines.size(); ++i) {
        if (i > 9) rest += "\r\n";
        rest += lines[i];
    }
    page.Src = DecodeDroppedHtml(rest);
    return page;
}

}  // namespace pgh::assistant
