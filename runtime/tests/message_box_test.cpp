/*
 * Tests the modal message dialog: the value it returns for each button and for the check box, the
 * order and captions of its buttons, its default and cancel buttons, the keys it handles, the help
 * button and copying the dialog as text. A test queues its actions on a zero-delay timer before
 * opening the dialog, because the dialog blocks in its own event loop until it is answered. The
 * fixture sets the offscreen Qt platform before it constructs the QApplication. The last test
 * checks the two lists of resource type names.
 */
#include "runtime/widgets/message_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "platform/testing/test_env.h"
#include "platform/ui/clipboard.h"
#include "runtime/services/res_type_names.h"

namespace pgh {
namespace {

class MessageBoxTest : public ::testing::Test {
  protected:
    // Runs show() while act() drives the modal dialog it opens; returns show()'s result.
    int Drive(const std::function<int()>& show, const std::function<void(TMessageForm&)>& act) {
        bool acted = false;
        // The timer has to be queued before show() because show() blocks. It fires once the
        // dialog's modal loop runs, and at that point the dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* form = dynamic_cast<TMessageForm*>(QApplication::activeModalWidget());
            // A failing ASSERT here only leaves the lambda. The acted flag then stays false, and
            // the check after show() reports it.
            ASSERT_NE(form, nullptr);
            acted = true;
            act(*form);
        });
        int result = show();
        EXPECT_TRUE(acted);
        return result;
    }

    static void Key(QWidget& w, int key, Qt::KeyboardModifiers mods) {
        // The event is sent synchronously, so its effect, such as closing the dialog or filling
        // the clipboard, has happened by the time the call returns.
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&w, &press);
    }

    // This member is declared before app_, so QT_QPA_PLATFORM is already set when QApplication
    // reads it.
    testing::ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
    int argc_ = 1;
    char name_[8] = "test";
    // QApplication keeps a reference to argc, so these arrays live as members for as long as the
    // application does.
    char* argv_[2] = {name_, nullptr};
    QApplication app_{argc_, argv_};
};

// The result is the pressed button's answer, plus 1000 if the box is checked when the dialog
// closes. For example, No answers 7 and answers 1007 after an unchecked box was clicked, and OK
// with a pre-checked box that is clicked again answers 1.
TEST_F(MessageBoxTest, ResultIsTheButtonsPlusOneThousandWhileTheBoxIsChecked) {
    struct Case {
        TPghMsgDlgButtons buttons;
        TChkBoxStyle check;
        bool toggle;  // click the check box before answering
        TPghMsgDlgBtn press;
        int expected;
    } cases[] = {
        {{pghbYes, pghbNo}, cbsUnChecked, false, pghbNo, 7},
        {{pghbYes, pghbNo}, cbsUnChecked, true, pghbNo, 1007},
        {{pghbYes, pghbNo}, cbsUnChecked, true, pghbYes, 1006},
        {{pghbOK}, cbsChecked, false, pghbOK, 1001},
        {{pghbOK}, cbsChecked, true, pghbOK, 1},
        {{pghbAbort, pghbRetry, pghbIgnore}, cbsNone, false, pghbIgnore, 5},
        {{pghbAll, pghbNoToAll, pghbYesToAll, pghbCancel}, cbsNone, false, pghbNoToAll, 9},
        {{pghbAll, pghbNoToAll, pghbYesToAll, pghbCancel}, cbsUnChecked, true, pghbYesToAll, 1010},
        {{pghbAll, pghbCancel}, cbsNone, false, pghbAll, 8},
    };
    for (const Case& c : cases) {
        int result = Drive(
            [&] {
                return VelmMessageBox("确定要删除吗？", "Pagehoard", pghConfirmation, c.buttons,
                                      c.check);
            },
            [&](TMessageForm& f) {
                // Clicking toggles the box, so a box that starts checked ends up unchecked.
                if (c.toggle) f.CheckBox()->click();
                f.Button(c.press)->click();
            });
        // kPghMsgDlgBtnInfo is indexed by the button, and the button's name labels a failing case.
        EXPECT_EQ(result, c.expected) << "pressing " << kPghMsgDlgBtnInfo[c.press].Name;
    }
}

TEST_F(MessageBoxTest, ButtonsInOrderWithTheirNamesCaptionsAndDefaultAndCancel) {
    auto form = VelmCreateMessageDialog("m", "c", pghWarning,
                                        {pghbHelp, pghbRetry, pghbCancel, pghbAbort}, cbsNone, {});
    // Left to right in enumeration order, whatever order the set was written in.
    const TPghMsgDlgBtn order[] = {pghbCancel, pghbAbort, pghbRetry, pghbHelp};
    int last_x = -1;
    for (TPghMsgDlgBtn b : order) {
        QPushButton* button = form->Button(b);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), kPghMsgDlgBtnInfo[b].Name);
        // Each button must lie strictly to the right of the one before it.
        EXPECT_GT(button->x(), last_x);
        last_x = button->x();
    }
    // The caption carries '&', which marks the mnemonic letter.
    EXPECT_EQ(form->Button(pghbRetry)->text(), "&Retry");
    EXPECT_EQ(form->Button(pghbOK), nullptr);
    EXPECT_EQ(form->CheckBox(), nullptr);
    // Without OK and Yes, Retry is the default; Cancel answers Esc.
    EXPECT_EQ(form->DefaultButton(), form->Button(pghbRetry));
    EXPECT_EQ(form->CancelButton(), form->Button(pghbCancel));
    ASSERT_NE(form->findChild<QLabel*>("Image"), nullptr);
    EXPECT_EQ(form->findChild<QLabel*>("Message")->text(), "m");

    struct Case {
        TPghMsgDlgButtons buttons;
        TPghMsgDlgBtn default_button;
        TPghMsgDlgBtn cancel_button;
    } cases[] = {
        {{pghbYes, pghbNo, pghbOK, pghbCancel}, pghbOK, pghbCancel},
        {{pghbYes, pghbNo}, pghbYes, pghbNo},
        {{pghbOK, pghbRetry}, pghbOK, pghbOK},
    };
    for (const Case& c : cases) {
        auto f = VelmCreateMessageDialog("m", "c", mtCustom, c.buttons, cbsNone, {});
        EXPECT_EQ(f->DefaultButton(), f->Button(c.default_button));
        EXPECT_EQ(f->CancelButton(), f->Button(c.cancel_button));
        EXPECT_EQ(f->findChild<QLabel*>("Image"), nullptr);  // custom dialogs have no icon
    }
    auto none = VelmCreateMessageDialog("m", "c", mtCustom, {pghbAbort, pghbIgnore}, cbsNone, {});
    // With only Abort and Ignore, neither rule picks a button.
    EXPECT_EQ(none->DefaultButton(), nullptr);
    EXPECT_EQ(none->CancelButton(), nullptr);
}

TEST_F(MessageBoxTest, EscapeAnswersWithTheCancelButtonAndEnterWithTheDefault) {
    int r = Drive(
        [] {
            return VelmMessageBox("m", "c", pghConfirmation, {pghbYes, pghbNo}, cbsChecked);
        },
        [](TMessageForm& f) { Key(f, Qt::Key_Escape, Qt::NoModifier); });
    EXPECT_EQ(r, 1007);
    r = Drive(
        [] {
            return VelmMessageBox("m", "c", pghInformation, {pghbOK, pghbCancel});
        },
        [](TMessageForm& f) { Key(*f.focusWidget(), Qt::Key_Return, Qt::NoModifier); });
    EXPECT_EQ(r, 1);
    // Closing the window answers mrCancel.
    r = Drive(
        [] {
            return VelmMessageBox("m", "c", pghError, {pghbAbort, pghbIgnore});
        },
        [](TMessageForm& f) { f.close(); });
    EXPECT_EQ(r, mrCancel);
}

TEST_F(MessageBoxTest, HelpButtonOpensHelpAndDoesNotCloseTheDialog) {
    std::vector<std::pair<int, std::string>> opened;
    // The previous handler is kept and restored after the dialog, so the replacement does not leak
    // into other tests.
    TMessageHelpHandler old = SetMessageHelpHandler(
        [&](int ctx, const std::string& file) { opened.emplace_back(ctx, file); });
    int r = Drive(
        [] {
            return VelmMessageDlgPosHelp("m", "c", pghWarning, {pghbOK, pghbHelp}, cbsNone, {},
                                         4711, 10, 20, "Pagehoard.chm");
        },
        [](TMessageForm& f) {
            // The dialog is placed at the given x and y.
            EXPECT_EQ(f.pos(), QPoint(10, 20));
            f.Button(pghbHelp)->click();
            // Help passes its context and file to the handler, and the dialog stays open for
            // another answer.
            EXPECT_TRUE(f.isVisible());
            f.Button(pghbOK)->click();
        });
    SetMessageHelpHandler(old);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(4711, std::string("Pagehoard.chm")));
}

TEST_F(MessageBoxTest, CtrlCCopiesTheDialogAsTextButCtrlShiftCDoesNot) {
    ui::SetClipboardText("before");
    Drive(
        [] {
            return VelmMessageBox("第一行\n第二行", "Pagehoard", pghConfirmation,
                                  {pghbYes, pghbNoToAll}, cbsUnChecked);
        },
        [](TMessageForm& f) {
            // With Shift also held, the clipboard keeps "before".
            Key(f, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(ui::ClipboardText(), "before");
            Key(f, Qt::Key_C, Qt::ControlModifier);
            f.Button(pghbYes)->click();
        });
    const QString line(27, u'-');
    // The copied text has the caption and then the message, each between lines of 27 dashes, and
    // then the button captions without '&', each followed by three spaces. The check box does not
    // appear.
    EXPECT_EQ(ui::ClipboardText(), line + "\nPagehoard\n" + line + "\n第一行\n第二行\n" + line +
                                       "\nYes   No to All   \n" + line + "\n");
}

// Each code is checked against both name functions: the narrow one returns empty text for codes 2,
// 3, 9 and -1, and the wide one returns 未知 for 5, 9 and -1.
TEST(ResTypeNames, BothListsPerCode) {
    struct Case {
        int code;
        const char* ansi;
        const char16_t* wide;
    } cases[] = {
        {0, "文章", u"文章"},     {1, "类别", u"类别"},
        {2, "", u"附件"},         {3, "", u"模板"},
        {4, "图标", u"图标"},     {5, "书签", u"未知"},
        {6, "资料库", u"资料库"}, {7, "最近新加", u"最近新加"},
        {8, "回收站", u"回收站"}, {9, "", u"未知"},
        {-1, "", u"未知"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatResTypeName(c.code), c.ansi) << c.code;
        EXPECT_EQ(GetPghResTypeName(c.code), c.wide) << c.code;
    }
}

}  // namespace
}  // namespace pgh
