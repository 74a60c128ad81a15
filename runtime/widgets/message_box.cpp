/*
 * Converts system-code-page texts to QString and builds or shows a TMessageForm from them.
 * VelmMessageBox and PghMessageBox both lead to VelmMessageDlgPosHelp, which sets the help data
 * and the position before the modal run.
 */
#include "runtime/widgets/message_box.h"

#include "platform/text/code_page.h"

namespace pgh {

namespace {
// The text goes through UTF-16 because QString is built here from a u16string.
QString FromSystem(std::string_view text) {
    const std::u16string wide = SystemToUtf16(text);
    return QString::fromStdU16String(wide);
}
}  // namespace

std::unique_ptr<TMessageForm> VelmCreateMessageDialog(
    const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
    TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox, std::string_view IconName) {
    return std::make_unique<TMessageForm>(FromSystem(Msg), FromSystem(Caption), DlgType, Buttons,
                                          CheckBox, FromSystem(IconName));
}

int VelmMessageDlgPosHelp(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                          TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox,
                          std::string_view IconName, int HelpCtx, int X, int Y,
                          const std::string& HelpFileName) {
    std::unique_ptr<TMessageForm> form =
        VelmCreateMessageDialog(Msg, Caption, DlgType, Buttons, CheckBox, IconName);
    // The help fields are set before exec so that the form's Help button passes them to the help
    // handler.
    form->HelpContext = HelpCtx;
    form->HelpFile = HelpFileName;
    // The constructor has already centred the form, so pos() is that centred point. Only
    // coordinates of 0 or more replace it: X=100 with Y=-1 moves the left edge to 100 and keeps
    // the centred top.
    QPoint at = form->pos();
    if (X >= 0) at.setX(X);
    if (Y >= 0) at.setY(Y);
    form->move(at);
    // The form is freed when the unique_ptr leaves scope, after exec has returned the result.
    return form->exec();
}

int VelmMessageBox(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                   TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox, std::string_view IconName,
                   int HelpCtx) {
    // -1 for both coordinates keeps the centred position, and the help file name is empty.
    return VelmMessageDlgPosHelp(Msg, Caption, DlgType, Buttons, CheckBox, IconName, HelpCtx, -1,
                                 -1, {});
}

int PghMessageBox(const std::string& Msg, const std::string& Caption, TPghMsgType DlgType,
                  TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox, std::string_view IconName,
                  int HelpCtx) {
    return VelmMessageBox(Msg, Caption, DlgType, Buttons, CheckBox, IconName, HelpCtx);
}

}  // namespace pgh
