/*
 * Builds the download center's late-bound member table over a borrowed queue, and gives callers
 * ways to find, start and register the service. Each table entry pairs a name and DISPID with a
 * lambda that reads its arguments through DispArgs and returns a Variant; the constructor captures
 * this, so the lambdas reach queue_ and OnShowUI as they stand at call time. Callers go through
 * TakeDownloadCenter, which tries the running object first and creates a new one by ProgID only
 * when none is announced.
 */
#include "downloader/download_center.h"

#include <filesystem>

#include "downloader/download_queue.h"
#include "platform/com/activation.h"
#include "platform/com/error_info.h"
#include "platform/com/running_objects.h"
#include "platform/com/server_registration.h"
#include "platform/text/code_page.h"
#include "runtime/services/settings_tree.h"

namespace pgh::downloader {

namespace {

// Any value that is not a string, including the empty default used when the setting is missing,
// yields an empty name, which AddTask rejects.
std::string CurrentLibrarySetting() {
    const Variant v = GetPghRegistryInformation("Settings\\General", "CurrentLibrary",
                                                Variant(std::u16string_view()));
    return v.vt == VT_BSTR ? v.ToUtf8() : std::string();
}

}  // namespace

TPghDownloadCenter::TPghDownloadCenter(TDownloadQueue& Queue) : queue_(Queue) {
    table_.Add({"AddTask", 201, [this](DispArgs& a) {
                    const std::string library = CurrentLibrarySetting();
                    if (library.empty())
                        throw std::invalid_argument("no current library is set (CurrentLibrary)");
                    // Argument 2 is optional and becomes an empty comment; arguments 3 to 5 are
                    // never read, and argument 6 is the article id.
                    queue_.AddTask(a.Utf8(0), a.Utf8(1), a.Has(2) ? a.Utf8(2) : std::string(),
                                   a.Int(6), library);
                    return Variant();
                }});
    table_.Add({"GetStatus", 202, [this](DispArgs&) {
                    std::string text;
                    // Every task's line ends in a newline, so an empty queue returns an empty
                    // string.
                    for (const TDownloadTask& t : queue_.Tasks()) text += StatusLine(t) + "\n";
                    return Variant(text);
                }});
    table_.Add({"ShowUI", 203, [this](DispArgs& a) {
                    if (!OnShowUI) throw std::runtime_error("the download manager needs a display");
                    OnShowUI(a.Bool(0));
                    return Variant();
                }});
}

ComPtr<IDispatch> RunningDownloadCenter() {
    ComPtr<IUnknown> running;
    // A failed lookup and a successful one that hands back null are treated alike.
    if (FAILED(
            GetActiveObject(CLSID_PghDownloadCenter, nullptr, running.ReleaseAndGetAddressOf())) ||
        !running) {
        // Clears the error info left by the failed lookup so the caller gets a plain null rather
        // than a pending error.
        SetErrorInfo(0, nullptr);
        return nullptr;
    }
    return running.Query<IDispatch>();
}

ComPtr<IDispatch> TakeDownloadCenter() {
    if (ComPtr<IDispatch> running = RunningDownloadCenter()) return running;
    return CreateAutomationObject(kDownloadCenterProgId);
}

std::string EnsureDownloadCenterRegistered(const std::string& ProgramPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing registration wins when its command's first word is a file that exists, even if
    // it differs from ProgramPath.
    if (std::optional<std::string> command = LocalServerCommand(CLSID_PghDownloadCenter)) {
        const std::vector<std::string> words = SplitCommandLine(*command);
        if (!words.empty() && fs::is_regular_file(words[0], ec)) return words[0];
    }
    // Registration is skipped, and an empty path returned, when ProgramPath is not a file; errors
    // from the check go into ec rather than throwing.
    if (!fs::is_regular_file(ProgramPath, ec)) return {};
    if (FAILED(RegisterDownloadCenter(ProgramPath))) return {};
    return ProgramPath;
}

}  // namespace pgh::downloader
