/*
 * Runs the assistant's small always-on-top drop window. Three actions end in Capture, which asks a
 * new import server to show its import-article dialog: dropping HTML or text onto the window,
 * dragging its picture onto a browser window, and pressing the hot key over one. While the picture
 * is dragged, a 200 ms timer calls TrackTarget, which shows and removes a highlight frame around
 * browser windows; frame_flag_ is false while a frame is shown. The window folds narrow or wide,
 * can dock to the top edge and slide away, and turns translucent when inactive through an
 * application-wide event filter.
 */
#include "assistant/drop_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleFactory>
#include <QToolButton>
#include <QWindow>

#include "assistant/dropped_page.h"
#include "hotkey/hot_key_hook.h"
#include "impexp/imp_exp_mgr_server.h"
#include "platform/com/activation.h"
#include "platform/text/code_page.h"
#include "runtime/services/common_dialog_calls.h"
#include "runtime/services/main_app_calls.h"
#include "runtime/services/settings_tree.h"
#include "runtime/network/web_access.h"
#include "runtime/views/drop_target.h"
#include "runtime/widgets/window_capture.h"

namespace pgh::assistant {

namespace {

constexpr int kStartWidth = 104;
constexpr int kStartHeight = 41;
// Extra width of the wide state beyond the narrow width.
constexpr int kWideExtra = 60;
constexpr int kActiveAlpha = 255;
// Opacity, out of 255, while the window is not the active one.
constexpr int kInactiveAlpha = 120;
constexpr const char* kDownloadCenterProgId = "PghDownloader.PghDownloadCenter";
const QColor kSkyBlue(166, 202, 240);

// The program's pictures, drawn rather than loaded: the window's picture (32 x 32), the two
// arrow glyphs, the background strip and the move cursor.
QPixmap MakePicture() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 110, 200));
    p.setPen(QPen(Qt::white, 2));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(18);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, "P");
    return pm;
}

QPixmap MakeArrow(bool Right) {
    QPixmap pm(9, 9);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    // The right arrow has its tip at x 7; the left one mirrors it with its tip at x 2.
    const QPolygon tri = Right ? QPolygon({QPoint(2, 0), QPoint(7, 4), QPoint(2, 8)})
                               : QPolygon({QPoint(7, 0), QPoint(2, 4), QPoint(7, 8)});
    p.drawPolygon(tri);
    return pm;
}

QPixmap MakeBackBitmap() {
    // Two pixels less than the start height, so the strip fits inside the one-pixel border at the
    // top and bottom.
    QPixmap pm(7, kStartHeight - 2);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 7, 0);
    g.setColorAt(0, kSkyBlue.lighter(130));
    g.setColorAt(1, kSkyBlue.darker(115));
    p.fillRect(pm.rect(), g);
    return pm;
}

QCursor MoveCursor() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 3));
    p.drawEllipse(QRect(6, 6, 20, 20));
    p.drawLine(16, 0, 16, 31);
    p.drawLine(0, 16, 31, 16);
    // Hot spot at the centre, where the crosshair lines meet.
    return QCursor(pm, 16, 16);
}

bool IsBrowserClass(const std::string& ClassName) {
    // Class names are compared after trimming and without regard to case.
    const QString name = QString::fromStdString(ClassName).trimmed();
    return name.compare(QLatin1String(kBrowserWindowClassName), Qt::CaseInsensitive) == 0;
}

}  // namespace

TForm_DropWindow::TForm_DropWindow(QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("Form_DropWindow");
    setWindowTitle(QString::fromUtf8(kDropWindowCaption));
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    resize(kStartWidth, kStartHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSkyBlue);
    setPalette(pal);
    back_bitmap_ = MakeBackBitmap();

    // A style saved under CurrentStyle is applied to the whole application. An empty value, or a
    // name QStyleFactory does not know, leaves the current style.
    const std::u16string style =
        GetPghRegistryInformation(kPghGeneralKey, "CurrentStyle", Variant(u"")).ToWide();
    if (!style.empty()) {
        if (QStyle* s = QStyleFactory::create(QString::fromStdU16String(style)))
            QApplication::setStyle(s);
    }

    picture_ = new QLabel(this);
    picture_->setObjectName("Picture");
    picture_->setGeometry(1, 1, 32, 32);
    picture_->setPixmap(MakePicture());
    picture_->setToolTip(QString::fromUtf8(kDropWindowCaption));
    // The picture's mouse events go through eventFilter, which turns them into the picture drag
    // and the double-click that runs the main program.
    picture_->installEventFilter(this);

    arrow_button_ = new QToolButton(this);
    arrow_button_->setObjectName("ArrowButton");
    arrow_button_->setGeometry(37, 24, 9, 9);
    arrow_button_->setAutoRaise(true);
    arrow_button_->setIcon(MakeArrow(true));
    // Hidden at first, but its geometry still fixes the narrow width that SwitchWidth uses.
    arrow_button_->hide();
    connect(arrow_button_, &QToolButton::clicked, this, [this] { SwitchWidth(); });

    display_button_ = new QToolButton(this);
    display_button_->setObjectName("DisplayTypeButton");
    display_button_->setGeometry(110, 15, 12, 12);
    display_button_->setAutoRaise(true);
    connect(display_button_, &QToolButton::clicked, this, [this] { SwitchDisplayType(); });

    BuildMenu();

    drop_target_ = new TVelmDropTarget(this);
    drop_target_->SetTargetWindow(this);
    // Every drag over the window is accepted as a copy, whatever its data; OnDrop then decides
    // what can be used.
    drop_target_->OnDrag_Over = [](std::int32_t, QPoint, std::int32_t& effect, bool& accept) {
        effect = DROPEFFECT_COPY;
        accept = true;
    };
    drop_target_->OnDrag_Drop = [this](std::int32_t, QPoint, std::int32_t&) { OnDrop(); };

    // Runs only while the picture is dragged; each tick is one TrackTarget round.
    drag_timer_.setInterval(200);
    connect(&drag_timer_, &QTimer::timeout, this, [this] { TrackTarget(); });
    // Every 10 seconds, for the life of the window.
    memory_timer_.setInterval(10000);
    connect(&memory_timer_, &QTimer::timeout, this, [] { ForceClearAllMemory(); });
    memory_timer_.start();
    // One pixel per 10 ms tick. Sliding a 41-pixel window from 0 to 2 - 41 = -39 takes 39 steps,
    // about 0.4 s.
    slide_timer_.setInterval(10);
    connect(&slide_timer_, &QTimer::timeout, this, [this] { SlideStep(); });

    // The class name and this handler route the hot key and the posted mouse-leave messages to
    // WndProc.
    ui::RegisterWindowClass(this, kDropWindowClassName);
    ui::SetWindowMessageHandler(
        this, [this](std::uint32_t msg, ui::WPARAM w, ui::LPARAM l) { return WndProc(msg, w, l); });
    // Paired with DisableHotKeyHook in the destructor.
    EnableHotKeyHook();
    // The transparency rule runs on every event the program processes.
    qApp->installEventFilter(this);
    // The starting alpha_ sets the first opacity; after that UpdateAlpha changes it only on a
    // change of state.
    setWindowOpacity(alpha_ / 255.0);

    // Replaces kStartWidth with one of the two widths. With tag_ at 0 that is the narrow one: the
    // arrow button at x 37 plus its 9 pixels gives 46.
    SwitchWidth();
}

TForm_DropWindow::~TForm_DropWindow() {
    qApp->removeEventFilter(this);
    drop_target_->UnSetTargetWindow();
    // A frame still shown around the last target (frame_flag_ false) is removed by drawing it once
    // more.
    if (!frame_flag_ && last_target_) PghDrawControlFrame(last_target_);
    DisableHotKeyHook();
    ui::UnregisterWindow(this);
}

void TForm_DropWindow::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName("PopupMenu");
    QAction* main =
        menu_->addAction(QString::fromUtf8("主窗口"), this, [this] { ShowMainWindow(); });
    QFont bold = main->font();
    bold.setBold(true);
    main->setFont(bold);  // the default item
    menu_->addAction(QString::fromUtf8("察看下载管理器"), this, [this] { ShowDownloadManager(); });
    menu_->addSeparator();
    menu_->addAction(QString::fromUtf8("主页"), this, [] { VisitWebpage(kProductHomePage); });
    menu_->addAction(QString::fromUtf8("关于..."), this, [] { ShowPghAboutBox(); });
    menu_->addSeparator();
    menu_->addAction(QString::fromUtf8("退出"), this, [this] { close(); });
}

void TForm_DropWindow::SwitchWidth() {
    // The narrow width ends at the arrow button's right edge: 37 + 9 = 46. The wide width adds
    // kWideExtra, giving 106.
    const int narrow = arrow_button_->x() + arrow_button_->width();
    // tag_ 0 means the window is wide or not yet sized, so it narrows and the arrow points right;
    // tag_ 1 means narrow, so it widens.
    if (tag_ == 0) {
        resize(narrow, height());
        tag_ = 1;
        arrow_button_->setIcon(MakeArrow(true));
    } else {
        resize(narrow + kWideExtra, height());
        tag_ = 0;
        arrow_button_->setIcon(MakeArrow(false));
    }
    update();
}

void TForm_DropWindow::SwitchDisplayType() {
    // Toggles between normal and docked. Only docking moves the window: to the top, 5 pixels in
    // from the screen's right edge. Going back to normal leaves it where it is.
    display_type_ = display_type_ == kDisplayNormal ? kDisplayDocked : kDisplayNormal;
    if (display_type_ != kDisplayDocked) return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen at all the width is taken as 0, and the window goes to a negative x.
    const int screen_width = screen ? screen->geometry().width() : 0;
    move(screen_width - width() - 5, 0);
}

void TForm_DropWindow::StartSlide(int TargetTop) {
    slide_target_top_ = TargetTop;
    // A window already at the target starts no timer. A call made while sliding only changes the
    // target.
    if (y() != TargetTop) slide_timer_.start();
}

void TForm_DropWindow::SlideStep() {
    // Undocking during a slide, or reaching the target, stops the timer.
    if (display_type_ != kDisplayDocked || y() == slide_target_top_) {
        slide_timer_.stop();
        return;
    }
    move(x(), y() + (slide_target_top_ > y() ? 1 : -1));
}

void TForm_DropWindow::enterEvent(QEnterEvent* Event) {
    QWidget::enterEvent(Event);
    // Only a docked window that is slid away, with 2 pixels showing at the top (y = 2 - height,
    // -39 for 41 pixels), comes back to 0 when entered.
    if (display_type_ == kDisplayDocked && y() == 2 - height()) StartSlide(0);
}

void TForm_DropWindow::leaveEvent(QEvent* Event) {
    QWidget::leaveEvent(Event);
    // Not while the picture is dragged, so the window stays in view during a drag.
    if (display_type_ == kDisplayDocked && y() == 0 && !dragging_) StartSlide(2 - height());
}

ui::LRESULT TForm_DropWindow::WndProc(std::uint32_t Msg, ui::WPARAM, ui::LPARAM) {
    switch (Msg) {
        case ui::WM_HOTKEY:
            TrackTarget();  // not dragging: the page under the pointer is captured
            return 1;
        case ui::WM_MOUSELEAVE:
            // Slides away only when the pointer really is outside the window at this moment;
            // EndPictureDrag posts this message.
            if (display_type_ == kDisplayDocked && y() == 0 &&
                !rect().contains(mapFromGlobal(ui::CursorPos())))
                StartSlide(2 - height());
            return 0;
        default:
            return 0;
    }
}

// One round of tracking the window under the pointer. A highlight frame is shown around a
// browser window while the picture is dragged over it and removed when the pointer leaves it or
// the drag ends; a release (or the hotkey) over a browser window captures its page.
void TForm_DropWindow::TrackTarget() {
    QWidget* w = ui::WindowFromCursor();
    // A shown frame is removed when the pointer is over another window or no drag is going on.
    // During a drag this ends the round, so the new window is framed on the next tick. Trace: a
    // frame on A with the pointer now on B removes A's frame; the next tick frames B.
    if ((w != last_target_ || !dragging_) && !frame_flag_) {
        PghDrawControlFrame(last_target_);
        frame_flag_ = true;
        if (dragging_) return;
    }
    // No window, or a non-browser window, ends the round without changing last_target_.
    if (!w || !IsBrowserClass(ui::GetWindowClassName(w))) return;
    ComPtr<IPghHtmlDocument> doc = GetIEFromHWND(w);
    if (!doc) return;  // skipped: no capture, no change
    last_target_ = w;
    if (dragging_) {
        if (frame_flag_) {
            PghDrawControlFrame(w);
            frame_flag_ = false;
        }
        return;
    }
    // Hot key or drag release: the whole document is passed, with empty source, URL and title.
    Capture(doc.Get(), u"", u"", u"");
}

void TForm_DropWindow::Capture(IPghHtmlDocument* Doc, const std::u16string& Src,
                               const std::u16string& Url, const std::u16string& Title) {
    try {
        // A new import-export server is created for each capture. The dialog gets the document, or
        // an empty variant, then false and the three strings.
        ComPtr<IDispatch> server = CreateAutomationObject(kPghImpExpMgrProgId);
        InvokeByName(server.Get(), "ShowImportArticleDialog",
                     {Doc ? Variant::Unknown(Doc) : Variant(), Variant(false), Variant(Src),
                      Variant(Url), Variant(Title)});
    } catch (const std::exception&) {
        // A failing capture is ignored.
    }
}

void TForm_DropWindow::OnDrop() {
    std::optional<std::string> html, text;
    // The first data found in each format wins; both HTML Format and CF_TEXT are collected for
    // ReadDroppedPage to choose from.
    for (int i = 0; i < drop_target_->FormatCount; ++i) {
        const std::string name = ClipboardFormatName(drop_target_->Formats[i].FormatEtc.cfFormat);
        if (name == "HTML Format" && !html) html = drop_target_->GetDropData(std::uint16_t(i));
        if (name == "CF_TEXT" && !text) text = drop_target_->GetDropData(std::uint16_t(i));
    }
    const std::optional<TDroppedPage> page = ReadDroppedPage(html, text);
    // A drop that ReadDroppedPage cannot read as a page is ignored without a message.
    if (!page) return;
    // The dialog runs after the drop has finished, so the drag source is not left waiting.
    QTimer::singleShot(0, this, [this, p = *page] { Capture(nullptr, p.Src, p.Url, p.Title); });
}

void TForm_DropWindow::BeginPictureDrag() {
    picture_->setCursor(MoveCursor());
    dragging_ = true;
    // The first tracking round runs 200 ms after the press.
    drag_timer_.start();
}

void TForm_DropWindow::EndPictureDrag() {
    drag_timer_.stop();
    dragging_ = false;
    // One last round with dragging_ false: it removes a shown frame and captures the browser page
    // under the pointer, if there is one.
    TrackTarget();
    picture_->unsetCursor();
    // The posted mouse-leave lets WndProc slide a docked window away now that the drag that held
    // it open is over.
    ui::PostMessage(this, ui::WM_MOUSELEAVE, 0, 0);
}

void TForm_DropWindow::ShowMainWindow() {
    TogglePagehoardMainWindow(&main_app_);
}

void TForm_DropWindow::ShowDownloadManager() {
    try {
        // A running download center is reused; one is created only when none is found.
        ComPtr<IDispatch> center = GetRunningObjectOf(kDownloadCenterProgId);
        if (!center) center = CreateAutomationObject(kDownloadCenterProgId);
        InvokeByName(center.Get(), "ShowUI", {Variant(true)});
    } catch (const std::exception&) {
        // An outside program that cannot be reached is ignored.
    }
}

void TForm_DropWindow::RunMainProgram() {
    // A running main program is preferred, and one is created only when none runs. The pointer is
    // kept, so later double-clicks do nothing more.
    if (!main_app_) main_app_ = GetRunningPagehoardApp();
    if (!main_app_) main_app_ = CreatePagehoardApp();
}

void TForm_DropWindow::UpdateAlpha() {
    const int alpha = isActiveWindow() ? kActiveAlpha : kInactiveAlpha;
    // Opacity is touched only on a change of state, since this runs for nearly every event of the
    // program.
    if (alpha == alpha_) return;
    alpha_ = alpha;
    setWindowOpacity(alpha / 255.0);
}

bool TForm_DropWindow::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == picture_) {
        switch (Event->type()) {
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
                    // The press is consumed here, so it goes no further than the filter.
                    BeginPictureDrag();
                    return true;
                }
                break;
            case QEvent::MouseButtonRelease:
                // A release with no drag in progress passes through.
                if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && dragging_) {
                    EndPictureDrag();
                    return true;
                }
                break;
            case QEvent::MouseButtonDblClick:
                if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
                    RunMainProgram();
                    return true;
                }
                break;
            default:
                break;
        }
        return false;
    }
    // Any event of the program: the transparency rule (not for the paint and timer traffic of
    // our own window, which changing the opacity would only cause again).
    if (Event->type() != QEvent::Paint && Event->type() != QEvent::Timer) UpdateAlpha();
    return false;
}

void TForm_DropWindow::paintEvent(QPaintEvent* Event) {
    QPainter p(this);
    p.drawPixmap(1, 1, back_bitmap_);
    // One strip at the left edge and one at the right: at width - 8 and 7 pixels wide, it leaves
    // the one-pixel border.
    p.drawPixmap(width() - 8, 1, back_bitmap_);
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(60, 100, 160));
    const QRect clip = Event->rect();
    p.drawRect(clip.adjusted(0, 0, -1, -1));
}

void TForm_DropWindow::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
    // The system's caption-drag move; without a window manager, by our own hand.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    moving_ = true;
    // The pointer's offset from the window's corner is kept, so mouseMoveEvent moves the window
    // without a jump.
    move_offset_ = Event->globalPosition().toPoint() - pos();
}

void TForm_DropWindow::mouseMoveEvent(QMouseEvent* Event) {
    if (moving_) move(Event->globalPosition().toPoint() - move_offset_);
}

void TForm_DropWindow::mouseReleaseEvent(QMouseEvent* Event) {
    // The manual move ends whichever button is released.
    moving_ = false;
    QWidget::mouseReleaseEvent(Event);
}

void TForm_DropWindow::contextMenuEvent(QContextMenuEvent* Event) {
    // popup returns at once; the chosen action then runs through its lambda from BuildMenu.
    menu_->popup(Event->globalPos());
}

}  // namespace pgh::assistant
