#pragma once
// UTF-8 <-> UTF-16 for the COM layer's wide strings. Malformed input never fails: each bad
// byte (or unpaired surrogate) becomes U+FFFD.

#include <string>
#include <string_view>

namespace pgh::com {

std::u16string WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::u16string_view wide);

}  // namespace pgh::com
