/*
 * Converts between the terminal's UTF-8 and the UTF-16 and system-code-page text the library uses,
 * refusing any text that does not survive the round trip. It also formats resource kinds and dates
 * for output. FromTerminal underlies CheckedText, CheckedName and SystemPath, so each of them
 * refuses invalid UTF-8 before its own check.
 */
#include "tools/pagehoard/cli_text.h"

#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"
#include "tools/pagehoard/cli_error.h"

namespace pgh::cli {

namespace {

// Only space, tab, CR and LF count as blank; an empty text is blank.
bool IsBlank(std::u16string_view text) {
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
    return true;
}

}  // namespace

// Valid means that converting the UTF-16 result back gives exactly the same bytes; any input where
// it does not is refused.
std::u16string FromTerminal(std::string_view Utf8, std::string_view What) {
    std::u16string text = Utf8ToUtf16(Utf8);
    if (Utf16ToUtf8(text) != Utf8)
        throw TCliError("the " + std::string(What) + " is not valid UTF-8 text");
    return text;
}

std::string ToTerminal(std::u16string_view Text) {
    return Utf16ToUtf8(Text);
}

// Also refuses text that changes on a round trip through the system code page, naming that code
// page in the message.
std::u16string CheckedText(std::string_view Utf8, std::string_view What) {
    std::u16string text = FromTerminal(Utf8, What);
    if (SystemToUtf16(Utf16ToSystem(text)) != text)
        throw TCliError("the " + std::string(What) + " \"" + std::string(Utf8) +
                        "\" has characters that the system code page (" +
                        std::to_string(SystemCodePage()) + ") cannot hold");
    return text;
}

// Refuses names that are empty or only blanks. The length limit is counted in system-code-page
// bytes, not in characters.
std::u16string CheckedName(std::string_view Utf8, std::size_t MaxBytes, std::string_view What) {
    std::u16string name = CheckedText(Utf8, What);
    if (IsBlank(name)) throw TCliError("the " + std::string(What) + " is empty");
    const std::size_t bytes = Utf16ToSystem(name).size();
    if (bytes > MaxBytes)
        throw TCliError("the " + std::string(What) + " is too long (" + std::to_string(bytes) +
                        " bytes, at most " + std::to_string(MaxBytes) + ")");
    return name;
}

// Returns the name in the system code page, refusing a name that does not convert back to the same
// text.
std::string SystemPath(std::string_view Utf8) {
    std::u16string text = FromTerminal(Utf8, "file name");
    std::string path = Utf16ToSystem(text);
    if (SystemToUtf16(path) != text)
        throw TCliError("the file name \"" + std::string(Utf8) +
                        "\" cannot be written in the system code page");
    return path;
}

// Any type not listed here is shown as "resource".
std::string KindName(std::int32_t ResType) {
    switch (ResType) {
        case kResTypeArticle:
            return "article";
        case kResTypeCategory:
            return "category";
        case kResTypeAttachment:
            return "attachment";
        case kResTypeRecycleBin:
            return "recycle bin";
        case kResTypeLibrary:
            return "library";
        default:
            return "resource";
    }
}

// The date and time texts come in the system code page, joined by a space, and are converted to
// UTF-8 for the terminal.
std::string DateTimeText(DATE Value) {
    return SystemToUtf8(DateToText(Value) + " " + TimeToText(Value));
}

}  // namespace pgh::cli
