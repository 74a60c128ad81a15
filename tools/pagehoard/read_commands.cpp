// The commands that only read a library: info, ls, tree, show, cat, find.
#include <QString>
#include <functional>
#include <ostream>

#include "dataservice/interface/info_records.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/services/parse_html.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"
#include "tools/pagehoard/cli_text.h"
#include "tools/pagehoard/index_search.h"

namespace pgh::cli {

namespace {

// A result that is not an ID list gives an empty list, so the counts of info read zero rather than
// fail.
std::vector<std::int32_t> AllIds(IPghDataProviderServer* service, std::int32_t type) {
    Variant ids;
    ComCheck(service->GetAllResources(type, &ids));
    return VariantToIdList(ids).value_or(std::vector<std::int32_t>{});
}

// What lies directly in the recycle bin (a recycled category counts once, with its contents).
std::int32_t RecycledCount(IPghLibrary* library) {
    ComPtr<IPghRecycleBin> bin = library->GetRecycleBin();
    return bin->GetResCount(kResTypeCategory) + bin->GetResCount(kResTypeArticle);
}

std::string Text(BSTR value) {
    return ToTerminal(BstrView(value));
}
// Any value other than VARIANT_FALSE prints as true, not just VARIANT_TRUE.
std::string Bool(VARIANT_BOOL value) {
    return value != VARIANT_FALSE ? "true" : "false";
}
// Passwords are never printed; only whether one is set.
std::string PasswordText(BSTR value) {
    // An empty password prints as an empty field, any other as (set).
    return BstrView(value).empty() ? "" : "(set)";
}

// Prints one tab-separated name and value per line, in a fixed field order; used by info and by
// show on the root category.
void PrintLibraryRecord(IPghLibrary* library, std::ostream& out) {
    TInfo<TPghLibraryInfo> info;
    library->GetLibraryInfo(info.Out());
    out << "Name\t" << Text(info->Name) << "\nVersion\t" << Text(info->Version) << "\nAuthor\t"
        << Text(info->Author) << "\nCreateTime\t" << DateTimeText(info->CreateTime)
        << "\nModifyTime\t" << DateTimeText(info->ModifyTime) << "\nComment\t"
        << Text(info->Comment) << "\nProperty_\t" << info->Property_ << "\nPassword\t"
        << PasswordText(info->Password) << "\nCompressType\t" << info->CompressType
        << "\nWithRecycleBin\t" << Bool(info->WithRecycleBin) << "\nIconID\t" << info->IconID
        << "\nSortType\t" << info->SortType << "\nColor\t" << info->Color << "\n";
}

// Each child of a category (categories first, then articles) or article (attachments), in the
// parent's order.
void ForEachChild(IPghBaseResource* parent, const std::function<void(TPghResPtr)>& visit) {
    const std::int32_t type = parent->GetResType();
    // Any other type, an attachment for instance, leaves kinds empty, so nothing is visited; the
    // recycle bin is walked like a category.
    std::vector<std::int32_t> kinds;
    if (type == kResTypeArticle)
        kinds = {kResTypeAttachment};
    else if (type == kResTypeCategory || type == kResTypeRecycleBin)
        kinds = {kResTypeCategory, kResTypeArticle};
    for (std::int32_t kind : kinds) {
        const std::int32_t count = parent->GetResCount(kind);
        for (std::int32_t i = 0; i < count; ++i)
            if (TPghResPtr child = parent->GetSubResourceByIndex(kind, i)) visit(child);
    }
}

void PrintTree(IPghBaseResource* category, int level, std::ostream& out) {
    // Two spaces of indent per level; the starting category shows its full path, the ones below
    // only their names. Only categories are followed, so articles never appear.
    out << std::string(2 * level, ' ') << category->GetID() << " "
        << (level == 0 ? TCliLibrary::PathOf(category) : ToTerminal(category->GetName())) << "\n";
    const std::int32_t count = category->GetResCount(kResTypeCategory);
    for (std::int32_t i = 0; i < count; ++i)
        if (TPghResPtr child = category->GetSubResourceByIndex(kResTypeCategory, i))
            PrintTree(child.Get(), level + 1, out);
}

}  // namespace

int CmdInfo(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    IPghDataProviderServer* service = lib.Service();
    PrintLibraryRecord(lib.Library(), Io.Out);
    std::size_t categories = 0;
    // The recycle bin's ID is among the category IDs and is left out of the count.
    for (std::int32_t id : AllIds(service, kResTypeCategory))
        if (id != kRecycleBinID) ++categories;
    // Recycled counts only what lies directly in the bin, while the other counts cover the whole
    // library.
    Io.Out << "Categories\t" << categories << "\nArticles\t"
           << AllIds(service, kResTypeArticle).size() << "\nAttachments\t"
           << AllIds(service, kResTypeAttachment).size() << "\nBookmarks\t"
           << lib.Library()->GetBookMark()->GetResCount() << "\nRecycled\t"
           << RecycledCount(lib.Library()) << "\n";
    return 0;
}

int CmdLs(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    // With no second argument the listing starts at the path "/".
    TPghResPtr res = lib.Resolve(A.Positional.size() > 1 ? A.Positional[1] : "/");
    // An attachment has no children to list, so it is rejected before the walk.
    if (res->GetResType() == kResTypeAttachment)
        throw TCliError("an attachment has no children: " + A.Positional[1]);
    // One line per child: kind, ID, name and modification time, separated by tabs.
    ForEachChild(res.Get(), [&](TPghResPtr child) {
        Io.Out << KindName(child->GetResType()) << "\t" << child->GetID() << "\t"
               << ToTerminal(child->GetName()) << "\t" << DateTimeText(child->GetModifyTime())
               << "\n";
    });
    return 0;
}

// Prints only the category structure, starting from the given category or "/".
int CmdTree(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    TPghResPtr res = lib.ResolveCategory(A.Positional.size() > 1 ? A.Positional[1] : "/");
    PrintTree(res.Get(), 0, Io.Out);
    return 0;
}

int CmdShow(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    TPghResPtr res = lib.Resolve(A.Positional[1]);
    std::ostream& out = Io.Out;
    const std::int32_t type = res->GetResType();
    // For the root category the library's record is printed instead of a category record.
    if (type == kResTypeCategory && res->GetID() == kRootCategoryID) {
        PrintLibraryRecord(lib.Library(), out);
        return 0;
    }
    // Every record below starts with this ID line.
    out << "ID\t" << res->GetID() << "\n";
    if (type == kResTypeArticle) {
        TInfo<TPghArticleInfo> info;
        res.Query<IPghArticle>()->GetArtInfo(info.Out());
        out << "Name\t" << Text(info->Name) << "\nCreateTime\t" << DateTimeText(info->CreateTime)
            << "\nModifyTime\t" << DateTimeText(info->ModifyTime) << "\nOriginalUrl\t"
            << Text(info->OriginalUrl) << "\nProperty_\t" << info->Property_ << "\nPassword\t"
            << PasswordText(info->Password) << "\nIconID\t" << info->IconID << "\nColor\t"
            << info->Color << "\nComment\t" << Text(info->Comment) << "\nParentID\t"
            << info->ParentID << "\n";
    } else if (type == kResTypeAttachment) {
        TInfo<TPghAttachmentInfo> info;
        res.Query<IPghAttachment>()->GetAttaInfo(info.Out());
        out << "Name\t" << Text(info->Name) << "\nCreateTime\t" << DateTimeText(info->CreateTime)
            << "\nModifyTime\t" << DateTimeText(info->ModifyTime) << "\nProperty_\t"
            << info->Property_ << "\nPassword\t" << PasswordText(info->Password)
            << "\nFromArticle\t" << Bool(info->FromArticle) << "\nComment\t" << Text(info->Comment)
            << "\nParentID\t" << info->ParentID << "\n";
    } else {
        // Anything that is neither article nor attachment, the recycle bin included, is shown with
        // the category record.
        TInfo<TPghCategoryInfo> info;
        res.Query<IPghCategory>()->GetCatInfo(info.Out());
        out << "Name\t" << Text(info->Name) << "\nCreateTime\t" << DateTimeText(info->CreateTime)
            << "\nModifyTime\t" << DateTimeText(info->ModifyTime) << "\nIconID\t" << info->IconID
            << "\nColor\t" << info->Color << "\nProperty_\t" << info->Property_ << "\nPassword\t"
            << PasswordText(info->Password) << "\nParentID\t" << info->ParentID << "\nComment\t"
            << Text(info->Comment) << "\nSortType\t" << info->SortType << "\n";
    }
    return 0;
}

int CmdCat(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    TPghResPtr res = lib.Resolve(A.Positional[1]);
    const std::int32_t type = res->GetResType();
    // Article content is converted to text for the terminal, while attachment content is written
    // as raw bytes, so binary files come out unchanged.
    if (type == kResTypeArticle) {
        Io.Out << ToTerminal(res->GetContent().ToWide());
    } else if (type == kResTypeAttachment) {
        // An attachment whose content does not convert to bytes is an error rather than empty
        // output.
        std::optional<std::string> bytes = VariantToBytes(res->GetContent());
        if (!bytes) throw TCliError("cannot read the attachment's content: " + A.Positional[1]);
        Io.Out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    } else {
        // Categories and the recycle bin have no content to print.
        throw TCliError("not an article or attachment: " + A.Positional[1]);
    }
    return 0;
}

int CmdFind(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    // When FindUsesIndex accepts the arguments the search goes through the index and the tree walk
    // below is skipped.
    if (FindUsesIndex(lib, A)) return FindWithIndex(lib, A, Io);
    // The needle is read from the terminal encoding into UTF-16 so it can be compared as a
    // QString.
    const QString needle = QString::fromStdU16String(FromTerminal(A.Positional[1], "text"));
    // --case makes the comparison case-sensitive; the default ignores case.
    const Qt::CaseSensitivity cs = A.Has("--case") ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool in_content = A.Has("--content");
    const auto matches = [&](IPghBaseResource* res) {
        // Without --content only names are compared, for categories and articles alike.
        if (!in_content) return QString::fromStdU16String(res->GetName()).contains(needle, cs);
        // Content search covers articles only; their HTML goes to the system code page for
        // ParseHtmlText and its plain text back to UTF-16, so the needle is compared with the
        // page's text rather than its markup.
        if (res->GetResType() != kResTypeArticle) return false;
        const std::string html = Utf16ToSystem(res->GetContent().ToWide());
        const std::string text =
            ParseHtmlText("", html, "", nullptr, nullptr, nullptr, nullptr, true, false);
        return QString::fromStdU16String(SystemToUtf16(text)).contains(needle, cs);
    };
    // A std::function, so the lambda can call itself; it recurses into categories only, so
    // attachments are never tested.
    std::function<void(IPghBaseResource*)> walk = [&](IPghBaseResource* category) {
        ForEachChild(category, [&](TPghResPtr child) {
            // Matches print kind, ID and the resource URL, one per line.
            if (matches(child.Get()))
                Io.Out << KindName(child->GetResType()) << "\t" << child->GetID() << "\t"
                       << ToTerminal(child->GetResUrl()) << "\n";
            // A matching category is still searched inside.
            if (child->GetResType() == kResTypeCategory) walk(child.Get());
        });
    };
    // The walk starts at the library root, whose own name is not tested.
    walk(TPghResPtr(lib.Root()).Get());
    return 0;
}

}  // namespace pgh::cli
