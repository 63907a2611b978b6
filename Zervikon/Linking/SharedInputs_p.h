#pragma once
// Memoisation of derived groupings without a revision counter: a cache keeps shallow copies of
// the project fields it read. Any write to such a field detaches it from the copy, so "still
// shares its data with the copy" means "unchanged", and a kept copy can never be freed and its
// address reused while the entry lives.
#include "Zervikon/Model/Project.h"

#include <optional>

namespace zv::linking {

template <class T> bool sameData(const QList<T>& a, const QList<T>& b) { return a.isSharedWith(b); }
template <class K, class V> bool sameData(const QMap<K, V>& a, const QMap<K, V>& b) { return a.isSharedWith(b); }
// QSet has no identity test; its equality starts with one.
template <class T> bool sameData(const QSet<T>& a, const QSet<T>& b) { return a == b; }
template <class T> bool sameData(const std::optional<T>& a, const std::optional<T>& b)
{
    return a.has_value() == b.has_value() && (!a || sameData(*a, *b));
}

// The fields the linking sheets are computed from.
struct SheetInputs {
    QList<ScanFile> scans;
    std::optional<QList<QList<PageRef>>> manualLinkingSets;
    std::optional<QSet<PageRef>> ungroupedLinkingPages;
    QMap<PageRef, PageAnalysis> ocr;

    static SheetInputs of(const Project& p)
    {
        return {p.scans, p.manualLinkingSets, p.ungroupedLinkingPages, p.ocr};
    }
    bool matches(const Project& p) const
    {
        return sameData(scans, p.scans) && sameData(manualLinkingSets, p.manualLinkingSets) &&
               sameData(ungroupedLinkingPages, p.ungroupedLinkingPages) && sameData(ocr, p.ocr);
    }
};

} // namespace zv::linking
