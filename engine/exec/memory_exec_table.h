#pragma once
// In-memory tables behind the execution interfaces: records in a map by address, indexes as
// sorted lists of (value, address) per indexed field. They serve tests and scratch databases;
// ReadCount() tells how many records were read and ListedCount() how many index entries the
// ranges listed, so tests can see what the optimizer spared.

#include <map>
#include <memory>
#include <set>

#include "engine/exec/exec_table.h"

namespace pgh {

class TMemoryExecTable : public IExecTable {
  public:
    TMemoryExecTable(std::string name, std::vector<TFieldDef> fields);

    const std::string& Name() const override { return name_; }
    const std::vector<TFieldDef>& Fields() const override { return fields_; }
    std::vector<uint32_t> Addresses() override;
    uint32_t RecordCount() override { return uint32_t(records_.size()); }
    bool ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count) override;
    // Leaves the fields that are not wanted null, as the tables of a database file do, so that a
    // query that reads a field it did not ask for shows.
    bool ReadFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row,
                    uint32_t* change_count) override;
    bool HasIndexOn(int field) override { return indexed_.count(field) > 0; }
    std::optional<std::vector<uint32_t>> IndexRange(int field, const TExecKeyBound* low,
                                                    const TExecKeyBound* high,
                                                    bool* includes_nulls,
                                                    std::size_t limit) override;
    std::vector<uint32_t> IndexOrder(int field) override;
    uint32_t Insert(const TExecRow& row) override;
    void Update(uint32_t address, const TExecRow& row) override;
    void Delete(uint32_t address) override;
    uint32_t AutoIncValue() override { return auto_inc_; }

    void AddIndex(int field, bool unique = false);
    void DropIndexOn(int field) { indexed_.erase(field); }
    // Replaces the field list (ALTER TABLE); `map` gives each new field's old position or -1.
    void Restructure(std::vector<TFieldDef> fields, const std::vector<int>& map);
    uint64_t ReadCount() const { return reads_; }
    void ResetReadCount() { reads_ = 0; }
    uint64_t ListedCount() const { return listed_; }

  private:
    struct TRecord {
        TExecRow Values;
        uint32_t ChangeCount = 0;
    };
    void CheckUnique(const TExecRow& row, uint32_t self) const;

    std::string name_;
    std::vector<TFieldDef> fields_;
    std::map<uint32_t, TRecord> records_;
    std::map<int, bool> indexed_;  // field -> unique
    uint32_t next_address_ = 1;
    uint32_t auto_inc_ = 0;
    uint64_t reads_ = 0;
    uint64_t listed_ = 0;
};

class TMemoryExecDatabase : public IExecDatabase {
  public:
    TMemoryExecTable& AddTable(const std::string& name, std::vector<TFieldDef> fields);
    TMemoryExecTable* Find(const std::string& name) const;

    bool GetTableFields(const std::string& table_name,
                        std::vector<TFieldDef>& fields) const override;
    IExecTable* OpenTable(const std::string& name) override { return Find(name); }
    void CreateTable(const std::string& name, const std::vector<TFieldDef>& fields,
                     const std::vector<TIndexDef>& indexes) override;
    void DropTable(const std::string& name) override;
    void AddIndex(const std::string& table, const TIndexDef& index) override;
    void DropIndex(const std::string& table, const std::string& index, bool primary) override;
    void AlterTable(const std::string& table, const std::vector<TUdbAlterItem>& items) override;

  private:
    std::vector<std::unique_ptr<TMemoryExecTable>> tables_;
    std::map<std::string, std::pair<std::string, int>> index_names_;  // upper name -> table, field
};

}  // namespace pgh
