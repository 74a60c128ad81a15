#pragma once
// The execution interfaces over a database connection of the records layer: TOpenTableExecTable
// reads and changes one open table (its records through the table's record and blob stores, its
// index ranges through the table's B+ trees), TConnectionExecDatabase opens tables by name for a
// statement and carries out the schema statements the connection offers.

#include <map>
#include <memory>
#include <vector>

#include "engine/exec/exec_table.h"

namespace pgh {

class TDatabaseConnection;
class TOpenTable;
class TIndexItem;

class TOpenTableExecTable : public IExecTable {
  public:
    explicit TOpenTableExecTable(std::unique_ptr<TOpenTable> table);
    ~TOpenTableExecTable() override;

    const std::string& Name() const override { return name_; }
    const std::vector<TFieldDef>& Fields() const override { return fields_; }
    std::vector<uint32_t> Addresses() override;
    uint32_t RecordCount() override;
    bool ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count) override;
    bool ReadFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row,
                    uint32_t* change_count) override;
    void ReadMoreFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row) override;
    bool HasIndexOn(int field) override { return IndexOn(field) != nullptr; }
    std::optional<std::vector<uint32_t>> IndexRange(int field, const TExecKeyBound* low,
                                                    const TExecKeyBound* high,
                                                    bool* includes_nulls,
                                                    std::size_t limit) override;
    std::vector<uint32_t> IndexOrder(int field) override;
    uint32_t Insert(const TExecRow& row) override;
    void Update(uint32_t address, const TExecRow& row) override;
    void Delete(uint32_t address) override;
    uint32_t AutoIncValue() override;

    // Records read since the table was opened (tests see what the optimizer spared).
    uint64_t ReadCount() const { return reads_; }
    TOpenTable& Table() { return *table_; }

  private:
    // An ascending index whose first key field is the field (case-sensitive for strings).
    TIndexItem* IndexOn(int field);
    void FillRecord(std::vector<uint8_t>& record, const TExecRow& row);
    // The fields of a read record into row; `wanted` null reads them all.
    bool ReadInto(uint32_t address, const std::vector<bool>* wanted, TExecRow& row,
                  uint32_t* change_count);
    // Field i of record_ as a value.
    void FieldOfRecord(std::size_t i, TUdbSQLValue& out);

    std::unique_ptr<TOpenTable> table_;
    std::string name_;
    std::vector<TFieldDef> fields_;
    std::vector<int> internal_;  // per field its TInternalFieldDef position
    uint64_t reads_ = 0;
    std::vector<uint8_t> record_;  // the record being read, kept to spare an allocation per row
    uint32_t record_address_ = 0;  // whose record record_ holds; 0 for none
};

class TConnectionExecDatabase : public IExecDatabase {
  public:
    explicit TConnectionExecDatabase(TDatabaseConnection& connection);
    ~TConnectionExecDatabase() override;

    bool GetTableFields(const std::string& table_name,
                        std::vector<TFieldDef>& fields) const override;
    IExecTable* OpenTable(const std::string& name) override;
    void CloseTables() override;
    // Tables stay open across statements until CloseTables is called by the owner (tests count
    // reads this way).
    void KeepTablesOpen(bool keep) { keep_open_ = keep; }
    TOpenTableExecTable* OpenedTable(const std::string& name);

    void CreateTable(const std::string& name, const std::vector<TFieldDef>& fields,
                     const std::vector<TIndexDef>& indexes) override;
    void DropTable(const std::string& name) override;
    void AddIndex(const std::string& table, const TIndexDef& index) override;
    void DropIndex(const std::string& table, const std::string& index, bool primary) override;
    void AlterTable(const std::string& table, const std::vector<TUdbAlterItem>& items) override;

    bool UsesTransactions() const override;
    bool InTransaction() const override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;

  private:
    // The stored definition of a table a schema statement changes, once the statement's own
    // open of it is closed.
    TTableDef SchemaTarget(const std::string& table);

    TDatabaseConnection& connection_;
    std::map<std::string, std::unique_ptr<TOpenTableExecTable>> open_;  // by upper-case name
    bool keep_open_ = false;
};

}  // namespace pgh
