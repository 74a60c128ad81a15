#pragma once
// pagehoard find through the library's search index.

#include "tools/pagehoard/cli_args.h"
#include "tools/pagehoard/cli_library.h"

namespace pgh::cli {

// Whether find should ask the index: the library has one and the search is not case-sensitive
// (the index folds case).
bool FindUsesIndex(const TCliLibrary& Library, const TCliArgs& A);

// Brings the index level with the library, then prints the best hits for the query in
// A.Positional[1] (at most --limit), one "kind<TAB>ID<TAB>address<TAB>snippet" line each, with
// the matches in the snippet between "[" and "]".
int FindWithIndex(TCliLibrary& Library, const TCliArgs& A, TCliIo& Io);

}  // namespace pgh::cli
