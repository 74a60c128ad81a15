#pragma once
// TUdbDataSet: the engine's dataset base, a record cursor with states (inactive, browsing,
// editing, inserting, setting a key) over the records its subclass provides, with field access by
// name. TUdbField is a handle on one field of the current record. One thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/records/record_buffer.h"
#include "engine/tabledefs/table_def.h"

namespace pgh {

class TUdbDataBase;
class TUdbDataSet;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

// A bookmark: record address and logical record number.
struct TUdbBookmark {
    uint32_t Address = 0;
    uint32_t LogicalNo = 0;
    bool operator==(const TUdbBookmark&) const = default;
};

class TUdbField {
  public:
    TUdbField(TUdbDataSet& dataset, const TInternalFieldDef& def)
        : dataset_(&dataset), def_(&def) {}

    const std::string& FieldName() const { return def_->FieldName; }
    TFieldType DataType() const { return def_->DataType; }
    bool IsNull() const;
    TFieldValue Value() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    double AsDateTime() const { return AsFloat(); }
    bool AsBoolean() const;
    std::string AsString() const;
    void SetValue(const TFieldValue& value);
    void SetNull() { SetValue(TFieldValue{}); }
    void SetAsInteger(int64_t v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsDateTime(double v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsString(const std::string& v) { SetValue(v); }

  private:
    TUdbDataSet* dataset_;
    const TInternalFieldDef* def_;
};

class TUdbDataSet {
  public:
    using TDataSetEvent = std::function<void(TUdbDataSet&)>;

    TUdbDataSet() = default;
    virtual ~TUdbDataSet();
    TUdbDataSet(const TUdbDataSet&) = delete;
    TUdbDataSet& operator=(const TUdbDataSet&) = delete;

    TUdbDataBase* DataBase() const { return database_; }
    // Registers with the database (and leaves the former one); refused while active.
    void SetDataBase(TUdbDataBase* database);

    TDataSetState State() const { return state_; }
    bool Active() const { return state_ != TDataSetState::dsInactive; }
    void SetActive(bool value) { value ? Open() : Close(); }
    void Open();
    void Close();

    // Navigation.
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void Next() = 0;
    virtual void Prior() = 0;
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    virtual uint32_t RecordCount() = 0;
    // 1-based position in the current order, 0 when on no record.
    virtual int RecNo() = 0;
    virtual void Refresh() = 0;

    // Fields of the current record. FieldByName raises 10116 "No such field".
    const std::vector<TInternalFieldDef>& FieldList() const;
    TUdbField FieldByName(const std::string& name);
    TUdbField Fields(int index);
    int FieldCount() const { return int(FieldList().size()); }
    virtual TFieldValue GetValue(const TInternalFieldDef& field) = 0;
    virtual void SetValue(const TInternalFieldDef& field, const TFieldValue& value) = 0;

    // Editing.
    virtual void Append() = 0;
    void Insert() { Append(); }
    virtual void Edit() = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;

    // Searching.
    struct TLocateOptions {
        bool CaseInsensitive = false;
        bool PartialKey = false;
    };
    // Fields separated by ";", one value per field.
    virtual bool Locate(const std::string& fields, const std::vector<TFieldValue>& values,
                        TLocateOptions options) = 0;
    // The result field's value of the first record matching, null when none; the cursor stays.
    TFieldValue Lookup(const std::string& key_fields, const std::vector<TFieldValue>& values,
                       const std::string& result_field);

    // Bookmarks.
    virtual TUdbBookmark GetBookmark() = 0;
    virtual void GotoBookmark(const TUdbBookmark& bookmark) = 0;
    virtual bool BookmarkValid(const TUdbBookmark& bookmark) = 0;
    // -1, 0 or 1 by the bookmarks' positions in the current order.
    virtual int CompareBookmarks(const TUdbBookmark& a, const TUdbBookmark& b) = 0;

    // Blobs: the value of the current record; writing only while editing or inserting.
    virtual std::vector<uint8_t> ReadBlob(const std::string& field) = 0;
    virtual void WriteBlob(const std::string& field, const std::vector<uint8_t>& value) = 0;

    // Filtering by event: records for which the handler sets accept to false are skipped while
    // Filtered is on.
    std::function<void(TUdbDataSet&, bool& accept)> OnFilterRecord;
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);

    TDataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforePost, AfterPost,
        BeforeDelete, AfterDelete, OnNewRecord, AfterScroll;

  protected:
    virtual void DoOpen() = 0;
    virtual void DoClose() = 0;
    virtual const std::vector<TInternalFieldDef>& DoFieldList() const = 0;
    void SetState(TDataSetState state) { state_ = state; }
    void RequireActive(const char* operation) const;
    void RequireEditing(const char* operation) const;

    TUdbDataBase* database_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool eof_ = true;
    bool bof_ = true;
    bool filtered_ = false;
};

}  // namespace pgh
