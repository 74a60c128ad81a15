#pragma once
// A database file with one user table for the index tests: its index node store (4096-byte
// blocks of page kind 8, first empty in the global header) and its table header. Kept apart from
// the table definition headers so the two can be used side by side.

#include <cstdint>
#include <memory>
#include <string>

namespace pgh {
class TBaseIOInterface;
class TTableHeader;
}  // namespace pgh

namespace pgh::testing {

class IndexTestDatabase {
  public:
    // Creates the file at path with one user table of index_count header slots.
    IndexTestDatabase(const std::string& path, uint32_t index_count);
    ~IndexTestDatabase();
    IndexTestDatabase(const IndexTestDatabase&) = delete;
    IndexTestDatabase& operator=(const IndexTestDatabase&) = delete;

    TBaseIOInterface& NodeStore();
    TTableHeader* Header();
    // Writes the table header, closes the file and opens it again.
    void Reopen();
    // Pages of index kind the table owns in the map.
    uint32_t IndexPages();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pgh::testing
