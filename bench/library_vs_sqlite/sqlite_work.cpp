// The same library in SQLite: the same tables and indexes, prepared statements, the default
// journal and synchronous settings, one transaction per change as the service makes them.
#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>

#include "bench/library_vs_sqlite/library_work.h"
#include "dataservice/content_envelope.h"
#include "platform/text/code_page.h"

namespace pgh::bench {
namespace {

// Run in one sqlite3_exec call, in order. The final inserts seed one library row and the recycle
// bin category, which gets ID 1 as the first row of PghCategory; Recycle relies on that ID.
constexpr const char* kSchema = R"(
create table PghLib (ID integer primary key autoincrement, Name text, Version text, Author text,
  CreateTime real, ModifyTime real, Comment text, Property integer, Password text,
  CompressType integer, WithRecycleBin integer, IconID integer, SortType integer, Color integer,
  DisplayTemplete blob);
create table PghCategory (ID integer primary key autoincrement, Name text, CreateTime real,
  ModifyTime real, IconID integer, Color integer, Property integer, Password text,
  UpCatID integer, Comment text, SortType integer, OldParentID integer, DisplayTemplete blob);
create index PghCategory_UpCatID on PghCategory (UpCatID);
create table PghArticle (ID integer primary key autoincrement, UpCatID integer, Name text,
  CreateTime real, ModifyTime real, OriginalUrl text, Property integer, Password text,
  IconID integer, Color integer, Comment text, ArtContent blob, OldParentID integer);
create index PghArticle_UpCatID on PghArticle (UpCatID);
create table PghAttachment (ID integer primary key autoincrement, ArticleID integer, Name text,
  CreateTime real, ModifyTime real, Property integer, Password text, FromArticle integer,
  AtaContent blob, Comment text);
create index PghAttachment_Name on PghAttachment (Name);
create index PghAttachment_ArticleID on PghAttachment (ArticleID);
create table PghBookMark (ID integer primary key autoincrement, PghResourceID integer not null,
  Name text, PghResourceType integer, Property integer, AddDateTime real);
create index PghBookMark_ResID on PghBookMark (PghResourceID);
create index PghBookMark_ResType on PghBookMark (PghResourceType);
insert into PghLib (Name, Version, WithRecycleBin, SortType) values ('Library', '2.0', 1, 0);
insert into PghCategory (Name, UpCatID) values ('Recycle bin', 0);
)";

// Owns one prepared statement. Copying is deleted so that sqlite3_finalize runs exactly once, in
// the destructor.
class TStatement {
  public:
    // A length of -1 makes SQLite read the SQL up to its terminating NUL.
    TStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~TStatement() { sqlite3_finalize(stmt_); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    sqlite3_stmt* operator*() { return stmt_; }
    // Runs to completion (a change).
    void Run() {
        int rc;
        while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
        }
        // The reset comes before the check, so a failed statement can still be rebound and reused
        // on the next call; its old bindings remain, but each caller rebinds every parameter
        // anyway.
        sqlite3_reset(stmt_);
        if (rc != SQLITE_DONE) throw std::runtime_error("statement failed");
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Keeps one connection and a cache of prepared statements indexed by slot, 0 to 10, each slot
// always used with the same SQL text. Every change is a single statement outside any explicit
// transaction, so SQLite commits each one on its own.
class TSqliteWork final : public ILibraryWork {
  public:
    ~TSqliteWork() override { Close(); }
    const char* Name() const override { return "SQLite"; }

    void Create(const std::string& path) override {
        // Any old file is removed first, because the schema's create table statements would fail
        // on an existing library.
        std::remove(path.c_str());
        OpenWithPageSize(path);
        Exec(kSchema);
    }
    void Open(const std::string& path) override {
        // Close first drops any previous connection and its cached statements, which were prepared
        // on that connection.
        Close();
        // sqlite3_open also creates the file when it does not exist.
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open");
    }
    void Close() override {
        // Statements are finalized before the connection closes; sqlite3_close returns SQLITE_BUSY
        // and leaves the database open while prepared statements remain.
        statements_.clear();
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }
    std::int32_t AddCategory(const std::string& name, std::int32_t parent) override {
        auto& s = Stmt(0, "insert into PghCategory (Name, CreateTime, ModifyTime, IconID, Color, "
                          "Property, Password, UpCatID, Comment, SortType) values "
                          "(?, 46000.5, 46000.5, 0, 0, 0, '', ?, '', 0)");
        Text(s, 1, name);
        sqlite3_bind_int(*s, 2, parent);
        s.Run();
        // ID is an integer primary key, so the last rowid is the new row's ID.
        return std::int32_t(sqlite3_last_insert_rowid(db_));
    }
    std::int32_t AddArticle(const std::string& name, std::int32_t parent,
                            const std::string& html) override {
        auto& s = Stmt(1, "insert into PghArticle (UpCatID, Name, CreateTime, ModifyTime, "
                          "OriginalUrl, Property, Password, IconID, Color, Comment, ArtContent) "
                          "values (?, ?, 46000.5, 46000.5, ?, 0, '', 0, 0, '', ?)");
        sqlite3_bind_int(*s, 1, parent);
        Text(s, 2, name);
        Text(s, 3, "http://example.com/" + name);
        // The HTML goes in as system code page bytes in a blob, not as text; ReadArticleContent
        // converts it back to wide text.
        const std::string bytes = Utf8ToSystem(html);
        sqlite3_bind_blob(*s, 4, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        s.Run();
        return std::int32_t(sqlite3_last_insert_rowid(db_));
    }
    std::int32_t AddAttachment(std::int32_t article, const std::string& name,
                               const std::string& bytes) override {
        // An attachment whose name already exists on the same article is not added again, and 0 is
        // returned instead of an ID.
        auto& same = Stmt(2, "select ID from PghAttachment where ArticleID=? and Name=?");
        sqlite3_bind_int(*same, 1, article);
        Text(same, 2, name);
        bool exists = sqlite3_step(*same) == SQLITE_ROW;
        // Resetting before the insert ends this read so the statement can be reused on the next
        // call.
        sqlite3_reset(*same);
        if (exists) return 0;
        auto& s = Stmt(3, "insert into PghAttachment (ArticleID, Name, CreateTime, ModifyTime, "
                          "Property, Password, FromArticle, Comment, AtaContent) values "
                          "(?, ?, 0, 0, 0, '', 1, '', ?)");
        sqlite3_bind_int(*s, 1, article);
        Text(s, 2, name);
        // Attachments are stored inside the content envelope.
        const std::string stored = WrapContent(bytes);
        sqlite3_bind_blob(*s, 3, stored.data(), int(stored.size()), SQLITE_TRANSIENT);
        s.Run();
        return std::int32_t(sqlite3_last_insert_rowid(db_));
    }
    std::vector<std::int32_t> ListArticles(std::int32_t category) override {
        // Ordering by ID gives the article IDs in ascending order.
        auto& s = Stmt(4, "select ID from PghArticle where UpCatID=? order by ID");
        sqlite3_bind_int(*s, 1, category);
        std::vector<std::int32_t> ids;
        while (sqlite3_step(*s) == SQLITE_ROW) ids.push_back(sqlite3_column_int(*s, 0));
        sqlite3_reset(*s);
        return ids;
    }
    // URL, password and comment are converted even though only the name enters the sum, so the
    // work done matches the service's full record.
    std::uint64_t ReadArticleInfo(std::int32_t id) override {
        auto& s = Stmt(5, "select Name, CreateTime, ModifyTime, OriginalUrl, Property, Password, "
                          "IconID, Color, Comment, UpCatID from PghArticle where ID=?");
        sqlite3_bind_int(*s, 1, id);
        std::uint64_t sum = 0;
        if (sqlite3_step(*s) == SQLITE_ROW) {
            // The texts become wide strings, as the service's record carries them.
            std::u16string name = SystemToUtf16(Column(s, 0));
            std::u16string url = SystemToUtf16(Column(s, 3));
            std::u16string password = SystemToUtf16(Column(s, 5));
            std::u16string comment = SystemToUtf16(Column(s, 8));
            sum = name.size() + std::uint64_t(sqlite3_column_int(*s, 9));
        }
        sqlite3_reset(*s);
        return sum;
    }
    std::uint64_t ReadArticleContent(std::int32_t id) override {
        auto& s = Stmt(6, "select ArtContent from PghArticle where ID=?");
        sqlite3_bind_int(*s, 1, id);
        std::uint64_t length = 0;
        if (sqlite3_step(*s) == SQLITE_ROW) {
            const char* data = static_cast<const char*>(sqlite3_column_blob(*s, 0));
            // An empty blob can come back as a null pointer; it then becomes an empty string of
            // length 0.
            std::string stored(data ? data : "", std::size_t(sqlite3_column_bytes(*s, 0)));
            // The length counts UTF-16 code units after conversion from the system code page.
            length = SystemToUtf16(UnwrapContent(stored)).size();
        }
        sqlite3_reset(*s);
        return length;
    }
    void Rename(std::int32_t res_type, std::int32_t id, const std::string& name) override {
        // Resource type 0 renames an article; any other value renames a category.
        auto& s = res_type == 0 ? Stmt(7, "update PghArticle set Name=? where ID=?")
                                : Stmt(8, "update PghCategory set Name=? where ID=?");
        Text(s, 1, name);
        sqlite3_bind_int(*s, 2, id);
        s.Run();
    }
    void Recycle(std::int32_t id) override {
        // The parent is kept in OldParentID and the article moves to category 1, the recycle bin;
        // Restore copies OldParentID back, so recycling an article in category 5 and then
        // restoring it returns it to 5.
        auto& s = Stmt(9, "update PghArticle set OldParentID=UpCatID, UpCatID=1, "
                          "ModifyTime=46001.5 where ID=?");
        sqlite3_bind_int(*s, 1, id);
        s.Run();
    }
    void Restore(std::int32_t id) override {
        auto& s = Stmt(10, "update PghArticle set UpCatID=OldParentID, ModifyTime=46001.5 "
                           "where ID=?");
        sqlite3_bind_int(*s, 1, id);
        s.Run();
    }
    // Removes orphaned articles, attachments and bookmarks and orphaned category chains, then
    // compacts the file and leaves it closed.
    void Rebuild(const std::string& path) override {
        OpenWithPageSize(path);
        for (const char* sql : {
                 "delete from pgharticle where upcatid not in (select id from pghcategory) and "
                 "upcatid<>0",
                 "update pghcategory set upcatid=0  where upcatid = id",
                 "delete from pghattachment where articleid not in (select id from pgharticle)",
                 "delete from pghbookmark where pghresourceid not in (select id from pghcategory) "
                 "and pghresourcetype=1",
                 "delete from pghbookmark where pghresourceid not in (select id from pgharticle) "
                 "and pghresourcetype=0"})
            Exec(sql);
        // Each pass deletes only the categories whose parent is already gone, so a chain A, B
        // under A, C under B whose parent A lost takes three deleting passes and a fourth that
        // changes nothing; sqlite3_changes reports the rows changed by the last delete.
        do {
            Exec("delete from pghcategory where upcatid not in (select id from pghcategory) and "
                 "upcatid>0");
        } while (sqlite3_changes(db_) > 0);
        // VACUUM rewrites the whole file, which also applies the page size set on opening to an
        // existing library.
        Exec("vacuum");
        // The connection is closed, so the library is closed again after Rebuild.
        Close();
    }

  private:
    void OpenWithPageSize(const std::string& path) {
        Open(path);
        Exec("PRAGMA page_size=4096");
    }
    // sqlite3_exec runs every statement in sql; its error text is copied before sqlite3_free
    // releases it.
    void Exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string text = error ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(text);
        }
    }
    // The statement is prepared on first use and reused afterwards; sql is ignored once a slot is
    // filled, so each slot must always come with the same text.
    TStatement& Stmt(std::size_t slot, const char* sql) {
        if (statements_.size() <= slot) statements_.resize(slot + 1);
        if (!statements_[slot]) statements_[slot] = std::make_unique<TStatement>(db_, sql);
        return *statements_[slot];
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the converted string
    // is destroyed when this function returns.
    static void Text(TStatement& s, int index, const std::string& utf8) {
        const std::string bytes = Utf8ToSystem(utf8);
        sqlite3_bind_text(*s, index, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    // The length comes from sqlite3_column_bytes, called after sqlite3_column_text, so embedded
    // zero bytes are kept, and a NULL value gives an empty string.
    static std::string Column(TStatement& s, int index) {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(*s, index));
        return std::string(text ? text : "", std::size_t(sqlite3_column_bytes(*s, index)));
    }

    sqlite3* db_ = nullptr;
    // Cleared in Close, so statements are prepared again on the next connection.
    std::vector<std::unique_ptr<TStatement>> statements_;
};

}  // namespace

std::unique_ptr<ILibraryWork> MakeSqliteWork() {
    return std::make_unique<TSqliteWork>();
}

}  // namespace pgh::bench
