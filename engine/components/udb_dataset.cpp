/*
 * Implements the shared behaviour of the dataset base, leaving record storage and navigation to
 * the subclass's virtual methods. Open and Close run the events, DoOpen/DoClose and data-link
 * notices in a fixed order, and undo the state if placing the cursor fails. TUdbField handles
 * route reads and writes through ReadField/WriteField. Those send stored fields to
 * GetValue/SetValue and keep calculated fields in calc_values_, which OnCalcFields refills only
 * when the bookmark or state changes. Write blob streams are tracked in streams_ until flushed and
 * detached. Posting and editing code can retry operations through RunWithErrorHandler.
 */
#include "engine/components/udb_dataset.h"

#include <algorithm>
#include <cctype>

#include "engine/components/udb_blob_stream.h"
#include "engine/components/udb_database.h"
#include "engine/errors/udb_error.h"
#include "platform/text/ascii_case.h"

namespace pgh {
namespace {

// Names the component in every error raised from this file.
constexpr const char* kComponent = "TUdbDataSet";

bool SameText(const std::string& a, const std::string& b) {
    return AsciiSameText(a, b);
}

}  // namespace

bool TUdbField::IsNull() const {
    return pgh::IsNull(Value());
}

TFieldValue TUdbField::Value() const {
    return dataset_->ReadField(*def_);
}

// Integers and bools convert directly, and doubles truncate toward zero (2.9 gives 2, -2.9 gives
// -2). Null gives 0, and any other value goes through ConvertFieldValue, with 0 when no integer
// comes back.
int64_t TUdbField::AsInteger() const {
    TFieldValue v = Value();
    if (const int64_t* i = std::get_if<int64_t>(&v)) return *i;
    if (const double* d = std::get_if<double>(&v)) return int64_t(*d);
    if (const bool* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (pgh::IsNull(v)) return 0;
    v = ConvertFieldValue(v, TFieldType::ftInteger);
    const int64_t* i = std::get_if<int64_t>(&v);
    return i ? *i : 0;
}

double TUdbField::AsFloat() const {
    TFieldValue v = ConvertFieldValue(Value(), TFieldType::ftFloat);
    const double* d = std::get_if<double>(&v);
    return d ? *d : 0;
}

bool TUdbField::AsBoolean() const {
    TFieldValue v = ConvertFieldValue(Value(), TFieldType::ftBoolean);
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const int64_t* i = std::get_if<int64_t>(&v)) return *i != 0;
    return false;
}

// Null is checked before conversion so it always reads as an empty string.
std::string TUdbField::AsString() const {
    TFieldValue v = Value();
    if (pgh::IsNull(v)) return {};
    v = ConvertFieldValue(v, TFieldType::ftString);
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

void TUdbField::SetValue(const TFieldValue& value) {
    dataset_->WriteField(*def_, value);
}

// Links are walked over a copy and each is rechecked, because a DataSetDestroyed handler may
// remove itself or other links from links_.
TUdbDataSet::~TUdbDataSet() {
    DetachBlobStreams();
    for (IUdbDataLink* link : std::vector<IUdbDataLink*>(links_))
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataSetDestroyed(*this);
    if (database_) database_->UnregisterDataSet(this);
}

void TUdbDataSet::SetDataBase(TUdbDataBase* database) {
    if (database == database_) return;
    // An active dataset is closed before it moves, so it is never open against a database it is
    // not registered with.
    if (Active()) Close();
    if (database_) database_->UnregisterDataSet(this);
    database_ = database;
    if (database_) database_->RegisterDataSet(this);
}

void TUdbDataSet::Open() {
    if (Active()) return;
    if (!database_) RaiseUdbError(kErrNoEngine, "", kComponent, "Open");
    if (BeforeOpen) BeforeOpen(*this);
    DoOpen();
    // The state is set to browse before First so navigation sees an active dataset. A failure in
    // BuildCalcFields or First undoes everything, calls DoClose, and skips AfterOpen and the link
    // notices.
    state_ = TDataSetState::dsBrowse;
    try {
        BuildCalcFields();
        opening_ = true;
        First();
        opening_ = false;
    } catch (...) {
        opening_ = false;
        state_ = TDataSetState::dsInactive;
        calc_defs_.clear();
        DoClose();
        throw;
    }
    if (AfterOpen) AfterOpen(*this);
    NotifyDataLinks();
}

void TUdbDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    // A pending edit or insert is cancelled before its streams are cut off and the state is
    // dropped.
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Cancel();
    DetachBlobStreams();
    state_ = TDataSetState::dsInactive;
    eof_ = bof_ = true;
    DoClose();
    calc_defs_.clear();
    calc_values_.clear();
    calc_valid_ = false;
    if (AfterClose) AfterClose(*this);
    NotifyDataLinks();
}

// A step after which Eof (or Bof) is set is not counted and ends the loop. For example, MoveBy(3)
// where the second Next sets Eof returns 1.
int TUdbDataSet::MoveBy(int distance) {
    int moved = 0;
    for (; distance > 0 && !Eof(); --distance) {
        Next();
        if (!Eof()) ++moved;
    }
    for (; distance < 0 && !Bof(); ++distance) {
        Prior();
        if (!Bof()) --moved;
    }
    return moved;
}

const std::vector<TInternalFieldDef>& TUdbDataSet::FieldList() const {
    return DoFieldList();
}

TUdbField TUdbDataSet::FieldByName(const std::string& name) {
    RequireActive("FieldByName");
    // Stored fields are searched first, skipping hidden ones. Calculated names cannot collide with
    // stored names because BuildCalcFields refuses them.
    for (const TInternalFieldDef& f : FieldList())
        if (!f.Hidden && SameText(f.FieldName, name)) return TUdbField(*this, f);
    for (const TInternalFieldDef& f : calc_defs_)
        if (SameText(f.FieldName, name)) return TUdbField(*this, f);
    RaiseUdbError(kErrNoSuchField, name, kComponent, "FieldByName");
}

TUdbField TUdbDataSet::Fields(int index) {
    RequireActive("Fields");
    const std::vector<TInternalFieldDef>& list = FieldList();
    // Stored fields take indices 0..n-1 and calculated fields follow. With 3 stored fields and 2
    // calculated fields, index 4 maps to calc_defs_[1]. The subtraction is only reached when index
    // >= list.size().
    if (index >= 0 && size_t(index) < list.size()) return TUdbField(*this, list[size_t(index)]);
    if (index >= 0 && size_t(index) - list.size() < calc_defs_.size())
        return TUdbField(*this, calc_defs_[size_t(index) - list.size()]);
    RaiseUdbError(kErrNoSuchField, std::to_string(index), kComponent, "Fields");
}

bool TUdbDataSet::IsCalcField(const TInternalFieldDef& field) const {
    if (calc_defs_.empty()) return false;
    // Identity is decided by address: a def counts as calculated only if it lies inside
    // calc_defs_'s storage. std::less gives a defined order even for unrelated pointers. A copy of
    // a calculated def is treated as stored.
    std::less<const TInternalFieldDef*> before;
    return !before(&field, calc_defs_.data()) &&
           before(&field, calc_defs_.data() + calc_defs_.size());
}

void TUdbDataSet::BuildCalcFields() {
    calc_defs_.clear();
    calc_values_.clear();
    calc_valid_ = false;
    const std::vector<TInternalFieldDef>& stored = FieldList();
    std::vector<TInternalFieldDef> defs;
    for (const TFieldDef& declared : CalcFieldDefs) {
        auto same_name = [&](const TInternalFieldDef& f) {
            return SameText(f.FieldName, declared.Name);
        };
        // Names are matched case-insensitively against all stored fields (hidden ones included)
        // and against earlier calculated fields. The defs are built locally, so a refused name
        // leaves calc_defs_ empty.
        if (declared.Name.empty() || std::any_of(stored.begin(), stored.end(), same_name) ||
            std::any_of(defs.begin(), defs.end(), same_name))
            RaiseUdbError(kErrFieldName, declared.Name, kComponent, "Open");
        TInternalFieldDef def;
        def.FieldName = declared.Name;
        def.DataType = declared.DataType;
        def.FieldSize = declared.Size;
        // Numbering continues after the stored fields. With 3 stored fields, the second calculated
        // field gets FieldIndex 4 and FieldNo 5.
        def.FieldIndex = int(stored.size() + defs.size());
        def.FieldNo = def.FieldIndex + 1;
        defs.push_back(def);
    }
    calc_defs_ = std::move(defs);
    calc_values_.assign(calc_defs_.size(), TFieldValue{});
}

TFieldValue TUdbDataSet::ReadField(const TInternalFieldDef& field) {
    if (!IsCalcField(field)) return GetValue(field);
    RequireActive("GetValue");
    CalculateFields();
    // In the set-key state, calculated fields read as null.
    if (state_ == TDataSetState::dsSetKey) return {};
    return calc_values_[size_t(&field - calc_defs_.data())];
}

void TUdbDataSet::WriteField(const TInternalFieldDef& field, const TFieldValue& value) {
    if (!IsCalcField(field)) {
        // While OnCalcFields runs, only calculated fields may be written.
        if (in_calc_)
            RaiseUdbError(kErrInternal,
                          "Only calculated fields can be set while calculating fields", kComponent,
                          "SetValue");
        SetValue(field, value);
        // The calculated values follow the edited record.
        calc_valid_ = false;
        return;
    }
    RequireActive("SetValue");
    if (!in_calc_)
        RaiseUdbError(kErrInternal, "Field '" + field.FieldName + "' cannot be modified",
                      kComponent, "SetValue");
    // Null is stored as given; other values are converted to the declared type.
    calc_values_[size_t(&field - calc_defs_.data())] =
        pgh::IsNull(value) ? value : ConvertFieldValue(value, field.DataType);
}

void TUdbDataSet::CalculateFields(bool force) {
    // The in_calc_ check stops recursion: reads made inside OnCalcFields see the values set so far
    // without rerunning it.
    if (calc_defs_.empty() || in_calc_) return;
    if (state_ == TDataSetState::dsInactive || state_ == TDataSetState::dsSetKey) return;
    // An inserted record has no bookmark yet, so the empty bookmark stands for it, with the
    // dsInsert state keeping it apart.
    TUdbBookmark mark = state_ == TDataSetState::dsInsert ? TUdbBookmark{} : GetBookmark();
    if (!force && calc_valid_ && mark == calc_mark_ && state_ == calc_state_) return;
    // Values reset to null before each run. Without a current record they stay null and the
    // handler is not called.
    calc_values_.assign(calc_defs_.size(), TFieldValue{});
    calc_mark_ = mark;
    calc_state_ = state_;
    calc_valid_ = true;
    bool on_record = state_ == TDataSetState::dsInsert || !(mark == TUdbBookmark{});
    if (!on_record || !OnCalcFields) return;
    in_calc_ = true;
    try {
        OnCalcFields(*this);
    } catch (...) {
        in_calc_ = false;
        // The cache is invalidated on failure, so the next read runs the handler again.
        calc_valid_ = false;
        throw;
    }
    in_calc_ = false;
}

std::unique_ptr<TUdbBlobStream> TUdbDataSet::CreateBlobStream(const std::string& field,
                                                              TBlobStreamMode mode) {
    RequireActive("CreateBlobStream");
    std::string name = FieldByName(field).FieldName();
    // Read mode takes a copy of the value once and needs no editing state.
    if (mode == TBlobStreamMode::bmRead)
        return std::unique_ptr<TUdbBlobStream>(
            new TUdbBlobStream(*this, name, mode, ReadBlob(name)));
    RequireEditing("CreateBlobStream");
    // RequireEditing also accepts dsSetKey, which blob writes must refuse.
    if (state_ == TDataSetState::dsSetKey)
        RaiseUdbError(kErrInternal, "Dataset not in edit or insert mode", kComponent,
                      "CreateBlobStream");
    std::vector<uint8_t> start;
    if (mode == TBlobStreamMode::bmReadWrite) start = ReadBlob(name);
    // Checks that the field takes a value now; a write stream starts by emptying it.
    WriteBlob(name, start);
    std::unique_ptr<TUdbBlobStream> stream(new TUdbBlobStream(*this, name, mode, start));
    // Only write streams are tracked, for flushing and detaching. The caller owns the stream.
    streams_.push_back(stream.get());
    return stream;
}

void TUdbDataSet::FlushBlobStreams() {
    // The loop runs over a copy so it is unaffected by changes Flush makes to streams_.
    for (TUdbBlobStream* stream : std::vector<TUdbBlobStream*>(streams_)) stream->Flush();
}

void TUdbDataSet::DetachBlobStreams() {
    for (TUdbBlobStream* stream : streams_) stream->Detach();
    streams_.clear();
}

void TUdbDataSet::AddDataLink(IUdbDataLink* link) {
    // Null links and duplicates are ignored.
    if (link && std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void TUdbDataSet::RemoveDataLink(IUdbDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TUdbDataSet::NotifyDataLinks() {
    for (IUdbDataLink* link : std::vector<IUdbDataLink*>(links_))
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->DataSetChanged(*this);
}

// With no handler the action stays daFail and the error is rethrown. daRetry loops back to op,
// possibly forever if the handler keeps choosing it. Exceptions other than EUdbDatabaseError pass
// straight through.
bool TUdbDataSet::RunWithErrorHandler(const TDataSetErrorEvent& handler,
                                      const std::function<void()>& op) {
    for (;;) {
        try {
            op();
            return true;
        } catch (const EUdbDatabaseError& error) {
            TDataAction action = TDataAction::daFail;
            if (handler) handler(*this, error, action);
            if (action == TDataAction::daFail) throw;
            if (action == TDataAction::daAbort) return false;
        }
    }
}

TFieldValue TUdbDataSet::Lookup(const std::string& key_fields,
                                const std::vector<TFieldValue>& values,
                                const std::string& result_field) {
    RequireActive("Lookup");
    TUdbBookmark mark = GetBookmark();
    bool at_end = Eof();
    TFieldValue result;
    // Uses the default options: case-sensitive, whole-key match.
    if (Locate(key_fields, values, {})) result = FieldByName(result_field).Value();
    // An Address of 0 means there was no current record. In that case, a cursor that was at Eof
    // returns to Last.
    if (mark.Address != 0 && BookmarkValid(mark))
        GotoBookmark(mark);
    else if (at_end)
        Last();
    return result;
}

void TUdbDataSet::SetFiltered(bool value) {
    if (filtered_ == value) return;
    filtered_ = value;
    // Toggling the filter repositions the cursor on the first record in the new view.
    if (Active()) First();
}

void TUdbDataSet::RequireActive(const char* operation) const {
    if (!Active())
        RaiseUdbError(kErrInternal, "Cannot perform this operation on a closed dataset", kComponent,
                      operation);
}

void TUdbDataSet::RequireEditing(const char* operation) const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
        state_ != TDataSetState::dsSetKey)
        RaiseUdbError(kErrInternal, "Dataset not in edit or insert mode", kComponent, operation);
}

}  // namespace pgh
