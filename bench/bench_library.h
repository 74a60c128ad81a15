#pragma once
// A library for the benchmarks of the object model and the views: a category "Big" and a
// category "Small" with the articles to measure, and the rest of the articles spread over
// further categories, made through the data service. Its shape comes from the command line:
// --categories N --articles N --big N --small N.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"
#include "runtime/model/resource_url.h"

namespace pgh::bench {

struct TLibraryShape {
    int categories = 0;  // further categories; at least min_categories
    int articles = 0;    // in all; at least big + small
    int big = 0;
    int small = 0;
};

inline TLibraryShape ParseLibraryShape(int argc, char** argv, TLibraryShape shape,
                                       int min_categories) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--categories"))
            shape.categories = value;
        else if (!std::strcmp(argv[i], "--articles"))
            shape.articles = value;
        else if (!std::strcmp(argv[i], "--big"))
            shape.big = value;
        else if (!std::strcmp(argv[i], "--small"))
            shape.small = value;
    }
    if (shape.categories < min_categories) shape.categories = min_categories;
    if (shape.articles < shape.big + shape.small) shape.articles = shape.big + shape.small;
    return shape;
}

inline std::int32_t AddCategory(IPghDataProviderServer* service, std::u16string_view name) {
    Bstr text(name), empty;
    TPghCategoryInfo info{};
    info.Name = text.Get();
    info.Password = empty.Get();
    info.Comment = empty.Get();
    std::int32_t id = 0;
    ComCheck(service->AddNewCategory(info, &id));
    return id;
}

inline std::int32_t AddArticle(IPghDataProviderServer* service, std::int32_t parent,
                               std::u16string_view name,
                               std::u16string_view html = u"<html><body>x</body></html>") {
    Bstr text(name), empty, content(html);
    TPghArticleInfo info{};
    info.Name = text.Get();
    info.OriginalUrl = empty.Get();
    info.Password = empty.Get();
    info.Comment = empty.Get();
    info.ParentID = parent;
    std::int32_t id = 0;
    ComCheck(service->AddNewArticle(info, content.Get(), &id));
    return id;
}

// Calls add(i) for i below count, kBatch adds to a transaction of the data service, so that a
// large library is made without a durable commit per row.
inline void AddInBatches(IPghDataProviderServer* service, int count,
                         const std::function<void(int)>& add) {
    constexpr int kBatch = 1000;
    for (int first = 0; first < count; first += kBatch) {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service->BeginBatch(&ok));
        for (int i = first; i < count && i < first + kBatch; ++i) add(i);
        ComCheck(service->EndBatch(VARIANT_TRUE, &ok));
        if (!ok) throw std::runtime_error("a batch of adds was not committed");
    }
}

// Makes the library at path: "Big", "Small", then categories numbered from first_number below
// shape.categories, and the articles named by article_name(i), i counting within each group.
inline void MakeLibrary(const std::string& path, const TLibraryShape& shape, int first_number,
                        const std::function<std::u16string(int)>& article_name) {
    CreateLibraryFile(path, "Bench");
    ComPtr<IPghDataProviderServer> service;
    ComCheck(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ComCheck(service->Connect(Bstr::FromUtf8(path).Get(), VARIANT_FALSE, &ok));
    const std::int32_t big = AddCategory(service.Get(), u"Big");
    const std::int32_t small = AddCategory(service.Get(), u"Small");
    std::vector<std::int32_t> others;
    for (int c = first_number; c < shape.categories; ++c)
        others.push_back(AddCategory(service.Get(), u"Category " + DecimalText(c)));
    AddInBatches(service.Get(), shape.big,
                 [&](int i) { AddArticle(service.Get(), big, article_name(i)); });
    AddInBatches(service.Get(), shape.small,
                 [&](int i) { AddArticle(service.Get(), small, article_name(i)); });
    AddInBatches(service.Get(), shape.articles - shape.big - shape.small, [&](int i) {
        AddArticle(service.Get(), others[std::size_t(i) % others.size()], article_name(i));
    });
    service->DisConnect();
}

}  // namespace pgh::bench
