/*
 * Builds a modal dialog that shows a library's resources as a tree filled on demand, and accepts
 * only an item whose type code is in the allowed list. Each tree item stores, under kNodeRole, an
 * index into nodes_, which holds a copy of the node it shows. The current item, a double click and
 * SelectNode all map back to their node through that index. The constructor adds the root and
 * expands it, which reads the top level at once. UpdateOk follows every change of the current
 * item, and accept refuses any type not in the list, so chosen_ is set only by an accepted,
 * allowed choice.
 */
#include "commondialogs/resource_chooser.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "commondialogs/dialog_texts.h"
#include "runtime/services/res_type_names.h"

namespace pgh {

namespace {
// Item data under this role is the item's position in nodes_.
constexpr int kNodeRole = Qt::UserRole;
// Set once a category's children have been read, so that reading happens at most once per item.
constexpr int kLoadedRole = Qt::UserRole + 1;
// Type code of a category; such items get a folder icon and an expand arrow before their children
// are known.
constexpr std::int32_t kCategory = 1;
}  // namespace

TPghResourceChooser::TPghResourceChooser(TResourceChooserSource& Source,
                                         std::vector<std::int32_t> AllowedTypes, QWidget* parent)
    : QDialog(parent), source_(Source), allowed_(std::move(AllowedTypes)) {
    using namespace dialog_texts;
    setObjectName("PghResourceChooser");
    setWindowTitle(QString::fromUtf8(kChooseResourceTitle));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("ResourceTree");
    tree_->setHeaderHidden(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QString::fromUtf8(kOk));
    ok_->setObjectName("OkButton");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(kCancel));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelButton");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(360, 420);

    // Every expansion goes to Expand, but only the first one per item reads from the source.
    connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { Expand(i); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateOk(); });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Maps the item back to its node through the stored index. A double click on a type
        // outside the list does nothing, and the dialog stays open.
        const TChooserNode& node = nodes_[item->data(0, kNodeRole).toULongLong()];
        if (Allowed(node.ResType)) accept();
    });

    // With no parent the root becomes the single top-level item. Expanding it fires itemExpanded,
    // which is already connected, so the library's top level is read here, before the dialog is
    // shown.
    QTreeWidgetItem* root = AddItem(nullptr, source_.Root());
    root->setExpanded(true);
    // No item is current yet, so OK starts disabled.
    UpdateOk();
}

// A linear search. An empty list allows nothing, so OK is never enabled.
bool TPghResourceChooser::Allowed(std::int32_t ResType) const {
    return std::find(allowed_.begin(), allowed_.end(), ResType) != allowed_.end();
}

QTreeWidgetItem* TPghResourceChooser::AddItem(QTreeWidgetItem* parent, const TChooserNode& node) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    const std::u16string type_name = GetPghResTypeName(node.ResType);
    item->setText(0, QString::fromStdU16String(node.Name));
    item->setToolTip(0, QString::fromStdU16String(type_name));
    item->setIcon(0, style()->standardIcon(node.ResType == kCategory ? QStyle::SP_DirIcon
                                                                     : QStyle::SP_FileIcon));
    // The index is taken before push_back, so it equals the position the node then takes: the root
    // gets 0, and its first two children get 1 and 2.
    item->setData(0, kNodeRole, QVariant::fromValue<qulonglong>(nodes_.size()));
    nodes_.push_back(node);
    // A type outside the list is greyed but can still be selected.
    if (!Allowed(node.ResType))
        item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    // Without this a category would show no arrow until it had children, and the user could never
    // expand it to have them read.
    if (node.ResType == kCategory) item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return item;
}

void TPghResourceChooser::Expand(QTreeWidgetItem* item) {
    // Collapsing and expanding again does not read the children a second time.
    if (item->data(0, kLoadedRole).toBool()) return;
    item->setData(0, kLoadedRole, true);
    // Copied by value because AddItem below calls push_back on nodes_, and a reference into the
    // vector would dangle after it grows.
    const TChooserNode parent = nodes_[item->data(0, kNodeRole).toULongLong()];
    for (const TChooserNode& child : source_.Children(parent)) {
        // The tree holds categories and articles; other kinds are never chosen here.
        if (child.ResType == kCategory || child.ResType == 0) AddItem(item, child);
    }
    // A category that turned out empty loses its expand arrow.
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Finds the node by full equality of type, ID and name, then finds the tree item holding its
// index. Only nodes of categories already expanded are found. Setting the current item fires
// currentItemChanged, which updates OK.
bool TPghResourceChooser::SelectNode(const TChooserNode& Node) {
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!(nodes_[i] == Node)) continue;
        for (QTreeWidgetItemIterator it(tree_); *it; ++it)
            if ((*it)->data(0, kNodeRole).toULongLong() == i) {
                tree_->setCurrentItem(*it);
                return true;
            }
    }
    return false;
}

std::optional<TChooserNode> TPghResourceChooser::Current() const {
    QTreeWidgetItem* item = tree_->currentItem();
    // Nothing is current before the first selection.
    if (item == nullptr) return std::nullopt;
    return nodes_[item->data(0, kNodeRole).toULongLong()];
}

void TPghResourceChooser::UpdateOk() {
    std::optional<TChooserNode> node = Current();
    ok_->setEnabled(node && Allowed(node->ResType));
}

// A missing or disallowed selection is refused silently; the dialog stays open and chosen_ keeps
// its old value.
void TPghResourceChooser::accept() {
    std::optional<TChooserNode> node = Current();
    if (!node || !Allowed(node->ResType)) return;
    chosen_ = node;
    // Closes the dialog with the result Accepted.
    QDialog::accept();
}

}  // namespace pgh
