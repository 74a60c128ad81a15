// The commands of the search index: index, and find where an index exists.
#include "tools/pagehoard/index_search.h"

#include <chrono>
#include <cstdio>
#include <ostream>

#include "platform/text/code_page.h"
#include "runtime/search/search_index.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_text.h"

namespace pgh::cli {

namespace {

// The number of hits printed when --limit is absent.
constexpr std::size_t kDefaultLimit = 50;

// Only a whole positive decimal passes. For "5x", stoul uses 1 of 2 characters; an unparsable
// value makes stoul throw and used becomes 0. "0" gives value 0. "-3" is caught by the front
// check, since stoul accepts a leading minus.
std::size_t LimitOption(const TCliArgs& A) {
    const std::optional<std::string> text = A.Value("--limit");
    if (!text) return kDefaultLimit;
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(*text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text->size() || value == 0 || text->front() == '-')
        throw TCliError("--limit takes a positive number: " + *text);
    return std::size_t(value);
}

// One line of a snippet: tabs and line breaks would break the columns.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text;
}

}  // namespace

// A --case search is never sent to the index.
bool FindUsesIndex(const TCliLibrary& Library, const TCliArgs& A) {
    return !A.Has("--case") && TPghSearchIndex::Exists(Library.Path());
}

// CatchUp runs before the search, so resources changed since the last index run are found. Index
// errors are rethrown as TCliError.
int FindWithIndex(TCliLibrary& Library, const TCliArgs& A, TCliIo& Io) {
    const std::size_t limit = LimitOption(A);
    TSearchRequest request;
    request.Query = FromTerminal(A.Positional[1], "text");
    request.Limit = limit;
    request.Snippets = true;
    std::vector<TSearchHit> hits;
    try {
        TPghSearchIndex index(Library.Service(), Library.Path(), false);
        index.CatchUp();
        hits = index.Search(request);
    } catch (const ESearchIndexError& e) {
        throw TCliError(e.what());
    }
    for (const TSearchHit& hit : hits) {
        TPghResPtr res = Library.Library()->GetResByID(hit.ResType, hit.ResID);
        // Hits whose resource GetResByID no longer returns are skipped, so fewer lines than the
        // limit may print.
        if (!res) continue;
        Io.Out << KindName(hit.ResType) << "\t" << hit.ResID << "\t" << ToTerminal(res->GetResUrl())
               << "\t" << OneLine(hit.Snippet) << "\n";
    }
    return 0;
}

// --rebuild deletes the index file first, so the catch-up indexes every resource again.
int CmdIndex(const TCliArgs& A, TCliIo& Io) {
    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    const auto started = std::chrono::steady_clock::now();
    if (A.Has("--rebuild") && !TPghSearchIndex::Remove(lib.Path()))
        throw TCliError("cannot delete the search index " +
                        TPghSearchIndex::IndexFileName(lib.Path()));
    TCatchUpFigures figures;
    std::size_t count = 0;
    try {
        // Exists is asked before the index object is constructed, so a new index is known to be
        // new, and only a new one is optimized.
        const bool anew = !TPghSearchIndex::Exists(lib.Path());
        TPghSearchIndex index(lib.Service(), lib.Path(), true);
        figures = index.CatchUp();
        if (anew) index.Optimize();
        count = index.DocumentCount();
    } catch (const ESearchIndexError& e) {
        throw TCliError(e.what());
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The elapsed seconds are printed with two decimals, for example 3.14159 becomes "3.14".
    char time_text[32];
    std::snprintf(time_text, sizeof time_text, "%.2f", seconds);
    // One line of tab-separated label and value pairs.
    Io.Out << "indexed\t" << count << "\tadded\t" << figures.Added << "\tupdated\t"
           << figures.Updated << "\tremoved\t" << figures.Removed << "\tseconds\t" << time_text
           << "\n";
    return 0;
}

}  // namespace pgh::cli
