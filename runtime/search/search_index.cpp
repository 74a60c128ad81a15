/*
 * Keeps a SQLite full-text index of one library in its own file and brings it level with the data
 * service on demand. The constructor creates the file with the library's permission bits, opens
 * it, registers the tokenizer and builds or resets the schema. CatchUp compares the library file's
 * identity and each row's change stamp with what the docs table holds, then calls IndexRow for new
 * or changed rows and RemoveDoc for vanished ones, all inside one transaction that also records
 * the identity in meta. Search turns the query into an FTS5 MATCH expression, limits hits to a
 * category scope through docs, and can fetch a snippet per hit. TStatement wraps every prepared
 * statement, so a failure becomes ESearchIndexError and the statement is finalised on every path.
 */
#include "runtime/search/search_index.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "dataservice/interface/info_records.h"
#include "platform/com/bstr.h"
#include "platform/com/content_variants.h"
#include "platform/com/error_info.h"
#include "platform/text/code_page.h"
#include "runtime/search/search_text.h"
#include "runtime/search/search_tokenizer.h"
#include "runtime/services/file_names.h"

namespace pgh {

namespace {

// Index file layout (SQLite):
//   meta(key, value)            "format": kFormat; "file": the library file's identity and
//                               times when the index last caught up; "settled": "1" when
//                               that look came late enough for the times to be trusted
//   docs(doc, kind, res_id, article_id, parent, stamp)
//                               one row per article (kind 0), category (1) and attachment (2);
//                               parent is the holding category of an article or category;
//                               article_id is the article itself or the attachment's article;
//                               stamp is the row's change stamp in the library (-1: unknown)
//   ftext(title, comment, body) the full-text table, rowid = docs.doc (categories have none)
constexpr const char* kFormat = "1";
// CatchUp walks these kinds in turn, and each kind is compared only with stored docs rows of the
// same kind.
constexpr std::int32_t kKinds[] = {0, 1, 2};  // article, category, attachment
// The bit of Property_ that marks a protected article or attachment. For such rows IndexRow reads
// no content and clears the comment, so only the title is stored.
constexpr std::int32_t kProtectedFlag = 0x2;
// The stamp of a row read from a service without stamps: never equal to a stored one.
constexpr std::uint64_t kUnknownStamp = ~std::uint64_t(0);
// A file time this close to the look that read it may hide a later change made in the same
// clock tick: such a look is not trusted to skip the next comparison.
constexpr std::int64_t kSettleNanoseconds = 100'000'000;

// Joins device, inode, size, and the modification and change times to the nanosecond. A replaced
// file (new inode), a write (size or mtime) or a metadata change (ctime) each yield a different
// string, so CatchUp's shortcut no longer applies.
std::string FileIdentity(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
}

// The file's modification time in nanoseconds since the epoch.
std::int64_t ModifiedNanoseconds(const struct stat& st) {
    // For example, 1 s and 250000000 ns give 1250000000.
    return std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Wall-clock time on the same epoch as file times, so subtracting ModifiedNanoseconds gives how
// old the last write is.
std::int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Attachment bytes as UTF-8: kept when they already are, else read in the system code page.
std::string TextOfBytes(const std::string& bytes) {
    // U8_NEXT sets c negative on an ill-formed sequence. One such sequence anywhere sends the
    // whole buffer through the code-page conversion; empty input comes back empty.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const int32_t n = int32_t(bytes.size());
    int32_t i = 0;
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        if (c < 0) return SystemToUtf8(bytes);
    }
    return bytes;
}

}  // namespace

// One prepared statement, finalised with its holder.
class TPghSearchIndex::TStatement {
  public:
    // A failed prepare throws from the constructor, so no destructor runs for that object.
    TStatement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw ESearchIndexError(std::string("search index: ") + sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    TStatement& Bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    TStatement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text at once, so v may be a temporary such as
        // std::string(Key).
        sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        // Anything but a row or done, including a lock still held after the busy timeout, becomes
        // ESearchIndexError.
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw ESearchIndexError(std::string("search index: ") + sqlite3_errmsg(db_));
    }
    // Runs the statement to its first row or its end and resets it. This is meant for INSERT,
    // UPDATE and DELETE, whose result rows are not read.
    void Run() {
        Step();
        Reset();
    }
    void Reset() {
        // Resetting and clearing the bindings lets the same statement run again with fresh
        // parameters.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t Int(int i) const { return sqlite3_column_int64(stmt_, i); }
    double Real(int i) const { return sqlite3_column_double(stmt_, i); }
    std::string Text(int i) const {
        // The text is fetched before its byte count, so the count is that of the UTF-8 form. A
        // NULL column gives an empty string.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, i))) : std::string();
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// For example, "notes.lib" gives "notes.lib.search".
std::string TPghSearchIndex::IndexFileName(const std::string& LibraryFile) {
    return LibraryFile + ".search";
}

bool TPghSearchIndex::Exists(const std::string& LibraryFile) {
    struct stat st {};
    // Only a regular file counts, so a directory of that name gives false.
    return ::stat(IndexFileName(LibraryFile).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool TPghSearchIndex::Remove(const std::string& LibraryFile) {
    const std::string name = IndexFileName(LibraryFile);
    // The side files are removed first and their failures ignored. The result reflects only the
    // main file, and a file that was already missing counts as removed.
    for (const char* side : {"-journal", "-wal", "-shm"}) ::unlink((name + side).c_str());
    return ::unlink(name.c_str()) == 0 || errno == ENOENT;
}

TPghSearchIndex::TPghSearchIndex(IPghDataProviderServer* Service, const std::string& LibraryFile,
                                 bool Create)
    : service_(Service), library_file_(LibraryFile) {
    const std::string name = IndexFileName(LibraryFile);
    // O_EXCL leaves alone a file another process created in the meantime. The descriptor is closed
    // at once: the empty file only fixes the permissions, and SQLite writes the database into it.
    if (Create && !Exists(LibraryFile)) {
        // The index holds the library's texts: nobody may read it who may not read the library.
        struct stat library {};
        // The library's read and write bits, with no execute or special bits, or 0600 when the
        // library cannot be stat'ed. The process umask still narrows the mode.
        const mode_t mode =
            ::stat(LibraryFile.c_str(), &library) == 0 ? (library.st_mode & 0666) : 0600;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) ::close(fd);
    }
    // Without Create, a missing file makes the open fail instead of creating one.
    const int flags = SQLITE_OPEN_READWRITE | (Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(name.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may hand back a handle even on failure. Its message is read before the
        // close, and a null handle means allocation failed.
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw ESearchIndexError("cannot open the search index " + name + ": " + why);
    }
    try {
        // A statement waits up to 5000 ms for another process's lock before failing.
        sqlite3_busy_timeout(db_, 5000);
        // ftext names this tokenizer, so it must be registered on the connection before the table
        // is created or used.
        if (RegisterSearchTokenizer(db_) != SQLITE_OK)
            throw ESearchIndexError("the full-text module of SQLite is missing");
        CreateSchema();
    } catch (const ESearchIndexError& e) {
        sqlite3_close(db_);
        db_ = nullptr;
        throw ESearchIndexError(std::string(e.what()) + " (" + name +
                                "; delete it or rebuild it to start again)");
    }
}

TPghSearchIndex::~TPghSearchIndex() {
    sqlite3_close(db_);
}

void TPghSearchIndex::Exec(const char* Sql) {
    char* error = nullptr;
    // The message sqlite3_exec allocates must be released with sqlite3_free. Without one, the
    // connection's last error is used.
    if (sqlite3_exec(db_, Sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw ESearchIndexError("search index: " + why);
    }
}

void TPghSearchIndex::CreateSchema() {
    // BEGIN IMMEDIATE takes the write lock up front, so two processes opening a new file cannot
    // interleave their schema work.
    Exec("BEGIN IMMEDIATE");
    try {
        Exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID");
        // A fresh file has no format row and gets "", so it takes this branch too, where the drops
        // find nothing. A file of another format loses every table and all meta rows, which forces
        // a full rebuild on the next CatchUp.
        if (Meta("format") != kFormat) {
            Exec("DROP TABLE IF EXISTS docs");
            Exec("DROP TABLE IF EXISTS ftext");
            Exec("DELETE FROM meta");
        }
        Exec(
            "CREATE TABLE IF NOT EXISTS docs(doc INTEGER PRIMARY KEY, kind INTEGER NOT NULL, "
            "res_id INTEGER NOT NULL, article_id INTEGER NOT NULL, parent INTEGER NOT NULL, "
            "stamp INTEGER NOT NULL, UNIQUE(kind, res_id))");
        Exec("CREATE INDEX IF NOT EXISTS docs_parent ON docs(kind, parent)");
        const std::string fts =
            std::string(
                "CREATE VIRTUAL TABLE IF NOT EXISTS ftext USING fts5(title, comment, "
                "body, tokenize='") +
            kSearchTokenizerName + "')";
        Exec(fts.c_str());
        // No merging of the index's segments while rows change: for a regular edit it would cost
        // more than the edit itself. The segments stay bounded (the module merges a level that
        // reaches its crisis count), and Optimize merges them all.
        Exec("INSERT INTO ftext(ftext, rank) VALUES('automerge', 0)");
        SetMeta("format", kFormat);
        Exec("COMMIT");
    } catch (...) {
        // The result of ROLLBACK is ignored, so the original exception is the one that propagates.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// A missing key gives "", which never equals kFormat or "1".
std::string TPghSearchIndex::Meta(const char* Key) {
    TStatement q(db_, "SELECT value FROM meta WHERE key = ?");
    q.Bind(1, std::string(Key));
    return q.Step() ? q.Text(0) : std::string();
}

void TPghSearchIndex::SetMeta(const char* Key, const std::string& Value) {
    // The key is the primary key, so REPLACE overwrites an earlier value.
    TStatement q(db_, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
    q.Bind(1, std::string(Key)).Bind(2, Value).Run();
}

std::size_t TPghSearchIndex::DocumentCount() {
    // Categories are left out of the count; they have no ftext row.
    TStatement q(db_, "SELECT count(*) FROM docs WHERE kind <> 1");
    return q.Step() ? std::size_t(q.Int(0)) : 0;
}

// State of one stored row during CatchUp. Doc is its rowid, Stamp the stamp stored with it, and
// Seen is set when the library still lists the ID; rows still unseen after the scan are removed.
struct TPghSearchIndex::TDocState {
    std::int64_t Doc;
    std::uint64_t Stamp;
    bool Seen;
};

TCatchUpFigures TPghSearchIndex::CatchUp() {
    TCatchUpFigures figures;
    struct stat st {};
    if (::stat(library_file_.c_str(), &st) != 0)
        throw ESearchIndexError("cannot read the library file " + library_file_);
    const std::string identity = FileIdentity(st);
    // The scan is skipped only when the identity matches and the earlier look was settled.
    if (Meta("settled") == "1" && Meta("file") == identity) {
        figures.LibraryUnchanged = true;
        return figures;
    }
    // A file written 50 ms before this look is not settled, so the next CatchUp compares rows
    // again even if the identity has not changed.
    const bool settled = NowNanoseconds() - ModifiedNanoseconds(st) > kSettleNanoseconds;

    // Every kind and the meta update share one transaction. On any exception all of it rolls back,
    // meta included, so the next call starts over from the same state.
    Exec("BEGIN IMMEDIATE");
    try {
        for (std::int32_t kind : kKinds) {
            // What the library holds now: IDs with their stamps, or IDs alone (stamp unknown).
            std::vector<std::pair<std::int32_t, std::uint64_t>> rows;
            Variant stamps;
            const HRESULT hr = service_->GetResourceStamps(kind, &stamps);
            std::optional<std::string> bytes;
            if (SUCCEEDED(hr)) bytes = VariantToBytes(stamps);
            // The stamp blob holds 12 bytes per row: a 4-byte little-endian ID, then an 8-byte
            // little-endian stamp. A failed call, a value that is not bytes, or a length that is
            // not a multiple of 12 falls back to the plain ID list.
            if (bytes && bytes->size() % 12 == 0) {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
                for (std::size_t at = 0; at < bytes->size(); at += 12) {
                    std::uint32_t id = 0;
                    std::uint64_t stamp = 0;
                    for (int i = 0; i < 4; ++i) id |= std::uint32_t(p[at + i]) << (8 * i);
                    for (int i = 0; i < 8; ++i) stamp |= std::uint64_t(p[at + 4 + i]) << (8 * i);
                    // Clearing the top bit keeps every real stamp non-negative as an SQLite
                    // integer and different from kUnknownStamp, which is stored as -1.
                    rows.emplace_back(std::int32_t(id), stamp & 0x7FFF'FFFF'FFFF'FFFF);
                }
            } else {
                Variant ids;
                ComCheck(service_->GetAllResources(kind, &ids));
                // A list that cannot be read yields no rows. Every stored row of this kind then
                // stays unseen and is removed below.
                for (std::int32_t id : VariantToIdList(ids).value_or(std::vector<std::int32_t>{}))
                    rows.emplace_back(id, kUnknownStamp);
            }

            std::unordered_map<std::int32_t, TDocState> known;
            {
                // The statement sits in its own block, so it is finished before IndexRow writes to
                // docs.
                TStatement q(db_, "SELECT res_id, doc, stamp FROM docs WHERE kind = ?");
                q.Bind(1, kind);
                while (q.Step())
                    known[std::int32_t(q.Int(0))] = {q.Int(1), std::uint64_t(q.Int(2)), false};
            }
            for (const auto& [id, stamp] : rows) {
                auto it = known.find(id);
                const bool have = it != known.end();
                if (have) it->second.Seen = true;
                // For example, a stored stamp of 7 and a library stamp of 7 are skipped. A library
                // stamp of 8 re-reads the row and counts it as Updated. An unknown stamp always
                // re-reads.
                if (have && stamp != kUnknownStamp && it->second.Stamp == stamp) continue;
                // The figures count articles and attachments, not the category rows.
                if (IndexRow(kind, id, stamp, have ? it->second.Doc : 0) && kind != 1)
                    ++(have ? figures.Updated : figures.Added);
            }
            // IDs the library no longer lists. A row whose re-read failed was already removed in
            // IndexRow and marked Seen, so it is not removed or counted again here.
            for (const auto& [id, state] : known) {
                if (state.Seen) continue;
                RemoveDoc(state.Doc);
                if (kind != 1) ++figures.Removed;
            }
        }
        // Written inside the same transaction, so the identity is recorded only together with the
        // rows it describes.
        SetMeta("file", identity);
        SetMeta("settled", settled ? "1" : "0");
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return figures;
}

void TPghSearchIndex::Optimize() {
    // Runs FTS5's optimize command, which merges every segment of ftext into one.
    Exec("INSERT INTO ftext(ftext) VALUES('optimize')");
}

// A Doc of 0 means there is no stored row yet; the rowids SQLite assigns start at 1.
bool TPghSearchIndex::IndexRow(std::int32_t Kind, std::int32_t ID, std::uint64_t Stamp,
                               std::int64_t Doc) {
    std::u16string title, comment;
    std::string body;
    std::int32_t parent = 0, article = ID;
    bool is_protected = false;
    if (Kind == 0) {
        TInfo<TPghArticleInfo> info;
        // Info that cannot be read counts as a vanished row: any stored row is removed, and false
        // means nothing is counted.
        if (FAILED(service_->GetArticleInfo(ID, info.Out()))) {
            if (Doc) RemoveDoc(Doc);
            return false;
        }
        title = BstrView(info->Name);
        comment = BstrView(info->Comment);
        parent = info->ParentID;
        is_protected = (info->Property_ & kProtectedFlag) != 0;
        if (!is_protected) {
            BSTR content = nullptr;
            if (SUCCEEDED(service_->GetArticleContent(ID, &content))) {
                // When the content cannot be read, the body stays empty, but the title and comment
                // are still stored.
                body = HtmlToSearchText(Utf16ToUtf8(BstrView(content)));
                SysFreeString(content);
            }
        }
    } else if (Kind == 1) {
        TInfo<TPghCategoryInfo> info;
        if (FAILED(service_->GetCategoryInfo(ID, info.Out()))) {
            if (Doc) RemoveDoc(Doc);
            return false;
        }
        // Categories keep only their parent; Search uses it to walk the category tree.
        parent = info->ParentID;
    } else {
        TInfo<TPghAttachmentInfo> info;
        if (FAILED(service_->GetAttachmentInfo(ID, info.Out()))) {
            if (Doc) RemoveDoc(Doc);
            return false;
        }
        title = BstrView(info->Name);
        comment = BstrView(info->Comment);
        // An attachment's parent stays 0. Search finds its category through article_id and the
        // article's own row.
        article = info->ParentID;
        is_protected = (info->Property_ & kProtectedFlag) != 0;
        // The name alone decides whether the content is read: None skips it, and Page also has its
        // markup stripped after decoding.
        const TTextFileKind kind = TextFileKindOfName(Utf16ToUtf8(title));
        const bool is_page = kind == TTextFileKind::Page;
        if (!is_protected && kind != TTextFileKind::None) {
            Variant content;
            if (SUCCEEDED(service_->GetAttachmentContent(ID, &content))) {
                if (std::optional<std::string> bytes = VariantToBytes(content)) {
                    body = TextOfBytes(*bytes);
                    if (is_page) body = HtmlToSearchText(body);
                }
            }
        }
    }
    // For a protected row only the title reaches ftext.
    if (is_protected) comment.clear();

    // Kind and res_id never change, so the docs row is updated in place. The ftext row is deleted
    // and inserted again below with the new texts.
    if (Doc) {
        TStatement u(db_, "UPDATE docs SET article_id = ?, parent = ?, stamp = ? WHERE doc = ?");
        u.Bind(1, article).Bind(2, parent).Bind(3, std::int64_t(Stamp)).Bind(4, Doc).Run();
        TStatement d(db_, "DELETE FROM ftext WHERE rowid = ?");
        d.Bind(1, Doc).Run();
    } else {
        TStatement i(db_,
                     "INSERT INTO docs(kind, res_id, article_id, parent, stamp) "
                     "VALUES(?, ?, ?, ?, ?)");
        i.Bind(1, Kind).Bind(2, ID).Bind(3, article).Bind(4, parent).Bind(5, std::int64_t(Stamp));
        i.Run();
        // The new docs rowid also becomes the ftext rowid, which is what ties the two tables
        // together.
        Doc = sqlite3_last_insert_rowid(db_);
    }
    // Categories get a docs row but no ftext row.
    if (Kind != 1) {
        TStatement f(db_, "INSERT INTO ftext(rowid, title, comment, body) VALUES(?, ?, ?, ?)");
        f.Bind(1, Doc).Bind(2, Utf16ToUtf8(title)).Bind(3, Utf16ToUtf8(comment)).Bind(4, body);
        f.Run();
    }
    return true;
}

// Deleting a rowid that ftext lacks, as for a category, does nothing.
void TPghSearchIndex::RemoveDoc(std::int64_t Doc) {
    TStatement d(db_, "DELETE FROM docs WHERE doc = ?");
    d.Bind(1, Doc).Run();
    TStatement f(db_, "DELETE FROM ftext WHERE rowid = ?");
    f.Bind(1, Doc).Run();
}

std::vector<TSearchHit> TPghSearchIndex::Search(const TSearchRequest& Request) {
    std::vector<TSearchHit> hits;
    std::string expression = BuildMatchExpression(Request.Query);
    // A query with no searchable term returns no hits without touching the database.
    if (expression.empty()) return hits;
    // FTS5 column filters: kTitle searches only title, kText searches comment and body, and kAll
    // searches all three.
    if (Request.Field == TSearchField::kTitle)
        expression = "{title} : (" + expression + ")";
    else if (Request.Field == TSearchField::kText)
        expression = "{comment body} : (" + expression + ")";

    // The categories searched: the start and, with sub-categories, everything below it but the
    // recycle bin. An article counts by its own category; an attachment by its article's.
    const std::string scope =
        Request.SubCategories
            ? "WITH RECURSIVE scope(id) AS (SELECT ?2 UNION SELECT c.res_id FROM docs c "
              "JOIN scope s ON c.kind = 1 AND c.parent = s.id WHERE c.res_id <> 1) "
            : "WITH scope(id) AS (SELECT ?2) ";
    // Joining a, the article row named by article_id, gives the category that decides the scope. A
    // hit whose article has no row drops out. bm25 weighs title 10, comment 3 and body 1, and its
    // better matches are lower, hence the ascending order; kind and res_id then break ties in a
    // fixed order.
    const std::string sql =
        scope +
        "SELECT d.doc, d.kind, d.res_id, d.article_id, bm25(ftext, 10.0, 3.0, 1.0) AS r "
        "FROM ftext JOIN docs d ON d.doc = ftext.rowid "
        "JOIN docs a ON a.kind = 0 AND a.res_id = d.article_id "
        "WHERE ftext MATCH ?1 AND a.parent IN (SELECT id FROM scope) "
        "ORDER BY r, d.kind, d.res_id LIMIT ?3";
    TStatement q(db_, sql.c_str());
    q.Bind(1, expression).Bind(2, Request.CategoryID);
    // SQLite treats LIMIT -1 as no limit, so a Limit of 0 returns every hit.
    q.Bind(3, Request.Limit ? std::int64_t(Request.Limit) : std::int64_t(-1));
    // Doc IDs are kept in step with hits, so each snippet can be fetched for its own row after the
    // main query has finished.
    std::vector<std::int64_t> docs;
    while (q.Step()) {
        docs.push_back(q.Int(0));
        TSearchHit hit;
        hit.ResType = std::int32_t(q.Int(1));
        hit.ResID = std::int32_t(q.Int(2));
        hit.ArticleID = std::int32_t(q.Int(3));
        hit.Rank = q.Real(4);
        hits.push_back(std::move(hit));
    }
    if (Request.Snippets)
        for (std::size_t i = 0; i < hits.size(); ++i)
            hits[i].Snippet = Snippet(docs[i], expression, Request);
    return hits;
}

std::string TPghSearchIndex::Snippet(std::int64_t Doc, const std::string& Expression,
                                     const TSearchRequest& Request) {
    // Column -1 lets FTS5 choose the best column, with "…" marking cut text and at most 12 tokens.
    // A document that does not match yields "".
    TStatement q(db_,
                 "SELECT snippet(ftext, -1, ?2, ?3, '…', 12) FROM ftext "
                 "WHERE ftext MATCH ?1 AND rowid = ?4");
    q.Bind(1, Expression).Bind(2, Request.SnippetOpen).Bind(3, Request.SnippetClose).Bind(4, Doc);
    return q.Step() ? q.Text(0) : std::string();
}

}  // namespace pgh
