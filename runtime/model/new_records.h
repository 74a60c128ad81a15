/*
 * Fills a packed article or attachment record for the data service and keeps the strings its
 * pointers refer to in Bstr members of the same object. Each record's Password points at one
 * default-constructed Bstr, and so does the article's Comment. Both times come from a single Now()
 * call, so creation and modification match.
 */
#pragma once
// The records of a new article or attachment, created and modified now, with no password and
// no marks. The records' strings belong to these objects and live as long as they do.

#include <cstdint>
#include <string_view>

#include "dataservice/interface/info_records.h"
#include "platform/com/bstr.h"
#include "platform/datetime/date_time.h"

namespace pgh {

class TNewArticleRecord {
  public:
    TNewArticleRecord(std::int32_t ParentID, std::u16string_view Name,
                      std::u16string_view OriginalUrl, std::int32_t IconID)
        : name_(Name), original_url_(OriginalUrl) {
        info_.Name = name_.Get();
        info_.CreateTime = info_.ModifyTime = Now();
        info_.OriginalUrl = original_url_.Get();
        info_.Password = empty_.Get();
        info_.IconID = IconID;
        info_.Comment = empty_.Get();
        info_.ParentID = ParentID;
    }
    // Copying is deleted because info_ points into this object's own Bstr members; a copy would
    // point into the source and dangle once the source goes.
    TNewArticleRecord(const TNewArticleRecord&) = delete;
    TNewArticleRecord& operator=(const TNewArticleRecord&) = delete;

    const TPghArticleInfo& Info() const { return info_; }

  private:
    Bstr name_, original_url_, empty_;
    // Value-initialized, so any field the constructor does not set stays zero.
    TPghArticleInfo info_{};
};

class TNewAttachmentRecord {
  public:
    TNewAttachmentRecord(std::int32_t ArticleID, std::u16string_view Name, bool FromArticle,
                         std::u16string_view Comment = {})
        : name_(Name), comment_(Comment) {
        info_.Name = name_.Get();
        info_.CreateTime = info_.ModifyTime = Now();
        info_.Password = empty_.Get();
        info_.FromArticle = FromArticle ? VARIANT_TRUE : VARIANT_FALSE;
        info_.Comment = comment_.Get();
        info_.ParentID = ArticleID;
    }
    TNewAttachmentRecord(const TNewAttachmentRecord&) = delete;
    TNewAttachmentRecord& operator=(const TNewAttachmentRecord&) = delete;

    const TPghAttachmentInfo& Info() const { return info_; }

  private:
    Bstr name_, comment_, empty_;
    TPghAttachmentInfo info_{};
};

}  // namespace pgh
