#pragma once
// Booklet scans: how imported PDFs become logical A4 pages, the linking sheets of a project, the
// overprint sheets of a scan and the version-1 booklet migration. Stateless functions.
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Records.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

namespace zv {
struct Project;
class ScanFile;

namespace BookletSupport {

// One logical page: a whole source page, or the left (0) or right (1) half of a spread.
struct Part {
    qint64 sourceIndex = 0;
    std::optional<int> half;
    friend bool operator==(const Part&, const Part&) = default;
};

// How the pages of one source PDF become logical pages.
struct Layout {
    QList<Part> parts;                        // logical page order
    QMap<qint64, QList<qint64>> destinations; // source index -> logical indices, ascending
    QList<QList<qint64>> groups;              // logical indices of each physical sheet
    bool hasHalves() const;
};

// The spread test on a page's size as shown (rotation applied), in points: about A3 landscape.
bool isSpread(double shownWidth, double shownHeight);

// The overprint sheet of a group of two or four logical indices: front left = last, front
// right = first; with four a back of the second (left) and third (right). No source boxes.
OverprintSheet sheet(const QList<qint64>& group);

// A new scan of logical pages from imported PDF bytes. Spreads are cut into A4 halves in
// reading order; a PDF without spreads keeps its bytes, or its pages under a flat page tree when
// qpdf and Poppler read the tree differently (pdf::withSoundPageTree). Throws PDFSupportError
// (invalidScan with the name when the bytes do not open in both, have no page, are locked (then
// lockedScan), or their pages cannot be brought to one count).
ScanFile importScan(const QString& name, const QByteArray& data);

// The logical pages of PDF bytes as (source index, half). Throws PDFSupportError::invalidPDF.
QList<Part> logicalPageMapping(const QByteArray& data);

// The linking sheets of a project: every present scan page in exactly one sheet; sheets ordered
// by their first page in scan order, pages within a sheet in scan order. Computed on each call:
// a caller that asks often takes them from LinkingValues.
QList<QList<PageRef>> linkingSheets(const Project& project);

// The first sheet that holds the page; empty when none does.
QSet<PageRef> linkingSheet(const PageRef& page, const Project& project);
QSet<PageRef> linkingSheet(const PageRef& page, const QList<QList<PageRef>>& sheets);

// The scan's overprint sheets that still fit its PDF; empty when any of them does not.
QList<OverprintSheet> overprintSheets(const ScanFile& scan);

// Rewrites the spread scans of a version-1 project into logical pages and moves every page,
// question link, mark and page analysis onto them. Throws PDFSupportError; callers run it on a
// copy, as scans rewritten before the error stay rewritten.
void migrate(Project& project);

} // namespace BookletSupport
} // namespace zv
