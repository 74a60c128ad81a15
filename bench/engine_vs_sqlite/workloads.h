#pragma once
// The workload of the engine-against-SQLite benchmark, one class per database, each phase a
// method. The data is the same for both: row i has the name RowName(i), the date-time
// RowDate(i) and the 2 KB blob RowBlob(i).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pgh::bench {

struct TSizes {
    int Rows = 100000;
    int Lookups = 10000;
    int Updates = 10000;
    int Blobs = 200;
    int BlobSize = 1 << 20;
    int RowBlobSize = 2048;
};

std::string RowName(int i);
double RowDate(int i);
std::vector<uint8_t> RowBlob(int i, int size);
// The IDs looked up and updated, the same for every database.
std::vector<int> RandomIds(int count, int rows, uint32_t seed);

// Each phase returns a checksum of what it read, so the work cannot be skipped and both sides
// can be compared.
class IWorkload {
  public:
    virtual ~IWorkload() = default;
    virtual std::string Name() const = 0;
    virtual void Open(const std::string& path) = 0;
    virtual uint64_t InsertRows() = 0;                                // (a)
    virtual uint64_t FullScan() = 0;                                  // (b)
    virtual uint64_t CursorLookups(const std::vector<int>& ids) = 0;  // (c) by cursor
    // (c) as SQL text; false when this side cannot run SQL.
    virtual bool SqlLookups(const std::vector<int>& ids, uint64_t* sum) = 0;
    virtual uint64_t Updates(const std::vector<int>& ids) = 0;  // (d)
    virtual bool LikeScan(uint64_t* sum) = 0;                   // (e)
    virtual uint64_t BigBlobs() = 0;                            // (f)
    virtual void Close() = 0;
};

std::unique_ptr<IWorkload> MakeSqliteWorkload(const TSizes& sizes, bool synchronous_off);
std::unique_ptr<IWorkload> MakeEngineWorkload(const TSizes& sizes);

}  // namespace pgh::bench
