/*
 * Moves whole fixed-size record blocks between caller buffers and the borrowed store. It remembers
 * in copy_ the last record added, updated, or read with keep_copy. Every transfer is first checked
 * against the open store and the configured record size, so Open and SetRecordSize must come
 * before any read or write.
 */
#include "engine/records/record_mgr.h"

#include "engine/errors/udb_error.h"
#include "engine/storage/base_io_interface.h"

namespace pgh {

void TRecordMgr::Check(const TRecordBuffer& record, const char* operation) const {
    // A missing store, a record size below the header, or a buffer of any other length raises an
    // internal error before the store is touched.
    if (!store_ || record_size_ < uint32_t(kRecordHeaderSize) || record.size() != record_size_)
        RaiseUdbError(kErrInternal, "Record buffer does not match the record store", "TRecordMgr",
                      operation);
}

void TRecordMgr::Close() {
    store_ = nullptr;
    copy_.clear();
    blobs_.Reset();
}

uint32_t TRecordMgr::AddRecord(const TRecordBuffer& record) {
    Check(record, "TRecordMgr.AddRecord");
    uint32_t address = store_->AllocateNewAddress(record_size_, record.data());
    copy_ = record;
    return address;
}

void TRecordMgr::ReadRecord(uint32_t address, TRecordBuffer& record, bool keep_copy) {
    // Sizing the buffer first means the check can only fail on a missing store or a too-small
    // record size.
    record.assign(record_size_, 0);
    Check(record, "TRecordMgr.ReadRecord");
    store_->ReadBlock(address, record_size_, record.data());
    if (keep_copy) copy_ = record;
}

void TRecordMgr::UpdateRecord(uint32_t address, const TRecordBuffer& record) {
    Check(record, "TRecordMgr.UpdateRecord");
    store_->WriteBlock(address, record_size_, record.data());
    copy_ = record;
}

void TRecordMgr::DeleteRecord(uint32_t address) {
    if (!store_)
        RaiseUdbError(kErrInternal, "Record store is not open", "TRecordMgr", "DeleteRecord");
    store_->ReleaseBlock(address, record_size_);
    copy_.clear();
    blobs_.Reset();
}

std::vector<uint32_t> TRecordMgr::ListBlocks() {
    std::vector<uint32_t> blocks;
    if (store_) store_->ListBlocks(blocks);
    return blocks;
}

}  // namespace pgh
