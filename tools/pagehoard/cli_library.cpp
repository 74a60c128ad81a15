/*
 * Opens one library file for one command. CheckLibraryFileAccess first refuses missing,
 * non-regular, unreadable or, for writing, read-only files with their own messages. The
 * constructor then creates the data service, connects it, and wraps it in a library object and an
 * actions object built on that library. When connecting fails, it probes the file to name the
 * cause. Resolve turns a RES argument into a resource by walking names down from the root
 * category, and PathOf walks parents back up to rebuild such a path.
 */
#include "tools/pagehoard/cli_library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/activation.h"
#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/files/shared_open.h"
#include "platform/text/code_page.h"
#include "runtime/model/library.h"
#include "runtime/model/res_mgr_actions.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_text.h"

namespace pgh::cli {

namespace {

// The recycle bin counts as a category, so Resolve can walk through it and ResolveCategory accepts
// it.
bool IsCategoryType(std::int32_t type) {
    return type == kResTypeCategory || type == kResTypeRecycleBin;
}

// Why a file that exists did not open as a library: someone holds it for exclusive use, we may
// not read it, or it is not a library at all.
std::string OpenFailureCause(const std::string& path) {
    // Opens the file read-only, sharing everything, only to learn the error kind. Any error other
    // than the two named, including none at all, leads to the generic message.
    OpenError error = OpenError::kNone;
    SharedFile probe = OpenShared(path, O_RDONLY, ShareMode::kShareAll, &error);
    if (error == OpenError::kSharingViolation)
        return "the library is in use by another program (it is being rebuilt or opened "
               "exclusively)";
    if (error == OpenError::kAccessDenied) return "permission denied";
    return "not a library file, or a damaged one";
}

}  // namespace

// Consecutive, leading and trailing slashes produce no empty names: "/Travel//Night train/" gives
// {"Travel", "Night train"}. Both "/" and "" give an empty list, which Resolve treats as the top
// level.
std::vector<std::string> SplitResPath(const std::string& Res) {
    std::vector<std::string> names;
    std::size_t start = 0;
    // The condition is "<=" so that the name after the last slash is still read; start reaches
    // Res.size() + 1 only after that.
    while (start <= Res.size()) {
        std::size_t end = Res.find('/', start);
        if (end == std::string::npos) end = Res.size();
        if (end > start) names.push_back(Res.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The checks run in order from cheapest and most specific to least: existence, kind of file, read
// permission, then write permission only for kWrite.
void CheckLibraryFileAccess(const std::string& Path, TAccess Access) {
    // File names on disk are the UTF-8 bytes as typed; the check only refuses names that the
    // library's own addresses (in the system code page) could not carry.
    SystemPath(Path);
    const std::string& file = Path;
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) {
        // A missing file or a missing folder along the path both read as "no such library file";
        // any other stat failure reports the system's message for errno.
        if (errno == ENOENT || errno == ENOTDIR) throw TCliError(Path + ": no such library file");
        throw TCliError(Path + ": " + std::strerror(errno));
    }
    if (S_ISDIR(st.st_mode)) throw TCliError(Path + ": is a folder, not a library file");
    if (!S_ISREG(st.st_mode)) throw TCliError(Path + ": not a library file");
    if (access(file.c_str(), R_OK) != 0) throw TCliError(Path + ": permission denied");
    if (Access == TAccess::kWrite &&
        (HasReadOnlyAttribute(file) || access(file.c_str(), W_OK) != 0))
        throw TCliError(Path + ": the library file is read-only");
}

// The service and the connection must succeed before the library and actions objects are made,
// since each of those is built on the one before.
TCliLibrary::TCliLibrary(const std::string& Path, TAccess Access) : path_(Path) {
    CheckLibraryFileAccess(Path, Access);
    const std::string& file = Path;
    // A failed creation is turned into a TCliError by catching the ComError that ComCheck throws.
    HRESULT hr = CoCreateInstance(CLASS_PghDataProviderServer, CLSCTX_INPROC_SERVER, &service_);
    try {
        ComCheck(hr);
    } catch (const ComError& e) {
        throw TCliError(std::string("the library data service is not available: ") + e.what());
    }
    VARIANT_BOOL connected = VARIANT_FALSE;
    hr = service_->Connect(Bstr(Utf8ToUtf16(file)).Get(),
                           Access == TAccess::kRead ? VARIANT_TRUE : VARIANT_FALSE, &connected);
    // A library whose writer died in the middle of a commit keeps a journal that only a
    // connection that can write replays; until then it does not open read-only.
    if ((FAILED(hr) || connected == VARIANT_FALSE) && Access == TAccess::kRead &&
        !HasReadOnlyAttribute(file) && access(file.c_str(), W_OK) == 0) {
        // Clears the error info left by the failed read-only attempt before connecting again for
        // writing.
        SetErrorInfo(0, nullptr);
        hr = service_->Connect(Bstr(Utf8ToUtf16(file)).Get(), VARIANT_FALSE, &connected);
    }
    // Both attempts count as failed either on an error HRESULT or when Connect reports not
    // connected.
    if (FAILED(hr) || connected == VARIANT_FALSE) {
        SetErrorInfo(0, nullptr);
        throw TCliError(Path + ": " + OpenFailureCause(file));
    }
    library_ = ComPtr<IPghLibrary>(MakeComObject<TPghLibrary>(service_.Get(), nullptr));
    actions_ = ComPtr<IPghResMgrActions>(MakeComObject<TPghResMgrActions>(library_.Get()));
}

// Releases in reverse order of construction: the actions object first, then the library after it
// closes its database, then the service.
TCliLibrary::~TCliLibrary() {
    actions_ = nullptr;
    if (library_) library_->CloseDatabase();
    library_ = nullptr;
    service_ = nullptr;
}

TPghResPtr TCliLibrary::Resolve(const std::string& Res) {
    const auto missing = [&] { return TCliError(path_ + ": no such resource: " + Res); };
    if (Res.rfind("pagehoard://", 0) == 0) {
        // Called only to refuse invalid UTF-8; its result is not used.
        FromTerminal(Res, "address");
        ComPtr<IPghRootResource> found = library_->GetResByUrl(Utf8ToSystem(Res));
        TPghResPtr res = found ? found.Query<IPghBaseResource>() : TPghResPtr();
        if (!res) throw missing();
        return res;
    }
    // Each name is looked up under the current resource: a category is searched for subcategories,
    // then the recycle bin (at the first level only), then articles, so a category wins over an
    // article of the same name. An article is searched only for attachments. Any other kind has no
    // children, so a further name there fails. An empty path returns the root.
    TPghResPtr current(Root());
    ComPtr<IPghRecycleBin> bin = library_->GetRecycleBin();
    bool first = true;
    for (const std::string& piece : SplitResPath(Res)) {
        const std::u16string name = FromTerminal(piece, "resource path");
        const std::int32_t type = current->GetResType();
        TPghResPtr next;
        if (IsCategoryType(type)) {
            next = current->GetSubResourceByName(kResTypeCategory, name);
            // The recycle bin is no child of the top level, but it is reached by its name there.
            if (!next && first && bin && bin->GetName() == name) next = TPghResPtr(bin);
            if (!next) next = current->GetSubResourceByName(kResTypeArticle, name);
        } else if (type == kResTypeArticle) {
            next = current->GetSubResourceByName(kResTypeAttachment, name);
        }
        if (!next) throw missing();
        current = next;
        first = false;
    }
    return current;
}

// Like Resolve, but refuses anything that is neither a category nor the recycle bin.
TPghResPtr TCliLibrary::ResolveCategory(const std::string& Res) {
    TPghResPtr res = Resolve(Res);
    if (!IsCategoryType(res->GetResType())) throw TCliError(path_ + ": not a category: " + Res);
    return res;
}

// Collects names from the resource upwards until the root category or a null parent, then joins
// them in reverse. An article "Night train" in "Travel" collects {"Night train", "Travel"} and
// gives "/Travel/Night train"; the root itself gives "/".
std::string TCliLibrary::PathOf(IPghBaseResource* Res) {
    std::vector<std::string> names;
    TPghResPtr current(Res);
    while (current &&
           !(current->GetResType() == kResTypeCategory && current->GetID() == kRootCategoryID)) {
        names.push_back(ToTerminal(current->GetName()));
        current = current->GetParent();
    }
    if (names.empty()) return "/";
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += "/" + *name;
    return path;
}

}  // namespace pgh::cli
