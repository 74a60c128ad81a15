/*
 * Checks that VisitWebpage validates an address and hands it, as one argument after xdg-open, to a
 * replaceable launcher. It also checks that SendHttpResponse posts url-encoded fields and returns
 * the reply body, or an empty string on failure. The HTTP side runs against a one-shot server
 * thread on the loopback address.
 */
#include "runtime/network/web_access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

namespace pgh {
namespace {

TEST(VisitWebpage, OpensValidAddressesWithOneArgument) {
    std::vector<std::vector<std::string>> calls;
    bool succeed = true;
    // SetWebpageLauncher returns the previous launcher, which is put back at the end so later
    // tests see it.
    auto old = SetWebpageLauncher([&](const std::vector<std::string>& argv) {
        calls.push_back(argv);
        return succeed;
    });
    // Shell syntax in the query reaches the launcher untouched, as one element of argv.
    EXPECT_EQ(VisitWebpage("http://www.example.com/a?b=1&c=$(id);x"), kVisitOk);
    EXPECT_EQ(VisitWebpage("mailto:someone@example.com"), kVisitOk);
    succeed = false;
    EXPECT_EQ(VisitWebpage("https://example.com/"), kVisitFailed);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{"xdg-open", "http://www.example.com/a?b=1&c=$(id);x"}));
    EXPECT_EQ(calls[2], (std::vector<std::string>{"xdg-open", "https://example.com/"}));

    calls.clear();
    const std::string too_long = "http://e.com/" + std::string(128 - 13, 'a');
    for (const std::string& bad :
         {std::string(), std::string("www.example.com"), std::string("http:"),
          std::string(":nothing"), std::string("-o:x"), std::string("1http://e.com"),
          std::string("http://e.com/a b"), std::string("http://e.com/\n"), too_long})
        EXPECT_EQ(VisitWebpage(bad), kVisitInvalidUrl) << bad;
    // None of the rejected addresses reached the launcher.
    EXPECT_TRUE(calls.empty());
    // 127 UTF-16 units is still valid, counted in characters, not bytes.
    EXPECT_EQ(VisitWebpage(too_long.substr(0, 127)), kVisitFailed);
    // 13 ASCII characters, 100 a's and one three-byte UTF-8 character make 116 bytes but 114
    // units, still under the limit. succeed is still false, so both valid cases give kVisitFailed.
    EXPECT_EQ(VisitWebpage("http://e.com/" + std::string(100, 'a') + "\xe4\xb8\xad"), kVisitFailed);
    SetWebpageLauncher(old);
}

// A one-shot HTTP server on 127.0.0.1: answers one request with a fixed status and
// "echo:" + the request body, and keeps what it received.
class OneShotHttpServer {
  public:
    // Port 0 lets the system pick a free port, and getsockname reads back which one; the backlog
    // of 1 serves the single connection.
    explicit OneShotHttpServer(int status) : status_(status) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~OneShotHttpServer() {
        // shutdown wakes an accept still waiting, so the thread returns and join completes even
        // when no client ever connected.
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Valid once the client has its answer.
    const std::string& head() const { return head_; }
    const std::string& body() const { return body_; }

  private:
    void Serve() {
        // A failed accept, as after shutdown, ends the thread without a reply.
        int c = accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string data;
        char buf[4096];
        std::size_t end;
        // Reads until the blank line that ends the headers, or until the client closes.
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            data.append(buf, n);
        }
        head_ = data.substr(0, end);
        std::size_t length = 0;
        if (auto at = head_.find("Content-Length: "); at != std::string::npos)
            length = std::stoul(head_.substr(at + 16));
        // Bytes past the headers already belong to the body; the rest is read up to
        // Content-Length.
        body_ = data.substr(end + 4);
        while (body_.size() < length) {
            ssize_t n = read(c, buf, sizeof buf);
            if (n <= 0) break;
            body_.append(buf, n);
        }
        std::string reply = "echo:" + body_;
        std::string response = "HTTP/1.1 " + std::to_string(status_) +
                               " Whatever\r\nContent-Type: text/plain\r\nContent-Length: " +
                               std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n" +
                               reply;
        // Sending Connection: close and closing the socket mark the end of the reply for the
        // client.
        ssize_t sent = write(c, response.data(), response.size());
        (void)sent;
        close(c);
    }

    int status_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string head_, body_;
};

TEST(SendHttpResponse, PostsFieldsAsAFormAndReturnsTheBody) {
    OneShotHttpServer server(200);
    // A field with no = is sent with an empty value. Inside values, &, space and = are escaped as
    // %26, %20 and %3D, and non-ASCII bytes are escaped one by one in upper-case hex.
    std::string answer = SendHttpResponse(
        server.Url("/feedback.php"), {"name=\xe5\xbc\xa0\xe4\xb8\x89", "note=a&b c=d", "flag"});
    const std::string form = "name=%E5%BC%A0%E4%B8%89&note=a%26b%20c%3Dd&flag=";
    EXPECT_EQ(answer, "echo:" + form);
    EXPECT_TRUE(server.head().starts_with("POST /feedback.php HTTP/1.1\r\n")) << server.head();
    EXPECT_NE(server.head().find("Content-Type: application/x-www-form-urlencoded"),
              std::string::npos);
    EXPECT_EQ(server.body(), form);
}

TEST(SendHttpResponse, GivesAnEmptyStringOnAnyFailure) {
    {
        OneShotHttpServer server(500);
        // A 500 status is a failure even though the server answered with a body.
        EXPECT_EQ(SendHttpResponse(server.Url("/"), {"a=1"}), "");
    }
    std::string closed_url;
    {
        OneShotHttpServer closed(200);  // nobody listens on its port afterwards
        closed_url = closed.Url("/");
    }
    EXPECT_EQ(SendHttpResponse(closed_url, {"a=1"}), "");
    // A non-HTTP scheme and text that is no URL also give an empty string.
    EXPECT_EQ(SendHttpResponse("file:///etc/hostname", {"a=1"}), "");
    EXPECT_EQ(SendHttpResponse("not a url", {"a=1"}), "");
}

}  // namespace
}  // namespace pgh
