#pragma once
// TPghResourceChooser: lets the user pick one resource of a library whose type is in a list of
// allowed type codes ([1] categories, [1, 0] categories and articles). Categories and articles
// are shown as a tree, children read when a category is first opened; a resource of a type
// outside the list can be selected for orientation but not chosen: OK stays disabled and the
// dialog does not accept. Modal, freed by whoever shows it. Thread: the user-interface thread.

#include <QDialog>

#include <optional>
#include <vector>

#include "commondialogs/resource_source.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pgh {

class TPghResourceChooser : public QDialog {
  public:
    // Source must outlive the dialog.
    TPghResourceChooser(TResourceChooserSource& Source, std::vector<std::int32_t> AllowedTypes,
                        QWidget* parent = nullptr);

    // Selects the resource if its item is already in the tree; false otherwise.
    bool SelectNode(const TChooserNode& Node);
    // The chosen resource once the dialog was accepted; none otherwise.
    const std::optional<TChooserNode>& Chosen() const { return chosen_; }
    bool Allowed(std::int32_t ResType) const;

    void accept() override;

  private:
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const TChooserNode& node);
    void Expand(QTreeWidgetItem* item);
    std::optional<TChooserNode> Current() const;
    void UpdateOk();

    TResourceChooserSource& source_;
    std::vector<std::int32_t> allowed_;
    std::vector<TChooserNode> nodes_;  // item data is an index into this list
    QTreeWidget* tree_;
    QPushButton* ok_;
    std::optional<TChooserNode> chosen_;
};

}  // namespace pgh
