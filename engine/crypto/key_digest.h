#pragma once
// SHA-1 digests of key and password texts as the five 32-bit words H0..H4 of the digest; they
// are what the security header and the user table store (never the texts themselves).

#include <array>
#include <cstdint>
#include <string_view>

namespace pgh {

using TKeyDigest = std::array<uint32_t, 5>;

TKeyDigest Sha1Words(std::string_view text);

// Compares two digests in time independent of where they differ.
bool SameDigest(const TKeyDigest& a, const TKeyDigest& b);

}  // namespace pgh
