#pragma once
// The two page ciphers of enciphered stores and the page cipher a database file uses.
//
// Strong: Blowfish in 64-bit cipher-feedback mode over the whole page, the key schedule made from
// every byte of the key text. The feedback state starts from zero for every page, so each page
// is enciphered on its own and the same plain page always gives the same stored bytes.
//
// Weak: byte i of the page is XORed with key byte k, where k starts at 0 for every page and moves
// on by a step s after each byte (modulo the key length). s is the store's table identifier masked
// with WeakStepMask() and made odd, so identifier 0 gives step 1. Applying it twice gives the page
// back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/udb_file.h"

namespace pgh {

class TBlowfishCipher {
  public:
    // key: 1 or more bytes (Blowfish uses at most the first 72).
    explicit TBlowfishCipher(const std::string& key);
    ~TBlowfishCipher();
    TBlowfishCipher(const TBlowfishCipher&) = delete;
    TBlowfishCipher& operator=(const TBlowfishCipher&) = delete;

    // Enciphers or deciphers n bytes in place from the zero starting state.
    void Encipher(uint8_t* data, size_t n) const;
    void Decipher(uint8_t* data, size_t n) const;

  private:
    struct TSchedule;
    std::unique_ptr<TSchedule> schedule_;
};

// The step of the weak cipher for a table identifier.
uint32_t WeakCipherStep(uint32_t table_id, uint32_t mask);
// XORs n bytes in place with key (which must not be empty), moving through it by step.
void ApplyWeakCipher(const std::string& key, uint32_t step, uint8_t* data, size_t n);
// A table name through the weak cipher with step 1: the stored alternative name of an
// enciphered table.
std::string ScrambleTableName(const std::string& name);

// The page cipher of one database file: weak or strong by the store's access flags.
class TPageCipher : public IPageCipher {
  public:
    // The keys and mask of crypto_settings.h.
    TPageCipher();
    ~TPageCipher() override;

    // An empty key text selects the built-in key.
    void SetStrongKey(const std::string& key);
    void SetWeakKey(const std::string& key);

    void Encipher(uint32_t flags, uint32_t owner, uint8_t* page) override;
    void Decipher(uint32_t flags, uint32_t owner, uint8_t* page) override;

  private:
    std::unique_ptr<TBlowfishCipher> strong_;
    std::string weak_key_;
    uint32_t step_mask_;
};

// The page cipher a connection gives its file: the weak key of the settings and the strong key
// master_key (the built-in key when it is empty).
std::unique_ptr<TPageCipher> MakePageCipher(const std::string& master_key);

}  // namespace pgh
