#pragma once
// File-browser-like multi-selection of sidebar rows: a plain click picks one row, Shift-click
// selects the visible rows from the anchor to the clicked row, Ctrl-click toggles one row.
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace zv {

template <class Row> struct SidebarRangeSelection {
    QSet<Row> selected;
    std::optional<Row> anchor;
    // True after a Shift- or Ctrl-click: only then is the selection a range.
    bool isExplicit = false;

    void click(const Row& row, const QList<Row>& visibleOrder, bool command, bool shift,
               const std::optional<Row>& fallbackAnchor)
    {
        const qsizetype rowPosition = visibleOrder.indexOf(row);
        if (rowPosition < 0)
            return;
        // Rows hidden since the last click drop out of the selection.
        const QSet<Row> visible(visibleOrder.cbegin(), visibleOrder.cend());
        selected.removeIf([&](const Row& r) { return !visible.contains(r); });

        const auto positionOf = [&](const std::optional<Row>& r) -> qsizetype {
            return r ? visibleOrder.indexOf(*r) : -1;
        };
        if (shift) {
            qsizetype start = positionOf(anchor);
            if (start < 0)
                start = positionOf(fallbackAnchor);
            if (start < 0)
                start = rowPosition;
            QSet<Row> range;
            for (qsizetype i = std::min(start, rowPosition); i <= std::max(start, rowPosition); ++i)
                range.insert(visibleOrder[i]);
            if (command)
                selected.unite(range);
            else
                selected = range;
            if (!anchor)
                anchor = visibleOrder[start];
            isExplicit = true;
        } else if (command) {
            if (selected.isEmpty() && positionOf(fallbackAnchor) >= 0)
                selected.insert(*fallbackAnchor);
            if (selected.contains(row))
                selected.remove(row);
            else
                selected.insert(row);
            anchor = row;
            isExplicit = true;
        } else {
            selected = {row};
            anchor = row;
            isExplicit = false;
        }
    }

    friend bool operator==(const SidebarRangeSelection&, const SidebarRangeSelection&) = default;
};

// One answer of the grading sidebar: a student and a question label.
struct GradingSidebarSelection {
    QUuid studentID;
    QString questionNumber;
    friend bool operator==(const GradingSidebarSelection&, const GradingSidebarSelection&) = default;
    friend size_t qHash(const GradingSidebarSelection& s, size_t seed = 0)
    {
        return qHashMulti(seed, s.studentID, s.questionNumber);
    }
};

} // namespace zv
