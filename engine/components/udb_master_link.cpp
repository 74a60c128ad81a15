/*
 * Keeps a detail table's range on the master's current values of the link fields. SetMaster walks
 * the chain of master sources to refuse a cycle, then moves this link's registration to the new
 * master. SetFields and Invalidate mark the applied range as stale. Sync asks Wanted what the
 * detail should show and compares that with the kind and values last applied. It then cancels the
 * range, sets a range no key falls in, or sets a range whose start and end are the master's
 * values; DataSetChanged from the master drives it.
 */
#include "engine/components/udb_master_link.h"

#include <utility>

#include "engine/components/field_list.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbTable";

// Range ends that no value lies between, whatever the type of the key field: the start
// orders after the end.
std::pair<TFieldValue, TFieldValue> EmptyRange(TFieldType type) {
    if (type == TFieldType::ftWideString) return {std::u16string(u"b"), std::u16string(u"a")};
    if (type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
        type == TFieldType::ftBytes || type == TFieldType::ftVarBytes || type == TFieldType::ftGuid)
        return {std::string("b"), std::string("a")};
    if (type == TFieldType::ftBoolean) return {true, false};
    return {int64_t(1), int64_t(0)};
}

}  // namespace

TUdbMasterLink::~TUdbMasterLink() {
    if (master_) master_->RemoveDataLink(this);
}

void TUdbMasterLink::SetMaster(TUdbDataSet* master) {
    if (master == master_) return;
    // A master that follows the detail, however far up, would move it in circles.
    for (TUdbDataSet* up = master; up;) {
        if (up == &detail_)
            RaiseUdbError(kErrInternal, "Circular datalinks are not allowed", kComponent,
                          "MasterSource");
        auto* table = dynamic_cast<TUdbTable*>(up);
        up = table ? table->MasterSource() : nullptr;
    }
    if (master_) master_->RemoveDataLink(this);
    master_ = master;
    // Only table masters announce their moves; for any other master Polls is true and the detail
    // must ask.
    master_pushes_ = dynamic_cast<TUdbTable*>(master) != nullptr;
    if (master_) master_->AddDataLink(this);
}

void TUdbMasterLink::SetFields(const std::string& fields) {
    fields_text_ = fields;
    fields_ = SplitFieldList(fields);
    // The new list changes what the values mean, so anything applied must be applied again.
    Invalidate();
}

void TUdbMasterLink::Reset() {
    applied_ = TKind::None;
    applied_values_.clear();
}

void TUdbMasterLink::Invalidate() {
    // Stale never equals a kind Wanted returns, so the next Sync applies again even when the
    // values match. From None there is no range to redo.
    if (applied_ != TKind::None) applied_ = TKind::Stale;
}

bool TUdbMasterLink::Wanted(TKind& kind, std::vector<TFieldValue>& values) {
    values.clear();
    // No master, no link fields or a closed master all mean no range at all.
    if (!master_ || fields_.empty() || !master_->Active()) {
        kind = TKind::None;
        return true;
    }
    // The key being typed into a master is not its record.
    if (master_->State() == TDataSetState::dsSetKey) return false;
    // A master being inserted or with no records has no values, so the detail shows nothing rather
    // than everything.
    if (master_->State() == TDataSetState::dsInsert || (master_->Eof() && master_->Bof())) {
        kind = TKind::Empty;
        return true;
    }
    for (const std::string& name : fields_) values.push_back(master_->FieldByName(name).Value());
    kind = TKind::Values;
    return true;
}

bool TUdbMasterLink::Sync(bool from_master) {
    if (syncing_ || !detail_.Active()) return false;
    TKind kind;
    std::vector<TFieldValue> values;
    if (!Wanted(kind, values)) return false;
    // Already applied: same kind and, for Values, the same values. Example: applied {5} with the
    // master still on 5 moves nothing.
    if (kind == applied_ && (kind != TKind::Values || values == applied_values_)) return false;
    if (kind == TKind::None && applied_ == TKind::None) return false;
    // Asked by the detail itself while it edits, nothing moves; asked by the master, a key being
    // set is dropped and any other edit is posted first.
    if (detail_.State() != TDataSetState::dsBrowse) {
        if (!from_master) return false;
        if (detail_.State() == TDataSetState::dsSetKey)
            detail_.Cancel();
        else
            detail_.Post();
    }
    std::vector<const TInternalFieldDef*> keys = detail_.IndexFields();
    // Values ranges over one value per link field and Empty uses keys[0], so the index needs at
    // least as many fields.
    if (kind != TKind::None && keys.size() < fields_.size())
        RaiseUdbError(kErrInternal,
                      "MasterFields names more fields than the current index has: " + fields_text_,
                      kComponent, "MasterFields");
    // While the range changes, a Sync reached again returns at once.
    syncing_ = true;
    try {
        // Recorded before the range changes; if the change throws, Stale makes the next Sync try
        // again.
        applied_ = kind;
        applied_values_ = values;
        if (kind == TKind::None) {
            detail_.CancelRange();
        } else if (kind == TKind::Empty) {
            auto [start, end] = EmptyRange(keys[0]->DataType);
            detail_.SetRange({start}, {end});
        } else {
            detail_.SetRange(values, values);
        }
    } catch (...) {
        syncing_ = false;
        applied_ = TKind::Stale;
        throw;
    }
    syncing_ = false;
    return true;
}

void TUdbMasterLink::FillNewRecord() {
    TKind kind;
    std::vector<TFieldValue> values;
    if (!Wanted(kind, values) || kind != TKind::Values) return;
    std::vector<const TInternalFieldDef*> keys = detail_.IndexFields();
    // Master values go to the detail's index fields in order, stopping at the shorter list.
    for (size_t i = 0; i < values.size() && i < keys.size(); ++i)
        detail_.SetValue(*keys[i], values[i]);
}

void TUdbMasterLink::DataSetChanged(TUdbDataSet& dataset) {
    if (&dataset == master_) Sync(true);
}

void TUdbMasterLink::DataSetDestroyed(TUdbDataSet& dataset) {
    if (&dataset != master_) return;
    master_ = nullptr;
    master_pushes_ = false;
    try {
        // With no master Wanted gives None, so a range the link had set is cancelled.
        Sync(true);
    } catch (...) {
        // The master is going away; the detail keeps whatever range it had.
    }
}

}  // namespace pgh
