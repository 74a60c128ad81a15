/*
 * Creates a database file with one user table and keeps a cached store open over that table's
 * index pages. The constructor makes the file and adds the table during a short open and close of
 * the disk manager. Impl::Open then reopens the file, opens the table header and configures the
 * store. Close undoes these steps in reverse order, and returns at once if the disk is already
 * closed, so calling it a second time does nothing.
 */
#include "engine/tests/index_disk_support.h"

#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/global_hdr.h"
#include "engine/storage/table_header.h"
#include "engine/tests/storage_fixtures.h"

namespace pgh::testing {

struct IndexTestDatabase::Impl {
    std::string path;
    TDiskMgr disk;
    uint32_t table = 0;
    TTableHeader* header = nullptr;
    std::unique_ptr<TDiskIOInterface> store;

    void Open() {
        disk.Open(path, false, true);
        header = disk.UserTables().OpenTable(table);
        store = std::make_unique<TDiskIOInterface>();
        store->SetDiskMgr(&disk);
        store->SetBlockSize(kPageSize);
        store->SetTableID(table);
        store->SetUsage(kPageKindIndex);
        store->SetAccessFlags(kAccessCached);
        store->SetGlobalFirstEmptyOffset(kGHIndexesFirstEmpty);
        store->Open();
    }
    void Close() {
        if (!disk.IsOpen()) return;
        disk.UserTables().CloseTable(header);
        header = nullptr;
        store.reset();
        disk.Close();
    }
};

IndexTestDatabase::IndexTestDatabase(const std::string& path, uint32_t index_count)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    CreateDatabaseFile(path);
    impl_->disk.Open(path, false, true);
    impl_->table = impl_->disk.UserTables().AddTable(index_count);
    impl_->disk.Close();
    impl_->Open();
}

IndexTestDatabase::~IndexTestDatabase() {
    impl_->Close();
}

TBaseIOInterface& IndexTestDatabase::NodeStore() {
    return *impl_->store;
}

TTableHeader* IndexTestDatabase::Header() {
    return impl_->header;
}

void IndexTestDatabase::Reopen() {
    // The header is written before Close, so the file reopened by Open holds the header's latest
    // state.
    impl_->header->WriteHeader();
    impl_->Close();
    impl_->Open();
}

uint32_t IndexTestDatabase::IndexPages() {
    return static_cast<uint32_t>(
        impl_->disk.MapPageMgr().ListPagesUsedByOwner(impl_->table, kPageKindIndex, true).size());
}

}  // namespace pgh::testing
