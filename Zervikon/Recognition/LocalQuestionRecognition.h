#pragma once
// The on-device recognition of question starts on a student's pages: the values its steps share
// (prepared pages with their margin strips and numbered tiles, question excerpts of the exercise
// and solution PDFs, a run's result), page preparation, the reference excerpts and the small image
// steps they are built from.
//
// Everything here is synchronous and stateless and may run on any worker thread, never on the UI
// thread. Positions are unit page coordinates: 0 to 1 of the page's width and height, origin at the
// top-left corner, y downwards.
#include "Platform/Ocr/TextRecognition.h"
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/QuestionLayout/QuestionCandidate.h"
#include "Zervikon/QuestionLayout/QuestionContentEvidence.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"

#include <QImage>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace zv::LocalQuestionRecognition {

// Why a model reading failed: the system model cannot read images, or the reply is unusable.
using ReadError = LocalQuestionReadError;

// A margin strip offered to the strip prompt.
struct Strip {
    QString id;    // "A" … "D"
    QImage image;  // the strip cut out of the full render
    QRectF bounds; // where it lies on the page
};

// A numbered piece of the margin drawn on a tile sheet.
struct Tile {
    QString id;    // "R01", "R02" …
    QRectF crop;   // the part of the page the tile shows
    QRectF anchor; // the position given to a label read in the tile
    friend bool operator==(const Tile& a, const Tile& b)
    {
        return a.id == b.id && exactlyEqual(a.crop, b.crop) && exactlyEqual(a.anchor, b.anchor);
    }
};

inline constexpr double defaultBodyTop = 0.1;

// One scan page prepared for recognition.
struct Page {
    PageRef ref;
    QImage image;                  // the page reduced to 980 pixels on its longer side
    QList<Strip> strips;           // in making order
    QList<PDFTextBox> labels;      // text boxes that can carry a question label
    QList<PDFTextBox> answerLines; // the page's recognised text lines
    QList<Tile> tiles;             // in numbering order
    QList<QImage> tileSheets;      // the images the tiles are drawn on
    std::optional<double> margin;  // x of the score-margin line
    std::optional<double> columnSplit;
    double bodyTop = defaultBodyTop; // y where the answer body starts, below the printed header
    bool hasBodyWork = false;        // pages without work are skipped by a run
};

// One question's excerpt of the exercise and solution PDFs.
struct Reference {
    QString number;
    std::optional<QImage> image;
    QList<QString> texts;
};

// The excerpt of one question from one reference PDF.
struct ReferenceFragment {
    QString text;
    std::optional<QImage> image;
};

// What a run returns.
struct Result {
    QMap<QString, QuestionCandidate> positions; // where each found question's work starts
    QSet<QString> referenceMatches;             // labels placed by a match with the references
    qint64 failures = 0;                        // failed model calls, cancellation not counted
    QMap<QString, double> knownEnds;            // answer ends of the confirmed labels
};

// ---- Page preparation

// Prepares `page` of its scan's opened document, with the page's stored text lines (none: they are
// recognised here) and whether it is the front of an exam sheet (none: unknown). Beside a printed
// margin line the labels written in the margin are read one by one against `questions` (the
// expected question numbers; none: only the strips are read). Throws CancellationError when
// stopped (checked on entry and before each strip), PDFSupportError::pageUnavailable when the
// document has no such page, and the errors of rendering it (PDFSupportError::imageUnavailable).
Page prepare(const PageRef& page, const pdf::Document& document, const std::optional<QList<PDFTextBox>>& existingOCR,
             std::optional<bool> isSheetFront, const QList<QString>& questions = {}, std::stop_token stop = {});

// ---- Reference excerpts

// Every question's excerpt of the exercise and solution PDFs, in question order; questions found
// in neither have none. Only CancellationError is thrown (checked before every question).
QList<Reference> prepareReferences(const std::optional<QByteArray>& solution, const std::optional<QByteArray>& exercise,
                                   const QList<Question>& questions, std::stop_token stop = {});
// The excerpts of one reference PDF keyed by question number: the text and the cut-out picture of
// the first two places of each question. Empty for absent or unreadable data.
QMap<QString, ReferenceFragment> referenceFragments(const std::optional<QByteArray>& data,
                                                    const QList<Question>& questions, std::stop_token stop = {});
// The images one under the other on grey, 12 pixels apart, at most 970 pixels on the longer side;
// one image unchanged; none for none.
std::optional<QImage> combinedReference(const QList<QImage>& images);

// ---- Image steps

struct Crop {
    QImage image;
    QRectF bounds; // the unit rectangle actually cut (whole pixels, inside the image)
};
// The part of `image` under the unit rectangle, widened to whole pixels and cut to the image; none
// when nothing of it lies on the image.
std::optional<Crop> crop(const QImage& image, const QRectF& unit);
// `image` with its longer side at most `maxDimension` pixels (itself when it is no larger), drawn
// opaque with smooth filtering; null when the copy cannot be made.
QImage scaled(const QImage& image, int maxDimension);
// 8-bit grey values of `image` stretched over width × height on white, row by row from the top;
// none when the grid cannot be made.
std::optional<std::vector<std::uint8_t>> grayscale(const QImage& image, int width, int height);
// Whether there is ink around the unit point: more than 13 of 36 × 36 grey values at most 162.
bool hasInk(QPointF point, const QImage& image);
// The text lines of `image` as boxes in its unit coordinates (top-left origin), with up to two
// more readings per line that score at most 0.12 below the best when alternatives are asked for.
// Throws the recogniser's errors and CancellationError.
QList<PDFTextBox> readText(const QImage& image, bool languageCorrection, bool includeAlternatives,
                           std::stop_token stop = {},
                           const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// ---- Column split, margin tiles and tile sheets (steps of page preparation)

// The x at which the page's answer body divides into two columns: from the label anchors, else
// the line edges, else an ink gutter in the full render; none for a one-column page.
std::optional<double> detectColumnSplit(const QImage& fullRender, const QList<PDFTextBox>& lines, double bodyTop);
// The numbered places of one strip column's margin that may hold a label (at most 24, top to
// bottom), numbered on from `offset`.
QList<Tile> marginTiles(const QImage& fullRender, double left, double right, const QList<PDFTextBox>& labels,
                        qsizetype offset, double bodyTop);
// The tiles drawn on sheets of at most 15 (three per row), each with its identifier.
QList<QImage> tileSheets(const QImage& fullRender, const QList<Tile>& tiles);

// ---- Optical label candidates

// The question labels the page's label boxes read as, one candidate per box, merged.
QList<QuestionCandidate> opticalLabels(const Page& page, const QList<QString>& questions);
// Whether a label read from a marker may stand for one of the questions: the number itself, its
// leading digits ("2" for 2a), or its last letter alone ("a" for 2a).
bool allowed(const QString& label, const QList<QString>& questions);
// Candidates whose centres lie within 0.013 down and 0.045 across merged into the stronger one
// (readings joined), highest confidence first.
QList<QuestionCandidate> deduplicated(const QList<QuestionCandidate>& candidates);
// The page's text lines that count as student work, top to bottom.
QList<PDFTextBox> workRows(const Page& page);
// Bare subpart letters read strongly ("b") completed to their question ("2b") once an earlier
// subpart of the same number was read strongly or confirmed with page and anchor.
QMap<QString, QuestionCandidate> contextualSubparts(QMap<QString, QuestionCandidate> positions,
                                                    const QList<QString>& numbers,
                                                    const QMap<QString, PageRef>& confirmed,
                                                    const QMap<QString, QRectF>& anchors);
// "Earlier-page labels: 2b, 2c, 3. Later-page labels: 5, 6." for the page of rank `rank`; empty
// when no label lies on another page.
QString neighboringLabels(qsizetype rank, const QList<QString>& numbers, const QMap<QString, PageRef>& known,
                          const QHash<PageRef, qsizetype>& ranks);

// ---- Content candidates

// Question starts found from the wording of the page's work rows (confidence 0.91).
QList<QuestionCandidate> contentCandidates(const Page& page, const QList<QuestionCandidate>& labels,
                                           const QuestionContentEvidence& evidence);
// Whether a model's stated evidence for a match is backed by the reference's texts.
bool supportsCue(const QString& cue, const Reference& reference);

// ---- Margin strip and tile prompts

// One line of a strip reply: the strip's identifier (upper case), the point in fractions of the
// strip and the label text (lower case).
struct StripItem {
    QString key;
    double x = 0, y = 0;
    QString text;
    friend bool operator==(const StripItem&, const StripItem&) = default;
};
// The usable lines of a strip reply; throws ReadError(invalidModelResponse) when there are none
// and the reply does not abstain.
QList<StripItem> parse(const QString& reply);
// The reply's first 48 non-empty lines (of its first 4096 characters), trimmed.
QList<QString> responseLines(const QString& reply);
// The fields of one reply line, split at "|" (or at `alternateSeparator` when the line has no
// bar), trimmed of quotes, brackets and emphasis.
QList<QString> modelFields(const QString& line, std::optional<QChar> alternateSeparator = std::nullopt);
// "r7" -> "R07"; an identifier that is not R1 … R99 only upper-cased.
QString tileIdentifier(const QString& identifier);
// Some reply line says NONE.
bool modelAbstains(const QString& reply);
// The integer of a reply field: an optional sign and decimal digits; none for anything else or a
// value beyond 64 bits.
std::optional<qint64> replyInteger(QStringView field);

// The labels a model reads in the page's margin: the tile prompt when the page has tile sheets,
// else the strip prompt. One reader call at most; none for a page without work or strips. Throws
// the reader's errors and ReadError(invalidModelResponse).
QList<QuestionCandidate> modelLabels(const Page& page, const ModelReader& reader, const QList<QuestionCandidate>& labels,
                                     const QList<QString>& questions, const QString& context, std::stop_token stop = {});
QList<QuestionCandidate> tileCandidates(const Page& page, const ModelReader& reader,
                                        const QList<QuestionCandidate>& labels, const QList<QString>& questions,
                                        const QString& context, std::stop_token stop = {});

// ---- Reference-matching prompt

// A place on the page where a piece of work may start, offered to the model by its tag.
struct ReferenceRow {
    QString id; // "R01", "R02" …
    QPointF point;
    std::optional<QString> text;
    friend bool operator==(const ReferenceRow& a, const ReferenceRow& b)
    {
        return a.id == b.id && a.point == b.point && a.text == b.text;
    }
};
// The rows of the page (tiles with ink, then work rows), away from `excluding`, in reading order
// and numbered; at most 24.
QList<ReferenceRow> referenceRows(const Page& page, const QList<QRectF>& excluding);
// The writing area with each row's tag drawn at its side; null when it cannot be made.
QImage taggedWritingArea(const Page& page, const QList<ReferenceRow>& rows);
// Unlabelled work on the page matched with at most four references by the model (confidence
// 0.68); a row named for two questions gives nothing. Throws the reader's errors and
// ReadError(invalidModelResponse).
QList<QuestionCandidate> fallbackCandidates(const Page& page, const ModelReader& reader,
                                            const QList<Reference>& references, const QList<QRectF>& occupied,
                                            std::stop_token stop = {});

// ---- Answer ends

// The bottom y of each row of ink between x `start` and `end` below the body top, top to bottom.
QList<double> answerInkRows(const Page& page, double start, double end);
// Where each started answer ends on its page; none for an answer that runs on to the next page
// or whose end cannot be told.
QMap<QString, double> answerEnds(const QList<Page>& pages, const QMap<QString, QuestionCandidate>& starts);

// ---- The run

// Told the page's position in the run's pages before it is read for labels (false) or compared
// with the references (true).
using PageCallback = std::function<void(qsizetype position, bool comparing)>;
// Finds where each of `numbers` starts on the pages of one group: the optical pass, then (with a
// reader and open labels) the model pass and the reference pass, each aligned with the expected
// order; then the answer ends. Only CancellationError is thrown.
Result evaluate(const QList<Page>& pages, const QList<QString>& numbers, const QMap<QString, PageRef>& confirmed,
                const QMap<QString, QRectF>& confirmedAnchors, const QList<Reference>& references,
                const ModelReader& reader, const PageCallback& onPage, std::stop_token stop = {});

} // namespace zv::LocalQuestionRecognition
