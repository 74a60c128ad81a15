// Rebuilding a library file: tidying what lazy deletions left behind, then the engine's rebuild.
#include <filesystem>
#include <string>

#include "dataservice/data_provider_server.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"

namespace pgh {

bool TPghDataProviderServer::ShowProgress(const char16_t* text, int percent) {
    if (!progress_) return false;
    Bstr message(text);
    bool abort = false;
    progress_->ShowRebuildProgress(message.Get(), percent, &abort);
    return abort;
}

HRESULT TPghDataProviderServer::ReBuildLibrary(BSTR DataFileName,
                                               IPghDatabaseRebuildProgress* Progress,
                                               VBOOL* RetValue) {
    return ComCall([&] {
        *RetValue = VARIANT_FALSE;
        progress_ = ComPtr<IPghDatabaseRebuildProgress>(Progress);
        TDataProviderModule& module = Module();
        bool done = false;
        try {
            done = RebuildLibraryFile(Utf16ToUtf8(BstrView(DataFileName)));
        } catch (...) {
            module.Disconnect();
            throw;
        }
        module.Disconnect();
        *RetValue = done ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

bool TPghDataProviderServer::RebuildLibraryFile(const std::string& path) {
    TDataProviderModule& module = Module();
    TUdbDataBase& db = module.Database();
    // The properties below cannot change on an open connection: an open one is closed first.
    module.Disconnect();
    const std::filesystem::path file(path);
    db.SetDirectory(file.parent_path().string());
    db.SetDataBaseName(file.filename().string());
    db.SetExclusive(true);
    // Opening exclusively proves that no one else has the file open.
    try {
        db.Open();
    } catch (const std::exception&) {
        return false;
    }
    db.Close();

    // Each step is announced first; a caller's abort stops before the engine rebuild, with the
    // steps run so far kept.
    struct TTidyStep {
        const char16_t* Text;
        int Percent;
        const char* Statement;  // nullptr: only the announcement
    };
    static const TTidyStep kSteps[] = {
        // Articles of missing categories; top-level articles (UpCatID 0) stay.
        {u"准备压缩数据库...", 0,
         "delete from pgharticle where upcatid not in (select id from pghcategory) and upcatid<>0"},
        {u"正在整理文章...", 34, nullptr},
        {u"正在整理类别...", 57, "update pghcategory set upcatid=0  where upcatid = id"},
        {u"正在整理附件...", 59,
         "delete from pghattachment where articleid not in (select id from pgharticle)"},
        {u"正在整理书签...", 61,
         "delete from pghbookmark where pghresourceid not in (select id from pghcategory) and "
         "pghresourcetype=1"},
        {u"正在整理书签...", 68,
         "delete from pghbookmark where pghresourceid not in (select id from pgharticle) and "
         "pghresourcetype=0"},
    };
    for (const TTidyStep& step : kSteps) {
        if (ShowProgress(step.Text, step.Percent)) return false;
        if (step.Statement && !module.ExecuteStatement(step.Statement)) return false;
    }
    // Orphaned category chains go one level a run, until a run removes nothing.
    for (int k = 0;; ++k) {
        if (3 * k <= 30 && ShowProgress(u"正在进行空间分配...", 70 + 3 * k)) return false;
        if (!module.ExecuteStatement("delete from pghcategory where upcatid not in (select id "
                                     "from pghcategory) and upcatid>0"))
            return false;
        if (module.RowsAffected() == 0) break;
    }
    if (ShowProgress(u"正在进行空间分配...", 100)) return false;

    module.Disconnect();
    try {
        // The engine reports through OnUpdateProgress ("正在压缩数据库..."); a stop asked for
        // there ends the rebuild with the file as it was.
        return db.RebuildDatabase();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace pgh
