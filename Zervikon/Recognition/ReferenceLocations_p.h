#pragma once
// The steps of the reference heading search, and the grey page image both reference searches
// measure ink in.
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/ReferenceLocation.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Pdf/PdfPageText.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace zv::Recognition::Internal {

// A pattern with Unicode classes (\d, \b and \p{L} beyond ASCII), compiled on first use and only
// matched afterwards, which is safe from any thread.
QRegularExpression unicodePattern(const QString& pattern);

// An 8-bit grey image of a page: 0 black, 255 white, rows from the top.
struct ReferenceInk {
    int width = 0;
    int height = 0;
    qsizetype bytesPerRow = 0;
    QByteArray pixels; // height × bytesPerRow

    // The page rendered with its longer side `maxDimension` pixels; none when it cannot be drawn.
    static std::optional<ReferenceInk> render(const pdf::Page& page, int maxDimension);
    static std::optional<ReferenceInk> of(const QImage& image);
    // The unit bounds of the pixels below 224 in rows [firstRow, endRow), over the whole width;
    // none when there are none.
    std::optional<QRectF> darkBounds(int firstRow, int endRow) const;
};

// The number part of a label: its leading run of numeric characters (empty when it starts with
// none).
QString referenceFamily(QStringView label);
// A family followed by exactly one ASCII letter, such as 3a or 12b.
bool isPartLabel(QStringView label);

// What the search looks for, from the questions' lowercased labels.
struct ReferenceLabels {
    QStringList expected;                     // in question order, duplicates kept
    QSet<QString> requested;                  // the same as a set
    QMap<QString, QStringList> partsByFamily; // the part labels of each family, in question order
    static ReferenceLabels of(const QList<Question>& questions);
};

struct ReferenceHeading {
    QString label;  // lowercased: 3, 3b
    QString family; // 3
    QRectF bounds;
    bool isBarePart = false; // made from a part letter printed under a question heading
};

struct ReferencePartMarker {
    QString suffix; // the lowercased letter
    QRectF bounds;
};

// What the four patterns find on one page, in text order.
struct HeadingScan {
    QList<ReferenceHeading> headings;
    QList<ReferencePartMarker> markers;
    double footerY = 1; // top of the page-count footer, 1 without one
};
HeadingScan scanTextLayer(const pdf::PageText& text, const ReferenceLabels& labels);
// Recognised lines: the same patterns per line, each rectangle the whole line.
HeadingScan scanLines(const QList<PDFTextBox>& lines, const ReferenceLabels& labels);

// The page's headings from top to bottom: sorted, bare part letters turned into headings,
// repeated part letters repaired.
QList<ReferenceHeading> orderedHeadings(const HeadingScan& scan, const ReferenceLabels& labels);
void recoverRepeatedReferenceParts(QList<ReferenceHeading>& headings, const QStringList& expected);

// The region of each heading (same order): from just above it to just above the next heading or
// the footer, shrunk to the ink in between (with `ink`) and joined with the heading.
QList<QRectF> headingRegions(const QList<ReferenceHeading>& headings, double footerY, const ReferenceInk* ink);

// Locations found so far, in the order added (pages ascending, headings top to bottom).
struct FoundLocations {
    QMap<QString, QList<ReferenceLocation>> byLabel;
    QMap<QString, QList<ReferenceLocation>> byFamily;
    void add(const ReferenceHeading& heading, const ReferenceLocation& location);
};
// One location per question that can be placed, keyed by the number as stored.
QMap<QString, ReferenceLocation> chooseLocations(const QList<Question>& questions, const FoundLocations& found,
                                                 const ReferenceLabels& labels);

} // namespace zv::Recognition::Internal
