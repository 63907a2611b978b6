#pragma once
// Question-label markers at the start of recognised text lines ("Vraag 3b", "4a)", "(2)"), their
// anchor rectangles on a scan page, and the band of the following page on which an answer that
// runs off the bottom of a page continues. Pure functions in unit page coordinates (y downwards),
// safe on any thread.
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/PageAnalysis.h"

#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <optional>

namespace zv::StudentQuestionLocations {

// A question marker at the start of a text.
struct Marker {
    QString label;           // lower case: "3", "12", "3b" or a single letter
    bool isExplicit = false; // introduced by a question word or an exercise abbreviation
    qsizetype length = 0;    // UTF-16 length of the whole match, closing punctuation not counted
    friend bool operator==(const Marker&, const Marker&) = default;
};

// The marker at the start of `text`: an explicit one ("Opgave 3", "ex. 4a"), else a plain one
// ("3)", "(2b", "a."), else, when allowed, an unpunctuated one ("12 (b)").
std::optional<Marker> leadingMarker(QStringView text, bool allowUnpunctuated = false);

// The part of `box` that holds the label of question `number` at its left end; none when nothing
// of it lies on the page.
std::optional<QRectF> labelAnchor(const PDFTextBox& box, const QString& number);

// The anchors of the questions on one page: for each question with exactly one usable marker
// (explicit markers beating plain ones), keyed by the number as given. Lines at x 0.65 or more,
// below `minimumConfidence`, or with letter-only labels give no anchor.
QMap<QString, QRectF> find(const PageAnalysis* analysis, const QList<QString>& questionNumbers,
                           float minimumConfidence);

// The full-width band of the following page on which an answer that starts at `startsAt` on the
// previous page and runs to its bottom continues, ending above `nextHeading` (another question's
// anchor on the following page); none when the previous page has no writing low down or the
// following page none near its top.
std::optional<QRectF> continuationRegion(const QList<PDFTextBox>& previousLines, const QList<PDFTextBox>& followingLines,
                                         double startsAt, std::optional<double> nextHeading);

namespace Internal {

// A usable label line of a page: the marker `find` reads there, its anchor and the line's confidence.
struct LabelLine {
    Marker marker;
    QRectF anchor;
    float confidence = 0;
};
// The lines of a page that `find` may use at any minimum confidence, in stored order.
QList<LabelLine> labelLines(const PageAnalysis* analysis);
// `find` over lines already read.
QMap<QString, QRectF> anchorsOf(const QList<LabelLine>& lines, const QList<QString>& questionNumbers,
                                float minimumConfidence);

} // namespace Internal
} // namespace zv::StudentQuestionLocations
