/*
 * Keeps one process-wide hook behind a mutex. Each call copies the hook under the lock and runs
 * the copy outside it, so another thread can replace the hook while a dialog is showing.
 */
#include "engine/crypto/login_dialog.h"

#include <mutex>
#include <utility>

namespace pgh {
namespace {

std::mutex hook_mutex;
// This is a function-local static built on first use, so an empty hook exists even if
// SetUdbLoginDialogHook is never called.
TUdbLoginDialogHook& Hook() {
    static TUdbLoginDialogHook hook;
    return hook;
}

TUdbLoginDialogHook CurrentHook() {
    std::lock_guard<std::mutex> lock(hook_mutex);
    return Hook();
}

}  // namespace

TUdbLoginDialogHook SetUdbLoginDialogHook(TUdbLoginDialogHook hook) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    return std::exchange(Hook(), std::move(hook));
}

bool ShowUdbLoginDialog(const std::string& database_name, unsigned ask, std::string& master_key,
                        std::string& password, std::string& user_name) {
    TUdbLoginDialogHook hook = CurrentHook();
    // An empty Show counts as no dialog, and false is returned without calling it.
    return hook.Show && hook.Show(database_name, ask, master_key, password, user_name);
}

void ShowUdbLoginError(const std::string& message) {
    TUdbLoginDialogHook hook = CurrentHook();
    if (hook.ShowError) hook.ShowError(message);
}

}  // namespace pgh
