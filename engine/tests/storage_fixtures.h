#pragma once
// Small helpers shared by the storage tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/errors/udb_error.h"
#include "engine/storage/db_definition.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/file_io.h"
#include "engine/storage/udb_file.h"
#include "platform/testing/test_env.h"

namespace pgh::testing {

inline TDBDefinition TestDefinition() {
    TDBDefinition def;
    def.DataBaseName = u"TestDb";
    def.OSDescription = CurrentOSDescription();
    def.DateCreated = 46000.5;
    def.DBOwner = u"tester";
    return def;
}

// Creates a new database file at path.
inline void CreateDatabaseFile(const std::string& path,
                               const TDBDefinition& def = TestDefinition()) {
    TDiskMgr disk;
    disk.CreateNewFile(path, def);
}

inline uint32_t Le32(const std::string& bytes, size_t offset) {
    return uint32_t(uint8_t(bytes[offset])) | uint32_t(uint8_t(bytes[offset + 1])) << 8 |
           uint32_t(uint8_t(bytes[offset + 2])) << 16 | uint32_t(uint8_t(bytes[offset + 3])) << 24;
}
inline uint16_t Le16(const std::string& bytes, size_t offset) {
    return uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8);
}

// Runs f and returns the engine error code it raised (0 when it raised none). Any other
// exception fails the test through gtest.
template <typename F>
int ErrorCodeOf(F&& f, std::string* detail = nullptr) {
    try {
        f();
    } catch (const EUdbDatabaseError& e) {
        if (detail) *detail = e.Detail();
        return e.ErrorCode();
    }
    return 0;
}

// A file whose writes start failing after a number of successful ones.
class TFailingFileIO : public IUdbFileIO {
  public:
    TFailingFileIO(std::unique_ptr<IUdbFileIO> inner, int* writes_left)
        : inner_(std::move(inner)), writes_left_(writes_left) {}
    long ReadAt(uint64_t offset, void* buffer, size_t length) override {
        return inner_->ReadAt(offset, buffer, length);
    }
    long WriteAt(uint64_t offset, const void* data, size_t length) override {
        if (*writes_left_ == 0) return -1;
        if (*writes_left_ > 0) --*writes_left_;
        return inner_->WriteAt(offset, data, length);
    }
    int64_t Size() override { return inner_->Size(); }
    bool Sync() override { return inner_->Sync(); }
    bool Truncate(uint64_t size) override { return inner_->Truncate(size); }

  private:
    std::unique_ptr<IUdbFileIO> inner_;
    int* writes_left_;  // -1: never fail
};

// Flips every bit of the pages of weakly enciphered stores.
class TFlipCipher : public IPageCipher {
  public:
    void Encipher(uint32_t flags, uint32_t, uint8_t* page) override { Flip(flags, page); }
    void Decipher(uint32_t flags, uint32_t, uint8_t* page) override { Flip(flags, page); }

  private:
    static void Flip(uint32_t flags, uint8_t* page) {
        if (flags & kAccessWeakCrypt)
            for (uint32_t i = 0; i < kPageSize; ++i) page[i] = uint8_t(~page[i]);
    }
};

}  // namespace pgh::testing
