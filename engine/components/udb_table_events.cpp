// TUdbTable: scroll events around navigation, the master link, range ends set field by field.

#include "engine/components/udb_master_link.h"
#include "engine/components/udb_table.h"
#include "engine/errors/udb_error.h"
#include "engine/records/open_table.h"
#include "engine/storage/db_definition.h"

namespace pgh {

std::string TUdbTable::Version() const {
    return kDiskFormatVersion;
}

void TUdbTable::Scrolling(const std::function<void()>& move) {
    // Only the outermost call of nested navigation fires BeforeScroll and, after the move,
    // recalculates fields and notifies data links; nested calls only move. BeforeScroll is also
    // skipped while opening or when the dataset is not active.
    const bool outer = scroll_depth_ == 0;
    if (outer && BeforeScroll && !opening_ && Active()) BeforeScroll(*this);
    ++scroll_depth_;
    try {
        move();
    } catch (...) {
        --scroll_depth_;
        throw;
    }
    --scroll_depth_;
    if (!outer) return;
    CalculateFields();
    NotifyDataLinks();
}

bool TUdbTable::FollowMaster() {
    // Sync(false) returns true only when following the master repositioned the table.
    return master_link_ && master_link_->Sync(false);
}

void TUdbTable::First() {
    Scrolling([&] {
        // When following the master already repositioned the table, that position stands and the
        // relative move is skipped. So a Next right after the master moved does not step past the
        // new position.
        if (!FollowMaster()) TUdbBaseTable::First();
    });
}

void TUdbTable::Last() {
    Scrolling([&] {
        // Absolute moves follow the master first and then always move, within whatever range the
        // link set.
        FollowMaster();
        TUdbBaseTable::Last();
    });
}

void TUdbTable::Next() {
    Scrolling([&] {
        if (!FollowMaster()) TUdbBaseTable::Next();
    });
}

void TUdbTable::Prior() {
    Scrolling([&] {
        if (!FollowMaster()) TUdbBaseTable::Prior();
    });
}

bool TUdbTable::Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                       TLocateOptions options) {
    bool found = false;
    Scrolling([&] {
        FollowMaster();
        found = TUdbBaseTable::Locate(fields, values, options);
    });
    return found;
}

void TUdbTable::GotoBookmark(const TUdbBookmark& bookmark) {
    Scrolling([&] {
        FollowMaster();
        TUdbBaseTable::GotoBookmark(bookmark);
    });
}

void TUdbTable::FindNearest(const std::vector<TFieldValue>& values) {
    Scrolling([&] {
        FollowMaster();
        TUdbBaseTable::FindNearest(values);
    });
}

uint32_t TUdbTable::RecordCount() {
    // A link is followed on reads only when it polls. GetValue follows it only in browse state, so
    // a record being edited or inserted is not moved away from.
    if (master_link_ && master_link_->Polls()) FollowMaster();
    return TUdbBaseTable::RecordCount();
}

int TUdbTable::RecNo() {
    if (master_link_ && master_link_->Polls()) FollowMaster();
    return TUdbBaseTable::RecNo();
}

TFieldValue TUdbTable::GetValue(const TInternalFieldDef& field) {
    if (master_link_ && master_link_->Polls() && state_ == TDataSetState::dsBrowse) FollowMaster();
    return TUdbBaseTable::GetValue(field);
}

TUdbMasterLink& TUdbTable::Link() {
    // The link is created on first use by either setter, so MasterSource and MasterFields report
    // nothing until then.
    if (!master_link_) master_link_ = std::make_unique<TUdbMasterLink>(*this);
    return *master_link_;
}

TUdbDataSet* TUdbTable::MasterSource() const {
    return master_link_ ? master_link_->Master() : nullptr;
}

void TUdbTable::SetMasterSource(TUdbDataSet* master) {
    Link().SetMaster(master);
    // Sync(true) applies the new master to an open table at once.
    if (Active()) master_link_->Sync(true);
}

const std::string& TUdbTable::MasterFields() const {
    // A static empty string gives a reference that stays valid when no link exists.
    static const std::string none;
    return master_link_ ? master_link_->FieldsText() : none;
}

void TUdbTable::SetMasterFields(const std::string& fields) {
    Link().SetFields(fields);
    if (Active()) master_link_->Sync(true);
}

void TUdbTable::InitNewRecord() {
    if (master_link_) master_link_->FillNewRecord();
}

// Range ends set field by field.

void TUdbBaseTable::CaptureRangeKey() {
    // Does nothing unless StartRangeKey chose an end. The target is reset before reading, so a
    // second capture is a no-op.
    if (range_key_target_ < 0) return;
    std::vector<TFieldValue>& keys = range_keys_[range_key_target_];
    range_key_target_ = -1;
    keys.clear();
    // The keys are the index fields' values from the key buffer, in key order, up to the first
    // null. For example, for an index on A, B, C with A=1, B null and C=3, the end becomes {1}.
    for (const TInternalFieldDef* f : IndexFields()) {
        TFieldValue v = GetFieldValue(key_buffer_, *f);
        if (IsNull(v)) break;
        keys.push_back(v);
    }
}

// End 0 is the range start and end 1 the range end. With keep, the end's previous values are
// written back into the freshly set key buffer, so the Edit variants change them instead of
// starting empty.
void TUdbBaseTable::StartRangeKey(int end, bool keep) {
    RequireActive(end == 0 ? "SetRangeStart" : "SetRangeEnd");
    SetKey();
    if (keep) {
        std::vector<const TInternalFieldDef*> fields = IndexFields();
        const std::vector<TFieldValue>& keys = range_keys_[end];
        for (size_t i = 0; i < keys.size() && i < fields.size(); ++i)
            pgh::SetFieldValue(key_buffer_, *fields[i], keys[i]);
    }
    range_key_target_ = end;
}

void TUdbBaseTable::SetRangeStart() {
    StartRangeKey(0, false);
}

void TUdbBaseTable::SetRangeEnd() {
    StartRangeKey(1, false);
}

void TUdbBaseTable::EditRangeStart() {
    StartRangeKey(0, true);
}

void TUdbBaseTable::EditRangeEnd() {
    StartRangeKey(1, true);
}

void TUdbBaseTable::ApplyRange() {
    RequireActive("ApplyRange");
    CaptureRangeKey();
    // Leaves set-key state for the state saved in key_return_, and posts any other pending edit
    // before the range is applied.
    if (state_ == TDataSetState::dsSetKey) state_ = key_return_;
    if (state_ != TDataSetState::dsBrowse) Post();
    SetRange(range_keys_[0], range_keys_[1]);
}

}  // namespace pgh
