/*
 * Keeps an in-memory table's blocks in an ordered map from address to a vector of block_size_
 * bytes. AllocateNewAddress reuses the most recently released address, or else steps next_address_
 * up one block size. ReleaseBlock returns addresses to the free list. Reads and writes go through
 * Block, which checks the length and that the address is live. Empty drops every block and
 * restarts the numbering.
 */
#include "engine/storage/memory_io_interface.h"

#include <cstring>
#include <sstream>

#include "engine/errors/udb_error.h"
#include "engine/storage/storage_messages.h"

namespace pgh {

namespace {
constexpr const char* kComponent = "TMemoryIOInterface";
}

void TMemoryIOInterface::Open() {
    // AllocateNewAddress calls this first, so no block is made while the block size is unset.
    if (block_size_ == 0)
        RaiseUdbError(kErrInternal, storemsg::kBlockSizeNotSet, kComponent,
                      "TMemoryIOInterface.Open");
}

std::vector<uint8_t>& TMemoryIOInterface::Block(uint32_t address, uint32_t length,
                                                const char* operation) {
    // Lengths above the block size are refused before callers copy into or out of the returned
    // vector; a length of 0 only checks that the address is live.
    if (length > block_size_)
        RaiseUdbError(kErrInternal, storemsg::kBlockRequestTooSmall, kComponent, operation);
    auto it = blocks_.find(address);
    if (it == blocks_.end())
        RaiseUdbError(kErrCorruption, storemsg::kBlockAddressInvalid + std::to_string(address),
                      kComponent, operation);
    return it->second;
}

uint32_t TMemoryIOInterface::AllocateNewAddress(uint32_t size, const void* data) {
    Open();
    if (size > block_size_)
        RaiseUdbError(kErrInternal, storemsg::kBlockRequestTooSmall, kComponent,
                      "TMemoryIOInterface.AllocateNewAddress");
    uint32_t address;
    if (!free_.empty()) {
        address = free_.back();
        free_.pop_back();
    } else {
        // The first address is one block size rather than zero, so GetNextMemoryBlockAddress can
        // use 0 for "no further block"; with 4096-byte blocks the addresses run 4096, 8192, 12288.
        if (next_address_ == 0) next_address_ = block_size_;
        // Widened to 64 bits so the sum cannot wrap: the new block's end must stay within 32-bit
        // addresses.
        if (uint64_t(next_address_) + block_size_ > 0xFFFFFFFFull)
            RaiseUdbError(kErrFileSizeLimit, "", kComponent,
                          "TMemoryIOInterface.AllocateNewAddress");
        address = next_address_;
        next_address_ += block_size_;
    }
    // Bytes past size stay zero; a null data or a size of 0 gives an all-zero block.
    std::vector<uint8_t> block(block_size_, 0);
    if (size && data) std::memcpy(block.data(), data, size);
    blocks_[address] = std::move(block);
    return address;
}

void TMemoryIOInterface::ReleaseBlock(uint32_t address, uint32_t) {
    // Raises for an address that is not live, including one already released, so no address enters
    // free_ twice.
    Block(address, 0, "TMemoryIOInterface.ReleaseBlock");
    blocks_.erase(address);
    free_.push_back(address);
}

void TMemoryIOInterface::ReadBlock(uint32_t address, uint32_t size, void* buffer) {
    std::memcpy(buffer, Block(address, size, "TMemoryIOInterface.ReadBlock").data(), size);
}

void TMemoryIOInterface::ReadBlockHeader(uint32_t address, uint32_t length, void* buffer) {
    ReadBlock(address, length, buffer);
}

void TMemoryIOInterface::WriteBlock(uint32_t address, uint32_t size, const void* data) {
    std::memcpy(Block(address, size, "TMemoryIOInterface.WriteBlock").data(), data, size);
}

void TMemoryIOInterface::WriteBlockHeader(uint32_t address, uint32_t length, const void* data) {
    WriteBlock(address, length, data);
}

void TMemoryIOInterface::ReadBlockByRef(uint32_t address, std::vector<uint8_t>& block) {
    // Copies the whole stored block, which is block_size_ bytes long.
    block = Block(address, 0, "TMemoryIOInterface.ReadBlockByRef");
}

void TMemoryIOInterface::WriteBlockByRef(uint32_t address, const std::vector<uint8_t>& block) {
    // A longer vector is cut to the block size rather than refused; a shorter one leaves the
    // block's tail bytes as they were.
    WriteBlock(address, uint32_t(std::min<size_t>(block.size(), block_size_)), block.data());
}

void TMemoryIOInterface::Empty() {
    blocks_.clear();
    free_.clear();
    next_address_ = 0;
}

void TMemoryIOInterface::ListBlocks(std::vector<uint32_t>& list) {
    list.clear();
    for (const auto& [address, block] : blocks_) list.push_back(address);
}

bool TMemoryIOInterface::CheckBlockAddressValid(uint32_t address) {
    return blocks_.count(address) != 0;
}

uint32_t TMemoryIOInterface::GetNextMemoryBlockAddress(uint32_t address) {
    // upper_bound finds the first address strictly above the given one, so passing 0 yields the
    // lowest block and passing the highest yields 0.
    auto it = blocks_.upper_bound(address);
    return it == blocks_.end() ? 0 : it->first;
}

std::string TMemoryIOInterface::ShowBlocks() {
    std::ostringstream out;
    for (const auto& [address, block] : blocks_) out << address << "\r\n";
    return out.str();
}

std::string TMemoryIOInterface::ShowStatus() {
    std::ostringstream out;
    out << "Memory table " << table_id_ << " block size " << block_size_ << " blocks "
        << blocks_.size() << " free " << free_.size();
    return out.str();
}

}  // namespace pgh
