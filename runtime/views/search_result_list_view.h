#pragma once
// TVelmPghSearchResultListView: the hits of a title or content search over a library or a
// category, one row per hit ("标题" or "内容"). The search runs on the user-interface thread and
// lets pending events run before each article and sub-category, so that StopSearch can be
// called while it works. Owned by its Qt parent (see widget_com.h).
//
// Where the library's search index can be opened (or made) beside it, the search asks the index
// which articles match (by word, see search_tokenizer.h; an article's comment and its text
// attachments count as its content) and reads no content; the rows still come in the order of
// the walk. A text the index cannot answer as the mask match would ("?", a "*" inside a word,
// nothing but blanks or punctuation) and a library without a usable index are searched by
// reading every article.

#include <optional>
#include <unordered_set>

#include "runtime/model/view_interfaces.h"
#include "runtime/views/ext_list_view.h"
#include "runtime/views/widget_com.h"

namespace pgh {

// The record of a hit row.
struct TPghResItemInfo {
    TPghResPtr Res;
};

// Whether Text matches Pattern, both compared in upper case: "*" any run of characters, "?"
// exactly one, any other character itself; the whole text must be consumed.
bool MaskMatch(std::u16string_view Pattern, std::u16string_view Text);

class TVelmPghSearchResultListView : public TVelmExtListView,
                                     public TWidgetCom<IPghSearchResultMgr> {
  public:
    explicit TVelmPghSearchResultListView(QWidget* Parent = nullptr);
    ~TVelmPghSearchResultListView() override;

    void SetSearchRes(IPghBaseResource* Res) override { search_res_ = Res; }
    TPghResPtr GetSearchRes() override { return search_res_; }
    void ClearSearchResult() override { ClearRows(); }
    TPghResPtr GetSelectedRes() override;
    void Search(std::u16string_view Text, const TPghSearchOptions& Options,
                IPghSearchNotify* Notify) override;
    void StopSearch() override { stop_ = true; }

  private:
    void Walk(IPghBaseResource* Category);
    bool Examine(IPghBaseResource* Article);
    bool Matches(const QString& Text) const;
    // The articles the index finds for the text below Start, or nullopt when the index cannot
    // answer.
    struct TIndexedMatches {
        std::unordered_set<std::int32_t> Title;
        std::unordered_set<std::int32_t> Content;
    };
    std::optional<TIndexedMatches> IndexedMatches(IPghBaseResource* Start, const QString& Text);

    TPghResPtr search_res_;
    bool stop_ = false;
    // The state of the search under way.
    std::vector<QString> words_;
    TPghSearchOptions options_{};
    IPghSearchNotify* notify_ = nullptr;
    std::optional<TIndexedMatches> indexed_;
};

class TPghSearchResultListView : public TVelmPghSearchResultListView {
    using TVelmPghSearchResultListView::TVelmPghSearchResultListView;
};

}  // namespace pgh
