// Placeholder until booklet support is built: each scan's sheet groups (as far as they hold
// project pages) are its sheets, in scan order, and every other page is a sheet of its own.
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"

namespace zv::BookletSupport {

QList<QList<PageRef>> linkingSheets(const Project& project)
{
    QList<QList<PageRef>> sheets;
    for (const ScanFile& scan : project.scans) {
        const QList<PageRef> pages = scan.pages();
        QSet<qint64> grouped;
        QList<QList<PageRef>> scanSheets;
        const QSet<qint64> present = [&] {
            QSet<qint64> s;
            for (const auto& p : pages)
                s.insert(p.pageIndex);
            return s;
        }();
        for (const auto& group : scan.physicalSheetGroups()) {
            QList<PageRef> sheet;
            for (qint64 index : group)
                if (present.contains(index) && !grouped.contains(index)) {
                    grouped.insert(index);
                    sheet.append(PageRef{scan.id, index});
                }
            if (!sheet.isEmpty())
                scanSheets.append(sheet);
        }
        sheets.append(scanSheets);
        for (const auto& page : pages)
            if (!grouped.contains(page.pageIndex))
                sheets.append(QList<PageRef>{page});
    }
    return sheets;
}

} // namespace zv::BookletSupport
