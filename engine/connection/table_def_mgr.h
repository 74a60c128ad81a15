#pragma once
// The tables of one directory, by name. TDiskTableDefMgr keeps the definitions of the file's
// tables as rows of a master table (system_tables.h) and their headers in a table directory;
// TMemoryTableDefMgr keeps in-memory tables, definitions and data, for as long as the
// connection lives. Owned by the connection; used by one thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records/open_table.h"
#include "engine/schema/table_def.h"

namespace pgh {

class TDiskMgr;
class TTableHeaderMgr;

class TBaseTableDefMgr {
  public:
    virtual ~TBaseTableDefMgr() = default;

    // Stores a new table: def gets its identifier and bookkeeping properties. Raises 13060
    // "Table already exists" with the name when the name is taken.
    virtual TTableDef CreateTableDef(const std::string& name, TTableDef def) = 0;
    // Removes the table, its pages and its definition. Raises 10024 for an unknown name.
    virtual void DeleteTableDef(const std::string& name) = 0;
    virtual std::optional<TTableDef> ReadTableDef(const std::string& name) = 0;
    // Opens a table by name (10024 "No such table" with the name when there is none).
    virtual std::unique_ptr<TOpenTable> OpenTableDefConnection(const std::string& name) = 0;
    virtual std::vector<std::string> GetCurrentTableNames() = 0;
    // Stores a changed definition of an existing table (same identifier); the caller has brought
    // the table's records and indexes into its shape. Raises 10024 for an unknown name.
    virtual void RestructureTableDef(const std::string& name, const TTableDef& def) = 0;
    // Gives a table a new name: its definition's TableName and AltName become new_name. Raises
    // 10024 for an unknown old name and 13060 "Table already exists" with the new name when
    // another table has it (a change of case only is allowed).
    virtual void RenameTableDef(const std::string& old_name, const std::string& new_name) = 0;
};

class TDiskTableDefMgr : public TBaseTableDefMgr {
  public:
    // headers: the directory the tables live in; master: the open master table that holds
    // their definitions.
    TDiskTableDefMgr(TDiskMgr& disk, TTableHeaderMgr& headers, TOpenTable& master)
        : disk_(disk), headers_(headers), master_(master) {}

    TTableDef CreateTableDef(const std::string& name, TTableDef def) override;
    void DeleteTableDef(const std::string& name) override;
    std::optional<TTableDef> ReadTableDef(const std::string& name) override;
    std::unique_ptr<TOpenTable> OpenTableDefConnection(const std::string& name) override;
    std::vector<std::string> GetCurrentTableNames() override;
    void RestructureTableDef(const std::string& name, const TTableDef& def) override;
    void RenameTableDef(const std::string& old_name, const std::string& new_name) override;

    // The master row of a table: its address (0 when none) and record.
    uint32_t FindMasterRow(const std::string& name, TRecordBuffer* record = nullptr);

  private:
    TDiskMgr& disk_;
    TTableHeaderMgr& headers_;
    TOpenTable& master_;
};

class TMemoryTableDefMgr : public TBaseTableDefMgr {
  public:
    TTableDef CreateTableDef(const std::string& name, TTableDef def) override;
    void DeleteTableDef(const std::string& name) override;
    std::optional<TTableDef> ReadTableDef(const std::string& name) override;
    std::unique_ptr<TOpenTable> OpenTableDefConnection(const std::string& name) override;
    std::vector<std::string> GetCurrentTableNames() override;
    void RestructureTableDef(const std::string& name, const TTableDef& def) override;
    void RenameTableDef(const std::string& old_name, const std::string& new_name) override;

    // The stores of a table (nullptr when none), and a rebuilt table put in their place.
    TMemoryTableData* FindTableData(const std::string& name);
    void ReplaceTableData(const std::string& name, std::unique_ptr<TMemoryTableData> data);

  private:
    std::map<std::string, std::unique_ptr<TMemoryTableData>> tables_;  // by upper-case name
    int next_id_ = 1;
};

}  // namespace pgh
