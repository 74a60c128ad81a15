#pragma once
// TCliLibrary: one library file opened for one command, with the causes of a failed open told
// apart (missing file, a folder, not a library, in use, read-only, no permission), and the
// resolution of the RES arguments of the command line.
//
// A RES is a path of names from the top level ("/" is the top level, "/Travel/Night train" a
// category or article, an attachment's name after its article's path) or a "pagehoard://"
// address. Along a path a category wins over an article of the same name. Owned by the command
// that opened it; used on the main thread.

#include <string>
#include <vector>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/com_ptr.h"
#include "runtime/model/collection_interfaces.h"
#include "runtime/model/res_mgr_actions_interface.h"
#include "runtime/model/resource_interfaces.h"

namespace pgh::cli {

enum class TAccess { kRead, kWrite };

class TCliLibrary {
  public:
    // Path is UTF-8 as typed. Throws TCliError with the cause when the library cannot be opened
    // for Access.
    TCliLibrary(const std::string& Path, TAccess Access);
    ~TCliLibrary();
    TCliLibrary(const TCliLibrary&) = delete;
    TCliLibrary& operator=(const TCliLibrary&) = delete;

    IPghLibrary* Library() const { return library_.Get(); }
    IPghDataProviderServer* Service() const { return service_.Get(); }
    IPghResMgrActions* Actions() const { return actions_.Get(); }
    ComPtr<IPghCategory> Root() const { return library_->GetRootCategory(); }
    const std::string& Path() const { return path_; }

    // The resource Res names; throws TCliError "no such resource" when there is none.
    TPghResPtr Resolve(const std::string& Res);
    // The resource Res names as a category (the top level, a category or the recycle bin);
    // throws TCliError otherwise.
    TPghResPtr ResolveCategory(const std::string& Res);
    // "/A/B/name" of a resource (UTF-8); "/" for the top level.
    static std::string PathOf(IPghBaseResource* Res);

  private:
    std::string path_;  // UTF-8, as typed
    ComPtr<IPghDataProviderServer> service_;
    ComPtr<IPghLibrary> library_;
    ComPtr<IPghResMgrActions> actions_;
};

// Splits a RES path at "/", dropping empty pieces.
std::vector<std::string> SplitResPath(const std::string& Res);

// Throws TCliError with the cause when Path (UTF-8) is not an existing regular file that this
// user may open for Access; used before anything reaches the data service.
void CheckLibraryFileAccess(const std::string& Path, TAccess Access);

}  // namespace pgh::cli
