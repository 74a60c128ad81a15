#pragma once
// Library files in a fresh folder, opened through the object model with the data service module
// registered in the test's own registry, and a listener that records what the library reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/com_object.h"
#include "platform/testing/test_env.h"
#include "platform/text/code_page.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/library.h"
#include "runtime/model/library_file.h"
#include "runtime/model/model_object.h"
#include "runtime/model/res_mgr_actions.h"

namespace pgh::testing {

// "type:ID" of a resource, "none" for no resource.
inline std::string Describe(IPghBaseResource* Res) {
    if (!Res) return "none";
    return std::to_string(Res->GetResType()) + ":" + std::to_string(Res->GetID());
}

class TRecordingNotify : public ComObject<IPghResChangeNotify> {
  public:
    void ResUpdated(IPghBaseResource* Res) override {
        events.push_back("updated " + Describe(Res));
    }
    void ResMoved(IPghBaseResource* Res, IPghBaseResource* OldParent,
                  IPghBaseResource* NewParent) override {
        events.push_back("moved " + Describe(Res) + " " + Describe(OldParent) + "->" +
                         Describe(NewParent));
    }
    void ResAdded(IPghBaseResource* Res) override { events.push_back("added " + Describe(Res)); }
    void ResDeleted(IPghBaseResource* Res) override {
        events.push_back("deleted " + Describe(Res));
    }
    void SubResCleared(IPghBaseResource* Res) override {
        events.push_back("cleared " + Describe(Res));
    }
    void FoundSomeErrors(std::u16string_view Message) override {
        events.push_back("error " + Utf16ToUtf8(Message));
    }
    // The events so far; the record starts again.
    std::vector<std::string> Take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
};

class ModelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(RegisterModule(PGH_DATA_PROVIDER_MODULE), S_OK); }
    void TearDown() override {
        // Everything a test made is gone once it let go of its references.
        library_ = nullptr;
        root_ = nullptr;
        EXPECT_EQ(LiveModelObjectCount(), 0u);
    }

    // A new library file in the test's folder (UTF-8 path).
    std::string NewLibraryFile(const std::string& name = "Work.pgl") {
        std::string path = dir_.file(name);
        CreateLibraryFile(path);
        return path;
    }
    ComPtr<IPghLibrary> Open(const std::string& path, IPghResChangeNotify* notify = nullptr) {
        return OpenLibraryByFileName(Utf8ToSystem(path), false, notify);
    }
    // Opens a new library "Work.pgl" as library_ with the recording listener.
    void OpenWork() {
        path_ = NewLibraryFile();
        library_ = Open(path_, notify_.Get());
        root_ = library_->GetRootCategory();
    }

    TPghResPtr AddCategory(IPghBaseResource* parent, std::u16string_view name) {
        return actions_->AddNewCategory(parent, name);
    }
    TPghResPtr AddArticle(IPghBaseResource* parent, std::u16string_view name,
                          std::u16string_view content = u"<html></html>") {
        return actions_->AddNewArticle(parent, name, content);
    }
    TPghResPtr AddAttachment(IPghBaseResource* article, std::u16string_view name,
                             const std::string& bytes);

    TempDir dir_;
    std::string path_;
    ComPtr<TRecordingNotify> notify_ = MakeComObject<TRecordingNotify>();
    ComPtr<IPghResMgrActions> actions_ = MakeComObject<TPghResMgrActions>(nullptr);
    ComPtr<IPghLibrary> library_;
    ComPtr<IPghCategory> root_;
};

}  // namespace pgh::testing
