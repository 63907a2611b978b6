/*
 * Works out how the held rows differ from a new list and reports each difference with the matching
 * Qt model signal. Rows are matched by key, and a key must occur once in a list. setRows first
 * drops the keys that are gone, then makes one forward pass in which everything before the current
 * position is already final, and announces changed content last. The read methods go through
 * row(), whose null answer stands for an index out of range.
 */
#include "Zervikon/AssignStep/AssignListModel.h"

#include <QSet>

namespace zv {

AssignListModel::AssignListModel(QObject* parent) : QAbstractListModel(parent) {}

// The list is flat, so a valid parent, which is itself a row, has no children.
int AssignListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

const AssignListRow* AssignListModel::row(int index) const
{
    return index >= 0 && index < rows_.size() ? &rows_[index] : nullptr;
}

int AssignListModel::indexOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_[i].key == key)
            return int(i);
    return -1;
}

QVariant AssignListModel::data(const QModelIndex& index, int role) const
{
    const AssignListRow* r = row(index.row());
    if (!r)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return r->title;
    case Qt::ToolTipRole: return r->help ? QVariant(*r->help) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return r->markedForBatch ? QStringLiteral("Gemarkeerd voor batchacties") : QString();
    case rowRole: return QVariant::fromValue(index.row());
    default: return {};
    }
}

Qt::ItemFlags AssignListModel::flags(const QModelIndex& index) const
{
    const AssignListRow* r = row(index.row());
    if (!r)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsDropEnabled;
    if (r->enabled)
        f |= Qt::ItemIsEnabled;
    if (r->draggable)
        f |= Qt::ItemIsDragEnabled;
    return f;
}

void AssignListModel::setRows(const QList<AssignListRow>& next)
{
    last_ = {};
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const AssignListRow& r : next)
        nextKeys.insert(r.key);

    // Rows that went, in runs from the end.
    for (qsizetype i = rows_.size() - 1; i >= 0;) {
        if (nextKeys.contains(rows_[i].key)) {
            --i;
            continue;
        }
        // The run is widened downwards so that neighbours go in one signal: with A B C D held and
        // A D wanted, i = 2 gives start = 1 and rows 1 to 2 go together. Working from the end
        // keeps the lower indexes valid.
        qsizetype start = i;
        while (start > 0 && !nextKeys.contains(rows_[start - 1].key))
            --start;
        beginRemoveRows({}, int(start), int(i));
        rows_.remove(start, i - start + 1);
        endRemoveRows();
        last_.removed += i - start + 1;
        i = start - 1;
    }

    // Rows that came or moved, in the new order; then the rows whose content changed.
    QList<int> changed;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < rows_.size() && rows_[i].key == next[i].key) {
            if (!(rows_[i] == next[i])) {
                rows_[i] = next[i];
                changed.append(int(i));
            }
            continue;
        }
        // Every held row still has its key in the new list, so a mismatch means that next[i]
        // either sits further down and moves up, or is new. From A B C to C A B, C moves from 2 to
        // 0, after which A and B match: one move.
        qsizetype from = -1;
        for (qsizetype k = i + 1; k < rows_.size(); ++k)
            if (rows_[k].key == next[i].key) {
                from = k;
                break;
            }
        if (from >= 0) {
            beginMoveRows({}, int(from), int(from), {}, int(i));
            rows_.move(from, i);
            endMoveRows();
            ++last_.moved;
            if (!(rows_[i] == next[i])) {
                rows_[i] = next[i];
                changed.append(int(i));
            }
            continue;
        }
        // A run of new rows goes in at once.
        qsizetype end = i;
        // The keys still held from i on end the run of new rows: a key found here needs a move,
        // and inserting it would show it twice.
        const QSet<QString> present = [&] {
            QSet<QString> keys;
            for (qsizetype k = i; k < rows_.size(); ++k)
                keys.insert(rows_[k].key);
            return keys;
        }();
        while (end + 1 < next.size() && !present.contains(next[end + 1].key))
            ++end;
        beginInsertRows({}, int(i), int(end));
        for (qsizetype k = i; k <= end; ++k)
            rows_.insert(k, next[k]);
        endInsertRows();
        last_.inserted += end - i + 1;
        i = end;
    }
    last_.changed = changed.size();
    // The indexes ascend and are final by now, so neighbours can share a signal: 2, 3, 4 and 7
    // give one for 2 to 4 and one for 7.
    for (qsizetype k = 0; k < changed.size();) {
        qsizetype e = k;
        while (e + 1 < changed.size() && changed[e + 1] == changed[e] + 1)
            ++e;
        Q_EMIT dataChanged(index(changed[k]), index(changed[e]));
        k = e + 1;
    }
}

} // namespace zv
