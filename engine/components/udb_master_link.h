#pragma once
// TUdbMasterLink: the link of a detail table to its master dataset (TUdbTable::MasterSource and
// MasterFields). It keeps the detail's range on the master's current values of the link fields:
// the master tells it when it moves (every table does; other datasets are asked again whenever
// the detail moves or reads a field). Owned by the detail; registered with the master as one of
// its data links while both live. One thread.

#include <string>
#include <vector>

#include "engine/components/udb_dataset.h"

namespace pgh {

class TUdbTable;

class TUdbMasterLink final : public IUdbDataLink {
  public:
    explicit TUdbMasterLink(TUdbTable& detail) : detail_(detail) {}
    ~TUdbMasterLink();
    TUdbMasterLink(const TUdbMasterLink&) = delete;
    TUdbMasterLink& operator=(const TUdbMasterLink&) = delete;

    TUdbDataSet* Master() const { return master_; }
    // Raises 8581 when the master follows the detail (or is the detail).
    void SetMaster(TUdbDataSet* master);
    const std::string& FieldsText() const { return fields_text_; }
    void SetFields(const std::string& fields);

    // Brings the detail's range in line with the master; true when it moved the detail. Asked
    // by the master (from_master), a detail that is editing posts first; asked by the detail
    // itself, nothing happens until it browses again.
    bool Sync(bool from_master);
    // Whether the master cannot tell of its moves, so the detail must ask.
    bool Polls() const { return master_ && !master_pushes_; }
    // The detail's range is gone (the table was opened): nothing is applied.
    void Reset();
    // The detail's range no longer means what the link set (the index changed): set it again.
    void Invalidate();
    // The master's values for the leading key fields of a new detail record.
    void FillNewRecord();

    void DataSetChanged(TUdbDataSet& dataset) override;
    void DataSetDestroyed(TUdbDataSet& dataset) override;

  private:
    enum class TKind { None, Empty, Values, Stale };
    // What the detail should show now; false when the master's values cannot be read yet.
    bool Wanted(TKind& kind, std::vector<TFieldValue>& values);

    TUdbTable& detail_;
    TUdbDataSet* master_ = nullptr;
    bool master_pushes_ = false;
    std::string fields_text_;
    std::vector<std::string> fields_;
    TKind applied_ = TKind::None;
    std::vector<TFieldValue> applied_values_;
    bool syncing_ = false;
};

}  // namespace pgh
