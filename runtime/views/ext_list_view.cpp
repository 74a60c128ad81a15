/*
 * Sets up the report-style list and adds helpers that work on top-level rows only: clearing them,
 * selecting a single one, and reading one row's column texts.
 */
#include "runtime/views/ext_list_view.h"

#include <QHeaderView>

namespace pgh {

TVelmExtListView::TVelmExtListView(QWidget* Parent) : QTreeWidget(Parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(4);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAllColumnsShowFocus(true);
}

void TVelmExtListView::ClearRows() {
    // Taking rows from the end keeps the lower indices valid while rows go; takeTopLevelItem hands
    // each row over, so the delete frees it together with its record.
    for (int i = topLevelItemCount() - 1; i >= 0; --i) delete takeTopLevelItem(i);
}

void TVelmExtListView::SelectOnly(int Index) {
    QTreeWidgetItem* row = topLevelItem(Index);
    if (!row) return;
    clearSelection();
    setCurrentItem(row);
    row->setSelected(true);
}

QStringList TVelmExtListView::RowTexts(int Index) const {
    QStringList texts;
    QTreeWidgetItem* row = topLevelItem(Index);
    if (!row) return texts;
    for (int i = 0; i < row->columnCount(); ++i) texts << row->text(i);
    return texts;
}

}  // namespace pgh
