#pragma once
// The corrected A4 document and the A3 overprint. Both are vector PDFs: every scan page is placed
// as a form XObject with the corrections drawn over it, so the scans' images are carried over as
// they are, never rasterised or re-encoded.
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/PDFExportRecords.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>
#include <stop_token>

class QPageLayout;

namespace zv {
namespace pdf {
struct WrittenPage;
}

// One scan page of the A4 export with what is drawn on it.
struct PDFExportPage {
    QByteArray pdfData; // the whole PDF of the scan the page belongs to
    qint64 pageIndex = 0;
    QList<PDFExportMark> marks;
    QList<PDFExportScore> scores;
    QList<ExamPaperAnnotation> paperAnnotations;
    friend bool operator==(const PDFExportPage&, const PDFExportPage&) = default;
};

// One half of an A3 side; a blank half without a page index.
struct PDFOverprintHalf {
    std::optional<qint64> scanPageIndex;
    QList<PDFExportMark> marks;
    QList<PDFExportScore> scores;
    QList<ExamPaperAnnotation> paperAnnotations;
    friend bool operator==(const PDFOverprintHalf&, const PDFOverprintHalf&) = default;
};

// One landscape A3 side: two halves and the printer calibration of this side.
struct PDFOverprintSide {
    PDFOverprintHalf left;
    PDFOverprintHalf right;
    QPointF offsetMM; // millimetres, x to the right, y downwards
    friend bool operator==(const PDFOverprintSide&, const PDFOverprintSide&) = default;
};

struct ExportedPDFDocument {
    QByteArray data;
    // For each output page, where the scan image lies on it (unit coordinates, top-left origin);
    // empty for the overprint.
    QList<QRectF> imageBounds;

    // The region of a scan page on its exported page, or none for a page outside the export.
    std::optional<ReferenceLocation> exportLocation(const ReferenceLocation& location) const;
};

namespace PDFSupport {

inline constexpr QSizeF a4PageSize{595.28, 841.89};
inline constexpr double pointsPerMillimetre = 72.0 / 25.4;
inline constexpr QSizeF a3SheetSize{420 * pointsPerMillimetre, 297 * pointsPerMillimetre};
// The A3 paper size given to print settings.
inline constexpr QSizeF a3PaperSize{1190.55, 841.89};

// Every page on its own A4 page, scaled to fit and centred on white, with the corrections (and
// comment backings) over it when asked. Throws PDFSupportError or CancellationError.
ExportedPDFDocument renderA4(const QList<PDFExportPage>& pages, bool includeCorrections, const QColor& ink,
                             std::stop_token cancel = {});
QByteArray exportA4(const QList<PDFExportPage>& pages, const QColor& ink = correctionInk(), std::stop_token cancel = {});

// The A4 export as pages not yet written (pdf::PartsDocument writes them): every page drawn on
// its own, or taken from `store` when unchanged since the last export composed with it; the store
// then keeps this export's pages. Each page comes out the same whether drawn or kept. Throws like
// renderA4.
struct ComposedA4 {
    QList<std::shared_ptr<const pdf::WrittenPage>> pages;
    QList<QRectF> imageBounds;
    int drawn = 0; // pages drawn anew
};
class A4PageStore;
ComposedA4 composeA4(const QList<PDFExportPage>& pages, bool includeCorrections, const QColor& ink, A4PageStore& store,
                     std::stop_token cancel = {});

// The pages of the last A4 export composed with it, kept so that a page whose scan page,
// corrections and ink are unchanged is composed again without being drawn. A scan is known by its
// bytes (the buffer, which the store keeps). Safe to share between threads.
class A4PageStore {
public:
    A4PageStore();
    ~A4PageStore();
    A4PageStore(const A4PageStore&) = delete;
    A4PageStore& operator=(const A4PageStore&) = delete;

private:
    friend ComposedA4 composeA4(const QList<PDFExportPage>&, bool, const QColor&, A4PageStore&, std::stop_token);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One landscape A3 page per side. With scan bytes each half shows its scan page stretched over the
// half (previews); the corrections are shifted by the side's calibration offset. Throws
// PDFSupportError or CancellationError.
ExportedPDFDocument renderA3Overprint(const QList<PDFOverprintSide>& sides, const std::optional<QByteArray>& scanData,
                                      bool includeCorrections, const QColor& ink, std::stop_token cancel = {});
// The overprint itself: only the corrections, on transparent sheets.
QByteArray exportA3Overprint(const QList<PDFOverprintSide>& sides, const QColor& ink = correctionInk(),
                             std::stop_token cancel = {});

// Where a half's scan page lies on the A3 side once shifted by the calibration (unit coordinates).
QRectF a3OverprintImageBounds(bool right, QPointF offsetMM);
// The printable area of a landscape A3 sheet under the given print settings (unit coordinates,
// top-left origin); the whole sheet when they report none. The settings are not changed.
QRectF a3PrintableBounds(const QPageLayout& printSettings);

} // namespace PDFSupport
} // namespace zv
