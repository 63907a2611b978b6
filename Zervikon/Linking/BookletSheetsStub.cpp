// Placeholder until booklet support is built: the stored sheets of a scan, without those whose
// pages are all removed; sheets are not yet derived from booklet page groups.
#include "Zervikon/Linking/BookletSupport.h"

#include "Zervikon/Model/ScanFile.h"

namespace zv::BookletSupport {

QList<OverprintSheet> overprintSheets(const ScanFile& scan)
{
    QList<OverprintSheet> result;
    if (!scan.overprintSheets)
        return result;
    const QSet<qint64> removed = scan.removedPageIndices.value_or(QSet<qint64>());
    for (const OverprintSheet& sheet : *scan.overprintSheets) {
        QList<qint64> pages{sheet.front.leftPageIndex, sheet.front.rightPageIndex};
        if (sheet.back)
            pages << sheet.back->leftPageIndex << sheet.back->rightPageIndex;
        if (std::any_of(pages.begin(), pages.end(), [&](qint64 p) { return !removed.contains(p); }))
            result.append(sheet);
    }
    return result;
}

} // namespace zv::BookletSupport
