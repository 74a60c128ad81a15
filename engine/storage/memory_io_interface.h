#pragma once
// TMemoryIOInterface: the block store of an in-memory table ("MEMORY" databases and tables
// created with Memory set). Blocks live in a map keyed by address; addresses start at the block
// size and freed addresses are handed out again, last freed first.

#include <map>

#include "engine/storage/base_io_interface.h"

namespace pgh {

class TMemoryIOInterface : public TBaseIOInterface {
  public:
    TMemoryIOInterface() = default;
    TMemoryIOInterface(const TMemoryIOInterface&) = delete;
    TMemoryIOInterface& operator=(const TMemoryIOInterface&) = delete;

    void Open() override;
    void Close() override {}
    uint32_t AllocateNewAddress(uint32_t size, const void* data) override;
    void ReleaseBlock(uint32_t address, uint32_t size) override;
    void ReadBlock(uint32_t address, uint32_t size, void* buffer) override;
    void ReadBlockHeader(uint32_t address, uint32_t length, void* buffer) override;
    void WriteBlock(uint32_t address, uint32_t size, const void* data) override;
    void WriteBlockHeader(uint32_t address, uint32_t length, const void* data) override;
    void ReadBlockByRef(uint32_t address, std::vector<uint8_t>& block) override;
    void WriteBlockByRef(uint32_t address, const std::vector<uint8_t>& block) override;
    void Empty() override;
    void ListBlocks(std::vector<uint32_t>& list) override;
    bool CheckBlockAddressValid(uint32_t address) override;
    bool CheckPageValid(uint32_t) override { return true; }
    uint32_t GetNextMemoryBlockAddress(uint32_t address) override;
    void NotifyPageChange(uint32_t) override {}
    std::string ShowBlocks() override;
    std::string ShowStatus() override;

  private:
    std::vector<uint8_t>& Block(uint32_t address, uint32_t length, const char* operation);

    std::map<uint32_t, std::vector<uint8_t>> blocks_;
    std::vector<uint32_t> free_;  // released addresses, reused last first
    uint32_t next_address_ = 0;   // the address after the highest ever handed out
};

}  // namespace pgh
