/*
 * Turns recognised text lines into question anchors and works out where an answer goes on after a
 * page break. leadingMarker tries up to three patterns in a fixed order; labelLines applies it to
 * the boxes of a page, and anchorsOf matches the labels it read to the asked question numbers.
 * find chains those two steps. labelAnchor uses the same marker reading and width rule for one box
 * the caller has already picked. continuationRegion stands apart and looks only at line positions
 * and header words. Nothing is kept between calls except the compiled patterns, held as function
 * statics.
 */
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include "Zervikon/QuestionLayout/Patterns_p.h"

#include "Zervikon/Model/Records.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zv::StudentQuestionLocations {

namespace {

QRegularExpression compiled(const char* pattern) { return questionlayout::compiledPattern(QString::fromUtf8(pattern)); }

// Group 1 takes one or two digits and group 2 an optional letter. The lookaheads want a blank, a
// closing mark or the end right after them, so "Vraag 123" and "Vraag 3bis" give no match instead
// of being cut to 12 or 3b.
const QRegularExpression& explicitMarker()
{
    static const QRegularExpression e = compiled(
        R"((?i)^\h*(?:(?:opgave|vraag|exercise|question)\h+|ex(?:c)?\.?\h*)([0-9]{1,2})(?:\h*([a-z])(?=\h|[.):\]]|$))?(?=\h|[.):\]]|$))");
    return e;
}

// A full stop counts only when no digit follows it: "3." is a marker, while the decimal "3.5" is
// not. The closing mark sits in a lookahead and so stays outside the match length.
const QRegularExpression& plainMarker()
{
    static const QRegularExpression e =
        compiled(R"((?i)^\h*(?:[\[(]\h*)?([0-9]{1,2}\h*[a-z]?|[a-z])(?=\h*(?:[):\]]|\.(?!\d)|$)))");
    return e;
}

// "12 (b)" matches with length 3, the blank included, while "3 apples" does not match. Working
// such as "3 - 5" fits too, and leadingMarker tries this pattern only on request.
const QRegularExpression& unpunctuatedMarker()
{
    static const QRegularExpression e = compiled("(?i)^\\h*([0-9]{1,2}[a-z]?|[a-z])\\h+(?=[(\\[\\d\u2212-])");
    return e;
}

const QRegularExpression& headerWord()
{
    static const QRegularExpression e = compiled(R"((?i)^\s*(naam|name|datum|date|klas|class|cijfer|pagina|page)\b)");
    return e;
}

QString withoutWhitespace(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out;
}

// Whether any marker pattern can match: after horizontal blanks, a digit, a letter or a bracket.
bool mayStartMarker(QStringView text)
{
    for (QChar c : text) {
        // These blanks must cover what \h skips in the patterns, or an indented line would be
        // turned away before any pattern ran. A tab is a control character and U+180E a format
        // character in current Unicode, so the separator test alone would miss both.
        if (c == u' ' || c == u'\t' || c == QChar(0x180E) || c.category() == QChar::Separator_Space)
            continue;
        return c.isLetterOrNumber() || c == u'(' || c == u'[';
    }
    return false;
}

std::optional<QRectF> anchorWithMarkerLength(const QRectF& box, qsizetype markerLength, qsizetype textLength)
{
    const QRectF bounds = box.normalized();
    const double length = double(std::max<qsizetype>(textLength, 1));
    // Characters are taken as equally wide: a marker of 2 in a text of 20 gets 0.04 of a box 0.4
    // wide. The floor of 0.015 comes before the cap, so a narrower box gives its whole width and
    // the anchor never sticks out of it.
    double width = double(markerLength) / length * bounds.width();
    width = std::max(width, 0.015);
    width = std::min(width, bounds.width());
    const QRectF rect(bounds.x(), bounds.y(), width, bounds.height());
    if (!std::isfinite(rect.left()) || !std::isfinite(rect.right()) || !std::isfinite(rect.top()) ||
        !std::isfinite(rect.bottom()))
        return std::nullopt;
    const auto clipped = ScanFragment{PageRef{}, rect}.clippedToPage();
    if (!clipped)
        return std::nullopt;
    return clipped->bounds;
}

} // namespace

std::optional<Marker> leadingMarker(QStringView text, bool allowUnpunctuated)
{
    if (!mayStartMarker(text))
        return std::nullopt;
    const QRegularExpressionMatch e = explicitMarker().match(text);
    // "Vraag 3 b)" gives label 3b and length 9: the length counts from the start of the text,
    // because the anchor is measured from the left edge of the box.
    if (e.hasMatch())
        return Marker{e.captured(1) + e.captured(2).toLower(), true, e.capturedLength(0)};
    QRegularExpressionMatch m = plainMarker().match(text);
    if (!m.hasMatch()) {
        if (!allowUnpunctuated)
            return std::nullopt;
        m = unpunctuatedMarker().match(text);
        if (!m.hasMatch())
            return std::nullopt;
    }
    return Marker{withoutWhitespace(m.capturedView(1)).toLower(), false, m.capturedLength(0)};
}

std::optional<QRectF> labelAnchor(const PDFTextBox& box, const QString& number)
{
    const auto marker = leadingMarker(box.text, true);
    // The marker found is not compared with the number. The number only serves when no marker is
    // read: "3b" then counts as 4 characters.
    const qsizetype markerLength = marker ? marker->length : number.size() + 2;
    return anchorWithMarkerLength(box.bounds, markerLength, box.text.size());
}

namespace Internal {

QList<LabelLine> labelLines(const PageAnalysis* analysis)
{
    QList<LabelLine> lines;
    if (!analysis || !analysis->boxes)
        return lines;
    for (const PDFTextBox& box : *analysis->boxes) {
        if (box.bounds.left() >= 0.65)
            continue;
        auto marker = leadingMarker(box.text, false);
        if (!marker || marker->label.isEmpty() || !marker->label.front().isDigit())
            continue;
        // The plain and explicit patterns come first with unpunctuated markers allowed too, so
        // the anchor rule sees this same marker.
        const auto anchor = anchorWithMarkerLength(box.bounds, marker->length, box.text.size());
        if (!anchor)
            continue;
        lines.append(LabelLine{std::move(*marker), *anchor, box.confidence});
    }
    return lines;
}

QMap<QString, QRectF> anchorsOf(const QList<LabelLine>& lines, const QList<QString>& questionNumbers,
                                float minimumConfidence)
{
    struct Found {
        QRectF anchor;
        bool isExplicit;
    };
    // Labels are lower case, so numbers are compared in lower case, but the result is keyed by the
    // number as given, which question points to.
    QList<QString> lowered;
    lowered.reserve(questionNumbers.size());
    for (const QString& number : questionNumbers)
        lowered.append(number.toLower());
    QMap<QString, QList<Found>> candidates;
    for (const LabelLine& line : lines) {
        if (line.confidence < minimumConfidence)
            continue;
        const QString& label = line.marker.label;
        const QString* question = nullptr;
        for (qsizetype i = 0; i < lowered.size(); ++i)
            if (lowered[i] == label) {
                question = &questionNumbers[i];
                break;
            }
        // Without an exact match the leading digits decide: a line "3b)" counts for question "3"
        // when "3b" is not asked. Lines "3a)" and "3b)" are then two candidates for "3", which
        // leaves it without an anchor.
        if (!question) {
            qsizetype digits = 0;
            while (digits < label.size() && label[digits].isDigit())
                ++digits;
            const QStringView leading = QStringView(label).left(digits);
            for (const QString& number : questionNumbers)
                if (number == leading) {
                    question = &number;
                    break;
                }
        }
        if (!question)
            continue;
        candidates[*question].append(Found{line.anchor, line.marker.isExplicit});
    }
    QMap<QString, QRectF> anchors;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const QList<Found>& found = it.value();
        // One explicit marker takes every plain one out of the count. "Vraag 3" beside two lines
        // "3)" still gives one candidate, while two lines "Vraag 3" give no anchor.
        const bool anyExplicit = std::any_of(found.cbegin(), found.cend(), [](const Found& f) { return f.isExplicit; });
        const QRectF* only = nullptr;
        int count = 0;
        for (const Found& f : found)
            if (!anyExplicit || f.isExplicit) {
                only = &f.anchor;
                ++count;
            }
        if (count == 1)
            anchors.insert(it.key(), *only);
    }
    return anchors;
}

} // namespace Internal

QMap<QString, QRectF> find(const PageAnalysis* analysis, const QList<QString>& questionNumbers, float minimumConfidence)
{
    if (!analysis || !analysis->boxes)
        return {};
    return Internal::anchorsOf(Internal::labelLines(analysis), questionNumbers, minimumConfidence);
}

std::optional<QRectF> continuationRegion(const QList<PDFTextBox>& previousLines, const QList<PDFTextBox>& followingLines,
                                         double startsAt, std::optional<double> nextHeading)
{
    // A line only shows that this answer reached the bottom when its centre is also below the
    // answer's start: with a start at 0.80, a line centred at 0.78 does not count.
    const double low = std::max(startsAt, 0.74);
    const bool ranToBottom = std::any_of(previousLines.cbegin(), previousLines.cend(), [&](const PDFTextBox& line) {
        const double mid = line.bounds.center().y();
        return mid > low && mid < 0.96;
    });
    if (!ranToBottom)
        return std::nullopt;

    const double limit = nextHeading.value_or(0.96);
    QList<QRectF> candidates;
    for (const PDFTextBox& line : followingLines) {
        const QRectF& b = line.bounds;
        const double mid = b.center().y();
        // Written as a negation so that a NaN centre drops the line too.
        if (!(mid > 0.09 && mid < limit - 0.006 && b.left() < 0.84 && b.width() > 0.016))
            continue;
        if (headerWord().match(line.text).hasMatch())
            continue;
        candidates.append(b);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    if (candidates.isEmpty() || candidates.front().top() >= 0.35)
        return std::nullopt;

    // Lines join while the gap is at most 0.09: after a bottom of 0.30 a line at 0.38 joins and
    // one at 0.41 ends the band. The maximum keeps a short line beside a taller one from pulling
    // the bottom up.
    double bottom = candidates.front().bottom();
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        if (bottom + 0.09 < candidates[i].top())
            break;
        bottom = std::max(bottom, candidates[i].bottom());
    }
    // Lines running from 0.12 to 0.23 give a band from 0.094 to 0.255; a next heading at 0.25 cuts
    // it there.
    const double top = std::max(candidates.front().top() - 0.026, 0.0);
    const double end = std::min(bottom + 0.025, limit);
    if (!(top < end))
        return std::nullopt;
    return QRectF(0, top, 1, end - top);
}

} // namespace zv::StudentQuestionLocations
