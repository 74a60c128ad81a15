/*
 * Implements the suite's window helpers on top of Qt and the platform ui layer. Each 8-bit
 * argument is converted from the system code page to QString on the way in, and each result back
 * on the way out. Most functions only adapt arguments and flags, then pass the work to
 * ui::AnimateWindow, ui::BringToForeground, ui::ChooseFolder, ui::ChooseFile or TBalloonTip.
 */
#include "runtime/widgets/window_helpers.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QRubberBand>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include "platform/text/code_page.h"
#include "platform/ui/choosers.h"
#include "platform/ui/window_effects.h"
#include "runtime/services/program_begin.h"
#include "runtime/widgets/balloon_tip.h"

namespace pgh {

namespace {

QString FromSystem(const std::string& text) {
    return QString::fromStdU16String(SystemToUtf16(text));
}
std::string ToSystem(const QString& text) {
    return Utf16ToSystem(text.toStdU16String());
}

// The name is appended to Global_ExeFilePath as it is, with no separator added; Bitmap is replaced
// only after a successful load and stays untouched otherwise.
bool LoadProgramBitmap(const char* name, QPixmap& bitmap) {
    const QString file = QString::fromStdU16String(Global_ExeFilePath) + QString::fromLatin1(name);
    if (!QFileInfo(file).isFile()) return false;
    QPixmap loaded;
    if (!loaded.load(file)) return false;
    bitmap = loaded;
    return true;
}

}  // namespace

void MinimizeWindowToTray(QWidget* Control) {
    if (Control == nullptr || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    QScreen* screen = Control->screen();
    if (screen == nullptr) return;
    // The notification area's place is not known to applications here; it sits at the end
    // of the panel, which is the available area's bottom-right corner on most desktops.
    const QRect area = screen->availableGeometry();
    const QRect from(Control->mapToGlobal(QPoint(0, 0)), Control->size());
    // Example: an available area whose bottom-right pixel is (1919, 1039) gives a 16 by 16 target
    // at (1895, 1015).
    const QRect to(area.bottomRight() - QPoint(24, 24), QSize(16, 16));
    // The parentless band and its animation free themselves: the animation deletes the band when
    // it finishes and is deleted itself when stopped, so the caller owns nothing.
    auto* frame = new QRubberBand(QRubberBand::Rectangle);
    frame->setGeometry(from);
    frame->show();
    auto* move = new QPropertyAnimation(frame, "geometry", frame);
    move->setDuration(250);
    move->setStartValue(from);
    move->setEndValue(to);
    QObject::connect(move, &QPropertyAnimation::finished, frame, &QObject::deleteLater);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* ShowBalloonTip(QWidget* Control, TPghMsgType MsgType, const std::string& Title,
                        const std::u16string& Text, QColor BackColor, QColor TextColor,
                        int AutoPopDelay, int InitialDelay, QPoint Position, bool Tracking) {
    if (Control == nullptr) return nullptr;
    auto* tip =
        new TBalloonTip(Control, MsgType, FromSystem(Title), QString::fromStdU16String(Text));
    // Equal colours, such as two default-constructed ones, leave the tip's own colours.
    if (BackColor != TextColor) tip->SetColors(BackColor, TextColor);
    tip->SetDelays(AutoPopDelay, InitialDelay);
    if (Tracking)
        tip->TrackAt(Position);
    else
        tip->FollowControl();
    return tip;
}

void InitTransparentFormFunction() {
    // Window opacity is part of the window layer itself; there is no entry point to look up.
}

void TransparentForm(QWidget* Window, int Alpha) {
    if (Window == nullptr) return;
    Window->setProperty("PghLayered", true);
    // The opacity call runs only when the application object is a QGuiApplication; the property is
    // set in any case.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        ui::SetWindowOpacityLevel(Window, Alpha);
}

void ShowWindowWithAnimateEffect(QWidget* Window, int Duration, std::uint32_t Flags) {
    unsigned flags = 0;
    // Only these three bits are looked at; AW_ACTIVATE activates once AnimateWindow returns and is
    // ignored when hiding or without a window.
    if (Flags & AW_HIDE) flags |= ui::kAnimateHide;
    if (Flags & AW_BLEND) flags |= ui::kAnimateBlend;
    ui::AnimateWindow(Window, Duration, flags);
    if ((Flags & AW_ACTIVATE) && Window && !(Flags & AW_HIDE)) Window->activateWindow();
}

bool ForceForegroundWindow(QWidget* Window) {
    return ui::BringToForeground(Window);
}

bool SelectDirectoryEx(QWidget* Owner, std::string& Directory, const std::string& Title,
                       std::uint32_t, const std::string& Root) {
    ui::FolderChoice choice;
    choice.title = FromSystem(Title);
    choice.start = FromSystem(Directory);
    choice.root = FromSystem(Root);
    const QString chosen = ui::ChooseFolder(Owner, choice);
    // A null string means the chooser was cancelled, and Directory is kept unchanged then; the
    // flags parameter is not used.
    if (chosen.isNull()) return false;
    Directory = ToSystem(chosen);
    return true;
}

bool PghFileOperateDialog(int DialogType, const std::string& Filter, const std::string& Title,
                          std::string& FileName, const std::string& DefaultExt) {
    ui::FileChoice choice;
    switch (DialogType) {
        case fdtFileOpen:
        case fdtPictureOpen:
            choice.mode = ui::FileChoiceMode::kOpen;
            break;
        case fdtFileSave:
        case fdtPictureSave:
            choice.mode = ui::FileChoiceMode::kSave;
            break;
        default:
            return false;
    }
    choice.filter = FromSystem(Filter);
    choice.title = FromSystem(Title);
    choice.file_name = FromSystem(FileName);
    choice.default_ext = FromSystem(DefaultExt);
    QString chosen;
    // The chooser's owner is whichever window is active, which may be none.
    const bool ok = ui::ChooseFile(QApplication::activeWindow(), choice, &chosen);
    FileName = ToSystem(chosen);
    return ok;
}

// Both background loaders share LoadProgramBitmap and differ only in the file name.
bool PghGetToolBarBackground(QPixmap& Bitmap) {
    return LoadProgramBitmap("backtool.bmp", Bitmap);
}

bool PghGetTreeBackground(QPixmap& Bitmap) {
    return LoadProgramBitmap("backtree.bmp", Bitmap);
}

}  // namespace pgh
