// The alignment's inputs: slots, reading columns and ordered candidates.
#include "Zervikon/QuestionLayout/QuestionAlignment_p.h"

#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zv::QuestionAlignment::Internal {

namespace {

// Confidence from which a candidate helps to decide a page's reading columns.
constexpr double columnEvidenceConfidence = 0.7;
// How far a box may reach beyond the page and still count.
constexpr double pageTolerance = 0.001;

// validBox() needs this first: a NaN coordinate makes its page-limit comparisons false and would
// otherwise pass as being on the page.
bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The rectangle cut to the unit square, unchanged where it lies inside.
std::optional<QRectF> clippedToUnit(const QRectF& r)
{
    auto clip = [](double origin, double size) -> std::pair<double, double> {
        // A side already inside is returned as it came, since recomputing its size could change
        // the last bits and orderedCandidates() merges by exact coordinates. Otherwise origin
        // -0.0005 with size 0.1 becomes 0 with 0.0995.
        if (origin >= 0 && origin + size <= 1)
            return {origin, size};
        const double from = std::max(origin, 0.0), to = std::min(origin + size, 1.0);
        return {from, to - from};
    };
    const auto [x, w] = clip(r.x(), r.width());
    const auto [y, h] = clip(r.y(), r.height());
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    return QRectF(x, y, w, h);
}

bool isTrimmed(QChar c)
{
    switch (c.unicode()) {
    case u' ': case u'\t': case u'\n': case u'\r': case u'(': case u')': case u'[': case u']': case u':': case u'.':
        return true;
    default:
        return false;
    }
}

// Matches exact coordinates without tolerance, so only equal clipped boxes are merged; the looser
// sameBox() serves the confirmed anchors.
struct PositionKey {
    PageRef page;
    double x, y, width, height;
    friend bool operator==(const PositionKey&, const PositionKey&) = default;
};

size_t qHash(const PositionKey& k, size_t seed = 0) noexcept
{
    seed = zv::qHash(k.page, seed);
    seed = qHashCoordinate(k.x, seed);
    seed = qHashCoordinate(k.y, seed);
    seed = qHashCoordinate(k.width, seed);
    return qHashCoordinate(k.height, seed);
}

// The length of the longest strictly increasing run of question indices in reading order.
int orderedCount(QList<std::pair<QRectF, int>> boxes, std::optional<double> split)
{
    std::stable_sort(boxes.begin(), boxes.end(), [&](const auto& a, const auto& b) {
        const double pa = QuestionColumnLayout::position(a.first, split);
        const double pb = QuestionColumnLayout::position(b.first, split);
        if (pa != pb)
            return pa < pb;
        return a.first.center().x() < b.first.center().x();
    });
    QList<int> tails;
    for (const auto& box : boxes) {
        // Entry k of tails is the smallest index that can end an increasing run of k + 1 boxes.
        // The lower bound keeps the run strict, so a repeated question replaces its equal and adds
        // nothing. The indices 0, 2, 1, 3 give [0], [0, 2], [0, 1], [0, 1, 3], a count of 3.
        const auto it = std::lower_bound(tails.begin(), tails.end(), box.second);
        if (it == tails.end())
            tails.append(box.second);
        else
            *it = box.second;
    }
    return int(tails.size());
}

} // namespace

std::optional<QRectF> validBox(const QRectF& rect)
{
    if (!isFinite(rect) || !(rect.width() > 0) || !(rect.height() > 0))
        return std::nullopt;
    if (rect.left() < -pageTolerance || rect.top() < -pageTolerance || rect.right() > 1 + pageTolerance ||
        rect.bottom() > 1 + pageTolerance)
        return std::nullopt;
    return clippedToUnit(rect);
}

QString normalized(const QString& text)
{
    // Built once, on the first call. Horizontal white space must follow the word, so "Ex. 3" loses
    // it while "ex.3" stays whole.
    static const QRegularExpression questionWord = [] {
        QRegularExpression e(QStringLiteral(R"((?i)^(?:opgave|vraag|exercise|question|ex\.?)\h+)"),
                             QRegularExpression::UseUnicodePropertiesOption);
        e.optimize();
        return e;
    }();
    QString s = text.trimmed();
    const QRegularExpressionMatch word = questionWord.match(s);
    if (word.hasMatch())
        s.remove(0, word.capturedLength(0));
    // Only the ends are trimmed, so the inner full stop of "1.2." survives. Text made up of such
    // characters alone comes out empty.
    qsizetype from = 0, to = s.size();
    while (from < to && isTrimmed(s[from]))
        ++from;
    while (to > from && isTrimmed(s[to - 1]))
        --to;
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        if (!s[i].isSpace())
            out.append(s[i]);
    // Composing last makes a letter with a separate accent equal to its single-character form, so
    // labels and readings compare as plain strings.
    return out.toLower().normalized(QString::NormalizationForm_C);
}

// Compares whole code points, because UTF-16 units would put surrogate pairs before some
// characters of lower value. It composes nothing itself; the readings it gets from
// orderedCandidates() have been through normalized().
bool precedes(const QString& a, const QString& b)
{
    const QList<uint> ua = a.toUcs4(), ub = b.toUcs4();
    return std::lexicographical_compare(ua.cbegin(), ua.cend(), ub.cbegin(), ub.cend());
}

PageOrder pageOrder(const QList<PageRef>& pages)
{
    PageOrder order;
    for (const PageRef& page : pages)
        if (!order.contains(page))
            order.insert(page, int(order.size()));
    return order;
}

// "12" gives family "12" and no suffix, "3a" gives "3" and "a", while "a", "1.2" and "3ab" give
// neither.
std::pair<std::optional<QString>, std::optional<QString>> familyAndSuffix(const QString& label)
{
    qsizetype digits = 0;
    while (digits < label.size() && label[digits] >= u'0' && label[digits] <= u'9')
        ++digits;
    if (digits == 0)
        return {};
    if (digits == label.size())
        return {label, std::nullopt};
    if (digits + 1 == label.size()) {
        const QChar c = label[digits];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return {label.left(digits), QString(c)};
    }
    return {};
}

QList<Slot> slots(const QList<QString>& questionNumbers, const PageOrder& order,
                  const QMap<QString, PageRef>& confirmedPages, const QMap<QString, QRectF>& confirmedAnchors)
{
    QList<std::pair<QString, QString>> confirmedKeys; // key, normalised
    for (auto it = confirmedPages.cbegin(); it != confirmedPages.cend(); ++it)
        confirmedKeys.append({it.key(), normalized(it.key())});

    QList<Slot> result;
    for (const QString& number : questionNumbers) {
        Slot slot;
        slot.original = number;
        slot.label = normalized(number);
        // Skipped questions leave no gap, so a slot's index can differ from the question's place
        // in questionNumbers. The functions below refer to slots by this index.
        if (slot.label.isEmpty())
            continue;
        std::tie(slot.family, slot.suffix) = familyAndSuffix(slot.label);
        QList<QString> matching;
        for (const auto& [key, folded] : confirmedKeys)
            if (folded == slot.label)
                matching.append(key);
        slot.confirmed = !matching.isEmpty();
        // An exact key wins; failing that, a single key with the same label stands in, so "3a"
        // finds "Vraag 3a". With two such keys, "(3a)" and "3a.", the lookup stays on "3a" and
        // finds no page, yet the slot counts as confirmed.
        const QString lookup = !confirmedPages.contains(number) && matching.size() == 1 ? matching.front() : number;
        const auto page = confirmedPages.constFind(lookup);
        if (page != confirmedPages.cend()) {
            const auto index = order.constFind(*page);
            // A confirmed page outside the given order leaves confirmedPage empty, so the slot
            // reserves no candidate and adds no anchor to the column choice.
            if (index != order.cend())
                slot.confirmedPage = *index;
        }
        const auto anchor = confirmedAnchors.constFind(lookup);
        if (anchor != confirmedAnchors.cend())
            slot.confirmedAnchor = validBox(*anchor);
        result.append(slot);
    }
    return result;
}

QSet<QString> usefulReadings(const QList<Slot>& slots)
{
    QSet<QString> useful;
    // For a slot "3a" the partial readings "3" and "a" are kept too, so a box showing one part of
    // the label passes the filter in orderedCandidates().
    for (const Slot& s : slots) {
        useful.insert(s.label);
        if (s.family)
            useful.insert(*s.family);
        if (s.suffix)
            useful.insert(*s.suffix);
    }
    return useful;
}

QHash<int, QList<int>> confirmedOnPage(const QList<Slot>& slots)
{
    QHash<int, QList<int>> result;
    for (int i = 0; i < slots.size(); ++i)
        if (slots[i].confirmedPage)
            result[*slots[i].confirmedPage].append(i);
    return result;
}

QHash<int, double> readingColumns(const QList<QuestionCandidate>& candidates, const QList<Slot>& slots,
                                  const PageOrder& order, const QMap<PageRef, double>& proposed)
{
    QHash<QString, int> labelIndex;
    for (int i = 0; i < slots.size(); ++i)
        labelIndex.insert(slots[i].label, i);
    QHash<int, QList<const QuestionCandidate*>> onPage;
    for (const QuestionCandidate& c : candidates) {
        const auto index = order.constFind(c.page);
        if (index != order.cend() && c.confidence >= columnEvidenceConfidence)
            onPage[*index].append(&c);
    }
    const QHash<int, QList<int>> confirmed = confirmedOnPage(slots);

    QHash<int, double> result;
    for (auto page = order.cbegin(); page != order.cend(); ++page) {
        const int index = page.value();
        const QList<const QuestionCandidate*> pageCandidates = onPage.value(index);
        QList<std::pair<QRectF, int>> anchors;
        for (int slot : confirmed.value(index))
            if (slots[slot].confirmedAnchor)
                anchors.append({*slots[slot].confirmedAnchor, slot});

        std::optional<double> split;
        const auto proposal = proposed.constFind(page.key());
        const bool wasProposed = proposal != proposed.cend();
        if (wasProposed) {
            split = *proposal;
        } else {
            QList<QRectF> boxes;
            for (const QuestionCandidate* c : pageCandidates)
                boxes.append(c->bounds);
            for (const auto& a : anchors)
                boxes.append(a.first);
            split = QuestionColumnLayout::split(boxes);
        }
        if (!split)
            continue;

        QList<std::pair<QRectF, int>> labelled;
        for (const QuestionCandidate* c : pageCandidates) {
            // A box takes part in the order test only if its readings name exactly one slot; one
            // that could be two questions has no single place in the sequence.
            QSet<int> labels;
            for (const QString& reading : c->readings) {
                const auto it = labelIndex.constFind(normalized(reading));
                if (it != labelIndex.cend())
                    labels.insert(*it);
            }
            if (labels.size() == 1)
                labelled.append({c->bounds, *labels.cbegin()});
        }
        labelled += anchors;
        const int withSplit = orderedCount(labelled, split);
        const int without = orderedCount(labelled, std::nullopt);
        // Say questions 0 and 1 stand left at heights 0.2 and 0.6, and 2 and 3 right at 0.3 and
        // 0.7. One column reads 0, 2, 1, 3, a run of 3; the split reads 0, 1, 2, 3, a run of 4,
        // and is kept. A tie, even with no labelled boxes, goes to a proposed split. A page
        // without an entry is read as one column.
        if (withSplit > without || (withSplit == without && wasProposed))
            result.insert(index, *split);
    }
    return result;
}

QList<Candidate> orderedCandidates(const QList<QuestionCandidate>& candidates, const PageOrder& order,
                                   const QSet<QString>& usefulReadings, const QList<Slot>& slots,
                                   const QHash<int, QList<int>>& confirmedOnPage, const QHash<int, double>& splits)
{
    QList<Candidate> stored;
    QHash<PositionKey, qsizetype> at;
    for (const QuestionCandidate& input : candidates) {
        const auto index = order.constFind(input.page);
        if (index == order.cend())
            continue;
        const auto box = validBox(input.bounds);
        if (!box)
            continue;
        QSet<QString> readings;
        for (const QString& reading : input.readings) {
            QString folded = normalized(reading);
            if (usefulReadings.contains(folded))
                readings.insert(std::move(folded));
        }
        if (readings.isEmpty())
            continue;
        // Values above 1, infinity included, become 1; the check that follows turns NaN and
        // anything negative into 0.
        double confidence = std::min(input.confidence, 1.0);
        if (!std::isfinite(confidence) || confidence < 0)
            confidence = 0;

        auto sortedReadings = [](const QSet<QString>& set) {
            QList<QString> list(set.cbegin(), set.cend());
            std::sort(list.begin(), list.end(), precedes);
            return list;
        };
        const PositionKey key{input.page, box->x(), box->y(), box->width(), box->height()};
        const auto existing = at.constFind(key);
        if (existing == at.cend()) {
            Candidate c;
            c.source = QuestionCandidate{input.page, *box, sortedReadings(readings), confidence, input.answerEnd};
            c.readings = std::move(readings);
            c.pageIndex = *index;
            // The map holds an index, not a pointer, since appending may move the stored
            // candidates.
            at.insert(key, stored.size());
            stored.append(std::move(c));
        } else {
            Candidate& c = stored[*existing];
            // A repeated box widens the first entry: reading "3" at 0.6 and "3a" at 0.9 become
            // both readings at 0.9. The first answerEnd present is kept.
            c.readings.unite(readings);
            c.source.readings = sortedReadings(c.readings);
            c.source.confidence = std::max(c.source.confidence, confidence);
            if (!c.source.answerEnd)
                c.source.answerEnd = input.answerEnd;
        }
    }

    // Runs after merging, so that a confirmed label brought in by a later duplicate also counts.
    // Reserved candidates stay in the list, only marked.
    for (Candidate& c : stored)
        for (int slot : confirmedOnPage.value(c.pageIndex)) {
            const Slot& s = slots[slot];
            // A bare "3" does not reserve a box for a confirmed "3a"; without the full label the
            // box must coincide with the anchor.
            if (c.readings.contains(s.label) || (s.confirmedAnchor && sameBox(*s.confirmedAnchor, c.source.bounds))) {
                c.reserved = true;
                break;
            }
        }

    auto position = [&](const Candidate& c) {
        const auto split = splits.constFind(c.pageIndex);
        return QuestionColumnLayout::position(c.source.bounds,
                                              split == splits.cend() ? std::nullopt : std::optional(*split));
    };
    std::stable_sort(stored.begin(), stored.end(), [&](const Candidate& a, const Candidate& b) {
        const QRectF &p = a.source.bounds, &q = b.source.bounds;
        // Clipped boxes have their centre y between 0 and 1, so the lane keeps columns apart: 0.9
        // on the left precedes 1.3, a box at 0.3 on the right. The remaining fields break ties.
        return std::tuple(a.pageIndex, position(a), p.left(), p.top(), p.width(), p.height()) <
               std::tuple(b.pageIndex, position(b), q.left(), q.top(), q.width(), q.height());
    });
    return stored;
}

bool sameBox(const QRectF& a, const QRectF& b)
{
    const QRectF p = a.normalized(), q = b.normalized();
    const double left = std::max(p.left(), q.left()), right = std::min(p.right(), q.right());
    const double top = std::max(p.top(), q.top()), bottom = std::min(p.bottom(), q.bottom());
    if (right > left && bottom > top) {
        const double overlap = (right - left) * (bottom - top);
        const double denominator = p.width() * p.height() + q.width() * q.height() - overlap;
        // Shared area over combined area. Boxes 0.10 wide and 0.02 high, shifted sideways by 0.01,
        // share 0.0018 of 0.0022, about 0.82, and pass.
        if (denominator > 0 && overlap / denominator >= 0.72)
            return true;
    }
    // Accepts boxes of different size around nearly the same centre. With the same two boxes, a
    // shift of 0.02 gives a ratio of only 0.67 but passes here; a shift of 0.03 fails both tests.
    return std::abs(p.center().x() - q.center().x()) <= 0.024 && std::abs(p.center().y() - q.center().y()) <= 0.01;
}

} // namespace zv::QuestionAlignment::Internal
