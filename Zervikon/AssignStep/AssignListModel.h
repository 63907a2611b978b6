#pragma once
// The assign list as a Qt item model over its rows. A new row list is applied as removals,
// moves, insertions and changes of the rows whose key or content differ, never as a reset, so
// selection and scroll position survive an edit.
#include "Zervikon/AssignStep/AssignListRows.h"

#include <QAbstractListModel>

namespace zv {

class AssignListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { rowRole = Qt::UserRole + 1 };

    explicit AssignListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void setRows(const QList<AssignListRow>& rows);
    const QList<AssignListRow>& rows() const { return rows_; }
    const AssignListRow* row(int index) const;
    int indexOfKey(const QString& key) const;

    // What the last update emitted: rows changed in place, inserted, removed and moved.
    struct Update {
        qsizetype changed = 0;
        qsizetype inserted = 0;
        qsizetype removed = 0;
        qsizetype moved = 0;
    };
    Update lastUpdate() const { return last_; }

private:
    QList<AssignListRow> rows_;
    Update last_;
};

} // namespace zv
