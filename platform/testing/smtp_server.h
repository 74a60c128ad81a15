#pragma once
// A real SMTP server on loopback for the mail tests: platform/testing/smtp_server.py, run with
// Debian's python3-aiosmtpd, stopped on destruction. Messages it receives are parsed there with
// Python's email package; ReceivedMail gives the parsed values.

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/test_env.h"

namespace pgh::testing {

// One received message: the envelope, the login, whether the session was encrypted, the
// headers (decoded) and the top-level parts of the MIME structure, in order.
struct ReceivedMail {
    std::map<std::string, std::vector<std::string>> values;  // key -> values in order
    std::string raw;                                         // the message as received

    // The index-th value of key (the first by default), "" when there is none.
    std::string Get(const std::string& key, std::size_t index = 0) const;
    const std::vector<std::string>& All(const std::string& key) const;
};

struct SmtpServerOptions {
    std::string user;  // with a password: the server offers LOGIN and PLAIN authentication
    std::string password;
    bool starttls = false;      // offers STARTTLS with a throw-away certificate for 127.0.0.1
    bool implicit_tls = false;  // TLS from the first byte, with that certificate
    // With starttls: every command but EHLO, STARTTLS and QUIT is refused before STARTTLS, so
    // a login that succeeded came after it.
    bool require_starttls = false;
    int port = 0;  // 0: any free port
};

class SmtpTestServer {
  public:
    // Throws std::runtime_error when the server cannot start (the port is taken, say).
    explicit SmtpTestServer(const SmtpServerOptions& options);
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    int port() const { return port_; }
    // The certificate the server presents (empty without TLS): a client trusts it as its own
    // authority.
    const std::string& certificate() const { return cert_; }
    // The messages received so far, oldest first.
    std::vector<ReceivedMail> Received() const;

  private:
    TempDir dir_;
    std::string out_;
    std::string cert_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// The login of SharedSmtpServer.
inline constexpr const char* kTestSmtpUser = "mailer";
inline constexpr const char* kTestSmtpPassword = "s3cret-pw";

// One server for the whole test process, started on first use and stopped at its exit: LOGIN
// with kTestSmtpUser and kTestSmtpPassword, and STARTTLS, required before anything else.
SmtpTestServer& SharedSmtpServer();

// A port on loopback where nothing listens (bound and closed again at once).
int UnusedLoopbackPort();

}  // namespace pgh::testing
