#pragma once
// The login dialog of encrypted databases and databases with users, without Qt in the
// interface: the engine's components call these; the dialog itself is udb_password_dialog.h.
//
// Without a GUI application object (a console program such as tabula, or no display) nothing
// can be shown: ShowUdbLoginDialog returns false at once (the caller cancels the connect) and
// ShowUdbLoginError does nothing.

#include <string>

namespace pgh {

// What the dialog asks for (bits).
enum TLoginAsk : unsigned {
    laMasterKey = 1,  // the master key ("Database Password:")
    laUser = 2,       // "User name:" and "User Password:"
};

// Shows the modal login dialog for the database (its file name goes into the caption) with the
// fields of `ask` enabled and every field starting with the value passed; on OK the entered
// values replace them and true is returned, on Cancel false.
bool ShowUdbLoginDialog(const std::string& database_name, unsigned ask, std::string& master_key,
                        std::string& password, std::string& user_name);

// Shows the error of a failed logon in a message box.
void ShowUdbLoginError(const std::string& message);

}  // namespace pgh
