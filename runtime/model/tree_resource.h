#pragma once
// TTreeResource<I, Info>: what categories, articles and attachments share. Each object stands
// for one row, keeps a copy of the row's record (read when the object is made and by Refresh),
// writes every change to the data service first, then to its copy, and then reports it to its
// library, which passes it on to the listener. The service's soft result (RetValue) of a change
// is not looked at; a failure result raises ComError.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/system/write_log.h"
#include "runtime/model/child_list.h"
#include "runtime/model/library_object.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh {

template <class I, class InfoT>
class TTreeResource : public TLibraryObject<I> {
  public:
    // IPghRootResource
    std::u16string GetName() override { return WideOf(info_->Name); }
    void SetName(std::u16string_view Name) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(this->Service()->ChangeResourceName(RowType(), id_, BstrOf(Name).Get(), &ok));
        info_->Name = ReplacedText(info_->Name, Name);
        NoteResourceNameChanged();
        this->Lib()->ResUpdated(this);
    }
    std::u16string GetComment() override { return WideOf(info_->Comment); }
    void SetComment(std::u16string_view Comment) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(
            this->Service()->ChangeResourceComment(RowType(), id_, BstrOf(Comment).Get(), &ok));
        info_->Comment = ReplacedText(info_->Comment, Comment);
        this->Lib()->ResUpdated(this);
    }
    void SetProperty(std::int32_t Flags) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(this->Service()->ChangeResourceProperty(RowType(), id_, Flags, &ok));
        info_->Property_ = Flags;
        this->Lib()->ResUpdated(this);
    }
    std::int32_t GetProperty() override { return info_->Property_; }
    std::int32_t GetTag() override { return tag_; }
    void SetTag(std::int32_t Tag) override {
        tag_ = Tag;
        this->Lib()->ResUpdated(this);
    }

    // IPghBaseResource
    DATE GetCreateTime() override { return info_->CreateTime; }
    void SetCreateTime(DATE) override { this->Lib()->ResUpdated(this); }
    void SetModifyTime(DATE Time) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(this->Service()->ChangeResourceModifytime(RowType(), id_, Time, &ok));
        info_->ModifyTime = Time;
        this->Lib()->ResUpdated(this);
    }
    DATE GetModifyTime() override { return info_->ModifyTime; }
    void SetPassword(std::u16string_view Password) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(
            this->Service()->ChangeResourcePassword(RowType(), id_, BstrOf(Password).Get(), &ok));
        info_->Password = ReplacedText(info_->Password, Password);
        this->Lib()->ResUpdated(this);
    }
    std::u16string GetPassword() override { return WideOf(info_->Password); }
    bool GetEncrypted() override { return (info_->Property_ & kPropertyEncrypted) != 0; }
    void SetEncrypted(bool Value) override {
        std::int32_t flags = Value ? (info_->Property_ | kPropertyEncrypted)
                                   : (info_->Property_ & ~kPropertyEncrypted);
        info_->Property_ = flags;
        if (!Value) SetPassword(u"");
        SetProperty(flags);
    }
    void Refresh() override {
        ReadRecord();
        NoteResourceNameChanged();
    }
    std::int32_t GetID() override { return id_; }
    ComPtr<IPghLibrary> GetPghLibrary() override { return ComPtr<IPghLibrary>(this->Lib()); }

  protected:
    TTreeResource(TPghLibrary* Library, std::int32_t ID) : TLibraryObject<I>(Library), id_(ID) {}

    // Reads the row's record into info_.
    virtual void ReadRecord() = 0;
    // The type code that names the row's table in service calls. The recycle bin reports 8 but
    // is the category row 1; 8 would name the recycle-bin list instead.
    std::int32_t RowType() {
        const std::int32_t type = this->GetResType();
        return type == kResTypeRecycleBin ? kResTypeCategory : type;
    }

    std::int32_t id_;
    TInfo<InfoT> info_;
    std::int32_t tag_ = 0;
};

}  // namespace pgh
