#include "engine/components/udb_dataset.h"

#include <algorithm>
#include <cctype>

#include "engine/components/udb_database.h"
#include "engine/errors/udb_error.h"
#include "platform/text/ascii_case.h"

namespace pgh {
namespace {

constexpr const char* kComponent = "TUdbDataSet";

bool SameText(const std::string& a, const std::string& b) {
    return AsciiSameText(a, b);
}

}  // namespace

bool TUdbField::IsNull() const {
    return pgh::IsNull(Value());
}

TFieldValue TUdbField::Value() const {
    return dataset_->GetValue(*def_);
}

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

std::string TUdbField::AsString() const {
    TFieldValue v = Value();
    if (pgh::IsNull(v)) return {};
    v = ConvertFieldValue(v, TFieldType::ftString);
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::string();
}

void TUdbField::SetValue(const TFieldValue& value) {
    dataset_->SetValue(*def_, value);
}

TUdbDataSet::~TUdbDataSet() {
    if (database_) database_->UnregisterDataSet(this);
}

void TUdbDataSet::SetDataBase(TUdbDataBase* database) {
    if (database == database_) return;
    if (Active()) Close();
    if (database_) database_->UnregisterDataSet(this);
    database_ = database;
    if (database_) database_->RegisterDataSet(this);
}

void TUdbDataSet::Open() {
    if (Active()) return;
    if (!database_) RaiseUdbError(10112, "", kComponent, "Open");
    if (BeforeOpen) BeforeOpen(*this);
    DoOpen();
    state_ = TDataSetState::dsBrowse;
    try {
        First();
    } catch (...) {
        state_ = TDataSetState::dsInactive;
        DoClose();
        throw;
    }
    if (AfterOpen) AfterOpen(*this);
}

void TUdbDataSet::Close() {
    if (!Active()) return;
    if (BeforeClose) BeforeClose(*this);
    if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) Cancel();
    state_ = TDataSetState::dsInactive;
    eof_ = bof_ = true;
    DoClose();
    if (AfterClose) AfterClose(*this);
}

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
    for (const TInternalFieldDef& f : FieldList())
        if (!f.Hidden && SameText(f.FieldName, name)) return TUdbField(*this, f);
    RaiseUdbError(10116, name, kComponent, "FieldByName");
}

TUdbField TUdbDataSet::Fields(int index) {
    RequireActive("Fields");
    const std::vector<TInternalFieldDef>& list = FieldList();
    if (index < 0 || size_t(index) >= list.size())
        RaiseUdbError(10116, std::to_string(index), kComponent, "Fields");
    return TUdbField(*this, list[size_t(index)]);
}

TFieldValue TUdbDataSet::Lookup(const std::string& key_fields,
                                const std::vector<TFieldValue>& values,
                                const std::string& result_field) {
    RequireActive("Lookup");
    TUdbBookmark mark = GetBookmark();
    bool at_end = Eof();
    TFieldValue result;
    if (Locate(key_fields, values, {})) result = FieldByName(result_field).Value();
    if (mark.Address != 0 && BookmarkValid(mark))
        GotoBookmark(mark);
    else if (at_end)
        Last();
    return result;
}

void TUdbDataSet::SetFiltered(bool value) {
    if (filtered_ == value) return;
    filtered_ = value;
    if (Active()) First();
}

void TUdbDataSet::RequireActive(const char* operation) const {
    if (!Active())
        RaiseUdbError(8581, "Cannot perform this operation on a closed dataset", kComponent,
                      operation);
}

void TUdbDataSet::RequireEditing(const char* operation) const {
    if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert &&
        state_ != TDataSetState::dsSetKey)
        RaiseUdbError(8581, "Dataset not in edit or insert mode", kComponent, operation);
}

}  // namespace pgh
