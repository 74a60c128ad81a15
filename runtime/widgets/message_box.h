#pragma once
// The suite's message boxes. Texts are 8-bit strings in the system code page. Every function
// shows a modal TMessageForm (see message_form.h) and returns its result: a button's result
// (Yes 6, No 7, OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, All 8, No to All 9, Yes to All 10)
// plus 1000 while "Do not show this dialog again." is checked; mrCancel when the window is
// closed. Thread: the user-interface thread, with an application object.

#include <memory>
#include <string>
#include <string_view>

#include "runtime/services/msg_dlg_types.h"
#include "runtime/widgets/message_form.h"

namespace pgh {

// The dialog, not yet shown; the caller frees it. IconName: an "ICON" resource of the package
// that replaces the kind's system icon (ignored for mtCustom); empty for none.
std::unique_ptr<TMessageForm> VelmCreateMessageDialog(
    const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
    TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox, std::string_view IconName);

// Builds the dialog, places its left edge at X when X >= 0 and its top at Y when Y >= 0 (it
// stays centred on the screen otherwise), shows it modally and returns its result.
int VelmMessageDlgPosHelp(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                          TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox,
                          std::string_view IconName, int HelpCtx, int X, int Y,
                          const std::string& HelpFileName);

// VelmMessageDlgPosHelp at the centre of the screen with the application's help.
int VelmMessageBox(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                   TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox = cbsNone,
                   std::string_view IconName = {}, int HelpCtx = 0);
// The same operation under its second name.
int PghMessageBox(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                  TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox = cbsNone,
                  std::string_view IconName = {}, int HelpCtx = 0);

}  // namespace pgh
