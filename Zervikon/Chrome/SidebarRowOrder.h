#pragma once
// The one rule for arrow-key stepping through a sidebar: in display order, skipping rows the search
// or a filter hides, without wrapping around.
#include <QList>
#include <QSet>
#include <optional>

namespace zv {

template <class Row>
std::optional<Row> nextVisibleSidebarRow(const std::optional<Row>& after, const QList<Row>& ordered,
                                         const QSet<Row>& visible, bool forward)
{
    const qsizetype i = after ? ordered.indexOf(*after) : -1;
    if (i >= 0) {
        if (forward) {
            for (qsizetype j = i + 1; j < ordered.size(); ++j)
                if (visible.contains(ordered.at(j)))
                    return ordered.at(j);
        } else {
            for (qsizetype j = i - 1; j >= 0; --j)
                if (visible.contains(ordered.at(j)))
                    return ordered.at(j);
        }
        return std::nullopt;
    }
    if (forward) {
        for (const Row& r : ordered)
            if (visible.contains(r))
                return r;
    } else {
        for (qsizetype j = ordered.size() - 1; j >= 0; --j)
            if (visible.contains(ordered.at(j)))
                return ordered.at(j);
    }
    return std::nullopt;
}

} // namespace zv
