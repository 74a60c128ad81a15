#include "engine/components/database_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>

#include "engine/connection/database_connection.h"
#include "engine/crypto/page_cipher.h"
#include "engine/errors/udb_error.h"
#include "engine/index/index_manager.h"
#include "engine/records/open_table.h"
#include "engine/records/record_buffer.h"
#include "engine/records/tree_indexes.h"
#include "engine/schema/system_tables.h"
#include "engine/storage/disk_io_interface.h"
#include "engine/storage/disk_mgr.h"
#include "engine/storage/global_hdr.h"
#include "engine/storage/map_page_mgr.h"
#include "engine/storage/storage_layout.h"
#include "engine/storage/table_header.h"

namespace pgh {
namespace {

constexpr uint32_t kReservedPages = 5;  // pages 0-4: definition, headers, both directories
constexpr size_t kChainLimit = 50'000'000;

// Reads the file as it is on disk.
class TRawFile {
  public:
    explicit TRawFile(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) RaiseUdbError(kErrFileNotFound, path, "DatabaseCheck", "Open");
        struct stat st;
        if (::fstat(fd_, &st) == 0) size_ = uint64_t(st.st_size);
    }
    ~TRawFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TRawFile(const TRawFile&) = delete;
    TRawFile& operator=(const TRawFile&) = delete;

    uint64_t Size() const { return size_; }
    bool Read(uint64_t address, void* buffer, size_t length) const {
        if (address + length > size_) return false;
        return ::pread(fd_, buffer, length, off_t(address)) == ssize_t(length);
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", v);
    return text;
}

struct TDirEntry {
    uint32_t TableID;
    uint32_t HeaderAddress;
    bool System;
};

// The raw part of the check; also serves the summary.
class TRawWalk {
  public:
    explicit TRawWalk(const TRawFile& file) : file_(file) {}

    std::vector<std::string> problems;
    std::vector<uint16_t> entries;  // map entry of every page the map covers
    std::vector<TDirEntry> dir;
    uint8_t global[kGlobalHdrSize] = {};
    uint8_t definition[kDBDefSize] = {};
    bool fatal = false;

    void Run() {
        ReadFixed();
        if (fatal) return;
        WalkMap();
        if (fatal) return;
        CheckPageCoverage();
        ReadDirectories();
        CheckOwners();
        CheckHeaderStoreChains();
    }

    uint16_t Entry(uint32_t address) const {
        uint32_t page = address / kPageSize;
        return page < entries.size() ? entries[page] : 0;
    }

    // Deciphers the pages of enciphered stores (set once the database is open with its key).
    IPageCipher* cipher = nullptr;

    // Follows an empty-block chain whose blocks must lie on pages of kind (owner when given);
    // flags: the store's access flags (enciphered blocks are read through cipher).
    void WalkEmptyChain(const std::string& what, uint32_t first, uint32_t block_size, uint16_t kind,
                        std::optional<uint32_t> owner, uint32_t flags = kAccessCached) {
        std::unordered_set<uint32_t> seen;
        uint32_t address = first;
        while (address != 0) {
            if (!seen.insert(address).second) {
                Problem(what + ": empty-block chain loops back to " + Hex(address));
                return;
            }
            if (seen.size() > kChainLimit) return;
            uint16_t e = Entry(address);
            bool in_use = e != 0 && !(e & kMapEmptyBit);
            if (address >= file_.Size() || !in_use || (e & 15) != kind ||
                (owner && (e >> 4) != *owner)) {
                Problem(what + ": empty-block chain points to " + Hex(address) +
                        ", which is not a block of the store");
                return;
            }
            uint32_t page_end = (address / kPageSize + 1) * kPageSize;
            (void)page_end;
            uint8_t head[kEmptyBlockHeaderSize];
            if (!ReadBlockHead(address, std::min<uint32_t>(block_size, sizeof head), head,
                               owner.value_or(e >> 4), flags)) {
                Problem(what + ": empty block " + Hex(address) + " cannot be read");
                return;
            }
            bool zero = std::all_of(head, head + 8, [](uint8_t b) { return b == 0; });
            if (!zero) {
                Problem(what + ": block " + Hex(address) +
                        " is on the empty-block chain but holds data");
                return;
            }
            address = GetLE32(head + kEmptyBlockNextOffset);
        }
    }

  private:
    void Problem(std::string text) { problems.push_back(std::move(text)); }

    bool ReadBlockHead(uint32_t address, uint32_t length, uint8_t* head, uint32_t owner,
                       uint32_t flags) {
        if (!(flags & (kAccessWeakCrypt | kAccessStrongCrypt)) || !cipher)
            return file_.Read(address, head, length);
        // An enciphered page is deciphered whole.
        const uint32_t page_address = address - address % kPageSize;
        if (address - page_address + length > kPageSize) return false;
        std::vector<uint8_t> page(kPageSize);
        if (!file_.Read(page_address, page.data(), kPageSize)) return false;
        cipher->Decipher(flags, owner, page.data());
        std::copy_n(page.begin() + (address - page_address), length, head);
        return true;
    }

    void ReadFixed() {
        if (file_.Size() < uint64_t(kNewFileSize)) {
            Problem("file is " + std::to_string(file_.Size()) +
                    " bytes, shorter than the fixed pages of a database");
            fatal = true;
            return;
        }
        if (file_.Size() % kPageSize != 0)
            Problem("file size " + std::to_string(file_.Size()) +
                    " is not a whole number of pages");
        file_.Read(kDBDefAddress, definition, kDBDefSize);
        TDBDefinition def;
        if (!TDBDefinition::Decode(definition, &def))
            Problem("definition block: check value does not match");
        file_.Read(kGlobalHdrAddress, global, kGlobalHdrSize);
    }

    void WalkMap() {
        uint32_t address = GetLE32(global + kGHFirstMapPage);
        uint32_t count = GetLE32(global + kGHMapPageCount);
        if (address != kFirstMapPageAddress)
            Problem("global header: first map page is " + Hex(address) + ", not " +
                    Hex(kFirstMapPageAddress));
        std::unordered_set<uint32_t> seen;
        uint32_t k = 0;
        std::vector<uint8_t> page(kPageSize);
        while (address != 0) {
            if (address % kPageSize != 0 || address >= file_.Size() ||
                !seen.insert(address).second) {
                Problem("map page " + std::to_string(k) + " address " + Hex(address) +
                        " is not a page of the file or was met before");
                break;
            }
            file_.Read(address, page.data(), kPageSize);
            if (GetLE32(page.data() + kMapNumberOffset) != k)
                Problem("map page at " + Hex(address) + " carries number " +
                        std::to_string(GetLE32(page.data() + kMapNumberOffset)) + ", expected " +
                        std::to_string(k));
            map_pages_.push_back(address);
            for (uint32_t i = 0; i < kMapEntriesPerPage; ++i)
                entries.push_back(GetLE16(page.data() + kMapHeaderSize + 2 * i));
            CheckMapEmptyChain(k, address, page.data());
            address = GetLE32(page.data() + kMapNextOffset);
            ++k;
        }
        if (map_pages_.empty()) {
            fatal = true;
            Problem("the map has no page");
            return;
        }
        if (k != count)
            Problem("global header counts " + std::to_string(count) + " map pages, the chain has " +
                    std::to_string(k));
        uint32_t first_empty = GetLE32(global + kGHFirstMapPageEmpty);
        if (first_empty != 0 &&
            std::find(map_pages_.begin(), map_pages_.end(), first_empty) == map_pages_.end())
            Problem("global header: first map page with an empty entry, " + Hex(first_empty) +
                    ", is no map page");
        // No map page before the one named may have an empty entry.
        for (size_t m = 0; m < map_pages_.size(); ++m) {
            if (map_pages_[m] == first_empty) break;
            if (heads_[m] != 0)
                Problem("map page " + std::to_string(m) +
                        " has empty entries but comes before the first map page the global "
                        "header names");
            if (first_empty == 0 && heads_[m] != 0) break;
        }
    }

    void CheckMapEmptyChain(uint32_t k, uint32_t address, const uint8_t* page) {
        uint16_t head = GetLE16(page + kMapFirstEmptyOffset);
        heads_.push_back(head);
        std::set<uint32_t> on_chain;
        uint32_t offset = head, last = 0;
        while (offset != 0) {
            if (offset % 2 != 0 || offset < kMapHeaderSize || offset >= kPageSize ||
                offset <= last) {
                Problem("map page " + std::to_string(k) + ": empty-entry chain has bad offset " +
                        std::to_string(offset));
                return;
            }
            uint32_t i = (offset - kMapHeaderSize) / 2;
            uint16_t e = GetLE16(page + offset);
            if (!(e & kMapEmptyBit)) {
                Problem("map page " + std::to_string(k) + ": entry of page " +
                        std::to_string(k * kMapEntriesPerPage + i) +
                        " is on the empty chain but in use");
                return;
            }
            on_chain.insert(i);
            last = offset;
            offset = e & ~kMapEmptyBit;
        }
        for (uint32_t i = 0; i < kMapEntriesPerPage; ++i) {
            uint16_t e = GetLE16(page + kMapHeaderSize + 2 * i);
            if ((e & kMapEmptyBit) && !on_chain.count(i))
                Problem("map page " + std::to_string(k) + ": empty page " +
                        std::to_string(k * kMapEntriesPerPage + i) +
                        " is missing from the empty chain");
        }
        (void)address;
    }

    void CheckPageCoverage() {
        uint64_t pages = file_.Size() / kPageSize;
        for (uint32_t p = 0; p < entries.size(); ++p) {
            uint16_t e = entries[p];
            if (p >= pages) {
                if (e != 0)
                    Problem("page " + std::to_string(p) +
                            " lies beyond the end of the file but "
                            "the map gives it entry " +
                            std::to_string(e));
                continue;
            }
            if (e == 0) {
                Problem("page " + std::to_string(p) +
                        " is in the file but the map never "
                        "allocated it");
                continue;
            }
            if (p < kReservedPages && e != MapEntryValue(0, kPageKindReserved))
                Problem("fixed page " + std::to_string(p) + " has map entry " + std::to_string(e));
        }
        if (entries.size() < pages)
            Problem("the map covers " + std::to_string(entries.size()) + " pages, the file has " +
                    std::to_string(pages));
        for (uint32_t address : map_pages_)
            if (Entry(address) != MapEntryValue(0, kPageKindMap))
                Problem("map page at " + Hex(address) + " is not marked as a map page");
    }

    void ReadDirectories() {
        for (bool system : {true, false}) {
            std::vector<uint8_t> bytes(kTableDirSize);
            file_.Read(system ? kSystemDirAddress : kUserDirAddress, bytes.data(), kTableDirSize);
            const char* name = system ? "system directory" : "user directory";
            uint32_t base = system ? kSystemTableBase : kUserTableBase;
            for (uint32_t i = 0; i < kTableDirEntries; ++i) {
                uint32_t id = GetLE32(bytes.data() + 8 * i);
                uint32_t address = GetLE32(bytes.data() + 8 * i + 4);
                if (id == 0) break;
                std::string where = std::string(name) + " entry " + std::to_string(i) + " (table " +
                                    std::to_string(id) + ")";
                if (id < base || id >= base + kTableDirEntries) {
                    Problem(where + ": identifier out of range");
                    continue;
                }
                if (ids_.count(id)) {
                    Problem(where + ": identifier listed twice");
                    continue;
                }
                ids_.insert(id);
                if (address % kTableHeaderSize != 0 ||
                    Entry(address) != MapEntryValue(0, kPageKindReserved) ||
                    address < kReservedPages * kPageSize) {
                    Problem(where + ": header address " + Hex(address) +
                            " is not a block of the header store");
                    continue;
                }
                uint8_t header[kTableHeaderSize];
                file_.Read(address, header, kTableHeaderSize);
                if (GetLE32(header + kTHTableID) != id)
                    Problem(where + ": header at " + Hex(address) + " belongs to table " +
                            std::to_string(GetLE32(header + kTHTableID)));
                else if (GetLE32(header + kTHHeaderSize) != kTableHeaderSize)
                    Problem(where + ": header size " +
                            std::to_string(GetLE32(header + kTHHeaderSize)));
                else if (GetLE32(header + kTHIndexCount) > kTHMaxIndexes)
                    Problem(where + ": index count " +
                            std::to_string(GetLE32(header + kTHIndexCount)));
                if (headers_.count(address))
                    Problem(where + ": header block shared with another table");
                headers_.insert(address);
                dir.push_back({id, address, system});
            }
        }
    }

    void CheckOwners() {
        std::set<uint32_t> reported;
        for (uint32_t p = 0; p < entries.size(); ++p) {
            uint16_t e = entries[p];
            if (e == 0 || (e & kMapEmptyBit)) continue;
            uint32_t owner = e >> 4, kind = e & 15;
            if (owner == 0) {
                if (kind != kPageKindReserved && kind != kPageKindMap)
                    Problem("page " + std::to_string(p) + " has no owner but kind " +
                            std::to_string(kind));
                continue;
            }
            if (kind != kPageKindRecord && kind != kPageKindBlob && kind != kPageKindIndex)
                Problem("page " + std::to_string(p) + " of table " + std::to_string(owner) +
                        " has unknown kind " + std::to_string(kind));
            if (!ids_.count(owner) && reported.insert(owner).second)
                Problem("page " + std::to_string(p) + " belongs to table " + std::to_string(owner) +
                        ", which no directory lists");
        }
    }

    void CheckHeaderStoreChains() {
        WalkEmptyChain("user header store", GetLE32(global + kGHTableHeadersFirstEmpty),
                       kTableHeaderSize, kPageKindReserved, 0u);
        WalkEmptyChain("system header store", GetLE32(global + kGHSystemHeadersFirstEmpty),
                       kTableHeaderSize, kPageKindReserved, 0u);
        WalkEmptyChain("index node store", GetLE32(global + kGHIndexesFirstEmpty), kIndexPageSize,
                       kPageKindIndex, std::nullopt);
    }

    const TRawFile& file_;
    std::vector<uint32_t> map_pages_;
    std::vector<uint16_t> heads_;
    std::set<uint32_t> ids_;
    std::set<uint32_t> headers_;
};

// The records, blobs and indexes of one open table.
void CheckOpenTable(TOpenTable& table, const std::string& name, TRawWalk& raw,
                    std::vector<std::string>& problems) {
    auto problem = [&](const std::string& text) { problems.push_back(name + ": " + text); };
    const TTableDef& def = table.Def();
    if (table.Header()) {
        const uint32_t flags = StoreAccessFlags(def.EncryptionLevel);
        raw.WalkEmptyChain(name + " record store", table.Header()->RecordFirstEmpty(),
                           uint32_t(def.RecordSize), kPageKindRecord, table.TableID(), flags);
        raw.WalkEmptyChain(name + " blob store", table.Header()->BlobFirstEmpty(),
                           uint32_t(def.DefaultBlobSize), kPageKindBlob, table.TableID(), flags);
    }
    std::set<uint32_t> live;
    std::vector<uint32_t> blocks = table.Records().ListBlocks();
    TRecordBuffer record(size_t(def.RecordSize));
    TBaseIOInterface& blob_store = table.BlobStore();
    const uint32_t blob_block = uint32_t(def.DefaultBlobSize);
    for (uint32_t address : blocks) {
        table.RecordStore().ReadBlock(address, uint32_t(def.RecordSize), record.data());
        if (!IsLiveRecordOf(record, table.TableID())) continue;
        live.insert(address);
        for (const TInternalFieldDef& field : def.InternalFields) {
            if (!IsBlobFieldType(field.DataType)) continue;
            TBlobRef ref = GetBlobRef(record, field);
            if (ref.FirstAddress == 0) continue;
            std::string where = "record at " + Hex(address) + ", field " + field.FieldName;
            std::unordered_set<uint32_t> seen;
            uint64_t total = 0;
            uint32_t at = ref.FirstAddress;
            std::vector<uint8_t> head(kBlobBlockHeaderSize);
            bool broken = false;
            while (at != 0) {
                if (!seen.insert(at).second) {
                    problem(where + ": blob chain loops back to " + Hex(at));
                    broken = true;
                    break;
                }
                uint16_t e = raw.Entry(at);
                if (e != MapEntryValue(table.TableID(), kPageKindBlob) ||
                    !blob_store.CheckBlockAddressValid(at)) {
                    problem(where + ": blob chain points to " + Hex(at) +
                            ", which is no blob block of the table");
                    broken = true;
                    break;
                }
                blob_store.ReadBlockHeader(at, kBlobBlockHeaderSize, head.data());
                uint32_t used = GetLE32(head.data() + 4);
                if (used == 0 || used > blob_block - kBlobBlockHeaderSize) {
                    problem(where + ": blob block " + Hex(at) + " claims " + std::to_string(used) +
                            " bytes");
                    broken = true;
                    break;
                }
                total += used;
                at = GetLE32(head.data());
            }
            if (!broken && ref.Mode == TCompressionMode::dcNone && !ref.Compressed &&
                total != ref.Length)
                problem(where + ": blob chain holds " + std::to_string(total) +
                        " bytes, the record says " + std::to_string(ref.Length));
            if (!broken) {
                try {
                    table.ReadBlob(record, field);
                } catch (const EUdbDatabaseError& e) {
                    problem(where + ": blob cannot be read: " + e.Detail());
                }
            }
        }
    }
    auto* trees = dynamic_cast<TTreeIndexes*>(&table.Indexes());
    if (!trees) return;
    TIndexManager& manager = trees->Manager();
    for (int i = 0; i < manager.Count(); ++i) {
        TIndexItem& item = manager.Item(i);
        std::string index_name = item.Name().empty() ? "(primary)" : item.Name();
        std::string fault;
        try {
            fault = item.Tree().Verify();
        } catch (const EUdbDatabaseError& e) {
            fault = e.Detail().empty() ? e.CodeText() : e.Detail();
        }
        if (!fault.empty()) {
            problem("index " + index_name + ": " + fault);
            continue;
        }
        std::vector<uint32_t> addresses;
        try {
            addresses = item.Tree().AllAddresses();
        } catch (const EUdbDatabaseError& e) {
            problem("index " + index_name + ": " + e.Detail());
            continue;
        }
        std::set<uint32_t> keyed(addresses.begin(), addresses.end());
        if (keyed.size() != addresses.size())
            problem("index " + index_name + " holds a record more than once");
        for (uint32_t a : keyed)
            if (!live.count(a)) {
                problem("index " + index_name + " points to " + Hex(a) + ", which is no record");
                break;
            }
        for (uint32_t a : live)
            if (!keyed.count(a)) {
                problem("index " + index_name + " lacks the record at " + Hex(a));
                break;
            }
    }
    for (uint32_t a : live) {
        table.RecordStore().ReadBlock(a, uint32_t(def.RecordSize), record.data());
        try {
            std::optional<std::string> missing = manager.FindMissingKey(record, a);
            if (missing) {
                problem("index " + (missing->empty() ? std::string("(primary)") : *missing) +
                        " lacks the key of the record at " + Hex(a));
                break;
            }
        } catch (const EUdbDatabaseError& e) {
            problem("index search for the record at " + Hex(a) + " fails: " + e.Detail());
            break;
        }
    }
}

std::string ErrorText(const EUdbDatabaseError& e) {
    return e.Detail().empty() ? e.CodeText() : e.CodeText() + " - " + e.Detail();
}

}  // namespace

std::string PageKindName(uint16_t kind) {
    switch (kind) {
        case 0:
            return "empty";
        case kPageKindReserved:
            return "reserved";
        case kPageKindMap:
            return "map";
        case kPageKindIndex:
            return "index";
        case kPageKindRecord:
            return "record";
        case kPageKindBlob:
            return "blob";
        default:
            return "kind " + std::to_string(kind);
    }
}

std::vector<std::string> CheckDatabaseFile(const std::string& path, const TConnectLogin& login) {
    {
        TRawFile exists(path);  // a missing file is 9988 before anything else
    }
    // The raw walk must see the file as a connection would, not half way through a commit that
    // died.
    try {
        TDiskMgr::RecoverCrashedCommit(path);
    } catch (const EUdbDatabaseError& e) {
        return {"the database cannot be opened: " + ErrorText(e)};
    }
    TRawFile file(path);
    TRawWalk raw(file);
    raw.Run();
    std::vector<std::string> problems = raw.problems;
    if (raw.fatal || !problems.empty()) return problems;

    TDatabaseConnection connection(path);
    connection.Login = login;
    connection.Login.FullPrivileges = true;
    try {
        connection.Connect(false, true);
    } catch (const EUdbDatabaseError& e) {
        problems.push_back("the database cannot be opened: " + ErrorText(e));
        return problems;
    }
    const bool encrypted = connection.SecurityMode() != 0;
    TPageCipher cipher;
    cipher.SetStrongKey(connection.Login.MasterKey);
    raw.cipher = &cipher;
    std::set<uint32_t> checked;
    auto check = [&](const std::string& name,
                     const std::function<std::unique_ptr<TOpenTable>()>& open) {
        try {
            std::unique_ptr<TOpenTable> table = open();
            checked.insert(table->TableID());
            CheckOpenTable(*table, name, raw, problems);
        } catch (const EUdbDatabaseError& e) {
            problems.push_back(name + ": " + ErrorText(e));
        } catch (const std::exception& e) {
            problems.push_back(name + ": " + e.what());
        }
    };
    TDiskMgr& disk = connection.Disk();
    for (bool system : {false, true})
        check(system ? kSystemMasterTable : kUserMasterTable, [&] {
            return std::make_unique<TOpenTable>(disk, disk.SystemTables(),
                                                MasterTableDef(system, encrypted));
        });
    std::vector<std::string> names;
    try {
        names = connection.GetSystemTableNames();
        for (const std::string& n : connection.GetTableNames()) names.push_back(n);
    } catch (const EUdbDatabaseError& e) {
        problems.push_back("table names cannot be read: " + ErrorText(e));
    }
    for (const std::string& name : names) check(name, [&] { return connection.OpenTable(name); });
    for (const TDirEntry& entry : raw.dir)
        if (!checked.count(entry.TableID))
            problems.push_back("table " + std::to_string(entry.TableID) + " of the " +
                               (entry.System ? "system" : "user") + " directory has no definition");
    try {
        connection.Disconnect();
    } catch (const EUdbDatabaseError& e) {
        problems.push_back("closing: " + ErrorText(e));
    }
    return problems;
}

TDatabaseSummary ReadDatabaseSummary(const std::string& path, const TConnectLogin& login) {
    { TRawFile exists(path); }
    TDiskMgr::RecoverCrashedCommit(path);
    TRawFile file(path);
    TRawWalk raw(file);
    raw.Run();
    TDatabaseSummary summary;
    summary.FileSize = file.Size();
    if (file.Size() < kNewFileSize)
        RaiseUdbError(kErrInternal, "The file is too short", "DatabaseCheck");
    summary.DefinitionValid = TDBDefinition::Decode(raw.definition, &summary.Definition);
    summary.FirstMapPage = GetLE32(raw.global + kGHFirstMapPage);
    summary.MapPageCount = GetLE32(raw.global + kGHMapPageCount);
    summary.FirstMapPageEmpty = GetLE32(raw.global + kGHFirstMapPageEmpty);
    summary.TableHeadersFirstEmpty = GetLE32(raw.global + kGHTableHeadersFirstEmpty);
    summary.SystemHeadersFirstEmpty = GetLE32(raw.global + kGHSystemHeadersFirstEmpty);
    summary.IndexesFirstEmpty = GetLE32(raw.global + kGHIndexesFirstEmpty);
    summary.GlobalDBGenerator = GetLE32(raw.global + kGHGlobalDBGenerator);

    std::map<uint32_t, std::map<uint16_t, uint32_t>> by_owner;
    uint64_t pages = file.Size() / kPageSize;
    for (uint32_t p = 0; p < raw.entries.size() && p < pages; ++p) {
        uint16_t e = raw.entries[p];
        uint16_t kind = (e & kMapEmptyBit) ? 0 : uint16_t(e & 15);
        summary.PagesByKind[kind]++;
        if (!(e & kMapEmptyBit) && (e >> 4) != 0) by_owner[e >> 4][kind]++;
    }

    std::map<uint32_t, std::string> names;
    names[kUserMasterTableID] = kUserMasterTable;
    names[kSystemMasterTableID] = kSystemMasterTable;
    std::map<uint32_t, int64_t> counts;
    TDatabaseConnection connection(path);
    connection.Login = login;
    connection.Login.FullPrivileges = true;
    try {
        connection.Connect(false, true);
        std::vector<std::string> all = connection.GetSystemTableNames();
        for (const std::string& n : connection.GetTableNames()) all.push_back(n);
        for (const std::string& n : all) {
            try {
                std::unique_ptr<TOpenTable> table = connection.OpenTable(n);
                names[table->TableID()] = n;
                counts[table->TableID()] = table->RecordCount();
            } catch (const EUdbDatabaseError&) {
                if (std::optional<TTableDef> def = connection.FindTableDef(n))
                    names[uint32_t(def->TableID)] = n;
            }
        }
        TDiskMgr& disk = connection.Disk();
        for (bool system : {false, true}) {
            TOpenTable master(disk, disk.SystemTables(),
                              MasterTableDef(system, connection.SecurityMode() != 0));
            counts[master.TableID()] = master.RecordCount();
        }
        connection.Disconnect();
    } catch (const EUdbDatabaseError&) {
        // The summary still shows what the raw pages say.
    }
    for (const TDirEntry& entry : raw.dir) {
        TTableSummary table;
        table.TableID = entry.TableID;
        table.System = entry.System;
        table.HeaderAddress = entry.HeaderAddress;
        table.Name = names.count(entry.TableID) ? names[entry.TableID] : "";
        table.RecordCount = counts.count(entry.TableID) ? counts[entry.TableID] : -1;
        table.PagesByKind = by_owner[entry.TableID];
        summary.Tables.push_back(std::move(table));
    }
    return summary;
}

}  // namespace pgh
