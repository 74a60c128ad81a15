#pragma once
// Small window helpers of the suite. A "window" or "control" is a QWidget; texts are 8-bit
// strings in the system code page unless they are wide. All of them report failure only through
// their results. Thread: the user-interface thread, with an application object.

#include <QColor>
#include <QPoint>

#include <cstdint>
#include <string>

#include "runtime/services/msg_dlg_types.h"

class QPixmap;
class QWidget;

namespace pgh {

enum TPghFileDialogType { fdtFileOpen, fdtFileSave, fdtPictureOpen, fdtPictureSave };

// Flags of ShowWindowWithAnimateEffect (the values the suite has always passed).
enum : std::uint32_t {
    AW_HIDE = 0x00010000,
    AW_ACTIVATE = 0x00020000,
    AW_BLEND = 0x00080000,
};

// A shrinking frame from the control's bounds to the desktop's notification area; does nothing
// when the desktop has none.
void MinimizeWindowToTray(QWidget* Control);

// A topmost balloon tip owned by Control, not activated, transparent to the mouse, with a title
// and the type's icon (information for pghInformation and mtCustom, warning, error; none for
// pghConfirmation). The colours are applied only when they differ. A positive AutoPopDelay
// hides it after that many milliseconds; a positive InitialDelay delays showing. With Tracking
// it shows at Position (global coordinates) at once; without, it shows centred over the control
// whenever the mouse is over the control. Returns the tip (a child of Control, freed with it),
// or null without a control.
QWidget* ShowBalloonTip(QWidget* Control, TPghMsgType MsgType, const std::string& Title,
                        const std::u16string& Text, QColor BackColor, QColor TextColor,
                        int AutoPopDelay, int InitialDelay, QPoint Position, bool Tracking);

// Prepares TransparentForm; PghProgramBegin runs it. Here the window layer offers opacity
// directly, so there is nothing to prepare.
void InitTransparentFormFunction();
// Marks the window as layered (property "PghLayered") and, with a widget application, sets its
// opacity (0..255; values outside are clamped).
void TransparentForm(QWidget* Window, int Alpha);

// Shows (or with AW_HIDE hides) the window over Duration milliseconds, fading with AW_BLEND.
void ShowWindowWithAnimateEffect(QWidget* Window, int Duration, std::uint32_t Flags);

// Shows the window and brings it to the foreground; whether it is the active window afterwards.
bool ForceForegroundWindow(QWidget* Window);

// The folder chooser, opening at Directory, kept inside Root when one is given. True when a
// folder was chosen (Directory receives it). Flags have no meaning on this system and are
// accepted for the callers' sake.
bool SelectDirectoryEx(QWidget* Owner, std::string& Directory, const std::string& Title,
                       std::uint32_t Flags, const std::string& Root);

// The file open or save chooser (the picture variants are the same choosers) with a filter of
// the form "caption|patterns|...", title, initial file name and default extension. FileName
// receives the dialog's file name, also when cancelled. True when the user confirmed; an
// unknown type returns false without a dialog.
bool PghFileOperateDialog(int DialogType, const std::string& Filter, const std::string& Title,
                          std::string& FileName, const std::string& DefaultExt);

// "backtool.bmp" / "backtree.bmp" of the program folder (Global_ExeFilePath) into Bitmap; false
// when the file is missing or cannot be loaded.
bool PghGetToolBarBackground(QPixmap& Bitmap);
bool PghGetTreeBackground(QPixmap& Bitmap);

}  // namespace pgh
