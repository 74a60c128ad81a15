// pagehoard mail: sends an article by e-mail through the SMTP server of the settings, or one
// given on the command line, as the e-mail dialog does.
#include <cstdlib>
#include <ostream>

#include "platform/text/code_page.h"
#include "runtime/network/send_email.h"
#include "runtime/network/smtp_settings.h"
#include "tools/pagehoard/cli_commands.h"
#include "tools/pagehoard/network_commands.h"
#include "tools/pagehoard/cli_error.h"
#include "tools/pagehoard/cli_library.h"

namespace pgh::cli {

namespace {

// The password never comes from the command line, where other users could read it.
constexpr const char* kPasswordVariable = "PAGEHOARD_SMTP_PASSWORD";

// Only a whole decimal from 1 to 65535 passes. With "25x", stoi uses 2 of 3 characters; a number
// beyond int makes stoi throw, which leaves used at 0.
std::int32_t PortArgument(const std::string& text) {
    std::size_t used = 0;
    int port = 0;
    try {
        port = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || port < 1 || port > 65535)
        throw UsageError("--port needs a number from 1 to 65535");
    return port;
}

// Starts from the stored settings, and each option overrides one field. The clash between --user
// and --no-login is refused before anything is read.
TPghSmtpSettings SmtpFor(const TCliArgs& A) {
    if (A.Value("--user") && A.Has("--no-login"))
        throw UsageError("--user and --no-login exclude each other");
    TPghSmtpSettings s = ReadPghSmtpSettings();
    if (auto server = A.Value("--server")) s.Smtp.Server = Utf8ToUtf16(*server);
    if (auto port = A.Value("--port")) s.Smtp.Port = PortArgument(*port);
    if (auto from = A.Value("--from")) s.SelfEmail = Utf8ToUtf16(*from);
    // --user turns login on; --no-login, applied after it, turns login off.
    if (auto user = A.Value("--user")) {
        s.Smtp.NeedLogin = true;
        s.Smtp.UserName = Utf8ToUtf16(*user);
    }
    if (A.Has("--no-login")) s.Smtp.NeedLogin = false;
    // When the environment variable is set, it replaces the stored password whether or not login
    // is on.
    if (const char* password = std::getenv(kPasswordVariable))
        s.Smtp.Password = Utf8ToUtf16(password);
    // The server and the sender are checked after the overrides, so either one may come from the
    // command line alone.
    if (s.Smtp.Server.empty())
        throw TCliError("no SMTP server: set one in the options (邮件服务器) or give --server");
    if (s.SelfEmail.empty())
        throw TCliError("no sender address: set one in the options (邮件服务器) or give --from");
    return s;
}

}  // namespace

// The SMTP settings are checked before the library is opened, so a missing server fails without
// touching the library file.
int NetMail(const TCliArgs& A, TCliIo& Io) {
    const std::optional<std::string> to = A.Value("--to");
    if (!to) throw UsageError("--to is required");
    const TPghSmtpSettings settings = SmtpFor(A);

    TCliLibrary lib(A.Positional[0], TAccess::kRead);
    // Query<IPghArticle> gives null for a resource that is not an article, such as a category.
    ComPtr<IPghArticle> article = lib.Resolve(A.Positional[1]).Query<IPghArticle>();
    if (!article) throw TCliError("\"" + A.Positional[1] + "\" is not an article");

    TPghMail mail;
    mail.From = settings.SelfEmail;
    mail.To = Utf8ToUtf16(*to);
    mail.CC = Utf8ToUtf16(A.Value("--cc").value_or(""));
    mail.Subject = A.Value("--subject") ? Utf8ToUtf16(*A.Value("--subject")) : article->GetName();
    mail.Body = ArticleMailBody(Utf8ToUtf16(A.Value("--text").value_or("")), article.Get());
    // Every --attach value is joined into one string separated by ';': for example "a.pdf" and
    // "b.png" give "a.pdf;b.png".
    for (const std::string& file : A.AllValues("--attach")) {
        if (!mail.Attachments.empty()) mail.Attachments += u';';
        mail.Attachments += Utf8ToUtf16(file);
    }
    mail.HtmlFormat = !A.Has("--plain");

    // code starts at kMailSendFailed, so the message always carries a number even if the sender
    // leaves code unset.
    int code = kMailSendFailed;
    std::string reason;
    if (!SendEmailExplained(settings.Smtp, mail, nullptr, code, &reason))
        throw TCliError("not sent (" + std::to_string(code) + "): " + reason);
    Io.Out << "sent\n";
    return 0;
}

}  // namespace pgh::cli
