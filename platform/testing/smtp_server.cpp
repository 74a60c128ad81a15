/*
 * Runs a Python SMTP server script as a child process for tests and reads back what it received.
 * The constructor builds the script's arguments, makes a one-day self-signed certificate with
 * openssl when TLS is asked for, starts the child, and takes the listening port from the first
 * line the child prints. Received() then reads the mails the script left as numbered files in the
 * output folder. The destructor stops and reaps the child. SharedSmtpServer gives every test one
 * lazily started server that requires authentication and STARTTLS.
 */
#include "platform/testing/smtp_server.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace pgh::testing {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Turns each pair of hex digits into one byte, so "41" gives "A". A lone trailing digit is
// dropped, and std::stoi throws on a pair that is not hex.
std::string FromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Runs argv to its end; throws when it fails.
void Run(const std::vector<std::string>& argv) {
    // If execv fails, the child exits with 127, which the status check below turns into an
    // exception.
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv[0]);
}

}  // namespace

std::string ReceivedMail::Get(const std::string& key, std::size_t index) const {
    auto it = values.find(key);
    return it == values.end() || index >= it->second.size() ? std::string() : it->second[index];
}

// Returns a static empty vector for a missing key, so the result can always be a reference.
const std::vector<std::string>& ReceivedMail::All(const std::string& key) const {
    static const std::vector<std::string> none;
    auto it = values.find(key);
    return it == values.end() ? none : it->second;
}

SmtpTestServer::SmtpTestServer(const SmtpServerOptions& options) {
    out_ = dir_.file("received");
    std::filesystem::create_directory(out_);
    std::vector<std::string> argv = {kPython, SourceDir() + "/platform/testing/smtp_server.py",
                                     out_};
    argv.insert(argv.end(), {"--port", std::to_string(options.port)});
    if (!options.user.empty()) {
        argv.push_back("--auth");
        argv.push_back(options.user + ":" + options.password);
    }
    if (options.starttls || options.implicit_tls) {
        cert_ = dir_.file("cert.pem");
        const std::string key = dir_.file("key.pem");
        // The key is written unencrypted (-nodes), so the server can load it without a passphrase.
        Run({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
             "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out",
             cert_});
        argv.insert(argv.end(), {"--tls", cert_, key});
        if (options.implicit_tls) argv.push_back("--implicit-tls");
        if (options.require_starttls) argv.push_back("--require-starttls");
    }
    // The child's stdout becomes the pipe's write end. The parent reads up to the first newline to
    // learn the port.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A test that dies takes its server with it (and so never leaves CTest waiting on
        // the output the server inherited).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // The parent closes its own write end so that read sees end of file if the child dies.
    // Otherwise the read could block for ever.
    close(fds[1]);
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    // An empty line means the child ended or closed stdout before printing a port. The child is
    // reaped before the constructor throws.
    if (line.empty()) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        throw std::runtime_error("the SMTP test server did not start");
    }
    // std::stoi throws if the first line is not a number.
    port_ = std::stoi(line);
}

SmtpTestServer::~SmtpTestServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0) {
        }
    }
}

// Reads 1.txt, 2.txt and so on, stopping at the first missing number, so a gap hides later mails.
// Each line is a key, a space and a hex value; for example, "From 41" adds "A" under "From". Lines
// without a space are skipped.
std::vector<ReceivedMail> SmtpTestServer::Received() const {
    std::vector<ReceivedMail> mails;
    for (int n = 1;; ++n) {
        const std::string base = out_ + "/" + std::to_string(n);
        if (!std::filesystem::exists(base + ".txt")) break;
        ReceivedMail mail;
        std::istringstream in(ReadFile(base + ".txt"));
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            mail.values[line.substr(0, space)].push_back(FromHex(line.substr(space + 1)));
        }
        mail.raw = ReadFile(base + ".eml");
        mails.push_back(std::move(mail));
    }
    return mails;
}

SmtpTestServer& SharedSmtpServer() {
    static const std::unique_ptr<SmtpTestServer> server = [] {
        SmtpServerOptions options;
        options.user = kTestSmtpUser;
        options.password = kTestSmtpPassword;
        options.starttls = true;
        options.require_starttls = true;
        return std::make_unique<SmtpTestServer>(options);
    }();
    return *server;
}

int UnusedLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

}  // namespace pgh::testing
