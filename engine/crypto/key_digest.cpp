/*
 * Turns a text into its SHA-1 digest as five big-endian words, and compares two digests without an
 * early exit.
 */
#include "engine/crypto/key_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "engine/errors/udb_error.h"

namespace pgh {

TKeyDigest Sha1Words(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest, or a length other than 20 bytes, raises kErrInternal instead of returning a
    // partial digest.
    if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr) || length != 20)
        RaiseUdbError(kErrInternal, "The SHA-1 digest could not be computed", "TSecurityManager",
                      "Sha1Words");
    // Digest bytes 0 to 3 become words[0] with byte 0 on top, so bytes 12 34 56 78 give
    // 0x12345678. The stack copy is wiped afterwards.
    TKeyDigest words{};
    for (int i = 0; i < 5; ++i)
        words[i] = uint32_t(digest[4 * i]) << 24 | uint32_t(digest[4 * i + 1]) << 16 |
                   uint32_t(digest[4 * i + 2]) << 8 | uint32_t(digest[4 * i + 3]);
    OPENSSL_cleanse(digest, sizeof digest);
    return words;
}

bool SameDigest(const TKeyDigest& a, const TKeyDigest& b) {
    uint32_t diff = 0;
    // Every word is ORed in, so the loop always runs five times wherever the digests differ.
    for (int i = 0; i < 5; ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

}  // namespace pgh
