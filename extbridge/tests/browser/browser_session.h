#pragma once
// A real browser for the end-to-end tests: a virtual display of its own (Xvfb), Debian's
// Chromium on it with a private profile, our unpacked extension and our native host registered
// in that profile, and xdotool to press its menus as a person would. Everything it starts ends
// with it; every wait is bounded.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "downloader/tests/fixtures/loopback_server.h"
#include "extbridge/native_host_manifest.h"
#include "extbridge/tests/bridge_fixture.h"
#include "platform/testing/test_bus.h"
#include "platform/testing/test_env.h"

namespace pgh::testing {

inline constexpr const char* kChromium = "/usr/bin/chromium";
inline constexpr const char* kXvfb = "/usr/bin/Xvfb";
inline constexpr const char* kXdotool = "/usr/bin/xdotool";

// Why the browser tests cannot run here; empty when they can.
inline std::string BrowserTestsUnavailable() {
    for (const char* program : {kChromium, kXvfb, kXdotool})
        if (::access(program, X_OK) != 0)
            return std::string(program) + " is not installed (scripts/install-deps installs it)";
    return {};
}

template <class F>
bool WaitUntil(F done, int timeout_ms, int interval_ms = 100) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
    }
    return true;
}

class TBrowserSession {
  public:
    // HOME and XDG_CONFIG_HOME point into a folder of the session while it lives; the native host
    // manifests are installed there, and Chromium's profile is the one they register the host in.
    TBrowserSession() {
        // A display number no one uses.
        for (int n = 40 + ::getpid() % 200;; ++n) {
            if (::access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 &&
                ::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0) {
                display_ = ":" + std::to_string(n);
                socket_ = "/tmp/.X11-unix/X" + std::to_string(n);
                break;
            }
        }
        xvfb_ = SpawnProgram({kXvfb, display_, "-screen", "0", "1280x900x24", "-nolisten", "tcp"});
        display_env_.emplace("DISPLAY", display_.c_str());
        ready_ =
            xvfb_ > 0 && WaitUntil([&] { return ::access(socket_.c_str(), F_OK) == 0; }, 10000);
        ready_ = ready_ && extbridge::InstallNativeHostManifests(PGH_NATIVE_HOST_PROGRAM);
    }
    ~TBrowserSession() {
        if (chromium_ > 0) {
            ::kill(chromium_, SIGTERM);
            if (WaitForExit(chromium_, 10000) == -1) {
                ::kill(chromium_, SIGKILL);
                WaitForExit(chromium_, 5000);
            }
        }
        // Ends whatever still has a window on the display (a dialog left open by a failed test).
        if (xvfb_ > 0) {
            ::kill(xvfb_, SIGTERM);
            if (WaitForExit(xvfb_, 5000) == -1) {
                ::kill(xvfb_, SIGKILL);
                WaitForExit(xvfb_, 5000);
            }
        }
    }
    TBrowserSession(const TBrowserSession&) = delete;
    TBrowserSession& operator=(const TBrowserSession&) = delete;

    bool Ready() const { return ready_; }

    // Starts Chromium on Url; true once its window shows a title containing Title (the page
    // has loaded).
    bool Open(const std::string& Url, const std::string& Title) {
        std::vector<std::string> args = {
            kChromium, "--user-data-dir=" + config_ + "/chromium",
            "--load-extension=" PGH_WEBEXTENSION_DIR,
            // Debian's build still honours --load-extension once this is off.
            "--disable-features=DisableLoadExtensionCommandLineSwitch", "--no-first-run",
            "--no-default-browser-check", "--password-store=basic",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-gpu", "--window-position=0,0", "--window-size=1200,800", Url};
        // Chromium refuses to run as root inside its sandbox.
        if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
        chromium_ = SpawnProgram(args);
        return chromium_ > 0 && WaitUntil([&] { return !Windows("--name", Title).empty(); }, 60000);
    }

    // Runs xdotool with Args; its output.
    std::string Xdo(const QStringList& Args) const {
        QProcess p;
        p.start(kXdotool, Args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(2000);
        }
        return p.readAllStandardOutput().toStdString();
    }
    // The visible windows matching a search ("--name" or "--class" and a pattern).
    std::string Windows(const char* By, const std::string& Pattern) const {
        return Xdo({"search", "--onlyvisible", By, QString::fromStdString(Pattern)});
    }
    // Every visible window on the display (menus included), by id.
    QStringList VisibleWindows() const {
        return QString::fromStdString(Windows("--class", "")).split('\n', Qt::SkipEmptyParts);
    }
    bool Visible(const std::string& Window) const {
        return VisibleWindows().contains(QString::fromStdString(Window));
    }

    // Opens the page's context menu on an empty spot of the page and chooses our "whole page"
    // entry: in Chromium's page menu it is the third entry from the bottom, above "View page
    // source" and "Inspect". Keys go to the menu only once its window is up, and a menu an
    // earlier try left open is closed first; Escape is never sent without a menu open, as on the
    // page it would stop a page still loading and keep its document cut short. False when no
    // menu came up or it did not close after the choice.
    bool ChooseCaptureWholePage() {
        if (!menu_.empty() && Visible(menu_)) {
            Xdo({"key", "Escape"});
            if (!WaitUntil([&] { return !Visible(menu_); }, 10000)) return false;
        }
        menu_.clear();
        const QStringList before = VisibleWindows();
        Xdo({"mousemove", "1000", "420", "click", "3"});
        WaitUntil(
            [&] {
                for (const QString& w : VisibleWindows())
                    if (!before.contains(w)) menu_ = w.toStdString();
                return !menu_.empty();
            },
            15000);
        if (menu_.empty()) return false;
        Xdo({"key", "Up", "Up", "Up", "Return"});
        return WaitUntil([&] { return !Visible(menu_); }, 10000);
    }

  private:
    TempDir home_;
    std::string config_ = home_.path() + "/.config";
    ScopedEnv home_env_{"HOME", home_.path().c_str()};
    ScopedEnv config_env_{"XDG_CONFIG_HOME", config_.c_str()};
    std::optional<ScopedEnv> display_env_;
    std::string display_, socket_;
    std::string menu_;  // the window of the context menu last opened
    pid_t xvfb_ = -1;
    pid_t chromium_ = -1;
    bool ready_ = false;
};

// The browser tests' start: a loopback site of the shared corpus and a browser session ready to
// open one of its pages. Skips when the browser or the display tools are missing.
inline const char* const kPageTitle = "The XSLT C library for GNOME";

inline std::string CorpusSites() {
    const char* corpus = std::getenv("PAGEHOARD_CORPUS_DIR");
    return std::string(corpus ? corpus : "/work/shared/corpus") + "/sites";
}

class BrowserEndToEndTest : public BridgeTest {
  protected:
    void SetUp() override {
        if (const std::string why = BrowserTestsUnavailable(); !why.empty())
            GTEST_SKIP() << "no browser test: " << why;
        BridgeTest::SetUp();
        ASSERT_FALSE(site_.Base().empty());
        page_ = site_.Base() + "/site/libxslt-docs/xslt.html";
        browser_.emplace();
        ASSERT_TRUE(browser_->Ready());
    }

    // Chooses the capture entry until the browser has handed the page over (a page file or the
    // hand-over file appears, or done() holds); each try waits for the one before to finish.
    bool CaptureUntil(const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!browser_->ChooseCaptureWholePage()) continue;
            if (WaitUntil([&] { return done() || HandedOver(); }, 20000)) return true;
        }
        return false;
    }
    bool HandedOver() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
            if (e.path().extension() == ".html" || e.path().extension() == ".Pcf") return true;
        return false;
    }

    TLoopbackServer site_{CorpusSites()};
    std::string page_;
    // A private message bus, when a test needs one, ends after the browser that uses it.
    std::optional<TestBus> bus_;
    std::optional<ScopedEnv> bus_env_;
    std::optional<TBrowserSession> browser_;
};

}  // namespace pgh::testing
