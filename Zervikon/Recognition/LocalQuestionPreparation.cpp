// Page preparation of the question recognition: one scan page rendered and read, its body top,
// whether it carries work, the printed score-margin line, the column split, the margin strips with
// the labels read in them, and the numbered margin tiles on their sheets.
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Zervikon/Recognition/LocalQuestionMarginLabels_p.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/ExamPaper/ExamPaperRecognition.h"
#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <limits>

namespace zv::LocalQuestionRecognition {

namespace {

constexpr int fullRenderSize = 2000;
constexpr int reducedSize = 980;
constexpr double headerBodyTop = 0.145;
constexpr double plainBodyTop = 0.042;
// Strips: the upper one from a little above the body top, the lower one to near the page's foot.
constexpr double stripOverlap = 0.009;
constexpr double upperStripBottom = 0.53;
constexpr double lowerStripTop = 0.5;
constexpr double stripBottom = 0.97;
// The margin's writing: from clear of the scan's edge to just left of the margin line.
constexpr double marginZoneLeft = 0.012;
constexpr double marginZoneGap = 0.004;
// A printed header's fields lie in the top quarter of the page; the margin's writing starts a little below them.
constexpr double headerReach = 0.25;
constexpr double headerClearance = 0.005;

struct StripColumn {
    double left = 0, right = 0;
    QString top, bottom;
};

// The page's text recognition; a failure leaves the page without boxes.
QList<PDFTextBox> readOrNothing(const QImage& image, bool languageCorrection, bool includeAlternatives,
                                const std::stop_token& stop)
{
    try {
        return readText(image, languageCorrection, includeAlternatives, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throwIfCancelled(stop);
        return {};
    }
}

qsizetype letterOrNumberCount(const QString& text)
{
    qsizetype count = 0;
    for (const char32_t c : text.toUcs4())
        if (QChar::isLetterOrNumber(c))
            ++count;
    return count;
}

// A body line that is readable text.
bool textShowsWork(const QList<PDFTextBox>& boxes, double bodyTop)
{
    return std::any_of(boxes.cbegin(), boxes.cend(), [bodyTop](const PDFTextBox& box) {
        const double mid = box.bounds.center().y();
        return mid >= bodyTop && mid <= 0.96 && box.bounds.width() >= 0.012 && box.confidence >= 0.45f &&
               letterOrNumberCount(box.text) > 1;
    });
}

// Ink in the body beyond printed rules: full-height margin lines and horizontal rules are passed over.
bool inkShowsWork(const QImage& fullRender, double bodyTop)
{
    constexpr int width = 356, height = 500, dark = 174;
    const auto body = crop(fullRender, QRectF(0.05, bodyTop, 0.89, 0.95 - bodyTop));
    if (!body)
        return true;
    const auto grid = grayscale(body->image, width, height);
    if (!grid)
        return true;
    std::array<bool, width> rule{};
    for (int x = 0; x < width; ++x) {
        int count = 0;
        for (int y = 0; y < height; ++y)
            count += (*grid)[size_t(y) * width + size_t(x)] < dark;
        rule[size_t(x)] = count > 125;
    }
    int total = 0, inkRows = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = grid->data() + size_t(y) * width;
        int count = 0;
        for (int x = 0; x < width; ++x)
            count += !rule[size_t(x)] && row[x] < dark;
        if (count > 142)
            continue;
        total += count;
        if (count >= 4)
            ++inkRows;
        if (total > 54 || inkRows > 7)
            return true;
    }
    return false;
}

// The printed vertical line beside the margin: a thin dark column, much stronger than the rest.
// The grid is area-averaged, which lightens a thin printed line, and scans are skewed up to a
// degree, so the line wanders over neighbouring columns: a pixel counts at most 215 and 20 below
// its neighbours 4 columns away, and a row counts for a column when the column or one beside it
// has such a pixel. Of columns that count alike, the one with most such pixels of its own wins.
std::optional<double> scoreMarginLine(const QImage& fullRender)
{
    constexpr int width = 320, height = 460, firstColumn = 19, lastColumn = 115, firstRow = 78, lastRow = 422;
    constexpr int darkest = 215, contrast = 20, wander = 1;
    const auto grid = grayscale(fullRender, width, height);
    if (!grid)
        return std::nullopt;
    constexpr int rows = lastRow - firstRow + 1;
    std::array<int, lastColumn - firstColumn + 1> counts{}, own{};
    for (int y = firstRow; y <= lastRow; ++y) {
        const std::uint8_t* row = grid->data() + size_t(y) * width;
        std::array<bool, width> line{};
        for (int x = firstColumn - wander; x <= lastColumn + wander; ++x) {
            const int p = row[x];
            line[size_t(x)] = p <= darkest && (row[x - 4] + row[x + 4]) / 2 - p >= contrast;
        }
        for (int x = firstColumn; x <= lastColumn; ++x) {
            own[size_t(x - firstColumn)] += line[size_t(x)];
            for (int d = -wander; d <= wander; ++d)
                if (line[size_t(x + d)]) {
                    ++counts[size_t(x - firstColumn)];
                    break;
                }
        }
    }
    const auto fraction = [&](int x) { return double(counts[size_t(x - firstColumn)]) / rows; };
    int best = firstColumn;
    for (int x = firstColumn + 1; x <= lastColumn; ++x) {
        const size_t i = size_t(x - firstColumn), b = size_t(best - firstColumn);
        if (counts[i] > counts[b] || (counts[i] == counts[b] && own[i] > own[b]))
            best = x;
    }
    const double strongest = fraction(best);
    if (strongest < 0.24)
        return std::nullopt;
    QList<double> others;
    for (int x = firstColumn; x <= lastColumn; ++x)
        if (std::abs(x - best) >= 5)
            others.append(fraction(x));
    if (others.isEmpty())
        return double(best) / width;
    std::sort(others.begin(), others.end());
    if (strongest >= others[others.size() / 2] + 0.15)
        return double(best) / width;
    return std::nullopt;
}

// The foot of the printed header's line of fields ("Klas: … Datum: …") among the page's text
// lines, or none.
std::optional<double> headerFoot(const QList<PDFTextBox>& boxes)
{
    static const QRegularExpression fields(QStringLiteral(R"((?i)\b(naam|name|datum|date|klas|class|cijfer)\b)"));
    std::optional<double> foot;
    for (const PDFTextBox& box : boxes)
        if (box.bounds.center().y() < headerReach && fields.match(box.text).hasMatch())
            foot = std::max(foot.value_or(0.0), box.bounds.bottom());
    return foot;
}

// The labels written in the margin left of the margin line at `margin`, from the column's left
// edge (clear of the scan's edge) and from just above the body top, below a printed header the
// page's text shows, to the foot of the strips.
QList<PDFTextBox> marginLabels(const QImage& full, double columnLeft, double margin, double bodyTop,
                               const QList<PDFTextBox>& boxes, const QList<QString>& questions,
                               const std::stop_token& stop)
{
    const double left = std::max(columnLeft, marginZoneLeft);
    const double top = std::max(bodyTop - stripOverlap, headerFoot(boxes).value_or(0.0) + headerClearance);
    const double right = margin - marginZoneGap;
    if (!(right > left))
        return {};
    QList<PDFTextBox> labels;
    const MarginInk ink = marginInk(full, QRectF(left, top, right - left, stripBottom - top));
    for (const QRect& piece : ink.pieces) {
        throwIfCancelled(stop);
        labels += readMarginPiece(ink, piece, questions, stop);
    }
    return labels;
}

QList<StripColumn> stripColumns(std::optional<double> margin, std::optional<double> split)
{
    const double limit = split ? *split - 0.008 : 0.46;
    StripColumn first;
    first.left = std::max(0.0, margin ? std::min(*margin - 0.17, 0.05) : 0.12 - 0.1);
    first.right = margin ? std::min(*margin + 0.12, limit) : std::min(limit, 0.36);
    first.top = QStringLiteral("A");
    first.bottom = QStringLiteral("B");
    QList<StripColumn> columns{first};
    if (split)
        columns.append({std::max(*split - 0.015, first.left), std::min(*split + 0.21, 0.89), QStringLiteral("C"),
                        QStringLiteral("D")});
    return columns;
}

} // namespace

Page prepare(const PageRef& ref, const pdf::Document& document, const std::optional<QList<PDFTextBox>>& existingOCR,
             std::optional<bool> isSheetFront, const QList<QString>& questions, std::stop_token stop)
{
    throwIfCancelled(stop);
    const std::optional<pdf::Page> pdfPage = ref.pageIndex >= 0 && ref.pageIndex <= std::numeric_limits<int>::max()
                                                 ? document.page(int(ref.pageIndex))
                                                 : std::nullopt;
    if (!pdfPage)
        throw PDFSupportError::pageUnavailable(ref.pageIndex);
    const QImage full = PDFSupport::renderPage(*pdfPage, fullRenderSize);
    QImage reduced = scaled(full, reducedSize);
    if (reduced.isNull())
        reduced = full;

    Page page;
    page.ref = ref;
    page.image = reduced;
    page.answerLines = existingOCR ? *existingOCR : readOrNothing(reduced, true, false, stop);
    const QList<PDFTextBox>& boxes = page.answerLines;
    page.bodyTop = ExamPaperRecognition::header(boxes) || isSheetFront == true ? headerBodyTop : plainBodyTop;
    if (!textShowsWork(boxes, page.bodyTop) && !inkShowsWork(full, page.bodyTop))
        return page;
    page.hasBodyWork = true;

    page.margin = scoreMarginLine(full);
    page.columnSplit = detectColumnSplit(full, boxes, page.bodyTop);
    const QList<StripColumn> columns = stripColumns(page.margin, page.columnSplit);

    // Beside a printed margin line the first column's labels stand in the margin: its pieces of
    // writing are read one by one, the printed rules and the line taken out, in place of reading
    // the column's strips as a whole.
    const bool readsMargin = page.margin && !questions.isEmpty();
    QList<PDFTextBox> stripLabels;
    if (readsMargin)
        stripLabels = marginLabels(full, columns.front().left, *page.margin, page.bodyTop, boxes, questions, stop);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const StripColumn& column = columns[c];
        const std::array strips{std::tuple{column.top, page.bodyTop - stripOverlap, upperStripBottom},
                                std::tuple{column.bottom, lowerStripTop, stripBottom}};
        for (const auto& [id, top, bottom] : strips) {
            throwIfCancelled(stop);
            const auto cut = crop(full, QRectF(column.left, top, column.right - column.left, bottom - top));
            if (!cut)
                continue;
            page.strips.append({id, cut->image, cut->bounds});
            if (readsMargin && c == 0)
                continue;
            const QRectF& s = cut->bounds;
            for (const PDFTextBox& box : readOrNothing(cut->image, false, true, stop)) {
                if (!StudentQuestionLocations::leadingMarker(box.text, true))
                    continue;
                const QRectF& b = box.bounds;
                stripLabels.append({box.text, box.confidence,
                                    QRectF(s.left() + b.left() * s.width(), s.top() + b.top() * s.height(),
                                           b.width() * s.width(), b.height() * s.height())});
            }
        }
    }

    page.labels = stripLabels;
    for (const PDFTextBox& box : boxes) {
        const auto marker = StudentQuestionLocations::leadingMarker(box.text, false);
        if (!marker)
            continue;
        const double x = box.bounds.left();
        const bool inColumn = std::any_of(columns.cbegin(), columns.cend(), [x](const StripColumn& c) {
            return x >= c.left - 0.02 && x <= c.right + 0.035;
        });
        if (inColumn || marker->isExplicit)
            page.labels.append(box);
    }

    for (const StripColumn& column : columns)
        page.tiles += marginTiles(full, column.left, column.right, page.labels, page.tiles.size(), page.bodyTop);
    page.tileSheets = tileSheets(full, page.tiles);
    return page;
}

} // namespace zv::LocalQuestionRecognition
