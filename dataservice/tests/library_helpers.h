/*
 * Wraps the add and read calls of IPghDataProviderServer that tests repeat, so that one call adds
 * a category, article or attachment by name and parent, or reads a parent, the flags or a child
 * list. Each add fills a zero-initialised record whose name is borrowed from a Bstr that lives
 * until the call returns. ComCheck turns any failed HRESULT into a thrown ComError, so these
 * helpers never hand back a failure code.
 */
#pragma once
// Small conveniences over IPghDataProviderServer for the tests: adding resources with a name
// and a parent, reading a record or a list in one call.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"

namespace pgh::testing {

inline std::int32_t AddCategory(IPghDataProviderServer* s, const std::string& name,
                                std::int32_t parent) {
    TPghCategoryInfo info{};
    Bstr n = Bstr::FromUtf8(name);
    info.Name = n.Get();
    info.ParentID = parent;
    // The service answers 0 when it refuses an add; -1 stays only if it succeeds without writing
    // the ID.
    std::int32_t id = -1;
    ComCheck(s->AddNewCategory(info, &id));
    return id;
}

inline std::int32_t AddArticle(IPghDataProviderServer* s, const std::string& name,
                               std::int32_t parent, const std::string& content = "<p>x</p>") {
    TPghArticleInfo info{};
    Bstr n = Bstr::FromUtf8(name), c = Bstr::FromUtf8(content);
    info.Name = n.Get();
    info.ParentID = parent;
    std::int32_t id = -1;
    ComCheck(s->AddNewArticle(info, c.Get(), &id));
    return id;
}

inline std::int32_t AddAttachment(IPghDataProviderServer* s, std::int32_t article,
                                  const std::string& name, const std::string& bytes) {
    TPghAttachmentInfo info{};
    Bstr n = Bstr::FromUtf8(name);
    info.Name = n.Get();
    info.ParentID = article;
    // An article that already holds an attachment of this name makes the service answer 0.
    std::int32_t id = -1;
    ComCheck(s->AddNewAttachment(info, BytesToVariant(bytes), &id));
    return id;
}

inline std::vector<std::int32_t> CategoryChildren(IPghDataProviderServer* s, std::int32_t cat,
                                                  std::int32_t type) {
    Variant v;
    ComCheck(s->GetCategoryResources(cat, type, v.Out()));
    // {-1} stands for an answer that is not an ID list, so it never equals a real list of
    // children.
    return VariantToIdList(v).value_or(std::vector<std::int32_t>{-1});
}

// The parent of a category (type 1) or article (type 0); -1 when the row is gone.
inline std::int32_t ParentOf(IPghDataProviderServer* s, std::int32_t type, std::int32_t id) {
    Variant all;
    ComCheck(s->GetAllResources(type, all.Out()));
    std::vector<std::int32_t> ids = VariantToIdList(all).value_or(std::vector<std::int32_t>{});
    // A missing row reads back as an initial record with parent 0, so presence is checked first to
    // tell a removed row from one that sits under the library.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return -1;
    if (type == 1) {
        TInfo<TPghCategoryInfo> info;
        ComCheck(s->GetCategoryInfo(id, info.Out()));
        return info->ParentID;
    }
    TInfo<TPghArticleInfo> info;
    ComCheck(s->GetArticleInfo(id, info.Out()));
    return info->ParentID;
}

inline std::int32_t PropertyOf(IPghDataProviderServer* s, std::int32_t id) {
    TInfo<TPghArticleInfo> info;
    ComCheck(s->GetArticleInfo(id, info.Out()));
    return info->Property_;
}

}  // namespace pgh::testing
