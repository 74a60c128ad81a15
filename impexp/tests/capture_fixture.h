#pragma once
// What the capture tests share: a page document that records what is read from it, and a
// library folder with the settings the import-article dialog reads.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/res_mgr_actions.h"
#include "runtime/model/view_interfaces.h"
#include "runtime/services/settings_tree.h"
#include "runtime/tests/fixtures/wait_for.h"

namespace pgh::testing {

// A browser view's page: answers from its fields and records each read by name.
class FakeHtmlDocument final : public ComObject<IPghHtmlDocument> {
  public:
    std::u16string HtmlElement, Body, Title, Url;
    std::optional<std::u16string> Selection;  // none: the selection is not a text range
    bool Unreadable = false;
    std::vector<std::string> Reads;

    std::u16string GetHtmlElementOuterHtml() override { return Read("html", HtmlElement); }
    std::u16string GetBodyOuterHtml() override { return Read("body", Body); }
    bool GetSelectionHtml(std::u16string& Html) override {
        Read("selection", {});
        Html = Selection.value_or(u"");
        return Selection.has_value();
    }
    std::u16string GetTitle() override { return Read("title", Title); }
    std::u16string GetUrl() override { return Read("url", Url); }

  private:
    std::u16string Read(const char* what, const std::u16string& value) {
        Reads.push_back(what);
        if (Unreadable) throw std::runtime_error("the page went away");
        return value;
    }
};

inline void SetGeneral(const char* name, const Variant& value) {
    SavePghRegistryInformation("Settings\\General", name, value);
}

// A library "Work.pgl" with a category "News" in a folder that is the search path and the
// current library; pictures and style sheets are listed tags, ".gif" and ".css" files are
// fetched by default.
class CaptureLibrary {
  public:
    explicit CaptureLibrary(const std::string& Folder) : path_(Folder + "/Work.pgl") {
        CreateLibraryFile(path_, "Work");
        ComPtr<IPghLibrary> library = OpenLibraryByFileName(Utf8ToSystem(path_), false, nullptr);
        ComPtr<IPghResMgrActions> actions = MakeComObject<TPghResMgrActions>(library.Get());
        news_id_ = actions->AddNewCategory(library->GetRootCategory().Get(), u"News")->GetID();
        library->CloseDatabase();
        SetGeneral("SearchPath", Variant(" " + Folder + " "));
        SetGeneral("CurrentLibrary", Variant(Utf8ToUtf16(path_)));
        SetGeneral("DefaultResID", Variant(news_id_));
        SetGeneral("DownloadAttas", Variant(true));
        SetGeneral("AttaList", Variant("*.gif;*.css"));
        SavePghRegistryInformation("Settings\\BaseData", "HtmlTags", Variant("IMG;LINK"));
    }
    const std::string& Path() const { return path_; }
    std::int32_t NewsID() const { return news_id_; }
    // The library opened afresh (not through any dialog's objects).
    ComPtr<IPghLibrary> Open() const {
        return OpenLibraryByFileName(Utf8ToSystem(path_), false, nullptr);
    }

  private:
    std::string path_;
    std::int32_t news_id_ = 0;
};

// Runs act on the next modal window once it is up (queued before the call that opens it).
inline void OnNextModal(std::function<void(QWidget&)> act, bool* acted) {
    QTimer::singleShot(0, [act, acted] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        *acted = true;
        act(*w);
    });
}

}  // namespace pgh::testing
