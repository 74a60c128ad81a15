#pragma once
// TVelmExtListView: the report-style list under the resource and library lists: rows of
// caption and sub-items in columns the owner creates, each row holding a record that the row
// owns (TRecordRow). Rows are cleared from the last to the first. Thread: the UI thread.

#include <QTreeWidget>
#include <utility>

namespace pgh {

template <class Record>
class TRecordRow : public QTreeWidgetItem {
  public:
    explicit TRecordRow(Record r) : record(std::move(r)) {}
    Record record;
};

class TVelmExtListView : public QTreeWidget {
  public:
    explicit TVelmExtListView(QWidget* Parent = nullptr);

    // Removes every row, the last first.
    void ClearRows();
    // The record of a row, or null when the row holds none of this kind.
    template <class Record>
    static Record* RecordOf(QTreeWidgetItem* Row) {
        auto* r = dynamic_cast<TRecordRow<Record>*>(Row);
        return r ? &r->record : nullptr;
    }
    template <class Record>
    Record* RecordAt(int Index) const {
        return RecordOf<Record>(topLevelItem(Index));
    }
    // Appends a row with its caption and sub-items.
    template <class Record>
    TRecordRow<Record>* AppendRow(Record R, const QStringList& Texts) {
        auto* row = new TRecordRow<Record>(std::move(R));
        for (int i = 0; i < Texts.size(); ++i) row->setText(i, Texts[i]);
        addTopLevelItem(row);
        return row;
    }
    // The record of the first selected row, or null.
    template <class Record>
    Record* SelectedRecord() const {
        const QList<QTreeWidgetItem*> rows = selectedItems();
        return rows.isEmpty() ? nullptr : RecordOf<Record>(rows.front());
    }
    // Makes the row at Index the current and only selected one.
    void SelectOnly(int Index);
    // Texts of every column of a row (caption first).
    QStringList RowTexts(int Index) const;
    int RowCount() const { return topLevelItemCount(); }
};

}  // namespace pgh
