#pragma once
// The engine's one error type. Every engine failure is an EUdbDatabaseError carrying a numeric
// code from the engine's code table, the code's text, an optional detail and the name of the
// component that raised it. Raise through RaiseUdbError so the engine log sees every raise.

#include <stdexcept>
#include <string>
#include <string_view>

namespace pgh {

class EUdbDatabaseError : public std::runtime_error {
public:
    // The message is "The Tabula database engine raised an error\r\n %s (error code #%d) - %s"
    // with a detail, "The Tabula database engine raised an error\r\n (error code #%d). %s"
    // without one.
    EUdbDatabaseError(int code, std::string detail, std::string component = {});

    int ErrorCode() const { return code_; }
    const std::string& CodeText() const { return code_text_; }
    const std::string& Detail() const { return detail_; }
    const std::string& Component() const { return component_; }

private:
    int code_;
    std::string code_text_;
    std::string detail_;
    std::string component_;
};

// The text of a code, "Error code unknown" for a code the table does not hold.
const char* UdbErrorCodeText(int code);

// Formats the message of an error as the engine shows it.
std::string FormatUdbErrorMessage(int code, const std::string& detail);

// Writes the raise to the engine log under `operation` (such as "TDiskMgr.Open") and throws.
[[noreturn]] void RaiseUdbError(int code, std::string detail = {}, std::string_view component = {},
                                std::string_view operation = {});

}  // namespace pgh
