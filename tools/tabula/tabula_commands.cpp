/*
 * Routes tabula's arguments to the create, info, check and rebuild commands or to the SQL shell,
 * and builds the login whose callback supplies credentials from the environment. Each command
 * catches the engine's database error, writes the message to Err through Fail and returns 1, so
 * RunTabula's result serves directly as the exit status.
 */
#include "tools/tabula/tabula_commands.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "engine/components/database_check.h"
#include "engine/connection/database_connection.h"
#include "engine/errors/udb_error.h"
#include "platform/datetime/date_format.h"
#include "platform/text/code_page.h"
#include "platform/text/collation.h"
#include "tools/tabula/tabula_shell.h"

namespace pgh {
namespace {

// Written to Err, with status 1, whenever the arguments match none of these forms.
constexpr const char* kUsage =
    "usage: tabula create FILE\n"
    "       tabula info FILE\n"
    "       tabula check FILE\n"
    "       tabula rebuild FILE\n"
    "       tabula [--exclusive] FILE [-c 'SQL TEXT']\n"
    "--exclusive shares the file with no other connection, as ALTER, DROP and CREATE INDEX\n"
    "need; a -c script that needs it takes it by itself when no other program has the file.\n"
    "An encrypted database takes its key from TABULA_MASTER_KEY, a database with users\n"
    "its user and password from TABULA_USER and TABULA_PASSWORD.\n";

// TShellStreams holds references, so a copy still writes to the caller's streams.
int Fail(TShellStreams io, const std::string& message) {
    io.Err << message << "\n";
    return 1;
}

// Lists each page kind's name and count, comma separated, in ascending kind order as the map keeps
// them; an empty map prints "none".
std::string Kinds(const std::map<uint16_t, uint32_t>& pages) {
    std::string text;
    for (const auto& [kind, count] : pages) {
        if (!text.empty()) text += ", ";
        text += PageKindName(kind) + " " + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

// An unset variable gives nullopt, while one set to an empty string gives "", so an empty password
// is still passed on.
std::optional<std::string> Environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

TConnectLogin TabulaLogin() {
    TConnectLogin login;
    std::optional<std::string> key = Environment(kTabulaMasterKeyVariable);
    std::optional<std::string> user = Environment(kTabulaUserVariable);
    std::optional<std::string> password = Environment(kTabulaPasswordVariable);
    // With no variable set the login stays default, with no OnLogin callback; TTabulaSession
    // checks OnLogin to decide whether to install its BeforeLogin hook.
    if (!key && !user && !password) return login;
    login.MasterKey = key.value_or("");
    // The callback captures copies of the values and overwrites only the request fields whose
    // variable is set, leaving the rest as they arrived; it always returns true.
    login.OnLogin = [key, user, password](TLoginRequest& request) {
        if (key) request.MasterKey = *key;
        if (user) request.UserName = *user;
        if (password) request.Password = *password;
        return true;
    };
    return login;
}

int TabulaCreate(const std::string& path, TShellStreams io) {
    try {
        // Only EUdbDatabaseError is caught; any other exception leaves RunTabula.
        TDatabaseConnection connection(path);
        connection.CreateDatabase();
    } catch (const EUdbDatabaseError& e) {
        return Fail(io, e.what());
    }
    return 0;
}

int TabulaInfo(const std::string& path, TShellStreams io) {
    TDatabaseSummary s;
    try {
        s = ReadDatabaseSummary(path, TabulaLogin());
    } catch (const EUdbDatabaseError& e) {
        return Fail(io, e.what());
    }
    std::ostream& out = io.Out;
    const TDBDefinition& d = s.Definition;
    out << "File\t" << path << "\n";
    // The page count assumes 4096-byte pages and truncates: a 10000-byte file shows 2 pages.
    out << "Size\t" << s.FileSize << " bytes, " << s.FileSize / 4096 << " pages\n";
    out << "Definition block\t" << (s.DefinitionValid ? "valid" : "check value does not match")
        << "\n";
    // When the definition block's check value does not match, its fields are not printed.
    if (s.DefinitionValid) {
        out << "Database name\t" << Utf16ToUtf8(d.DataBaseName) << "\n";
        out << "Created on\t" << Utf16ToUtf8(d.OSDescription) << "\n";
        out << "Date created\t" << DateTimeToText(d.DateCreated) << "\n";
        out << "Owner\t" << Utf16ToUtf8(d.DBOwner) << "\n";
        // Sort order 1 prints soASCII; every other value prints soANSI.
        out << "Default sort order\t" << (d.DefaultSortOrder == 1 ? "soASCII" : "soANSI") << "\n";
        out << "Version\t" << Utf16ToUtf8(d.Version) << "\n";
        out << "Security mode\t" << d.SecurityMode << "\n";
        out << "Collation version\t";
        // Zero means no collation version was stored; a nonzero value that differs from this
        // machine's CollationVersion() is flagged for rebuild.
        if (d.CollationVersion == 0)
            out << "not recorded\n";
        else
            out << d.CollationVersion
                << (d.CollationVersion == CollationVersion() ? " (this machine's)"
                                                             : " (not this machine's: rebuild)")
                << "\n";
    }
    out << "First map page\t" << s.FirstMapPage << "\n";
    out << "Map pages\t" << s.MapPageCount << "\n";
    out << "First map page with empty entries\t" << s.FirstMapPageEmpty << "\n";
    out << "First empty user table header\t" << s.TableHeadersFirstEmpty << "\n";
    out << "First empty system table header\t" << s.SystemHeadersFirstEmpty << "\n";
    out << "First empty index node\t" << s.IndexesFirstEmpty << "\n";
    out << "Database generator\t" << s.GlobalDBGenerator << "\n";
    // Tables are listed in two passes, system directory first, each keeping the order of s.Tables.
    for (bool system : {true, false}) {
        out << (system ? "System directory" : "User directory") << "\n";
        for (const TTableSummary& t : s.Tables) {
            if (t.System != system) continue;
            out << "  " << t.TableID << "\t" << (t.Name.empty() ? "(unknown)" : t.Name) << "\t"
                << (t.RecordCount < 0 ? std::string("unreadable")
                                      : std::to_string(t.RecordCount) + " records")
                << "\theader " << t.HeaderAddress << "\tpages " << Kinds(t.PagesByKind) << "\n";
        }
    }
    out << "Pages\t" << Kinds(s.PagesByKind) << "\n";
    return 0;
}

int TabulaCheck(const std::string& path, TShellStreams io) {
    std::vector<std::string> problems;
    try {
        problems = CheckDatabaseFile(path, TabulaLogin());
    } catch (const EUdbDatabaseError& e) {
        return Fail(io, e.what());
    }
    for (const std::string& p : problems) io.Out << p << "\n";
    if (problems.empty()) {
        io.Out << "ok\n";
        return 0;
    }
    // Any problem gives exit status 1, after each problem and then their count.
    io.Out << problems.size() << (problems.size() == 1 ? " problem" : " problems") << "\n";
    return 1;
}

int RunTabula(const std::vector<std::string>& args, TShellStreams io) {
    if (args.empty()) return Fail(io, kUsage);
    const std::string& first = args[0];
    // A file whose name matches a command word is taken as that command.
    if (first == "create" || first == "info" || first == "check" || first == "rebuild") {
        if (args.size() != 2) return Fail(io, kUsage);
        if (first == "create") return TabulaCreate(args[1], io);
        if (first == "info") return TabulaInfo(args[1], io);
        if (first == "check") return TabulaCheck(args[1], io);
        return TabulaRebuild(args[1], io);
    }
    // --exclusive is recognised only as the first argument. The file must come next, and a leading
    // "-" there is rejected, so "tabula -c TEXT" prints usage.
    const bool exclusive = first == "--exclusive";
    std::vector<std::string> rest(args.begin() + (exclusive ? 1 : 0), args.end());
    if (rest.empty() || rest[0].starts_with("-")) return Fail(io, kUsage);
    if (rest.size() == 1) return TabulaShell(rest[0], io, exclusive);
    // The -c form needs exactly FILE -c TEXT; anything else falls through to usage.
    if (rest.size() == 3 && rest[1] == "-c") return TabulaScript(rest[0], rest[2], io, exclusive);
    return Fail(io, kUsage);
}

}  // namespace pgh
