#pragma once
// What query execution needs from the tables of a database: IExecTable is one table opened for a
// statement (its declared fields, its live records by address, field values of a record, index
// ranges on a field, and record changes), IExecDatabase opens tables by name and carries out the
// schema statements. Execution works only through these two, so the same executor runs over the
// records layer's tables (open_table_adapter.h) and over the in-memory tables of
// memory_exec_table.h.
//
// Values of a record are TUdbSQLValue in declared field order: null, boolean, integer, float (the
// date-time types as days since 1899-12-30) or string (blob and memo contents as bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/schema/table_def.h"
#include "engine/sql/sql_expr.h"
#include "engine/sql/sql_resolver.h"
#include "engine/sql/sql_statement.h"

namespace pgh {

using TExecRow = std::vector<TUdbSQLValue>;

// One end of an index range; the value has the type of the indexed field.
struct TExecKeyBound {
    TUdbSQLValue Value;
    bool Inclusive = true;
};

class IExecTable {
  public:
    virtual ~IExecTable() = default;

    virtual const std::string& Name() const = 0;
    virtual const std::vector<TFieldDef>& Fields() const = 0;

    // Live records, by ascending address.
    virtual std::vector<uint32_t> Addresses() = 0;
    virtual uint32_t RecordCount() = 0;
    // The record's field values and change count; false when the address holds no live record.
    virtual bool ReadRow(uint32_t address, TExecRow& row, uint32_t* change_count = nullptr) = 0;
    // As ReadRow, but only the fields marked in `wanted` (by field position) need to be read;
    // the others may be left null. A table that cannot read less reads the whole row.
    virtual bool ReadFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row,
                            uint32_t* change_count = nullptr) {
        (void)wanted;
        return ReadRow(address, row, change_count);
    }
    // Right after ReadFields of the same address: reads the fields marked in `wanted` into row
    // as well, so that a condition can be checked on a few fields before the rest are read.
    virtual void ReadMoreFields(uint32_t address, const std::vector<bool>& wanted, TExecRow& row) {
        TExecRow more;
        if (!ReadFields(address, wanted, more)) return;
        for (std::size_t i = 0; i < wanted.size() && i < row.size() && i < more.size(); ++i)
            if (wanted[i]) row[i] = std::move(more[i]);
    }

    // True when an index of the table has `field` as its first key field.
    virtual bool HasIndexOn(int field) = 0;
    // The addresses of the records whose value of `field` (non-null) lies in the range, sorted by
    // address, answered by that index without reading records; nullopt when no index serves.
    // An index that cannot leave out null values of a range without a low end sets
    // *includes_nulls (may be null): the list then also holds the records whose value is null.
    // Also nullopt when more than `limit` records lie in the range.
    virtual std::optional<std::vector<uint32_t>> IndexRange(int field, const TExecKeyBound* low,
                                                            const TExecKeyBound* high,
                                                            bool* includes_nulls,
                                                            std::size_t limit) = 0;
    // Addresses in the order of the index on `field` (nulls first).
    virtual std::vector<uint32_t> IndexOrder(int field) = 0;

    // Values of auto-increment fields are ignored and assigned by the table.
    virtual uint32_t Insert(const TExecRow& row) = 0;
    virtual void Update(uint32_t address, const TExecRow& row) = 0;
    virtual void Delete(uint32_t address) = 0;
    // The current auto-increment counter (IDENT_CURRENT).
    virtual uint32_t AutoIncValue() = 0;
};

class IExecDatabase : public IUdbSQLSchemaResolver {
  public:
    // The table, open for the rest of the statement (owned by the database); nullptr when the
    // database has no table of that name.
    virtual IExecTable* OpenTable(const std::string& name) = 0;
    // Called when a statement ends: the tables it opened may be closed.
    virtual void CloseTables() {}

    // Schema statements; each raises the engine's errors.
    virtual void CreateTable(const std::string& name, const std::vector<TFieldDef>& fields,
                             const std::vector<TIndexDef>& indexes) = 0;
    virtual void DropTable(const std::string& name) = 0;
    virtual void AddIndex(const std::string& table, const TIndexDef& index) = 0;
    virtual void DropIndex(const std::string& table, const std::string& index, bool primary) = 0;
    virtual void AlterTable(const std::string& table, const std::vector<TUdbAlterItem>& items) = 0;

    // A database on disk runs each change statement in a transaction of its own.
    virtual bool UsesTransactions() const { return false; }
    virtual bool InTransaction() const { return false; }
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
};

}  // namespace pgh
