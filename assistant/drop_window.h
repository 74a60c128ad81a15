#pragma once
// TForm_DropWindow ("Pagehoard助手"): the capture assistant's small always-on-top window and
// the program's main form. Text or HTML dropped on it, a browser window picked by dragging its
// picture onto it, or the page under the pointer when the hotkey (a double tap of the left Ctrl
// key, PghHotKey) posts WM_HOTKEY, goes to the import-article dialog of
// "PghImpExpMgr.PghImpExpMgrServer". Its pop-up menu reaches the main application, the download
// manager and the about box.
//
// Registered in the window registry as "TForm_DropWindow"; enables the hotkey hook while it
// lives. Owned by the program (or a test); thread: the user-interface thread.

#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/ui/window_registry.h"

class QLabel;
class QToolButton;

namespace pgh {

class TVelmDropTarget;
struct IPghHtmlDocument;

namespace assistant {

inline constexpr const char* kDropWindowClassName = "TForm_DropWindow";
inline constexpr const char* kDropWindowCaption = "Pagehoard助手";
inline constexpr const char* kProductHomePage = "https://pagehoard.example/";

class TForm_DropWindow : public QWidget {
  public:
    // Display types.
    enum : int { kDisplayNormal = 0, kDisplayDocked = 1 };

    explicit TForm_DropWindow(QWidget* Parent = nullptr);
    ~TForm_DropWindow() override;
    TForm_DropWindow(const TForm_DropWindow&) = delete;
    TForm_DropWindow& operator=(const TForm_DropWindow&) = delete;

    // The arrow button's action: narrow (tag 0) gives the button's right edge as the width and
    // tag 1, wide (tag 1) that width + 60 and tag 0.
    void SwitchWidth();
    int WidthState() const { return tag_; }
    // The display-type button's action: 0 becomes 1 (docked at the top edge), anything else 0.
    void SwitchDisplayType();
    int DisplayType() const { return display_type_; }
    // Whether the docked window is sliding now.
    bool Sliding() const { return slide_timer_.isActive(); }

    // The target tracking of a picture drag's timer round (while dragging) or of its release
    // and the hotkey (not dragging): see the .cpp.
    void TrackTarget();
    bool Dragging() const { return dragging_; }
    QWidget* LastTarget() const { return last_target_; }
    bool FrameFlag() const { return frame_flag_; }

    // Hands a page to the import-article dialog (no document), as a drop does.
    void NewArticle(const std::u16string& Src, const std::u16string& Url,
                    const std::u16string& Title) {
        Capture(nullptr, Src, Url, Title);
    }

    // The window's message procedure for posted messages (WM_HOTKEY, WM_MOUSELEAVE).
    ui::LRESULT WndProc(std::uint32_t Msg, ui::WPARAM wParam, ui::LPARAM lParam);

    QLabel* Picture() const { return picture_; }
    QMenu* PopupMenu() const { return menu_; }
    TVelmDropTarget* DropTarget() const { return drop_target_; }
    int Alpha() const { return alpha_; }

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void BuildMenu();
    void OnDrop();
    void StartSlide(int TargetTop);
    void SlideStep();
    void UpdateAlpha();
    void BeginPictureDrag();
    void EndPictureDrag();
    void ShowMainWindow();
    void ShowDownloadManager();
    void RunMainProgram();
    // ShowImportArticleDialog on a new import server; failures are ignored.
    void Capture(IPghHtmlDocument* Doc, const std::u16string& Src, const std::u16string& Url,
                 const std::u16string& Title);

    QLabel* picture_ = nullptr;
    QToolButton* arrow_button_ = nullptr;
    QToolButton* display_button_ = nullptr;
    QMenu* menu_ = nullptr;
    TVelmDropTarget* drop_target_ = nullptr;
    QTimer drag_timer_;    // 200 ms rounds while the picture is dragged
    QTimer memory_timer_;  // 10 s
    QTimer slide_timer_;   // 10 ms steps of the docked window
    QPointer<QWidget> last_target_;
    bool frame_flag_ = true;  // true when no highlight frame is pending
    bool dragging_ = false;
    int display_type_ = kDisplayNormal;
    int tag_ = 0;  // width state: 0 narrow, 1 wide
    int slide_target_top_ = 0;
    int alpha_ = 150;
    bool moving_ = false;  // a move by our own hand (no window manager to do it)
    QPoint move_offset_;
    ComPtr<IDispatch> main_app_;  // the main program, once obtained
    QPixmap back_bitmap_;
};

using TPghDropWindow = TForm_DropWindow;

}  // namespace assistant
}  // namespace pgh
