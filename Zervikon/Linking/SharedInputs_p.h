#pragma once
// The fields memoised derived groupings are computed from (see Model/SharedData.h).
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/SharedData.h"

#include <optional>

namespace zv::linking {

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
