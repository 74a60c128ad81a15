/*
 * Lays out a message dialog by hand from the font's average character size: an optional icon
 * beside the word-wrapped message, an optional "do not show again" check box, and a centred row of
 * buttons in the order of the button table. Each button calls Answer, which either calls the
 * process-wide help handler or ends the dialog with the button's result, plus an offset while the
 * box is checked. Ctrl+C copies the title, message and button captions as text, and Esc clicks the
 * cancel button. Right-to-left layouts mirror every x coordinate.
 */
#include "runtime/widgets/message_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/ui/clipboard.h"
#include "runtime/services/resources.h"

namespace pgh {

namespace {

constexpr int kIconSize = 32;

// Rounds to the nearest integer instead of truncating: MulDiv(50, 7, 4) = 87.5, which gives 88.
int MulDiv(int a, int b, int c) {
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

// Strips the accelerator markers so that only the visible caption is measured.
QString Plain(const char* caption) {
    return QString::fromUtf8(caption).remove(u'&');
}

// One handler for the whole process, held in a function-local static; it stays empty until
// SetMessageHelpHandler sets one.
TMessageHelpHandler& HelpHandler() {
    static TMessageHelpHandler handler;
    return handler;
}

// Caption width plus 8, measured once per button kind for the life of the process, as the
// dialog font does not change while a program runs.
int CaptionWidth(TPghMsgDlgBtn kind, const QFontMetrics& fm) {
    // Zero-initialised, so 0 marks a kind that has not been measured yet.
    static std::array<int, kPghMsgDlgBtnCount> widths{};
    if (widths[kind] == 0)
        widths[kind] = fm.horizontalAdvance(Plain(kPghMsgDlgBtnInfo[kind].Caption)) + 8;
    return widths[kind];
}

// mtCustom and other kinds give a null pixmap, and the dialog then has no icon. For the four known
// kinds, an "ICON" resource that loads replaces the style icon, scaled to 32 pixels with its
// aspect kept; otherwise the style icon is used.
QPixmap IconFor(TPghMsgType type, const QString& icon_name) {
    QStyle::StandardPixmap sp;
    switch (type) {
        case pghInformation:
            sp = QStyle::SP_MessageBoxInformation;
            break;
        case pghWarning:
            sp = QStyle::SP_MessageBoxWarning;
            break;
        case pghError:
            sp = QStyle::SP_MessageBoxCritical;
            break;
        case pghConfirmation:
            sp = QStyle::SP_MessageBoxQuestion;
            break;
        default:
            return {};
    }
    if (!icon_name.isEmpty()) {
        const QByteArray name = icon_name.toUtf8();
        if (auto data = FindResourceData(HInstance(), name.constData(), "ICON")) {
            QPixmap own;
            if (own.loadFromData(reinterpret_cast<const uchar*>(data->data()),
                                 static_cast<uint>(data->size())))
                return own.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio,
                                  Qt::SmoothTransformation);
        }
    }
    return QApplication::style()->standardIcon(sp).pixmap(kIconSize, kIconSize);
}

}  // namespace

TMessageHelpHandler SetMessageHelpHandler(TMessageHelpHandler Handler) {
    return std::exchange(HelpHandler(), std::move(Handler));
}

TMessageForm::TMessageForm(const QString& Msg, const QString& Caption, TPghMsgType DlgType,
                           TPghMsgDlgButtons Buttons, TChkBoxStyle CheckBox,
                           const QString& IconName)
    : message_(Msg) {
    setFont(QApplication::font("QMessageBox"));
    setLayoutDirection(QApplication::layoutDirection());
    setWindowTitle(Caption);
    setSizeGripEnabled(false);
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    const QFontMetrics fm(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average width of the 52 letters is the horizontal unit and the line height the vertical
    // one. Horizontal sizes are counted in quarters of cx and vertical sizes in eighths of cy:
    // with cx=7 and cy=16, h_margin is 14, v_margin 16, button_height 28 and the least button
    // width 88.
    const int cx = fm.horizontalAdvance(letters) / 52;
    const int cy = fm.height();
    const int h_margin = MulDiv(8, cx, 4);
    const int v_margin = MulDiv(8, cy, 8);
    const int h_spacing = MulDiv(10, cx, 4);
    const int v_spacing = MulDiv(10, cy, 8);
    const int button_height = MulDiv(14, cy, 8);
    const int button_spacing = MulDiv(4, cx, 4);
    // All buttons share one width, the widest caption plus 8, but never less than 50 horizontal
    // quarters.
    int button_width = MulDiv(50, cx, 4);
    int button_count = 0;
    for (int b = 0; b < kPghMsgDlgBtnCount; ++b) {
        if (!Buttons.Contains(TPghMsgDlgBtn(b))) continue;
        ++button_count;
        button_width = std::max(button_width, CaptionWidth(TPghMsgDlgBtn(b), fm));
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen a 1024x768 area is assumed. The message wraps at half the screen
    // width.
    const QRect screen_rect = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect text = fm.boundingRect(QRect(0, 0, screen_rect.width() / 2, 0),
                                       Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
    const QPixmap icon = IconFor(DlgType, IconName);
    int block_width = text.width();
    int block_height = text.height();
    if (!icon.isNull()) {
        block_width += h_spacing + kIconSize;
        block_height = std::max(block_height, kIconSize);
    }
    // For example, three buttons 88 wide with a spacing of 7 give 3*88 + 2*7 = 278.
    const int row_width =
        button_count * button_width + std::max(0, button_count - 1) * button_spacing;
    int client_width = std::max(block_width, row_width) + 2 * h_margin;
    int client_height = block_height + button_height + v_spacing + 2 * v_margin;

    // Mirrors x for right-to-left layouts: x=14 with a width of 88 in a 300-wide client goes to
    // 198. client_width is captured by reference, so widgets placed after the check box has
    // widened the client mirror against the new width.
    auto place = [&](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(rtl ? client_width - x - width : x, y, width, height);
    };

    QLabel* image = nullptr;
    if (!icon.isNull()) {
        image = new QLabel(this);
        image->setObjectName("Image");
        image->setPixmap(icon);
    }
    auto* label = new QLabel(Msg, this);
    label->setObjectName("Message");
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Without a check box the buttons start one spacing below the icon-and-text block.
    int buttons_top = block_height + v_margin + v_spacing;
    if (CheckBox != cbsNone) {
        check_ = new QCheckBox(QString::fromUtf8(kSDoNotShowAgain), this);
        check_->setObjectName("CheckBox");
        check_->setChecked(CheckBox == cbsChecked);
        const QSize box = check_->sizeHint();
        // The box sits at three vertical margins plus the block height; the client grows by its
        // height and one spacing and widens to fit it.
        const int box_top = 3 * v_margin + block_height;
        client_height += box.height() + v_spacing;
        client_width = std::max(client_width, box.width() + 2 * h_margin);
        buttons_top = box_top + box.height() + v_spacing;
        place(check_, h_margin, box_top, box.width(), box.height());
    }
    // Makes sure the buttons and the bottom margin fit whichever layout was chosen.
    client_height = std::max(client_height, buttons_top + button_height + v_margin);

    if (image) place(image, h_margin, v_margin, kIconSize, kIconSize);
    place(label, h_margin + (image ? kIconSize + h_spacing : 0), v_margin, text.width(),
          text.height());

    // The row is centred; in right-to-left layouts place mirrors each button, so the table order
    // runs from right to left.
    int x = (client_width - row_width) / 2;
    for (int b = 0; b < kPghMsgDlgBtnCount; ++b) {
        const auto kind = TPghMsgDlgBtn(b);
        if (!Buttons.Contains(kind)) continue;
        auto* button = new QPushButton(QString::fromUtf8(kPghMsgDlgBtnInfo[b].Caption), this);
        button->setObjectName(QString::fromUtf8(kPghMsgDlgBtnInfo[b].Name));
        // Not auto-default, so moving the focus does not change which button Enter presses.
        button->setAutoDefault(false);
        place(button, x, buttons_top, button_width, button_height);
        x += button_width + button_spacing;
        connect(button, &QPushButton::clicked, this, [this, kind] { Answer(kind); });
        buttons_[b] = button;
    }
    // The default is the first of OK, Yes and Retry that is present, and the cancel button the
    // first of Cancel, No and OK, so an OK-only dialog uses OK for both Enter and Esc.
    for (TPghMsgDlgBtn b : {pghbOK, pghbYes, pghbRetry})
        if (buttons_[b]) {
            default_ = buttons_[b];
            break;
        }
    for (TPghMsgDlgBtn b : {pghbCancel, pghbNo, pghbOK})
        if (buttons_[b]) {
            cancel_ = buttons_[b];
            break;
        }
    if (default_) {
        default_->setDefault(true);
        default_->setFocus();
    }

    setFixedSize(client_width, client_height);
    move(screen_rect.center() - QPoint(client_width / 2, client_height / 2));
}

int TMessageForm::ResultOf(TPghMsgDlgBtn Kind) const {
    // The offset applies only while the check box exists and is checked.
    const int offset = check_ && check_->isChecked() ? kCheckBoxResultOffset : 0;
    return kPghMsgDlgBtnInfo[Kind].Result + offset;
}

void TMessageForm::Answer(TPghMsgDlgBtn Kind) {
    // Help never closes the dialog; with no handler set it does nothing.
    if (Kind == pghbHelp) {
        if (HelpHandler()) HelpHandler()(HelpContext, HelpFile);
        return;
    }
    done(ResultOf(Kind));
}

QString TMessageForm::GetFormText() const {
    // Each section is framed by 27 dashes. The captions lose their "&" and are each followed by
    // three spaces.
    const QString divider = QString(27, u'-') + u'\n';
    QString buttons;
    for (int b = 0; b < kPghMsgDlgBtnCount; ++b)
        if (buttons_[b]) buttons += buttons_[b]->text().remove(u'&') + QStringLiteral("   ");
    return divider + windowTitle() + u'\n' + divider + message_ + u'\n' + divider + buttons +
           u'\n' + divider;
}

void TMessageForm::CopyToClipboard() const {
    // The beep comes before the copy, and a failed copy is raised as a runtime_error.
    QApplication::beep();
    if (!ui::SetClipboardText(GetFormText())) throw std::runtime_error(kSCannotOpenClipboard);
}

void TMessageForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        try {
            CopyToClipboard();
        } catch (const std::exception&) {
            // Raised errors of the dialog are shown the way the application shows errors.
            TMessageForm error(QString::fromUtf8(kSCannotOpenClipboard),
                               QString::fromUtf8(kSMsgDlgError), pghError, {pghbOK}, cbsNone, {});
            error.exec();
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Esc without a cancel button is still accepted and leaves the dialog open. Esc with
        // modifiers goes to QDialog.
        if (cancel_) cancel_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing the window ends with mrCancel whatever buttons the dialog has.
void TMessageForm::reject() {
    done(mrCancel);
}

}  // namespace pgh
