/*
 * Builds a form with one resource's properties and writes the edited name, comment, colour and
 * icon back to it. The constructor reads everything from the resource once; it makes the name and
 * comment read-only for the recycle bin and adds the colour and icon rows only for articles and
 * categories. The colour and icon buttons open their own dialogs and keep the choice in color_ and
 * icon_id_ without touching the resource. accept calls Store, which writes only the values that
 * differ from the resource's and reports a refusal through Fail, so the dialog stays open.
 */
#include "app/property_dialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_texts.h"
#include "platform/text/code_page.h"
#include "runtime/services/file_names.h"
#include "runtime/services/file_types.h"
#include "runtime/services/res_type_names.h"
#include "runtime/views/select_icon_dialog.h"
#include "runtime/views/view_helpers.h"

namespace pgh {

namespace {

using namespace app_texts;

// The format of the dialog's times.
constexpr const char* kTimePicture = "yyyy-MM-dd HH:mm:ss";

QString Text(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

QString Wide(const std::u16string& Text) {
    return QString::fromStdU16String(Text);
}

// A selectable, read-only line for an address.
QLineEdit* AddressLine(const QString& Text, const char* Name, QWidget* Parent) {
    auto* line = new QLineEdit(Text, Parent);
    line->setObjectName(Name);
    line->setReadOnly(true);
    // Cursor at 0 so a long address shows its beginning rather than its end.
    line->setCursorPosition(0);
    return line;
}

QLabel* ValueLabel(const QString& Text, const char* Name, QWidget* Parent) {
    auto* label = new QLabel(Text, Parent);
    label->setObjectName(Name);
    // The value can be selected and copied with the mouse but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString SizeText(std::int32_t Size) {
    const QString bytes = Text(kPropertyBytes).arg(QLocale::c().toString(Size));
    // Example: 512 gives only the byte count; 2048 gives FormatSizeName(2048) followed by the byte
    // count in parentheses. QLocale::c() keeps the digits the same whatever the user's locale.
    if (Size < 1024) return bytes;
    // In the lists' own units, with the exact count beside.
    return QStringLiteral("%1 (%2)").arg(QString::fromStdString(FormatSizeName(Size)), bytes);
}

QString TypeText(IPghBaseResource* Res) {
    QString type = Wide(GetPghResTypeName(Res->GetResType()));
    // Only attachments get a file type, taken from their name; when GetFileTypeName returns
    // nothing, the bare type name stays.
    if (Res->GetResType() == kResTypeAttachment) {
        const std::string file_type = GetFileTypeName(Utf16ToUtf8(Res->GetName()));
        if (!file_type.empty())
            type += QStringLiteral(" (%1)").arg(QString::fromStdString(file_type));
    }
    return type;
}

}  // namespace

TPghPropertyDialog::TPghPropertyDialog(IPghBaseResource* Res, QWidget* Parent)
    : QDialog(Parent), res_(Res) {
    setObjectName("PropertyDialog");
    const std::int32_t type = Res->GetResType();
    setWindowTitle(QStringLiteral("%1 - %2").arg(Wide(Res->GetName()), Text(kPropertyTitle)));

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    name_ = new QLineEdit(Wide(Res->GetName()), this);
    name_->setObjectName("NameEdit");
    // The recycle bin keeps its name and comment.
    const bool fixed = type == kResTypeRecycleBin;
    name_->setReadOnly(fixed);
    form->addRow(Text(kPropertyName), name_);
    form->addRow(Text(kPropertyType), ValueLabel(TypeText(Res), "TypeLabel", this));
    form->addRow(Text(kPropertyAddress),
                 AddressLine(Wide(Res->GetVisitUrl()), "AddressEdit", this));
    form->addRow(Text(kPropertyPath), AddressLine(Wide(Res->GetResUrl()), "PathEdit", this));
    // Articles and attachments show their own size; every other type shows how many categories and
    // articles it holds instead.
    if (type == kResTypeArticle || type == kResTypeAttachment) {
        form->addRow(Text(kPropertySize), ValueLabel(SizeText(Res->GetSize()), "SizeLabel", this));
    } else {
        form->addRow(Text(kPropertyContains),
                     ValueLabel(Text(kPropertyContainsText)
                                    .arg(Res->GetResCount(kResTypeCategory))
                                    .arg(Res->GetResCount(kResTypeArticle)),
                                "SizeLabel", this));
    }
    form->addRow(
        Text(kPropertyCreated),
        ValueLabel(FormatViewTime(Res->GetCreateTime(), kTimePicture), "CreatedLabel", this));
    form->addRow(
        Text(kPropertyModified),
        ValueLabel(FormatViewTime(Res->GetModifyTime(), kTimePicture), "ModifiedLabel", this));
    // The article rows appear only when the resource answers the IPghArticle query, whatever its
    // type code.
    if (ComPtr<IPghArticle> article = res_.Query<IPghArticle>()) {
        form->addRow(Text(kPropertyOriginalUrl),
                     AddressLine(Wide(article->GetOriginalUrl()), "OriginalUrlEdit", this));
        form->addRow(Text(kPropertyAttachments),
                     ValueLabel(QString::number(article->GetAttachmentCount()),
                                "AttachmentCountLabel", this));
    }
    // For other types no colour or icon widget is made, so color_button_ and icon_label_ stay null
    // and Store skips colour and icon; here both setters run only after their widgets exist, so
    // the first swatch and icon are drawn.
    if (HasColorAndIcon()) {
        color_ = Res->GetColor();
        color_button_ = new QPushButton(this);
        color_button_->setObjectName("ColorButton");
        connect(color_button_, &QPushButton::clicked, this, [this] { ChooseColor(); });
        auto* color_row = new QHBoxLayout;
        color_row->addWidget(color_button_);
        color_row->addStretch();
        form->addRow(Text(kPropertyColor), color_row);

        // With no library the icon list stays empty, and SetIconID then shows the identifier as a
        // number.
        if (ComPtr<IPghLibrary> lib = Res->GetPghLibrary()) LoadLibraryIconList(lib.Get(), &icons_);
        auto* icon_row = new QHBoxLayout;
        icon_label_ = new QLabel(this);
        icon_label_->setObjectName("IconLabel");
        icon_label_->setMinimumSize(24, 24);
        auto* icon_button = new QPushButton(Text(kPropertyChange), this);
        icon_button->setObjectName("IconButton");
        connect(icon_button, &QPushButton::clicked, this, [this] { ChooseIcon(); });
        icon_row->addWidget(icon_label_);
        icon_row->addWidget(icon_button);
        icon_row->addStretch();
        form->addRow(Text(kPropertyIcon), icon_row);
        SetColor(color_);
        SetIconID(Res->GetIconID());
    }
    comment_ = new QPlainTextEdit(Wide(Res->GetComment()), this);
    comment_->setObjectName("CommentEdit");
    comment_->setReadOnly(fixed);
    comment_->setTabChangesFocus(true);
    form->addRow(Text(kPropertyComment), comment_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text(kPropertyOk));
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OkButton");
    buttons->button(QDialogButtonBox::Cancel)->setText(Text(kPropertyCancel));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Fixed width of 520, height as the layout asks.
    resize(520, sizeHint().height());
}

TPghPropertyDialog::~TPghPropertyDialog() = default;

bool TPghPropertyDialog::HasColorAndIcon() const {
    const std::int32_t type = res_->GetResType();
    return type == kResTypeArticle || type == kResTypeCategory;
}

void TPghPropertyDialog::SetColor(TColor Color) {
    color_ = Color;
    // Without the colour row only the value is kept and nothing is drawn.
    if (!color_button_) return;
    QPixmap swatch(40, 14);
    swatch.fill(ColorFromTColor(Color));
    color_button_->setIcon(QIcon(swatch));
    color_button_->setIconSize(swatch.size());
    color_button_->setText(ColorFromTColor(Color).name());
}

void TPghPropertyDialog::SetIconID(std::int32_t IconID) {
    icon_id_ = IconID;
    if (!icon_label_) return;
    // Icon identifiers count from 1, the list's images from 0.
    const std::size_t index = std::size_t(IconID - 1);
    // Without a picture in the library's list, the identifier stands for it.
    if (IconID > 0 && index < icons_.Images.size())
        icon_label_->setPixmap(QPixmap::fromImage(icons_.Images[index]));
    else
        icon_label_->setText(QString::number(IconID));
}

void TPghPropertyDialog::ChooseColor() {
    QColorDialog dialog(ColorFromTColor(color_), this);
    dialog.setObjectName("ColorDialog");
    dialog.setWindowTitle(Text(kPropertyChooseColor));
    // Cancel leaves the colour alone; an accepted choice changes only the dialog's copy until OK
    // stores it.
    if (dialog.exec() == QDialog::Accepted) SetColor(TColorFromColor(dialog.selectedColor()));
}

void TPghPropertyDialog::ChooseIcon() {
    TForm_SelectIcon dialog(icons_, this);
    dialog.setObjectName("SelectIconDialog");
    // An accepted dialog that returns an IconID of 0 or below is ignored, keeping the current
    // icon.
    if (dialog.exec() == QDialog::Accepted && dialog.IconID() > 0) SetIconID(dialog.IconID());
}

void TPghPropertyDialog::accept() {
    if (Store()) QDialog::accept();
}

bool TPghPropertyDialog::Store() {
    // The name is trimmed first, so a name made only of spaces counts as empty and surrounding
    // spaces are never stored.
    const std::u16string name = name_->text().trimmed().toStdU16String();
    if (name.empty()) {
        Fail(Text(kPropertyEmptyName));
        name_->setFocus();
        return false;
    }
    // SetName runs only for a changed name, so an unchanged one never goes back to the library; a
    // throw is reported with the new name and the exception's message.
    if (name != res_->GetName()) {
        try {
            res_->SetName(name);
        } catch (const std::exception& e) {
            Fail(Text(kPropertyRenameFailed).arg(Wide(name), QString::fromUtf8(e.what())));
            name_->setFocus();
            return false;
        }
    }
    // Comment, colour and icon are written in that order, each only when it differs; the first
    // exception skips the rest, while a rename already made stays.
    try {
        const std::u16string comment = comment_->toPlainText().toStdU16String();
        if (comment != res_->GetComment()) res_->SetComment(comment);
        if (HasColorAndIcon()) {
            if (color_ != res_->GetColor()) res_->SetColor(color_);
            if (icon_id_ != res_->GetIconID()) res_->SetIconID(icon_id_);
        }
    } catch (const std::exception& e) {
        Fail(Text(kPropertyStoreFailed).arg(QString::fromUtf8(e.what())));
        return false;
    }
    return true;
}

void TPghPropertyDialog::Fail(const QString& Message) {
    if (OnError) {
        OnError(Message);
        return;
    }
    QMessageBox::warning(this, Text(kPropertyTitle), Message);
}

}  // namespace pgh
