#pragma once
// The library's own consistency, beyond the database file's: rows that a rebuild would remove
// (articles whose category does not exist, which includes articles at the top level,
// attachments of missing articles, bookmarks of missing categories and articles, categories
// under a missing parent) and categories that are their own parent. Read through the data
// service's interface only.

#include <string>
#include <vector>

#include "dataservice/interface/data_provider_server.h"

namespace pgh::cli {

// One line per problem found; empty when the library is consistent.
std::vector<std::string> CheckLibraryConsistency(IPghDataProviderServer* Service);

}  // namespace pgh::cli
