/*
 * Locates asked questions on the pages of a PDF, each as a page index with one rectangle. For each
 * page, `searchPage` scans the text layer, or recognised lines where there is no text, for
 * headings, part letters and footers, and puts the headings in order. `headingRegions` then turns
 * these into regions, and FoundLocations gathers them over the pages. `chooseLocations` decides
 * only after the last page, since a label found again on a later page makes its place unclear.
 * Rectangles are fractions of the page, with y growing downwards.
 */
#include "Zervikon/Recognition/ReferenceLocations.h"

#include "Zervikon/PDF/PDFSupport.h"
#include "Zervikon/Recognition/ReferenceLocations_p.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zv::Recognition {

namespace Internal {

// With the Unicode option, \d, \w and \b follow Unicode properties instead of ASCII. optimize()
// compiles the pattern at once; callers keep the result in function-local statics, whose
// initialisation is thread-safe.
QRegularExpression unicodePattern(const QString& pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

namespace {

// Group 1 leaves out marks before the heading, so "3p Opgave 5b" is measured from "Opgave" on;
// groups 2 and 3 are the number and the letter. (?m) lets ^ match at each line of the text.
const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern = unicodePattern(
        QStringLiteral(R"((?im)^\h*(?:\d+\h*p\h+)*((?:opgave|vraag|exercise|question)\h+(\d+)\h?([a-z]?)\b))"));
    return pattern;
}

// After a number with a letter the punctuation may be missing: "3b Show" matches, but "3 Show"
// does not, as a plain number needs ".", ")" or ":".
const QRegularExpression& numberedPattern()
{
    static const QRegularExpression pattern =
        unicodePattern(QStringLiteral(R"((?im)^\h*(\d+)([a-z]?)\h*(?:[.):](?=\h|\p{L}|$)|(?<=[a-z])(?=\h|$)))"));
    return pattern;
}

// Finds a single letter at the start of a line, as in "a)", "(b)" or "2p c Show". The last
// lookahead refuses a letter before a relation sign, so "x = 3" in a calculation is no part. Other
// stray letters are left to the position checks in bareParts.
const QRegularExpression& partPattern()
{
    static const QRegularExpression pattern =
        unicodePattern(QStringLiteral(R"((?im)^\h*(?:\d{1,2}\h*p\h+)?\(?([a-z])(?=\h|[.):]|$)(?!\h*[=<>≤≥≠]))"));
    return pattern;
}

// Needs both a count and a word, as in "4 / 12 continue"; a lone page number does not match.
const QRegularExpression& footerPattern()
{
    static const QRegularExpression pattern = unicodePattern(
        QStringLiteral(R"((?im)^.*\b\d{1,3}\h*/\h*\d{1,3}\h+(?:continue|end of test|vervolg|einde)\b.*$)"));
    return pattern;
}

constexpr double partMarkerMaxX = 0.55;
// Footer wording higher up is ignored, so that similar text in the body does not cut the page
// short.
constexpr double footerMinY = 0.85;
// Grey values below this count as ink, where 0 is black and 255 white.
constexpr int inkDarkLimit = 224;

// The four searches over one text, with the rectangle of a captured range given by `rectangle`
// (none: the match is passed over).
template <class Rectangle>
void scanText(const QString& text, const ReferenceLabels& labels, const Rectangle& rectangle, HeadingScan& scan)
{
    // Headings with a heading word are kept whatever their number, because an unasked "Opgave 4"
    // still marks where question 3 ends.
    for (auto it = headingPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const std::optional<QRectF> bounds = rectangle(m, 1))
            scan.headings.append({(m.captured(2) + m.captured(3)).toLower(), m.captured(2), *bounds, false});
    }
    for (auto it = numberedPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString family = m.captured(1);
        const QString label = (family + m.captured(2)).toLower();
        // With only "3a" and "3b" asked, "3." is kept as the heading under which bareParts looks
        // for the letters, while "4." is dropped.
        if (!labels.requested.contains(label) && !(label == family && labels.partsByFamily.contains(family)))
            continue;
        if (const std::optional<QRectF> bounds = rectangle(m, 0))
            scan.headings.append({label, family, *bounds, false});
    }
    for (auto it = partPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const std::optional<QRectF> bounds = rectangle(m, 1); bounds && bounds->left() < partMarkerMaxX)
            scan.markers.append({m.captured(1).toLower(), *bounds});
    }
    for (auto it = footerPattern().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (const std::optional<QRectF> bounds = rectangle(m, 0); bounds && bounds->top() > footerMinY)
            scan.footerY = std::min(scan.footerY, bounds->top());
    }
}

bool byTop(const QRectF& a, const QRectF& b)
{
    return a.top() < b.top();
}

// The bare part letters standing under the heading of a question with parts, in their best column.
QList<ReferenceHeading> bareParts(const QList<ReferenceHeading>& headings, const QList<ReferencePartMarker>& markers,
                                  double footerY, const ReferenceLabels& labels)
{
    QList<ReferenceHeading> added;
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const ReferenceHeading& h = headings[k];
        const auto parts = labels.partsByFamily.constFind(h.family);
        if (parts == labels.partsByFamily.cend())
            continue;
        // Relies on `headings` being sorted by top: a letter belongs to the space down to the next
        // heading, or to the footer after the last one.
        const double limit = k + 1 < headings.size() ? headings[k + 1].bounds.top() : footerY;
        // Under "3a" this is "a", and only later letters are taken; under a plain "3" it is empty
        // and sets no limit.
        const QString ownLetter = h.label.mid(h.family.size());
        QList<const ReferencePartMarker*> candidates;
        for (const ReferencePartMarker& m : markers) {
            const double mid = m.bounds.center().y();
            // The left edge may lie at most just under 0.055 to the right of the heading's, which
            // drops letters standing further into the line. Letters that were not asked for are
            // dropped too.
            if (mid > h.bounds.bottom() - 0.003 && mid < limit && m.bounds.left() < h.bounds.left() + 0.055 &&
                (ownLetter.isEmpty() || ownLetter < m.suffix) && parts->contains(h.family + m.suffix))
                candidates.append(&m);
        }
        if (candidates.isEmpty())
            continue;
        // Each candidate's column: the candidates standing within 0.03 of its left edge.
        QList<const ReferencePartMarker*> chosen;
        qsizetype chosenLetters = 0;
        double chosenLeft = 0;
        // The column with the most distinct letters wins, and the leftmost on a tie. With "a" at
        // 0.10, "b" at 0.11 and "d" at 0.145, the first two each gather a and b, while "d" stands
        // alone, so a and b are chosen.
        for (const ReferencePartMarker* c : std::as_const(candidates)) {
            QList<const ReferencePartMarker*> column;
            QSet<QString> letters;
            double left = std::numeric_limits<double>::infinity();
            for (const ReferencePartMarker* other : std::as_const(candidates)) {
                if (std::abs(other->bounds.left() - c->bounds.left()) <= 0.03) {
                    column.append(other);
                    letters.insert(other->suffix);
                    left = std::min(left, other->bounds.left());
                }
            }
            if (chosen.isEmpty() || letters.size() > chosenLetters ||
                (letters.size() == chosenLetters && left < chosenLeft)) {
                chosen = column;
                chosenLetters = letters.size();
                chosenLeft = left;
            }
        }
        // Repeats of a letter within the column are all added: recoverRepeatedReferenceParts may
        // relabel them, and otherwise chooseLocations takes the topmost on the page.
        for (const ReferencePartMarker* m : std::as_const(chosen))
            added.append({h.family + m->suffix, h.family, m->bounds, true});
    }
    return added;
}

} // namespace

// Gives one grey byte per pixel, or nothing when the image is null or a copy of it cannot be made.
std::optional<ReferenceInk> ReferenceInk::of(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage grey;
    // Transparent pixels are laid over white first, since transparent black could otherwise count
    // as ink.
    if (image.hasAlphaChannel()) {
        QImage paper(image.size(), QImage::Format_RGB32);
        if (paper.isNull())
            return std::nullopt;
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
        painter.end();
        grey = paper.convertToFormat(QImage::Format_Grayscale8);
    } else {
        grey = image.convertToFormat(QImage::Format_Grayscale8);
    }
    if (grey.isNull())
        return std::nullopt;
    ReferenceInk ink;
    ink.width = grey.width();
    ink.height = grey.height();
    // Rows are padded to multiples of four bytes: a row 601 pixels wide takes 604. darkBounds
    // therefore steps by this and not by the width.
    ink.bytesPerRow = grey.bytesPerLine();
    // A copy of the bytes, because `grey` ends with this call.
    ink.pixels = QByteArray(reinterpret_cast<const char*>(grey.constBits()), qsizetype(grey.sizeInBytes()));
    return ink;
}

// When rendering fails with a PDFSupportError, callers go on without ink: headingRegions keeps
// full-width strips, and the continuation search uses the text boxes.
std::optional<ReferenceInk> ReferenceInk::render(const pdf::Page& page, int maxDimension)
{
    try {
        return of(PDFSupport::renderPage(page, maxDimension));
    } catch (const PDFSupportError&) {
        return std::nullopt;
    }
}

// `endRow` is not included. Rows outside the image are cut off, and a range that is empty or holds
// no dark pixel gives nothing.
std::optional<QRectF> ReferenceInk::darkBounds(int firstRow, int endRow) const
{
    const int from = std::max(firstRow, 0), to = std::min(endRow, height);
    int minX = width, maxX = -1, minY = -1, maxY = -1;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.constData());
    for (int y = from; y < to; ++y) {
        const std::uint8_t* row = bytes + qsizetype(y) * bytesPerRow;
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x) {
            if (row[x] < inkDarkLimit) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        if (minY < 0)
            minY = y;
        maxY = y;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
    }
    if (minY < 0)
        return std::nullopt;
    // The + 1 counts the last dark pixel in full: dark columns 60 to 299 of 600 give left 0.1 and
    // width 240 / 600 = 0.4.
    return QRectF(double(minX) / width, double(minY) / height, double(maxX + 1 - minX) / width,
                  double(maxY + 1 - minY) / height);
}

// "12b" gives "12", and "b" gives an empty string.
QString referenceFamily(QStringView label)
{
    qsizetype n = 0;
    while (n < label.size() && label[n].isNumber())
        ++n;
    return label.left(n).toString();
}

// Asks for exactly one ASCII letter after the number: "12b" is a part, "12" and "12ab" are not.
bool isPartLabel(QStringView label)
{
    const qsizetype family = referenceFamily(label).size();
    if (family == 0 || label.size() != family + 1)
        return false;
    const QChar c = label[family];
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// `expected` keeps the order and repeats of the questions, which recoverRepeatedReferenceParts
// compares with. Labels are put in lower case here and in the scan, so "3B" and "3b" meet.
ReferenceLabels ReferenceLabels::of(const QList<Question>& questions)
{
    ReferenceLabels labels;
    for (const Question& q : questions) {
        const QString label = q.number.toLower();
        labels.expected.append(label);
        labels.requested.insert(label);
        if (isPartLabel(label))
            labels.partsByFamily[referenceFamily(label)].append(label);
    }
    return labels;
}

// A match without a box, or whose box lies wholly off the page, is passed over.
HeadingScan scanTextLayer(const pdf::PageText& text, const ReferenceLabels& labels)
{
    HeadingScan scan;
    const QRectF page(0, 0, 1, 1);
    scanText(text.string(), labels,
             [&](const QRegularExpressionMatch& m, int group) -> std::optional<QRectF> {
                 const std::optional<QRectF> box = text.bounds(m.capturedStart(group), m.capturedLength(group));
                 if (!box)
                     return std::nullopt;
                 const QRectF clipped = box->intersected(page);
                 if (clipped.isNull() || clipped.isEmpty())
                     return std::nullopt;
                 return clipped;
             },
             scan);
    return scan;
}

// A recognised line has one box for its whole text, so a match gets that box whichever group is
// asked for. All lines add to the same scan.
HeadingScan scanLines(const QList<PDFTextBox>& lines, const ReferenceLabels& labels)
{
    HeadingScan scan;
    for (const PDFTextBox& line : lines)
        scanText(line.text, labels, [&](const QRegularExpressionMatch&, int) { return std::optional(line.bounds); },
                 scan);
    return scan;
}

// The order of steps matters: bareParts needs sorted headings, its additions have to be sorted in,
// and the relabelling compares the parts in page order. Stable sorting keeps headings with equal
// tops in the order they were found.
QList<ReferenceHeading> orderedHeadings(const HeadingScan& scan, const ReferenceLabels& labels)
{
    QList<ReferenceHeading> headings = scan.headings;
    const auto headingByTop = [](const ReferenceHeading& a, const ReferenceHeading& b) { return byTop(a.bounds, b.bounds); };
    std::stable_sort(headings.begin(), headings.end(), headingByTop);
    if (!labels.partsByFamily.isEmpty()) {
        QList<ReferencePartMarker> markers = scan.markers;
        std::stable_sort(markers.begin(), markers.end(),
                         [](const ReferencePartMarker& a, const ReferencePartMarker& b) { return byTop(a.bounds, b.bounds); });
        const QList<ReferenceHeading> added = bareParts(headings, markers, scan.footerY, labels);
        if (!added.isEmpty()) {
            headings += added;
            std::stable_sort(headings.begin(), headings.end(), headingByTop);
        }
    }
    recoverRepeatedReferenceParts(headings, labels.expected);
    return headings;
}

// Relabels parts when a letter is repeated in place of another: with 3a, 3b, 3c, 3d asked and 3a,
// 3b, 3b, 3d found, the third heading becomes 3c. A family is changed only when all the conditions
// below hold, and is otherwise left as it is.
void recoverRepeatedReferenceParts(QList<ReferenceHeading>& headings, const QStringList& expected)
{
    QStringList families;
    for (const ReferenceHeading& h : std::as_const(headings))
        if (h.label != h.family && !families.contains(h.family))
            families.append(h.family);
    for (const QString& family : std::as_const(families)) {
        QList<qsizetype> positions;
        QStringList found;
        for (qsizetype i = 0; i < headings.size(); ++i) {
            if (headings[i].family == family && headings[i].label != family) {
                positions.append(i);
                found.append(headings[i].label);
            }
        }
        QStringList wanted;
        for (const QString& label : expected)
            if (label.size() == family.size() + 1 && referenceFamily(label) == family)
                wanted.append(label);
        const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
        const QSet<QString> foundSet(found.cbegin(), found.cend());
        // The asked order can serve as a pattern only with two or more parts, none of them asked
        // twice.
        if (wanted.size() < 2 || wantedSet.size() != wanted.size())
            continue;
        // As many headings as parts, but fewer distinct labels: in the example four headings with
        // three labels. Together with the next check this means that a label is repeated and a
        // wanted one is absent.
        if (found.size() != wanted.size() || foundSet.size() >= wantedSet.size())
            continue;
        if (!std::all_of(found.cbegin(), found.cend(), [&](const QString& l) { return wantedSet.contains(l); }))
            continue;
        // No other heading may stand between the parts: positions 2, 3, 4 pass, as 4 - 2 + 1 = 3,
        // while 2, 3, 5 do not.
        if (positions.last() - positions.first() + 1 != positions.size())
            continue;
        bool spaced = true;
        for (qsizetype p = 1; p < positions.size() && spaced; ++p)
            spaced = headings[positions[p]].bounds.top() - headings[positions[p - 1]].bounds.bottom() >= 0.035;
        if (!spaced)
            continue;
        bool repairable = true;
        // A differing label has to repeat an earlier one, and the label wanted there must be found
        // nowhere. With 3a, 3b, 3c wanted and 3a, 3a, 3b found, the second place fails because 3b
        // is present. All places are checked before the first is changed.
        for (qsizetype p = 0; p < found.size() && repairable; ++p) {
            if (found[p] == wanted[p])
                continue;
            repairable = p != 0 && found.mid(0, p).contains(found[p]) && !foundSet.contains(wanted[p]);
        }
        if (!repairable)
            continue;
        for (qsizetype p = 0; p < found.size(); ++p)
            if (found[p] != wanted[p])
                headings[positions[p]].label = wanted[p];
    }
}

// Returns one region per heading in the same order, as the caller pairs them by index. `headings`
// has to be sorted by top; `ink` may be null.
QList<QRectF> headingRegions(const QList<ReferenceHeading>& headings, double footerY, const ReferenceInk* ink)
{
    // A bare letter's margin follows its height up to a ceiling: a height of 0.02 gives 0.011, and
    // one of 0.03 is held at 0.012.
    const auto margin = [](const ReferenceHeading& h) {
        return h.isBarePart ? std::min(0.55 * h.bounds.height(), 0.012) : 0.006;
    };
    QList<QRectF> regions;
    regions.reserve(headings.size());
    for (qsizetype k = 0; k < headings.size(); ++k) {
        const ReferenceHeading& h = headings[k];
        const double raised = h.bounds.top() - margin(h);
        const double top = raised >= 0 ? raised : 0;
        const ReferenceHeading* next = nullptr;
        // Headings side by side do not cut each other off; the next one has to begin at this one's
        // bottom or lower, with a tolerance of 0.002.
        for (qsizetype j = k + 1; j < headings.size() && !next; ++j)
            if (headings[j].bounds.top() >= h.bounds.bottom() - 0.002)
                next = &headings[j];
        // The next heading keeps its own margin: at 0.50 with a margin of 0.006 it gives 0.494 -
        // 0.002 = 0.492, provided the footer is lower.
        double bottom = next ? std::min(std::max(next->bounds.top() - margin(*next), 0.0), footerY) - 0.002
                             : std::min(footerY, 1.0) - 0.002;
        // Keeps the heading itself inside when the next heading or the footer leaves less room.
        bottom = std::max(bottom, h.bounds.bottom());
        QRectF region(0, top, 1, bottom - top);
        if (ink) {
            // Rows that an edge cuts through are included. Without a dark pixel the full-width
            // strip stays; otherwise the heading's box is joined in, as the ink found may not
            // cover it.
            const int firstRow = int(std::floor(top * ink->height));
            const int endRow = int(std::ceil(bottom * ink->height));
            if (const std::optional<QRectF> dark = ink->darkBounds(firstRow, endRow))
                region = dark->united(h.bounds);
        }
        regions.append(region);
    }
    return regions;
}

// A plain "3" is listed under "3" in both maps, while "3a" is listed under its label "3a" and its
// family "3".
void FoundLocations::add(const ReferenceHeading& heading, const ReferenceLocation& location)
{
    byLabel[heading.label].append(location);
    byFamily[heading.family].append(location);
}

// A question whose place is unclear gets no entry. In the continuation search, continueFrom may
// still settle it from headings repeated over several pages.
QMap<QString, ReferenceLocation> chooseLocations(const QList<Question>& questions, const FoundLocations& found,
                                                 const ReferenceLabels& labels)
{
    // An empty list counts as being on one page: all_of does not call the lambda then, so first()
    // is not reached.
    const auto onOnePage = [](const QList<ReferenceLocation>& list) {
        return std::all_of(list.cbegin(), list.cend(),
                           [&](const ReferenceLocation& l) { return l.pageIndex == list.first().pageIndex; });
    };
    QMap<QString, ReferenceLocation> result;
    for (const Question& question : questions) {
        const QString label = question.number.toLower();
        const QString family = referenceFamily(label);
        const QList<ReferenceLocation> ownList = found.byLabel.value(label);
        const QList<ReferenceLocation> familyList = found.byFamily.value(family);
        if (label == family && !familyList.isEmpty()) {
            // A whole question: its heading with the regions of its parts on that page.
            if (!onOnePage(ownList))
                continue;
            // When "3" is asked and only 3a and 3b are printed, the first part found sets the
            // page. Parts on other pages are left out, because a location holds a single page.
            ReferenceLocation candidate = ownList.isEmpty() ? familyList.first() : ownList.first();
            for (const ReferenceLocation& part : familyList)
                if (part.pageIndex == candidate.pageIndex)
                    candidate.bounds = candidate.bounds.united(part.bounds);
            result.insert(question.number, candidate);
        } else if (found.byLabel.contains(label)) {
            if (!onOnePage(ownList))
                continue;
            const auto topmost = std::min_element(ownList.cbegin(), ownList.cend(), [](const auto& a, const auto& b) {
                return a.bounds.top() < b.bounds.top();
            });
            result.insert(question.number, *topmost);
        } else if (labels.partsByFamily.value(family) == QStringList{label} && found.byLabel.value(family).size() == 1 &&
                   familyList.size() == 1) {
            // The only part of its number, printed under the plain heading.
            result.insert(question.number, found.byLabel.value(family).first());
        }
    }
    return result;
}

} // namespace Internal

namespace {

// Pages with headings are rendered this large to tighten their regions to the ink.
constexpr int headingInkSize = 850;

struct PageSearch {
    QList<Internal::ReferenceHeading> headings;
    double footerY = 1;
};

// The text layer is used whenever it holds text; recognition is only for pages without it.
PageSearch searchPage(const pdf::Page& page, qint64 pageIndex, const Internal::ReferenceLabels& labels, const std::stop_token& stop)
{
    const pdf::PageText text = pdf::PageText::of(page);
    Internal::HeadingScan scan;
    if (!text.isBlank()) {
        scan = Internal::scanTextLayer(text, labels);
    } else {
        try {
            scan = Internal::scanLines(PDFSupport::recognize(page, pageIndex, stop).boxes, labels);
        } catch (...) {
            // An unreadable page (or a stop during its reading) contributes nothing.
            return {};
        }
    }
    return {Internal::orderedHeadings(scan, labels), scan.footerY};
}

QMap<QString, ReferenceLocation> locate(const QByteArray& data, const QList<Question>& questions,
                                        FunctionRef<bool()> cancelled, const std::stop_token& stop)
{
    if (questions.isEmpty())
        return {};
    const pdf::Document document = pdf::Document::open(data);
    if (!document.isValid() || document.isLocked())
        return {};
    const Internal::ReferenceLabels labels = Internal::ReferenceLabels::of(questions);
    Internal::FoundLocations found;
    for (int index = 0; index < document.pageCount(); ++index) {
        if (cancelled())
            return {};
        const std::optional<pdf::Page> page = document.page(index);
        if (!page)
            continue;
        const PageSearch search = searchPage(*page, index, labels, stop);
        if (search.headings.isEmpty())
            continue;
        // Rendering waits until a page is known to have headings. If it fails, the regions are
        // still made, only without ink.
        const std::optional<Internal::ReferenceInk> ink = Internal::ReferenceInk::render(*page, headingInkSize);
        const QList<QRectF> regions = Internal::headingRegions(search.headings, search.footerY, ink ? &*ink : nullptr);
        for (qsizetype k = 0; k < search.headings.size(); ++k)
            found.add(search.headings[k], ReferenceLocation{index, regions[k]});
    }
    // A stop during the last page can leave its findings incomplete, so nothing is returned rather
    // than a choice from part of the document.
    if (cancelled())
        return {};
    return Internal::chooseLocations(questions, found, labels);
}

} // namespace

QMap<QString, ReferenceLocation> referenceLocations(const QByteArray& data, const QList<Question>& questions,
                                                    FunctionRef<bool()> cancelled)
{
    // The empty token cannot interrupt the recognition of a page, so here a cancel takes effect
    // between pages or after the last one.
    return locate(data, questions, cancelled, {});
}

QMap<QString, ReferenceLocation> referenceLocations(const QByteArray& data, const QList<Question>& questions,
                                                    std::stop_token stop)
{
    // The one token is both asked between pages and handed to the recognition of a page.
    return locate(data, questions, [&stop] { return stop.stop_requested(); }, stop);
}

} // namespace zv::Recognition
