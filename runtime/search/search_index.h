#pragma once
// TPghSearchIndex: the full-text index of one library, kept in a file of its own beside the
// library (the library's name + ".search"), read and written through SQLite's full-text module
// with the word breaking of search_tokenizer.h.
//
// The library stays the one truth: the index holds nothing that cannot be made again from it,
// may be deleted at any time, and CatchUp brings it level with the library whoever changed the
// library (another process, a program that knows nothing of the index). CatchUp compares each
// row's change stamp (IPghDataProviderServer::GetResourceStamps) with the stamp the index took
// and reads again only the rows that changed; it does nothing at all when the library file has
// not changed since it last looked. With a data service that has no stamps, every row is read
// again whenever the file changed.
//
// What is indexed: every article (title, comment, the text of its page), every attachment
// (name, comment, and the text of text files and pages), and the category tree (for scoping a
// search). Of a password-protected article or attachment only the title is indexed: its
// protected text is never copied into a second file.
//
// A new index file gets the library file's permissions, so that it shows its texts to nobody
// the library does not.
//
// Owned by its caller; one thread. Several processes may use one index file at once (SQLite's
// locking; a writer waits for another up to a few seconds).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataservice/interface/data_provider_server.h"
#include "platform/com/com_ptr.h"

struct sqlite3;

namespace pgh {

// The index file cannot be opened, is damaged, or a statement on it failed.
class ESearchIndexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class TSearchField { kAll, kTitle, kText };

struct TSearchRequest {
    std::u16string Query;  // words, "phrases", word* (BuildMatchExpression)
    TSearchField Field = TSearchField::kAll;
    std::size_t Limit = 0;  // 0: every hit
    // The category searched (0: the top level) and whether its sub-categories are searched
    // too. The recycle bin and what lies in it are never searched from another category.
    std::int32_t CategoryID = 0;
    bool SubCategories = true;
    // With Snippets, each hit carries a short piece of its best matching text (UTF-8) with every
    // match between SnippetOpen and SnippetClose.
    bool Snippets = false;
    std::string SnippetOpen = "[";
    std::string SnippetClose = "]";
};

struct TSearchHit {
    std::int32_t ResType = 0;  // 0 article, 2 attachment
    std::int32_t ResID = 0;
    std::int32_t ArticleID = 0;  // the article itself, or the attachment's article
    double Rank = 0;             // best first: lower is better
    std::string Snippet;
};

// Articles and attachments the catch-up stored anew, read again or dropped.
struct TCatchUpFigures {
    bool LibraryUnchanged = false;  // nothing was compared: the library file is as it was
    std::size_t Added = 0;
    std::size_t Updated = 0;
    std::size_t Removed = 0;
};

class TPghSearchIndex {
  public:
    // The index file of the library file LibraryFile (UTF-8 path).
    static std::string IndexFileName(const std::string& LibraryFile);
    static bool Exists(const std::string& LibraryFile);
    // Deletes the index file (and SQLite's side files). False when it could not be deleted.
    static bool Remove(const std::string& LibraryFile);

    // Opens the index of LibraryFile, whose library Service is connected to; with Create, makes
    // a new empty one when there is none (CatchUp then fills it). An index of an older layout is
    // emptied. Throws ESearchIndexError.
    TPghSearchIndex(IPghDataProviderServer* Service, const std::string& LibraryFile, bool Create);
    ~TPghSearchIndex();
    TPghSearchIndex(const TPghSearchIndex&) = delete;
    TPghSearchIndex& operator=(const TPghSearchIndex&) = delete;

    // Brings the index level with the library. Throws ESearchIndexError, and what the data
    // service raises.
    TCatchUpFigures CatchUp();
    // Merges the index into as few parts as it can, so that searches read the least. Takes
    // about as long as building it; for a moment of no hurry. Throws ESearchIndexError.
    void Optimize();
    // The hits of the request, best first. An empty list when the query holds nothing to search
    // for. Throws ESearchIndexError.
    std::vector<TSearchHit> Search(const TSearchRequest& Request);
    // How many articles and attachments the index holds.
    std::size_t DocumentCount();

  private:
    class TStatement;
    struct TDocState;
    void Exec(const char* Sql);
    void CreateSchema();
    std::string Meta(const char* Key);
    void SetMeta(const char* Key, const std::string& Value);
    // Reads the row of that kind again and stores it; false when the row is gone.
    bool IndexRow(std::int32_t Kind, std::int32_t ID, std::uint64_t Stamp, std::int64_t Doc);
    void RemoveDoc(std::int64_t Doc);
    std::string Snippet(std::int64_t Doc, const std::string& Expression,
                        const TSearchRequest& Request);

    ComPtr<IPghDataProviderServer> service_;
    std::string library_file_;
    sqlite3* db_ = nullptr;
};

}  // namespace pgh
