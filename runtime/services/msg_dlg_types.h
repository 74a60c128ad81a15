#pragma once
// The kinds, buttons and check box styles of the suite's message dialogs, and their fixed texts.

#include <cstdint>
#include <initializer_list>

namespace pgh {

enum TPghMsgType { pghInformation, pghWarning, pghError, pghConfirmation, mtCustom };

// Order matters: buttons appear in this order and a set is a bit per value.
enum TPghMsgDlgBtn {
    pghbYes,
    pghbNo,
    pghbOK,
    pghbCancel,
    pghbAbort,
    pghbRetry,
    pghbIgnore,
    pghbAll,
    pghbNoToAll,
    pghbYesToAll,
    pghbHelp,
};
inline constexpr int kPghMsgDlgBtnCount = pghbHelp + 1;

class TPghMsgDlgButtons {
  public:
    constexpr TPghMsgDlgButtons() = default;
    constexpr TPghMsgDlgButtons(std::initializer_list<TPghMsgDlgBtn> buttons) {
        for (TPghMsgDlgBtn b : buttons) Include(b);
    }
    constexpr bool Contains(TPghMsgDlgBtn b) const { return (bits_ >> b) & 1u; }
    constexpr TPghMsgDlgButtons& Include(TPghMsgDlgBtn b) {
        bits_ = static_cast<std::uint16_t>(bits_ | (1u << b));
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TPghMsgDlgButtons&) const = default;

  private:
    std::uint16_t bits_ = 0;
};

enum TChkBoxStyle { cbsChecked, cbsUnChecked, cbsNone };

// Modal results of the buttons (none for Help) and of a dialog closed without a button.
inline constexpr int mrNone = 0;
inline constexpr int mrCancel = 2;
// Added to a dialog's result while its "Do not show this dialog again." box is checked.
inline constexpr int kCheckBoxResultOffset = 1000;

struct TPghMsgDlgBtnInfo {
    const char* Name;     // the button's object name
    const char* Caption;  // with its "&" accelerator
    int Result;           // mrNone for Help
};
// Indexed by TPghMsgDlgBtn.
extern const TPghMsgDlgBtnInfo kPghMsgDlgBtnInfo[kPghMsgDlgBtnCount];

// The package's message texts.
inline constexpr const char* kSMsgDlgWarning = "Warning";
inline constexpr const char* kSMsgDlgError = "Error";
inline constexpr const char* kSMsgDlgInformation = "Information";
inline constexpr const char* kSMsgDlgConfirm = "Confirm";
inline constexpr const char* kSNoHelpAvailable = "No help available";
inline constexpr const char* kSHelp = "Help";
inline constexpr const char* kSDoNotShowAgain = "Do not show this dialog again.";
inline constexpr const char* kSUserIcon = "UserIcon";
inline constexpr const char* kSCannotOpenClipboard = "Can not open clipboard!";

}  // namespace pgh
