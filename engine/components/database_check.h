#pragma once
// Consistency check and summary of a database file.
//
// CheckDatabaseFile walks the file twice. First the raw pages, read straight from the file so
// that damage cannot hide behind a cache: the definition block, the global header, the chain of
// map pages and each map page's chain of empty entries, the two table directories, every table
// header and the empty-block chains of the header, index, record and blob stores. Then, through
// an ordinary read-only connection, every table: each live record, each blob chain against the
// length its record gives, and each index tree against the records. Every inconsistency becomes
// one line of text; an empty list means the file is clean.
//
// ReadDatabaseSummary gathers what `tabula info` prints.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/connection/database_connection.h"
#include "engine/storage/db_definition.h"

namespace pgh {

// login: the master key of an encrypted database (asked through its OnLogin when empty); the
// check needs no user logon.
std::vector<std::string> CheckDatabaseFile(const std::string& path,
                                           const TConnectLogin& login = {});

struct TTableSummary {
    std::string Name;
    uint32_t TableID = 0;
    bool System = false;
    uint32_t HeaderAddress = 0;
    int64_t RecordCount = -1;  // -1 when the table could not be opened
    std::map<uint16_t, uint32_t> PagesByKind;
};

struct TDatabaseSummary {
    TDBDefinition Definition;
    bool DefinitionValid = false;
    uint64_t FileSize = 0;
    uint32_t FirstMapPage = 0;
    uint32_t MapPageCount = 0;
    uint32_t FirstMapPageEmpty = 0;
    uint32_t TableHeadersFirstEmpty = 0;
    uint32_t SystemHeadersFirstEmpty = 0;
    uint32_t IndexesFirstEmpty = 0;
    uint32_t GlobalDBGenerator = 0;
    std::vector<TTableSummary> Tables;         // system directory first, then user directory
    std::map<uint16_t, uint32_t> PagesByKind;  // whole file; 0 = empty page
};

// Raises 9988 for a missing file and a corruption error when the fixed header pages cannot be
// read; table names come from an ordinary read-only connection when it can be made.
TDatabaseSummary ReadDatabaseSummary(const std::string& path, const TConnectLogin& login = {});

// "record", "blob", "index", "map", "reserved", "empty" or "kind <n>".
std::string PageKindName(uint16_t kind);

}  // namespace pgh
