// The commands that change a library: new, mkdir, rename, mv, rm, restore, empty-bin, bookmark,
// comment, color. Changes go through IPghResMgrActions and the resources' setters, as a view's
// would, so listeners hear of them the same way.
#include <charconv>
#include <filesystem>
#include <ostream>

#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/model/library_file.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/purge.h"
#include "runtime/model/store_retry.h"

namespace pgh::cli {

namespace {

// The top level is the category carrying kRootCategoryID; no other category counts, whatever its
// depth or name.
bool IsTopLevel(IPghBaseResource* res) {
    return res->GetResType() == kResTypeCategory && res->GetID() == kRootCategoryID;
}
// The top level and the recycle bin are refused by rename, mv, rm, comment, colour and bookmark
// add.
bool IsFixed(IPghBaseResource* res) {
    return IsTopLevel(res) || res->GetResType() == kResTypeRecycleBin;
}

// Attachments have their own name limit; every other kind uses kMaxResourceName.
std::size_t MaxNameBytes(std::int32_t type) {
    return type == kResTypeAttachment ? kMaxAttachmentName : kMaxResourceName;
}

// "#RRGGBB", "RRGGBB" or "0x..." to the library's colour value 0x00BBGGRR.
TColor ParseColor(const std::string& text) {
    // from_chars takes no "#" or "0x" prefix in base 16, so the prefix is stripped first; only one
    // prefix is stripped.
    std::string_view digits(text);
    if (digits.starts_with("#"))
        digits.remove_prefix(1);
    else if (digits.starts_with("0x") || digits.starts_with("0X"))
        digits.remove_prefix(2);
    // Short input is read as a number, not as shorthand: "FFF" gives 0x000FFF, which is green 0x0F
    // and red 0xFF.
    std::uint32_t rgb = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), rgb, 16);
    // Empty text, more than six digits, a sign, overflow or trailing characters such as "#12G" are
    // all refused with the same usage message.
    if (digits.empty() || digits.size() > 6 || ec != std::errc() ||
        end != digits.data() + digits.size())
        throw UsageError("not a colour: \"" + text + "\" (write #RRGGBB)");
    // Swaps the red and blue bytes. For example, "#FF8000" gives rgb 0xFF8000, and the result is 0
    // | 0x8000 | 0xFF = 0x0080FF, that is BB=00, GG=80, RR=FF.
    return static_cast<TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
}

// Accepts only plain decimal digits. A leading "-" parses but is refused by id <= 0, as are 0,
// "+5", "12a" and values beyond int32.
std::int32_t ParseId(const std::string& text) {
    std::int32_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || id <= 0)
        throw UsageError("not an ID: \"" + text + "\"");
    return id;
}

}  // namespace

int CmdNew(const TCliArgs& A, TCliIo& Io) {
    const std::string& path = A.Positional[0];
    SystemPath(path);
    const std::string& file = path;
    std::error_code ec;
    // symlink_status also sees a dangling link as existing. Any stat failure other than not-found
    // reports type none, so it too counts as existing and is refused.
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found)
        throw TCliError(path + ": the file exists already");
    // Without --name the name stays empty here; the file's stem is only checked, so a file whose
    // stem would be an invalid library name is refused before anything is created.
    std::string name;
    if (auto given = A.Value("--name"))
        name = ToTerminal(CheckedName(*given, kMaxResourceName, "library name"));
    else
        CheckedName(std::filesystem::path(path).stem().string(), kMaxResourceName,
                    "library name (from the file name)");
    try {
        // Creation errors arrive as ComError and are reported with the path as a TCliError.
        CreateLibraryFile(path, name);
    } catch (const ComError& e) {
        throw TCliError(path + ": cannot create the library: " + e.what());
    }
    Io.Out << path << "\n";
    return 0;
}

int CmdMkdir(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    const std::string& res = A.Positional[1];
    if (res.starts_with("pagehoard://")) throw UsageError("mkdir takes a path of names");
    // Every name is checked before the first category is made.
    const std::vector<std::string> pieces = SplitResPath(res);
    std::vector<std::u16string> names;
    for (const std::string& piece : pieces)
        names.push_back(CheckedName(piece, kMaxResourceName, "category name"));
    TPghResPtr current(lib.Root());
    std::string done;
    // Works like mkdir -p: existing categories on the path are walked through, and only the
    // missing tail is created.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::u16string& name = names[i];
        // done holds the path so far, for error messages only.
        done += "/" + pieces[i];
        if (TPghResPtr sub = current->GetSubResourceByName(kResTypeCategory, name)) {
            current = sub;
            continue;
        }
        // A category cannot be made beside an article of the same name, so the walk stops there;
        // categories made before this point stay.
        if (current->GetSubResourceByName(kResTypeArticle, name))
            throw TCliError("an article is in the way: " + done);
        TPghResPtr made = StoreWithRetries(
            lib.Library(), [&] { return lib.Actions()->AddNewCategory(current.Get(), name); });
        if (!made) throw TCliError("cannot create the category " + done);
        current = made;
    }
    // Reached only when no names were given, since current then stays the root; nothing has been
    // created by this point.
    if (IsTopLevel(current.Get())) throw UsageError("no category named");
    // Prints the ID of the last category, whether it was found or made.
    Io.Out << current->GetID() << "\n";
    return 0;
}

int CmdRename(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr res = lib.Resolve(A.Positional[1]);
    if (IsFixed(res.Get())) throw TCliError("the top level and the recycle bin keep their names");
    // The name limit depends on the resource's kind, so the resource is resolved before the name
    // is checked.
    const std::u16string name =
        CheckedName(A.Positional[2], MaxNameBytes(res->GetResType()), "name");
    if (!lib.Actions()->Rename(res.Get(), name))
        throw TCliError("cannot rename " + A.Positional[1]);
    (void)Io;
    return 0;
}

int CmdMv(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    // The last argument is the target and the ones between the library and it are the items.
    TPghResPtr target = lib.ResolveCategory(A.Positional.back());
    // Every argument is resolved before anything moves, so a typing error moves nothing.
    TPghResArray items;
    for (std::size_t i = 1; i + 1 < A.Positional.size(); ++i) {
        TPghResPtr res = lib.Resolve(A.Positional[i]);
        const std::int32_t type = res->GetResType();
        if (IsFixed(res.Get()) || (type != kResTypeCategory && type != kResTypeArticle))
            throw TCliError("only categories and articles move: " + A.Positional[i]);
        // Checked per item against the target, before any move, so a mixed list fails whole.
        if (type == kResTypeArticle && IsTopLevel(target.Get()))
            throw TCliError("articles belong in a category, not at the top level");
        items.push_back(res);
    }
    int status = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An item already in the target counts as moved and is skipped.
        if (items[i]->GetParent().Get() == target.Get()) continue;
        // Items move one at a time, so one failure is reported and the rest still move. Item i
        // came from argument i + 1.
        if (lib.Actions()->MoveTo({items[i]}, target.Get()) != 1) {
            Io.Err << "pagehoard mv: cannot move " << A.Positional[i + 1] << " into "
                   << A.Positional.back() << "\n";
            status = kExitFailure;
        }
    }
    return status;
}

int CmdRm(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    const bool purge = A.Has("--purge");
    TPghResArray items;
    for (std::size_t i = 1; i < A.Positional.size(); ++i) {
        TPghResPtr res = lib.Resolve(A.Positional[i]);
        if (IsFixed(res.Get())) throw TCliError("cannot remove " + A.Positional[i]);
        items.push_back(res);
    }
    int status = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TPghResPtr& res = items[i];
        // Attachments have no place in the recycle bin: they are always deleted.
        const bool done = purge || res->GetResType() == kResTypeAttachment
                              ? PurgeWithContents(lib.Actions(), res.Get())
                              : lib.Actions()->Delete({res}, true) == 1;
        if (!done) {
            Io.Err << "pagehoard rm: cannot remove " << A.Positional[i + 1] << "\n";
            status = kExitFailure;
        }
    }
    // Only purging leaves bookmarks that point to nothing, so stale bookmarks are cleared once,
    // after all items, even when some failed.
    if (purge) DropDanglingBookmarks(lib.Library());
    return status;
}

int CmdRestore(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    ComPtr<IPghRecycleBin> bin = lib.Library()->GetRecycleBin();
    TPghResArray items;
    for (std::size_t i = 1; i < A.Positional.size(); ++i) {
        TPghResPtr res = lib.Resolve(A.Positional[i]);
        TPghResPtr parent = res->GetParent();
        // Only direct children of the bin can be restored; something nested inside a binned
        // category is refused.
        if (!parent || parent->GetResType() != kResTypeRecycleBin)
            throw TCliError("not in the recycle bin: " + A.Positional[i]);
        items.push_back(res);
    }
    int status = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!bin->ReCallRes(items[i].Get())) {
            Io.Err << "pagehoard restore: cannot restore " << A.Positional[i + 1] << "\n";
            status = kExitFailure;
        }
    }
    return status;
}

int CmdEmptyBin(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr bin(lib.Library()->GetRecycleBin());
    std::vector<TPghResPtr> items;
    // Items are gathered before any is purged, because purging while indexing would shift the
    // indexes being read. Attachments are not gathered; they go with their categories and
    // articles.
    for (std::int32_t kind : {kResTypeCategory, kResTypeArticle})
        for (std::int32_t i = 0, n = bin->GetResCount(kind); i < n; ++i)
            if (TPghResPtr item = bin->GetSubResourceByIndex(kind, i)) items.push_back(item);
    int status = 0;
    for (const TPghResPtr& item : items) {
        if (!PurgeWithContents(lib.Actions(), item.Get())) {
            Io.Err << "pagehoard empty-bin: cannot delete " << TCliLibrary::PathOf(item.Get())
                   << "\n";
            status = kExitFailure;
        }
    }
    // Runs even when some items failed, so bookmarks to the ones that were purged are still
    // cleared.
    DropDanglingBookmarks(lib.Library());
    return status;
}

int CmdBookmark(const TCliArgs& A, TCliIo& Io) {
    const std::string& action = A.Positional[1];
    if (action == "ls") {
        if (A.Positional.size() != 2) throw UsageError("bookmark ls takes no more arguments");
        // Listing only reads, so the library is opened for reading.
        TCliLibrary lib(A.Positional[0], TAccess::kRead);
        ComPtr<IPghBookmark> marks = lib.Library()->GetBookMark();
        const std::int32_t count = marks->GetResCount();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::int32_t id = marks->GetBookMarkIDByIndex(i);
            TPghResPtr res = marks->GetRes(id);
            // A bookmark whose resource is gone is still listed, with kind "missing" and an empty
            // path.
            Io.Out << id << "\t" << ToTerminal(marks->GetResName(id)) << "\t"
                   << (res ? KindName(res->GetResType()) : "missing") << "\t"
                   << (res ? TCliLibrary::PathOf(res.Get()) : "") << "\n";
        }
        return 0;
    }
    if (action == "add") {
        if (A.Positional.size() < 3) throw UsageError("bookmark add needs RES");
        TCliLibrary lib(A.Positional[0], TAccess::kWrite);
        TPghResPtr res = lib.Resolve(A.Positional[2]);
        const std::int32_t type = res->GetResType();
        if (IsFixed(res.Get()) || (type != kResTypeCategory && type != kResTypeArticle))
            throw TCliError("only categories and articles take bookmarks: " + A.Positional[2]);
        // Without a name argument, the resource's name is cut to kMaxBookmarkName and then checked
        // like a given name.
        const std::u16string name =
            A.Positional.size() > 3
                ? CheckedName(A.Positional[3], kMaxBookmarkName, "bookmark name")
                : CheckedName(ToTerminal(res->GetName()).substr(0, kMaxBookmarkName),
                              kMaxBookmarkName, "bookmark name");
        const std::int32_t id = lib.Library()->GetBookMark()->Add(name, u"", 0, res.Get());
        // Add reports failure as ID 0.
        if (id == 0) throw TCliError("cannot add the bookmark");
        Io.Out << id << "\n";
        return 0;
    }
    if (action == "rm") {
        if (A.Positional.size() != 3) throw UsageError("bookmark rm needs one ID");
        // The ID is parsed before the library is opened, so a malformed ID fails without touching
        // the file.
        const std::int32_t id = ParseId(A.Positional[2]);
        TCliLibrary lib(A.Positional[0], TAccess::kWrite);
        ComPtr<IPghBookmark> marks = lib.Library()->GetBookMark();
        bool known = false;
        // The ID is looked up first, so an unknown ID gets "no such bookmark" instead of whatever
        // Delete would do with it.
        for (std::int32_t i = 0, n = marks->GetResCount(); i < n && !known; ++i)
            known = marks->GetBookMarkIDByIndex(i) == id;
        if (!known || !marks->Delete(id)) throw TCliError("no such bookmark: " + A.Positional[2]);
        return 0;
    }
    throw UsageError("bookmark takes add, ls or rm");
}

int CmdComment(const TCliArgs& A, TCliIo&) {
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr res = lib.Resolve(A.Positional[1]);
    if (IsFixed(res.Get())) throw TCliError("the top level and the recycle bin take no comment");
    res->SetComment(CheckedText(A.Positional[2], "comment"));
    return 0;
}

int CmdColor(const TCliArgs& A, TCliIo& Io) {
    // The colour is parsed first, so a malformed colour fails before the library is opened.
    const TColor color = ParseColor(A.Positional[2]);
    TCliLibrary lib(A.Positional[0], TAccess::kWrite);
    TPghResPtr res = lib.Resolve(A.Positional[1]);
    if (IsFixed(res.Get())) throw TCliError("the top level and the recycle bin take no colour");
    // Mark returns how many resources it marked; anything but one is a failure.
    if (lib.Actions()->Mark({res}, color) != 1) throw TCliError("cannot mark " + A.Positional[1]);
    (void)Io;
    return 0;
}

}  // namespace pgh::cli
