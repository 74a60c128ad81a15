/*
 * Drives the data service through its COM interface for each benchmark step, turning UTF-8
 * arguments into BSTRs and COM results back into plain values. The constructor registers the
 * module; Create or Open then makes a fresh in-process service object and connects it to the
 * library file. Every later call except Rebuild goes through that connected object until Close
 * disconnects it. Rebuild uses a separate, unconnected object, because it works on a closed file.
 * HRESULTs go through ComCheck, and calls that also report a VARIANT_BOOL throw std::runtime_error
 * when that flag is false.
 */
#include <stdexcept>

#include "bench/library_vs_sqlite/library_work.h"
#include "dataservice/interface/data_provider_server.h"
#include "platform/com/activation.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"

namespace pgh::bench {
namespace {

class TServiceWork final : public ILibraryWork {
  public:
    explicit TServiceWork(const std::string& module_path) {
        ComCheck(RegisterModule(module_path));
    }
    const char* Name() const override { return "data service"; }

    void Create(const std::string& path) override {
        // The file is written first and then connected exactly as Open would connect it.
        CreateLibraryFile(path);
        Connect(path);
    }
    void Open(const std::string& path) override { Connect(path); }
    void Close() override {
        // Clearing service_ after DisConnect makes a second Close do nothing.
        if (service_) ComCheck(service_->DisConnect());
        service_ = nullptr;
    }
    std::int32_t AddCategory(const std::string& name, std::int32_t parent) override {
        TPghCategoryInfo info{};
        Bstr n = Bstr::FromUtf8(name);
        // info only borrows the BSTR held by n, so n must stay alive until AddNewCategory returns;
        // the same holds for every record filled below.
        info.Name = n.Get();
        info.ParentID = parent;
        info.CreateTime = info.ModifyTime = 46000.5;
        std::int32_t id = 0;
        ComCheck(service_->AddNewCategory(info, &id));
        return id;
    }
    std::int32_t AddArticle(const std::string& name, std::int32_t parent,
                            const std::string& html) override {
        TPghArticleInfo info{};
        Bstr n = Bstr::FromUtf8(name), url = Bstr::FromUtf8("http://example.com/" + name);
        Bstr content = Bstr::FromUtf8(html);
        info.Name = n.Get();
        info.OriginalUrl = url.Get();
        info.ParentID = parent;
        info.CreateTime = info.ModifyTime = 46000.5;
        std::int32_t id = 0;
        ComCheck(service_->AddNewArticle(info, content.Get(), &id));
        return id;
    }
    std::int32_t AddAttachment(std::int32_t article, const std::string& name,
                               const std::string& bytes) override {
        TPghAttachmentInfo info{};
        Bstr n = Bstr::FromUtf8(name);
        info.Name = n.Get();
        info.ParentID = article;
        info.FromArticle = VARIANT_TRUE;
        std::int32_t id = 0;
        ComCheck(service_->AddNewAttachment(info, BytesToVariant(bytes), &id));
        return id;
    }
    std::vector<std::int32_t> ListArticles(std::int32_t category) override {
        Variant ids;
        ComCheck(service_->GetCategoryResources(category, 0, ids.Out()));
        // A result that VariantToIdList cannot read as an ID list yields an empty vector rather
        // than an error.
        return VariantToIdList(ids).value_or(std::vector<std::int32_t>{});
    }
    std::uint64_t ReadArticleInfo(std::int32_t id) override {
        TInfo<TPghArticleInfo> info;
        ComCheck(service_->GetArticleInfo(id, info.Out()));
        // A cheap sum that forces the record to be read: a 9-character name in category 3 gives
        // 12, the same value the SQLite side computes from its row.
        return SysStringLen(info->Name) + std::uint64_t(info->ParentID);
    }
    std::uint64_t ReadArticleContent(std::int32_t id) override {
        BSTR text = nullptr;
        ComCheck(service_->GetArticleContent(id, &text));
        // owned frees the string when the method returns, so text is still valid when its length
        // is taken on the next line.
        Bstr owned = Bstr::Adopt(text);
        return SysStringLen(text);
    }
    void Rename(std::int32_t res_type, std::int32_t id, const std::string& name) override {
        Bstr n = Bstr::FromUtf8(name);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service_->ChangeResourceName(res_type, id, n.Get(), &ok));
        if (!ok) throw std::runtime_error("rename failed");
    }
    void Recycle(std::int32_t id) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        std::int32_t unused = 0;
        // Type 0 is passed, matching the SQLite side, which recycles only rows of PghArticle; the
        // returned number is ignored.
        ComCheck(service_->DeleteResourceToRecycleBin(0, id, &unused, &ok));
        if (!ok) throw std::runtime_error("recycle failed");
    }
    void Restore(std::int32_t id) override {
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service_->ReCallResource(0, id, &ok));
        if (!ok) throw std::runtime_error("restore failed");
    }
    void Rebuild(const std::string& path) override {
        ComPtr<IPghDataProviderServer> service = NewService();
        Bstr file = Bstr::FromUtf8(path);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service->ReBuildLibrary(file.Get(), nullptr, &ok));
        if (!ok) throw std::runtime_error("rebuild failed");
    }

  private:
    // Each call makes a new in-process instance, so Connect and Rebuild never share a service
    // object.
    static ComPtr<IPghDataProviderServer> NewService() {
        ComPtr<IPghDataProviderServer> service;
        ComCheck(CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service));
        return service;
    }
    void Connect(const std::string& path) {
        service_ = NewService();
        Bstr file = Bstr::FromUtf8(path);
        VARIANT_BOOL ok = VARIANT_FALSE;
        ComCheck(service_->Connect(file.Get(), VARIANT_FALSE, &ok));
        if (!ok) throw std::runtime_error("cannot connect to " + path);
    }

    ComPtr<IPghDataProviderServer> service_;
};

}  // namespace

std::unique_ptr<ILibraryWork> MakeServiceWork(const std::string& module_path) {
    return std::make_unique<TServiceWork>(module_path);
}

}  // namespace pgh::bench
