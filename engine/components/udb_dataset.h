#pragma once
// TUdbDataSet: the engine's dataset base, a record cursor with states (inactive, browsing,
// editing, inserting, setting a key) over the records its subclass provides, with field access by
// name, calculated fields, blob streams and the links that let other datasets follow it. TUdbField
// is a handle on one field of the current record. One thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/records/record_buffer.h"
#include "engine/schema/table_def.h"

namespace pgh {

class EUdbDatabaseError;
class TUdbBlobStream;
class TUdbDataBase;
class TUdbDataSet;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

// What an error handler of Post, Edit or Delete decides: raise the error (the default), give up
// silently with nothing changed, or try the operation again.
enum class TDataAction { daFail, daAbort, daRetry };

enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// Something that follows a dataset (a detail table following its master): told after the
// dataset's current record or state may have changed, and when the dataset is destroyed.
class IUdbDataLink {
  public:
    virtual void DataSetChanged(TUdbDataSet& dataset) = 0;
    virtual void DataSetDestroyed(TUdbDataSet& dataset) = 0;

  protected:
    ~IUdbDataLink() = default;
};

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
    int FieldCount() const { return int(FieldList().size() + calc_defs_.size()); }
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
    virtual void WriteBlob(const std::string& field, std::vector<uint8_t> value) = 0;

    // Filtering by event: records for which the handler sets accept to false are skipped while
    // Filtered is on.
    std::function<void(TUdbDataSet&, bool& accept)> OnFilterRecord;
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool value);

    // Calculated fields: declared before Open (name, type, size), not stored; OnCalcFields sets
    // their values for each record as it becomes current, and they are read through FieldByName
    // like the stored fields (they follow the stored fields in Fields). Only OnCalcFields may set
    // them, and it may set nothing else.
    std::vector<TFieldDef> CalcFieldDefs;
    bool IsCalcField(const TInternalFieldDef& field) const;

    // A stream over a blob field of the current record: read mode reads the value once; write
    // modes need the editing or inserting state (bmWrite starts empty, bmReadWrite from the
    // value) and their contents replace the value when the record is posted. The stream must not
    // outlive the dataset's current record: it is cut off when the record is posted, cancelled
    // or the dataset closes.
    std::unique_ptr<TUdbBlobStream> CreateBlobStream(const std::string& field,
                                                     TBlobStreamMode mode);

    // Links of datasets that follow this one; the link must stay valid until removed.
    void AddDataLink(IUdbDataLink* link);
    void RemoveDataLink(IUdbDataLink* link);

    TDataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforePost, AfterPost,
        BeforeDelete, AfterDelete, OnNewRecord, AfterScroll;
    TDataSetEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforeCancel, AfterCancel,
        BeforeScroll, BeforeRefresh, AfterRefresh, OnCalcFields;
    // Error handlers of Post, Edit and Delete: the action starts as daFail.
    using TDataSetErrorEvent =
        std::function<void(TUdbDataSet&, const EUdbDatabaseError&, TDataAction&)>;
    TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

  protected:
    // Field access as TUdbField sees it: calculated fields here, the others through
    // GetValue / SetValue.
    friend class TUdbField;
    friend class TUdbBlobStream;
    TFieldValue ReadField(const TInternalFieldDef& field);
    void WriteField(const TInternalFieldDef& field, const TFieldValue& value);
    // Runs OnCalcFields when the current record (or its edited values) changed since the last
    // run; force runs it anyway.
    void CalculateFields(bool force = false);
    void InvalidateCalcFields() { calc_valid_ = false; }
    // Tells the data links that the current record or state may have changed.
    void NotifyDataLinks();
    // Runs one attempt of an operation at a time until it succeeds; on an engine error asks the
    // handler: daFail raises, daAbort returns false (nothing done), daRetry tries again.
    bool RunWithErrorHandler(const TDataSetErrorEvent& handler, const std::function<void()>& op);
    // Write streams hand their contents to the record (before a post) and are cut off (when
    // the record is done with).
    void FlushBlobStreams();
    void DetachBlobStreams();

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
    bool opening_ = false;  // Open is placing the cursor on the first record

  private:
    void BuildCalcFields();

    std::vector<TInternalFieldDef> calc_defs_;  // built from CalcFieldDefs at Open
    std::vector<TFieldValue> calc_values_;
    bool calc_valid_ = false;
    bool in_calc_ = false;
    TUdbBookmark calc_mark_;
    TDataSetState calc_state_ = TDataSetState::dsInactive;
    std::vector<IUdbDataLink*> links_;
    std::vector<TUdbBlobStream*> streams_;  // live write streams, not owned
};

}  // namespace pgh
