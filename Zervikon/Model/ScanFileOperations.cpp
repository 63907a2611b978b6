// The pages of a scan and its sheet groupings.
#include "Zervikon/Model/ScanFile.h"

#include "Platform/Pdf/PdfInfo.h"

namespace zv {

ScanFile::ScanFile(QUuid scanID, QString scanName, QByteArray bytes, std::optional<QList<QList<qint64>>> groups,
                   std::optional<QList<OverprintSheet>> sheets, std::optional<QSet<qint64>> removed,
                   std::optional<qint64> knownPageCount)
    : id(scanID), name(std::move(scanName)), bookletPageGroups(std::move(groups)), overprintSheets(std::move(sheets)),
      removedPageIndices(std::move(removed)), data_(std::move(bytes))
{
    // Counts from data_ because `bytes` has already been moved from here. A known count is taken
    // as given, without checking it against the PDF.
    pageCount_ = knownPageCount ? *knownPageCount : pdf::pageCount(data_);
}

QList<qint64> OverprintSheet::pageIndices() const
{
    // With front left 3, front right 0, back left 1 and back right 2 this gives 0, 1, 2, 3.
    if (back)
        return {front.rightPageIndex, back->leftPageIndex, back->rightPageIndex, front.leftPageIndex};
    return {front.rightPageIndex, front.leftPageIndex};
}

namespace {

QList<QList<qint64>> sheetPages(const QList<OverprintSheet>& sheets)
{
    QList<QList<qint64>> groups;
    groups.reserve(sheets.size());
    for (const auto& sheet : sheets)
        groups.append(sheet.pageIndices());
    return groups;
}

} // namespace

QList<PageRef> ScanFile::pages() const
{
    QList<PageRef> result;
    result.reserve(pageCount_);
    // An absent set and an empty one both mean that nothing was removed. The remaining pages keep
    // their PDF index: three pages with 1 removed give 0 and 2.
    const bool anyRemoved = removedPageIndices && !removedPageIndices->isEmpty();
    for (qint64 i = 0; i < pageCount_; ++i)
        if (!anyRemoved || !removedPageIndices->contains(i))
            result.append(PageRef{id, i});
    return result;
}

QList<QList<qint64>> ScanFile::physicalSheetGroups() const
{
    // Booklet groups come first here, while confirmedExamSheetGroups asks the overprint sheets
    // first. Removed pages are not filtered out of the groups.
    if (bookletPageGroups && !bookletPageGroups->isEmpty())
        return *bookletPageGroups;
    if (overprintSheets)
        return sheetPages(*overprintSheets);
    return {};
}

QList<QList<qint64>> ScanFile::confirmedExamSheetGroups() const
{
    if (overprintSheets && !overprintSheets->isEmpty())
        return sheetPages(*overprintSheets);
    QList<QList<qint64>> confirmed;
    if (!bookletPageGroups)
        return confirmed;
    for (const auto& group : *bookletPageGroups) {
        if (group.size() != 4)
            continue;
        // With 8 pages, {4, 5, 6, 7} passes because 7 < 8; {5, 6, 7, 8} runs past the end and {0,
        // 2, 1, 3} is out of order, so both are skipped.
        const qint64 n = group[0];
        const bool consecutive = group[1] == n + 1 && group[2] == n + 2 && group[3] == n + 3;
        if (consecutive && n >= 0 && n + 3 < pageCount_)
            confirmed.append(group);
    }
    return confirmed;
}

QList<qint64> ScanFile::confirmedExamFrontIndices() const
{
    QList<qint64> fronts;
    for (const auto& group : confirmedExamSheetGroups())
        if (!group.isEmpty())
            fronts.append(group.first());
    return fronts;
}

bool ScanFile::hasOverprintPages() const
{
    // A present but empty sheet list still takes precedence over the booklet groups, and the
    // result is then false.
    const QList<QList<qint64>> groups = overprintSheets ? sheetPages(*overprintSheets) : bookletPageGroups.value_or(QList<QList<qint64>>());
    for (const auto& group : groups)
        for (qint64 index : group)
            if (index >= 0 && index < pageCount_ && !(removedPageIndices && removedPageIndices->contains(index)))
                return true;
    return false;
}

} // namespace zv
