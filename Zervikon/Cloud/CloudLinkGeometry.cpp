/*
 * Widens a proposed question rectangle using text boxes read from the same image. Boxes with equal
 * bounds become one line, and the one line whose heading number equals the label becomes the
 * anchor. Lines below it in the same column are joined downward until a gap, another heading or an
 * uncertain line ends the block. The result is the union of the proposal and that block plus a
 * small margin, so the proposal can grow but not shrink.
 */
#include "Zervikon/Cloud/CloudLinkGeometry.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zv::CloudLinkGeometry {

namespace {

// Readings under the first limit are ignored; from the second up they are reliable. Those in
// between count only as part of a line that has a reliable reading or looks like an equation.
constexpr float admittedConfidence = 0.3f;
constexpr float reliableConfidence = 0.65f;
constexpr double headingSlackX = 0.07;
constexpr double headingSlackAbove = 0.05;
constexpr double headingSlackBelow = 0.035;
constexpr double columnTolerance = 0.065;
constexpr double gapFactor = 1.55;
constexpr double gapFloor = 0.022;
constexpr double gapCap = 0.095;
constexpr double marginFactor = 0.18;
constexpr double marginCap = 0.01;

// Captures the number with an optional letter and needs a space, mark or end after it: "Opgave
// 3b)" gives 3b, while "Opgave 3bc" and "Opgave 12345" give no match. The static pattern is built
// once.
const QRegularExpression& headingPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:opgave|vraag|exercise|question|problem)\s+([0-9]{1,4}[a-z]?)(?=\s|[.):]|$))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// One text line: every box read at exactly the same bounds.
struct Line {
    QRectF bounds;
    QSet<QString> headingNumbers;
    bool hasReliableReading = false;
    bool hasReliableEquation = false;
    // Wider than hasReliableEquation: an uncertain reading also counts if it has both an equals
    // sign and a digit.
    bool isEquation = false;
};

bool hasDecimalDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.category() == QChar::Number_DecimalDigit; });
}

std::optional<Line> makeLine(const QList<const PDFTextBox*>& group)
{
    if (group.isEmpty())
        return std::nullopt;
    Line line;
    line.bounds = group.first()->bounds;
    QList<const PDFTextBox*> reliable;
    for (const PDFTextBox* box : group)
        if (box->confidence >= reliableConfidence)
            reliable.append(box);
    line.hasReliableEquation =
        std::any_of(reliable.cbegin(), reliable.cend(), [](const PDFTextBox* b) { return b->text.contains(u'='); });
    line.isEquation = line.hasReliableEquation || std::any_of(group.cbegin(), group.cend(), [](const PDFTextBox* b) {
                          return b->text.contains(u'=') && hasDecimalDigit(b->text);
                      });
    line.hasReliableReading = !reliable.isEmpty();
    // An uncertain line that is no equation is dropped altogether. It can't end the block as a
    // line, but the space it took still counts as a gap.
    if (!line.hasReliableReading && !line.isEquation)
        return std::nullopt;
    // Two reliable readings of one line may disagree, say 1 and 7. Both numbers are kept, so that
    // completeBounds can see the doubt and give up.
    for (const PDFTextBox* box : reliable) {
        const QRegularExpressionMatch match = headingPattern().match(box->text);
        if (match.hasMatch())
            line.headingNumbers.insert(match.captured(1).toLower());
    }
    return line;
}

bool insideUnitSquare(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()) &&
           r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1;
}

// 1.55 times the taller line, held between 0.022 and 0.095. Heights of 0.02 and 0.03 allow 0.0465;
// two lines of 0.01 would give 0.0155 and are raised to 0.022.
double allowedGap(const Line& a, const Line& b)
{
    return std::clamp(gapFactor * std::max(a.bounds.height(), b.bounds.height()), gapFloor, gapCap);
}

QRectF unite(const QRectF& a, const QRectF& b)
{
    const double left = std::min(a.left(), b.left()), top = std::min(a.top(), b.top());
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

bool covers(const QRectF& outer, const QRectF& inner)
{
    return outer.left() <= inner.left() && outer.top() <= inner.top() && outer.right() >= inner.right() &&
           outer.bottom() >= inner.bottom();
}

// Compares the doubles exactly. QRectF's own equality is approximate and could call two rectangles
// equal whose hashes differ, which QHash doesn't allow.
struct BoundsKey {
    double x, y, w, h;
    friend bool operator==(const BoundsKey&, const BoundsKey&) = default;
};
size_t qHash(const BoundsKey& k, size_t seed = 0) noexcept { return qHashMulti(seed, k.x, k.y, k.w, k.h); }

} // namespace

QRectF completeBounds(const QRectF& bounds, const QString& label, const QList<PDFTextBox>& boxes)
{
    if (!insideUnitSquare(bounds) || !(bounds.width() > 0) || !(bounds.height() > 0))
        return bounds;

    // Lines, in the order their bounds first appear.
    QList<BoundsKey> order;
    // The pointers lead into `boxes`, so the groups are valid only while that list is unchanged.
    QHash<BoundsKey, QList<const PDFTextBox*>> groups;
    for (const PDFTextBox& box : boxes) {
        // Written as a negated comparison so that a NaN confidence is dropped as well.
        if (!(box.confidence >= admittedConfidence) || !insideUnitSquare(box.bounds) || box.bounds.width() == 0 ||
            box.bounds.height() == 0)
            continue;
        const BoundsKey key{box.bounds.x(), box.bounds.y(), box.bounds.width(), box.bounds.height()};
        auto it = groups.find(key);
        if (it == groups.end()) {
            order.append(key);
            it = groups.insert(key, {});
        }
        it->append(&box);
    }
    QList<Line> lines;
    for (const BoundsKey& key : order)
        if (std::optional<Line> line = makeLine(groups.value(key)))
            lines.append(std::move(*line));

    const QString key = label.toLower();
    const Line* heading = nullptr;
    for (const Line& line : lines) {
        if (!line.headingNumbers.contains(key))
            continue;
        // A second line with the same number leaves it open which one heads the question.
        if (heading)
            return bounds;
        heading = &line;
    }
    if (!heading || heading->headingNumbers.size() != 1)
        return bounds;
    const QRectF& h = heading->bounds;
    // The proposal must start near the heading. For a heading at left 0.10, top 0.20 and bottom
    // 0.23, its left may lie from 0.03 to 0.17 and its top from 0.15 to 0.265.
    if (std::abs(bounds.left() - h.left()) > headingSlackX || bounds.top() < h.top() - headingSlackAbove ||
        bounds.top() > h.bottom() + headingSlackBelow)
        return bounds;

    // Pointers into `lines`, which must not grow or be reordered from here on.
    QList<const Line*> column;
    for (const Line& line : lines)
        if (line.bounds.center().y() > h.center().y() && std::abs(line.bounds.left() - h.left()) <= columnTolerance)
            column.append(&line);
    std::stable_sort(column.begin(), column.end(),
                     [](const Line* a, const Line* b) { return a->bounds.center().y() < b->bounds.center().y(); });

    const Line* previous = heading;
    QRectF block = h;
    bool taken = false;
    for (qsizetype i = 0; i < column.size(); ++i) {
        const Line& current = *column[i];
        if (!current.headingNumbers.isEmpty())
            break;
        // Measured from the last line taken, not from the heading, so a long question can go on as
        // long as its lines follow closely.
        if (current.bounds.top() - previous->bounds.bottom() > allowedGap(*previous, current))
            break;
        // An uncertain line is taken only between two reliable equations with an allowed gap on
        // both sides. The gap above it was checked just before; here the next line is looked at.
        if (!current.hasReliableReading) {
            const Line* next = i + 1 < column.size() ? column[i + 1] : nullptr;
            if (!previous->hasReliableEquation || !next || !next->hasReliableEquation ||
                next->bounds.top() - current.bounds.bottom() > allowedGap(current, *next))
                break;
        }
        // Below the proposal's lower edge only an equation that follows an equation is added. If
        // even the first line lies there, the proposal doesn't reach the question's text and is
        // returned as it is.
        if (current.bounds.center().y() > bounds.bottom()) {
            if (!taken)
                return bounds;
            if (!(previous->isEquation && current.isEquation))
                break;
        }
        block = unite(block, current.bounds);
        previous = &current;
        taken = true;
    }
    if (!taken || covers(bounds, block))
        return bounds;
    // A heading 0.03 high gives a margin of 0.0054; from a height of about 0.056 the cap of 0.01
    // applies.
    const double margin = std::min(marginFactor * h.height(), marginCap);
    const QRectF grown = unite(bounds, block.adjusted(-margin, -margin, margin, margin));
    // The margin can push the block over the image edge, so each edge is clamped and the size is
    // taken from the clamped edges.
    const double left = std::max(grown.left(), 0.0), top = std::max(grown.top(), 0.0);
    return {left, top, std::min(grown.right(), 1.0) - left, std::min(grown.bottom(), 1.0) - top};
}

} // namespace zv::CloudLinkGeometry
