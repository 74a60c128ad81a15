/*
 * Default run operations for stores that hand out one block at a time: AllocateRun returns a run
 * of a single new block, and WriteRun and ReadRun walk a byte range in block-size chunks through
 * one reused buffer, the last chunk shorter.
 */
#include "engine/storage/base_io_interface.h"

#include <algorithm>
#include <vector>

namespace pgh {

// One block at a time, for stores whose blocks do not lie one after another.

TBaseIOInterface::TBlockRun TBaseIOInterface::AllocateRun(uint32_t) {
    return {AllocateNewAddress(block_size_, nullptr), 1};
}

void TBaseIOInterface::WriteRun(uint32_t address, uint32_t length, const TFill& fill) {
    std::vector<uint8_t> block(block_size_);
    // The bounds are 64-bit so address plus length cannot wrap; address 100, length 250 and block
    // size 100 give chunks of 100, 100 and 50.
    for (uint64_t at = address, end = uint64_t(address) + length; at < end; at += block_size_) {
        const uint32_t n = uint32_t(std::min<uint64_t>(block_size_, end - at));
        fill(block.data(), n);
        WriteBlock(uint32_t(at), n, block.data());
    }
}

void TBaseIOInterface::ReadRun(uint32_t address, uint32_t length, const TVisit& visit) {
    std::vector<uint8_t> block(block_size_);
    for (uint64_t at = address, end = uint64_t(address) + length; at < end; at += block_size_) {
        const uint32_t n = uint32_t(std::min<uint64_t>(block_size_, end - at));
        ReadBlock(uint32_t(at), n, block.data());
        // A false from visit stops the read.
        if (!visit(block.data(), n)) return;
    }
}

}  // namespace pgh
