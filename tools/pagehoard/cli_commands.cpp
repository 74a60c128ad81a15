/*
 * A table of commands, each with its usage line, help text, accepted value and flag options,
 * bounds on its positional arguments and the function that runs it, drives the whole command line.
 * RunPagehoard picks the row by the first argument, answers help requests, parses the remaining
 * arguments against that row with ParseArgs and calls its Run. Any TCliError or other
 * std::exception thrown while parsing or running is caught there, written to Io.Err after the
 * command's name, and turned into the exit status. Io.Out is flushed before every return from that
 * stage, so output already written comes before any error message.
 */
#include "tools/pagehoard/cli_commands.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "tools/pagehoard/cli_error.h"

namespace pgh::cli {

namespace {

// One row of the command table. ValueOptions and FlagOptions are the only options ParseArgs
// accepts for this command. MinArgs and MaxArgs bound the positional arguments left once options
// and their values are removed, with LIB counted among them.
struct TCommand {
    const char* Name;
    const char* Usage;  // after "pagehoard "
    const char* Help;
    std::vector<std::string> ValueOptions;
    std::vector<std::string> FlagOptions;
    std::size_t MinArgs;
    std::size_t MaxArgs;  // kMany for no limit
    int (*Run)(const TCliArgs&, TCliIo&);
};

// The largest size_t, so the "too many arguments" check in ParseArgs can never fire for a command
// whose MaxArgs is kMany.
constexpr std::size_t kMany = static_cast<std::size_t>(-1);

// The vector is a function-local static, built on the first call and shared by every later call.
// Its order is the order of the usage lines in the program help; a new command needs a row here
// and a matching Cmd function declared in the header.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"new",
         "new LIB [--name NAME]",
         "Creates a new, empty library file LIB (named NAME, else after the file).",
         {"--name"},
         {},
         1,
         1,
         &CmdNew},
        {"info",
         "info LIB",
         "Prints the library's record and how many categories, articles, attachments, "
         "bookmarks and recycled resources it holds.",
         {},
         {},
         1,
         1,
         &CmdInfo},
        {"ls",
         "ls LIB [RES]",
         "One line per child of RES (default: the top level): kind, ID, name and modification "
         "time, separated by tabs. A category lists its categories, then its articles; an "
         "article its attachments.",
         {},
         {},
         1,
         2,
         &CmdLs},
        {"tree",
         "tree LIB [RES]",
         "The category tree below RES (default: the top level), two spaces per level, each "
         "line the category's ID and name.",
         {},
         {},
         1,
         2,
         &CmdTree},
        {"show",
         "show LIB RES",
         "The fields of RES's record, one \"Field<TAB>value\" per line.",
         {},
         {},
         2,
         2,
         &CmdShow},
        {"cat",
         "cat LIB RES",
         "Writes an article's HTML or an attachment's bytes to standard "
         "output.",
         {},
         {},
         2,
         2,
         &CmdCat},
        {"find",
         "find LIB TEXT [--content] [--case] [--limit N]",
         "Categories and articles whose names (with --content: articles whose text) contain "
         "TEXT, without regard to case unless --case; one \"kind<TAB>ID<TAB>address\" line "
         "each. Where the library has a search index (see index) and without --case, asks the "
         "index instead: TEXT is words, \"phrases\" and word* prefixes, all of which must occur "
         "in an article's or attachment's title, comment or text; the best N hits (default 50) "
         "come first, each line followed by a tab and a snippet with the matches in [ ].",
         {"--limit"},
         {"--content", "--case"},
         2,
         2,
         &CmdFind},
        {"index",
         "index LIB [--rebuild]",
         "Makes the search index of LIB beside it (LIB.search), or brings it level with the "
         "library; with --rebuild, deletes it and makes it again. Prints how many articles and "
         "attachments it holds and what changed.",
         {},
         {"--rebuild"},
         1,
         1,
         &CmdIndex},
        {"mkdir",
         "mkdir LIB RES",
         "Creates the missing categories along RES and prints the ID "
         "of the last.",
         {},
         {},
         2,
         2,
         &CmdMkdir},
        {"import",
         "import [-r] LIB RES FILE... [--title T] [--no-files]",
         "Imports HTML or text files as articles into category RES and prints each new "
         "article's ID once it and its attachments are stored. References of the page are "
         "rewritten to local names; the files they name beside the page become attachments "
         "unless --no-files. The title is T, else the page's title, else the file name. With "
         "-r, each FILE is a folder: folders become categories, HTML and text files articles.",
         {"--title"},
         {"--no-files", "-r"},
         3,
         kMany,
         &CmdImport},
        {"rename", "rename LIB RES NAME", "Renames RES.", {}, {}, 3, 3, &CmdRename},
        {"mv",
         "mv LIB RES... TARGET",
         "Moves categories and articles into category TARGET.",
         {},
         {},
         3,
         kMany,
         &CmdMv},
        {"rm",
         "rm [--purge] LIB RES...",
         "Moves categories and articles to the recycle bin, or deletes them with --purge.",
         {},
         {"--purge"},
         2,
         kMany,
         &CmdRm},
        {"restore",
         "restore LIB RES...",
         "Puts resources in the recycle bin back where they "
         "were.",
         {},
         {},
         2,
         kMany,
         &CmdRestore},
        {"empty-bin",
         "empty-bin LIB",
         "Deletes everything in the recycle bin.",
         {},
         {},
         1,
         1,
         &CmdEmptyBin},
        {"bookmark",
         "bookmark LIB add RES [NAME] | ls | rm ID",
         "Adds a bookmark to RES (printing its ID), lists the bookmarks (ID, name, kind, path) "
         "or removes one.",
         {},
         {},
         2,
         4,
         &CmdBookmark},
        {"comment", "comment LIB RES TEXT", "Sets the comment of RES.", {}, {}, 3, 3, &CmdComment},
        {"color",
         "color LIB RES RGB",
         "Marks RES with a colour: #RRGGBB or RRGGBB in hexadecimal; 0 clears the mark.",
         {},
         {},
         3,
         3,
         &CmdColor},
        {"rebuild",
         "rebuild LIB",
         "Repairs and compacts the library (nobody else may have it open), showing progress on "
         "standard error.",
         {},
         {},
         1,
         1,
         &CmdRebuild},
        {"check",
         "check LIB",
         "Checks the database file and the library's own consistency; exits 0 only when both "
         "are clean.",
         {},
         {},
         1,
         1,
         &CmdCheck},
        {"capture",
         "capture LIB RES URL... [--title T] [--masks MASKS] [--detach]",
         "Fetches the page at each URL (http, https or file) into category RES as an article "
         "and prints its ID (one line per stored page, in the order given), then fetches the "
         "files its page references and files them as its attachments (only those matching "
         "MASKS, \"*.jpg;*.css\" style, when given). Several pages are fetched at once. Waits "
         "for the files and exits 0 only when every page and file was filed, listing those "
         "that failed; with --detach hands the files to the download service and returns. "
         "--title names the article of a single URL.",
         {"--title", "--masks"},
         {"--detach"},
         3,
         kMany,
         &CmdCapture},
        {"downloads",
         "downloads",
         "The download service's tasks, one \"ID<TAB>state<TAB>article<TAB>address<TAB>name "
         "or error\" line each: queued and running ones, then those that ended.",
         {},
         {},
         0,
         0,
         &CmdDownloads},
        {"mail",
         "mail LIB RES --to ADDR [--cc ADDR] [--subject S] [--text T] [--attach FILE]... "
         "[--plain] [--server HOST --port N --from ADDR] [--user NAME | --no-login]",
         "Sends article RES by e-mail: T, a blank line and the article's HTML (as plain text "
         "with --plain), the subject S or the article's name. The SMTP server, sender and login "
         "come from the settings unless given; the password from the settings or the "
         "environment variable PAGEHOARD_SMTP_PASSWORD. PAGEHOARD_SMTP_CAFILE names a "
         "certificate to trust for a private server.",
         {"--to", "--cc", "--subject", "--text", "--attach", "--server", "--port", "--from",
          "--user"},
         {"--plain", "--no-login"},
         2,
         2,
         &CmdMail},
        {"export",
         "export LIB RES --format text|html|mht|eml|folder|chm -o OUT [--charset CS] "
         "[--title T] [--mht] [--no-files]",
         "Writes article RES as a text file (tags removed), an HTML file with its attachments "
         "in OUT's \"_files\" folder (none with --no-files), a web archive (mht) or a message "
         "file (eml, subject T or the article's name); or category RES as a folder tree of "
         "HTML files (MHT files with --mht) inside the folder OUT, or as the e-book OUT (chm, "
         "title T or the category's name). CS is the charset declared in mht and eml files "
         "(default: the system's). A progress bar goes to standard error on a terminal.",
         {"--format", "-o", "--charset", "--title"},
         {"--mht", "--no-files"},
         2,
         2,
         &CmdExport},
    };
    return commands;
}

// Prints only the usage line of each command, not its Help text. The caller chooses the stream:
// Io.Err when no arguments were given, Io.Out when help was asked for.
void PrintProgramHelp(std::ostream& out) {
    out << "Usage: pagehoard COMMAND ARGS...   (pagehoard COMMAND --help for one command)\n\n"
           "LIB is a library file. RES is a path of names from the top level (\"/\", "
           "\"/Travel/Night train\",\nan attachment's name after its article's path) or a "
           "\"pagehoard://\" address.\n\nCommands:\n";
    for (const TCommand& c : Commands()) out << "  pagehoard " << c.Usage << "\n";
}

// Prints the usage line and help text of a single command.
void PrintCommandHelp(const TCommand& c, std::ostream& out) {
    out << "Usage: pagehoard " << c.Usage << "\n" << c.Help << "\n";
}

// A linear search, used for the short option lists of one command.
bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Walks the arguments once, sorting each into positionals, option values or flags, then checks the
// positional count. For "rm" with {"--purge", "lib", "/A"} the result is Flags {"--purge"} and
// Positional {"lib", "/A"}.
TCliArgs ParseArgs(const TCommand& c, const std::vector<std::string>& args) {
    TCliArgs parsed;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything after "--", a single character such as "-", or a word not starting with '-' is
        // positional. A positional that does start with '-', such as "-5", therefore has to follow
        // "--".
        if (options_done || a.size() < 2 || a[0] != '-') {
            parsed.Positional.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (Contains(c.ValueOptions, a)) {
            // A value option that is the last argument has nothing to take, so it is refused
            // before the index moves.
            if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
            // The pre-increment consumes the value, so the loop does not see it again; it is taken
            // as is, even when it starts with '-'. Values keeps the last value and Repeated keeps
            // every one, in order: "--attach a --attach b" gives Values "b" and Repeated {"a",
            // "b"}.
            parsed.Values[a] = args[++i];
            parsed.Repeated[a].push_back(args[i]);
        } else if (Contains(c.FlagOptions, a)) {
            // A flag given twice is stored once in the set.
            parsed.Flags.insert(a);
        } else {
            throw UsageError("unknown option " + a + " for \"" + c.Name + "\"");
        }
    }
    // Counted only after option values have been taken out, so "--title T" never counts as a
    // positional.
    if (parsed.Positional.size() < c.MinArgs) throw UsageError("too few arguments");
    if (parsed.Positional.size() > c.MaxArgs) throw UsageError("too many arguments");
    return parsed;
}

}  // namespace

// The order of steps matters: help is handled first, then the command lookup, then parsing and
// running inside the try. Only failures from the last stage get the command-named message.
int RunPagehoard(const std::vector<std::string>& Args, TCliIo& Io) {
    // With no command at all, the program help goes to the error stream and the status is
    // kExitUsage.
    if (Args.empty()) {
        PrintProgramHelp(Io.Err);
        return kExitUsage;
    }
    // Help is recognised here only as the first argument; in any later position it counts as
    // command help.
    if (Args[0] == "--help" || Args[0] == "-h" || Args[0] == "help") {
        PrintProgramHelp(Io.Out);
        return 0;
    }
    // The command is matched by exact, case-sensitive name against the table.
    auto command = std::find_if(Commands().begin(), Commands().end(),
                                [&](const TCommand& c) { return Args[0] == c.Name; });
    if (command == Commands().end()) {
        Io.Err << "pagehoard: unknown command \"" << Args[0] << "\"; see pagehoard --help\n";
        return kExitUsage;
    }
    std::vector<std::string> rest(Args.begin() + 1, Args.end());
    // Any "--help" among the rest prints this command's help before parsing, so it works even when
    // the rest of the line would be refused.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        PrintCommandHelp(*command, Io.Out);
        return 0;
    }
    try {
        TCliArgs parsed = ParseArgs(*command, rest);
        // Run's own return value is the exit status when nothing is thrown.
        const int status = command->Run(parsed, Io);
        Io.Out.flush();
        return status;
    } catch (const TCliError& e) {
        Io.Out.flush();
        Io.Err << "pagehoard " << command->Name << ": " << e.what() << "\n";
        if (e.ExitStatus() == kExitUsage) Io.Err << "Usage: pagehoard " << command->Usage << "\n";
        return e.ExitStatus();
    } catch (const std::exception& e) {
        Io.Out.flush();
        Io.Err << "pagehoard " << command->Name << ": " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace pgh::cli
