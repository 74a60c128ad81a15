// The properties dialog on resources of a real library: what it shows, what OK stores and
// Cancel does not, and names that are refused.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/property_dialog.h"
#include "app/tests/app_fixture.h"

namespace pgh::testing {
namespace {

// Fixture: the library opened by OpenWork, with one category holding one article and the article's
// two attachments, a.png of 9 bytes ("png bytes") and b.png of 11 bytes ("other bytes").
class PropertyDialogTest : public AppTest {
  protected:
    void SetUp() override {
        OpenWork();
        category_ = AddCategory(root_.Get(), u"资料");
        article_ = AddArticle(category_.Get(), u"文章", u"<p>text</p>");
        AddAttachment(article_.Get(), u"a.png", "png bytes");
        AddAttachment(article_.Get(), u"b.png", "other bytes");
    }
    void TearDown() override {
        // The resource pointers are released before the base tear-down runs, so none is still held
        // by the test.
        category_ = article_ = nullptr;
        AppTest::TearDown();
    }
    static QString Label(QWidget& d, const char* name) {
        auto* label = d.findChild<QLabel*>(name);
        // A missing label reads as "(none)", which the cases use to expect that the dialog has no
        // such label.
        return label ? label->text() : QStringLiteral("(none)");
    }
    static void Edit(TPghPropertyDialog& d, const QString& name, const QString& comment) {
        d.findChild<QLineEdit*>("NameEdit")->setText(name);
        d.findChild<QPlainTextEdit*>("CommentEdit")->setPlainText(comment);
    }
    // The same article read through a second connection.
    TPghResPtr StoredArticle(std::u16string_view name) {
        // A fresh library object on path_ on every call, so each lookup shows what reached the
        // stored library at that moment. It yields a null pointer when the name is absent, which
        // the tests rely on.
        ComPtr<IPghLibrary> reader = Open(path_);
        return TPghResPtr(reader->GetRootCategory())
            ->GetSubResourceByName(kResTypeCategory, u"资料")
            ->GetSubResourceByName(kResTypeArticle, name);
    }

    TPghResPtr category_;
    TPghResPtr article_;
};

TEST_F(PropertyDialogTest, ShowsWhatEachKindOfResourceHas) {
    TPghResPtr attachment = article_->GetSubResourceByName(kResTypeAttachment, u"a.png");
    // 1536 bytes is 1.5 times 1024, so the size label must show the value both in KB and in bytes.
    AddAttachment(article_.Get(), u"big.bin", std::string(1536, 'x'));
    TPghResPtr big = article_->GetSubResourceByName(kResTypeAttachment, u"big.bin");
    struct Case {
        TPghResPtr res;
        const char* type;
        const char* size;
        const char* attachments;
        bool colour_and_icon;
    };
    // How the expected values arise: the category counts its children. The article's 11 bytes is
    // the length of "<p>text</p>" and a.png's 9 is "png bytes". The article shows 3 attachments
    // because big.bin was added to a.png and b.png.
    for (const Case& c : {Case{category_, "类别", "0 个类别, 1 篇文章", "(none)", true},
                          Case{article_, "文章", "11 字节", "3", true},
                          Case{attachment, "附件", "9 字节", "(none)", false},
                          // in the lists' units
                          Case{big, "附件", "1.5 KB (1536 字节)", "(none)", false}}) {
        SCOPED_TRACE(c.type);
        TPghPropertyDialog d(c.res.Get());
        EXPECT_EQ(d.findChild<QLineEdit*>("NameEdit")->text().toStdU16String(), c.res->GetName());
        // startsWith, because the type label may carry more text after the type name.
        EXPECT_TRUE(Label(d, "TypeLabel").startsWith(c.type))
            << Label(d, "TypeLabel").toStdString();
        auto* address = d.findChild<QLineEdit*>("AddressEdit");
        EXPECT_EQ(address->text().toStdU16String(), c.res->GetVisitUrl());
        EXPECT_TRUE(address->isReadOnly());
        EXPECT_EQ(d.findChild<QLineEdit*>("PathEdit")->text().toStdU16String(), c.res->GetResUrl());
        EXPECT_EQ(Label(d, "SizeLabel").toStdString(), c.size);
        EXPECT_EQ(Label(d, "AttachmentCountLabel").toStdString(), c.attachments);
        // Colour and icon buttons exist only for categories and articles; attachments get neither.
        EXPECT_EQ(d.findChild<QAbstractButton*>("ColorButton") != nullptr, c.colour_and_icon);
        EXPECT_EQ(d.findChild<QAbstractButton*>("IconButton") != nullptr, c.colour_and_icon);
        EXPECT_FALSE(Label(d, "CreatedLabel").isEmpty());
    }
}

TEST_F(PropertyDialogTest, OkStoresTheChangesAndCancelNone) {
    // The starting icon ID is read first, so icon + 1 is a change whatever the fixture's initial
    // icon is.
    const std::int32_t icon = article_->GetIconID();
    {
        TPghPropertyDialog d(article_.Get());
        Edit(d, "改名", "备注");
        d.SetColor(0x0000FF);
        d.SetIconID(icon + 1);
        // reject() is the Cancel path: none of the edits above may be stored.
        d.reject();
    }
    EXPECT_TRUE(StoredArticle(u"文章"));
    // Checked on the test's own article object: after Cancel its comment is still empty and its
    // colour still 0.
    EXPECT_EQ(article_->GetComment(), u"");
    EXPECT_EQ(article_->GetColor(), 0);

    TPghPropertyDialog d(article_.Get());
    // The spaces around the name check that OK stores it trimmed; the newline checks that a
    // multi-line comment is kept whole.
    Edit(d, "  改名 ", "备注\n第二行");
    d.SetColor(0x0000FF);
    d.SetIconID(icon + 1);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // An accepted change reports no error.
    EXPECT_TRUE(errors_.empty());
    // Read through the second connection: the old name must be gone, and the new one present with
    // the comment, colour and icon.
    EXPECT_FALSE(StoredArticle(u"文章"));
    TPghResPtr stored = StoredArticle(u"改名");
    ASSERT_TRUE(stored) << "the name is stored trimmed";
    EXPECT_EQ(stored->GetComment(), u"备注\n第二行");
    EXPECT_EQ(stored->GetColor(), 0x0000FF);
    EXPECT_EQ(stored->GetIconID(), icon + 1);
}

TEST_F(PropertyDialogTest, RefusedNameKeepsTheDialogOpenAndStoresNothing) {
    // b.png is renamed to a.png, the name its sibling already has, to provoke a clash.
    TPghResPtr attachment = article_->GetSubResourceByName(kResTypeAttachment, u"b.png");
    struct Case {
        TPghResPtr res;
        QString name;
        const char* error_part;
    };
    for (const Case& c :
         {Case{article_, "   ", "名称不能为空"}, Case{attachment, "a.png", "a.png"}}) {
        SCOPED_TRACE(c.name.toStdString());
        errors_.clear();
        const std::u16string old_name = c.res->GetName();
        TPghPropertyDialog d(c.res.Get());
        // OnError is replaced so the refusal message is collected instead of shown.
        d.OnError = [this](const QString& m) { errors_.push_back(m.toStdString()); };
        // Shown, so isVisible can tell whether clicking OK closed the dialog.
        d.show();
        Edit(d, c.name, "不应保存");
        // A real click goes through the dialog's own OK handling, where the name is checked,
        // instead of calling accept() directly.
        d.findChild<QPushButton*>("OkButton")->click();
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find(c.error_part), std::string::npos) << errors_[0];
        EXPECT_TRUE(d.isVisible()) << "the dialog stays";
        // The refused text stays in the field, untrimmed.
        EXPECT_EQ(d.findChild<QLineEdit*>("NameEdit")->text(), c.name) << "as the user left it";
        EXPECT_EQ(c.res->GetName(), old_name);
        EXPECT_EQ(c.res->GetComment(), u"");
        d.findChild<QPushButton*>("CancelButton")->click();
        EXPECT_FALSE(d.isVisible());
    }
    // The stored article still has both attachments, so the refused rename neither replaced nor
    // removed a.png or b.png.
    EXPECT_EQ(TPghResPtr(StoredArticle(u"文章"))->GetResCount(kResTypeAttachment), 2);
}

}  // namespace
}  // namespace pgh::testing
