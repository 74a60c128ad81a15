/*
 * Implements the strong and weak page ciphers and the per-file TPageCipher that chooses between
 * them by a store's access flags. TSchedule is defined only here, so the header needs no OpenSSL
 * include. TPageCipher starts with the keys and step mask from the settings, and SetStrongKey and
 * SetWeakKey replace those keys later. Encipher and Decipher work in place on one page of
 * kPageSize bytes.
 */
#include "engine/crypto/page_cipher.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3 but are exactly what the page format
// needs (a bare CFB-64 stream per page, the key schedule made from the raw key text).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "engine/crypto/crypto_settings.h"
#include "engine/storage/storage_layout.h"

namespace pgh {

struct TBlowfishCipher::TSchedule {
    BF_KEY key;
};

TBlowfishCipher::TBlowfishCipher(const std::string& key)
    : schedule_(std::make_unique<TSchedule>()) {
    // Key bytes past the 72nd are ignored, so two keys that agree in their first 72 bytes give the
    // same cipher.
    const int length = int(std::min<size_t>(key.size(), 72));
    BF_set_key(&schedule_->key, length, reinterpret_cast<const unsigned char*>(key.data()));
}

TBlowfishCipher::~TBlowfishCipher() {
    // The schedule is wiped before the unique_ptr frees it.
    OPENSSL_cleanse(schedule_.get(), sizeof(TSchedule));
}

void TBlowfishCipher::Encipher(uint8_t* data, size_t n) const {
    // A zero IV and num 0 on every call restart the feedback, so each page is enciphered on its
    // own; Decipher starts from the same state.
    unsigned char ivec[8] = {};
    int num = 0;
    BF_cfb64_encrypt(data, data, long(n), &schedule_->key, ivec, &num, BF_ENCRYPT);
}

void TBlowfishCipher::Decipher(uint8_t* data, size_t n) const {
    unsigned char ivec[8] = {};
    int num = 0;
    BF_cfb64_encrypt(data, data, long(n), &schedule_->key, ivec, &num, BF_DECRYPT);
}

uint32_t WeakCipherStep(uint32_t table_id, uint32_t mask) {
    // Masking and then setting bit 0 makes the step odd. Table 0x47 with mask 0x3F gives 7, and
    // table 0x40 gives 1.
    return (table_id & mask) | 1u;
}

void ApplyWeakCipher(const std::string& key, uint32_t step, uint8_t* data, size_t n) {
    const size_t length = key.size();
    size_t k = 0;
    // Reducing the step once keeps k below length after a single subtraction. With key length 71
    // and step 75, the advance is 4, so k runs 0, 4, ..., 68, and then 72 - 71 = 1.
    const size_t advance = step % length;
    for (size_t i = 0; i < n; ++i) {
        data[i] ^= uint8_t(key[k]);
        k += advance;
        if (k >= length) k -= length;
    }
}

std::string ScrambleTableName(const std::string& name) {
    std::string out = name;
    // Step 1 walks the weak key bytes in order. The key is read from the settings each time, not
    // taken from any cipher's SetWeakKey.
    ApplyWeakCipher(WeakCryptKey(), 1, reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

TPageCipher::TPageCipher()
    : strong_(std::make_unique<TBlowfishCipher>(DefaultCryptKey())),
      weak_key_(WeakCryptKey()),
      step_mask_(WeakStepMask()) {}

TPageCipher::~TPageCipher() {
    OPENSSL_cleanse(weak_key_.data(), weak_key_.size());
}

void TPageCipher::SetStrongKey(const std::string& key) {
    // An empty text selects DefaultCryptKey(). The replaced cipher's destructor wipes its old
    // schedule.
    strong_ = std::make_unique<TBlowfishCipher>(key.empty() ? DefaultCryptKey() : key);
}

std::unique_ptr<TPageCipher> MakePageCipher(const std::string& master_key) {
    auto cipher = std::make_unique<TPageCipher>();
    cipher->SetStrongKey(master_key);
    return cipher;
}

void TPageCipher::SetWeakKey(const std::string& key) {
    // The old key bytes are wiped before the string is reassigned.
    OPENSSL_cleanse(weak_key_.data(), weak_key_.size());
    weak_key_ = key.empty() ? WeakCryptKey() : key;
}

void TPageCipher::Encipher(uint32_t flags, uint32_t owner, uint8_t* page) {
    // The strong flag wins when both flags are set, and a page with neither flag is left as it is.
    // owner matters only for the weak step.
    if (flags & kAccessStrongCrypt)
        strong_->Encipher(page, kPageSize);
    else if (flags & kAccessWeakCrypt)
        ApplyWeakCipher(weak_key_, WeakCipherStep(owner, step_mask_), page, kPageSize);
}

void TPageCipher::Decipher(uint32_t flags, uint32_t owner, uint8_t* page) {
    if (flags & kAccessStrongCrypt)
        strong_->Decipher(page, kPageSize);
    else if (flags & kAccessWeakCrypt)
        ApplyWeakCipher(weak_key_, WeakCipherStep(owner, step_mask_), page, kPageSize);
}

}  // namespace pgh
