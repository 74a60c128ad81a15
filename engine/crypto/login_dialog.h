#pragma once
// The login dialog of encrypted databases and databases with users, as the engine sees it: a
// hook that a program with a user interface installs (InstallUdbLoginDialog of the engine's
// user-interface library, engine/ui), as it installs its event dispatcher. The engine itself
// never links a widget toolkit.
//
// Without an installed dialog (a console program such as tabula), or when the installed one
// cannot show anything (no GUI application object, not the GUI thread), ShowUdbLoginDialog
// returns false at once (the caller cancels the connect) and ShowUdbLoginError does nothing.

#include <functional>
#include <string>

namespace pgh {

// What the dialog asks for (bits).
enum TLoginAsk : unsigned {
    laMasterKey = 1,  // the master key ("Database Password:")
    laUser = 2,       // "User name:" and "User Password:"
};

struct TUdbLoginDialogHook {
    // Shows the modal login dialog for the database (its file name goes into the caption) with
    // the fields of `ask` enabled and every field starting with the value passed; on OK the
    // entered values replace them and true is returned, on Cancel (or when nothing can be
    // shown) false.
    std::function<bool(const std::string& database_name, unsigned ask, std::string& master_key,
                       std::string& password, std::string& user_name)>
        Show;
    // Shows the error of a failed logon in a message box.
    std::function<void(const std::string& message)> ShowError;
};

// Installs the dialog; an empty hook removes it. Returns the previous one. Called before
// connecting, from the thread that connects.
TUdbLoginDialogHook SetUdbLoginDialogHook(TUdbLoginDialogHook hook);

// The installed dialog's Show, false when none is installed.
bool ShowUdbLoginDialog(const std::string& database_name, unsigned ask, std::string& master_key,
                        std::string& password, std::string& user_name);

// The installed dialog's ShowError, nothing when none is installed.
void ShowUdbLoginError(const std::string& message);

}  // namespace pgh
