/*
 * Turns recognised text boxes into cleaned name readings, scores roster entries against them and
 * decides which student owns each sheet. The readings go through rank, which folds and merges
 * them, keeps the best score per entry and sorts the result; decide and reliableOwner rely on that
 * order. A score is a base for source and match quality plus at most 40 points of confidence, and
 * only complete candidates from 830, or 925 when exact, can name an owner. decide settles each
 * sheet alone first, then may let optimum share the remaining entries among the remaining sheets.
 * Apart from constant patterns and the particle set, nothing is kept between calls.
 */
#include "Zervikon/Names/StudentRosterMatching.h"

#include "Zervikon/Model/RecognitionNormalized.h"

#include <QCollator>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zv::StudentRosterMatching {

namespace {

// Anchored at the start, so a label word further on in a line is left alone. "naarn" is accepted
// because an "m" is easily read as "rn"; the closing word boundary keeps a word such as "Naamloos"
// from losing its first half.
const QRegularExpression& nameLabelPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(?:naa(?:m|rn)(?:\s+van\s+de\s+leerling)?|leerlingnaam|(?:full\s+|student\s+)?name)\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The lookahead demands a colon or digit after the word, so "Klas: 3B" ends the name but a name
// part that happens to equal one of these words does not.
const QRegularExpression& otherFieldPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\b(?:klas|groep|datum|date|class|cijfer|examennummer|ex\s*\.?\s*nr)\s*(?=[:\d]))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isTrimmed(QChar c) { return c.isPunct() || c.isSpace(); }

// User-perceived characters of a word.
QStringList graphemes(const QString& word)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start)
            out << word.mid(start, end - start);
        start = end;
    }
    return out;
}

qsizetype characterCount(const QString& word) { return graphemes(word).size(); }

QStringList words(const QString& folded) { return folded.split(u' ', Qt::SkipEmptyParts); }

// Lets a reading with misplaced spaces still equal the name: "jan devries" and "jan de vries" both
// become "jandevries".
QString compact(const QString& folded)
{
    QString out = folded;
    out.remove(u' ');
    return out;
}

QStringList withoutParticles(const QStringList& list)
{
    QStringList out;
    for (const QString& w : list)
        if (!particles().contains(w))
            out << w;
    return out;
}

// Maps confidence 0 to 1 onto 0 to 40 points, for example 0.35 to 14. NaN and negative values give
// 0, as NaN would otherwise reach lround.
int confidencePoints(float c)
{
    if (std::isnan(c) || c < 0)
        return 0;
    return int(std::lround(std::min(c, 1.0f) * 40.0f));
}

double midY(const QRectF& r) { return r.center().y(); }

bool centreInside(const QRectF& b, const QRectF& field, double grow)
{
    const QPointF c = b.center();
    return c.x() >= field.left() - grow && c.x() < field.right() + grow && c.y() >= field.top() - grow &&
           c.y() < field.bottom() + grow;
}

// Same line means centres at most 0.023 apart. The box must start between the label's middle and
// 0.3 past its right edge; starting from the middle tolerates boxes that overlap the label.
bool rightOfLabel(const QRectF& label, const QRectF& b)
{
    return std::abs(midY(label) - midY(b)) <= 0.023 && b.left() >= label.center().x() && b.left() < label.right() + 0.3;
}

struct Item {
    QString key; // folded text
    std::optional<Model> model;
    Reading reading;
};

// The spaceless comparison needs at least 6 code units in the name, so very short names must match
// with their spaces in place.
bool exactMatch(const QString& key, const QString& name, const QString& compactName)
{
    return key == name || (compactName.size() >= 6 && compactName == compact(key));
}

// Tries the strongest kind of match first: whole name, then all words with small errors, then the
// name inside a longer line, then shared or nearly equal words. Only the first two mark the
// candidate complete, so the weaker kinds can be proposed but can't reach the owner floor.
std::optional<Candidate> itemCandidate(const Item& item, const Entry& entry, const QString& name,
                                       const QString& compactName, const QStringList& nameWords)
{
    const Reading& r = item.reading;
    const Source s = r.source;
    const float c = r.confidence;
    const int p = confidencePoints(c);
    if (exactMatch(item.key, name, compactName)) {
        // Only a field reading without a model and with confidence from 0.35 passes 925 here: 940
        // + 14 = 954 at the least. A model's exact copy ends at 750 + 40 = 790 and needs the
        // support checked in entryCandidate.
        const int base = r.model ? 750 : (s == Source::field && c >= 0.35f) ? 940 : s == Source::alternative ? 765 : 690;
        return Candidate{entry, base + p, true, true};
    }
    // Dropping particles on both sides makes "jan vries" a complete match for "jan de vries",
    // though not an exact one. A name made only of particles can match by exactMatch alone.
    const QStringList n = withoutParticles(nameWords);
    const QStringList w = withoutParticles(words(item.key));
    if (n.isEmpty() || w.isEmpty())
        return std::nullopt;
    if (n.size() >= 2 && n.size() == w.size()) {
        std::optional<int> best = completeDistance(n, w);
        if (n.size() == 2) {
            const QStringList swapped{w[1], w[0]};
            // Surname first costs one extra point of distance: "vries jan" against "jan vries" has
            // no direct match, matches swapped at 0 and so counts as 1.
            if (const std::optional<int> d2 = completeDistance(n, swapped); d2 && (!best || *d2 + 1 < *best))
                best = *d2 + 1;
        }
        if (best) {
            // A field reading at confidence 0.45 without errors scores 827 + 18 = 845. One error
            // gives 834, still above the floor of 830; two give 823, so they need a higher
            // confidence. The other bases stay below the floor even with all 40 points.
            const int base =
                r.model ? 690 : (s == Source::field && c >= 0.45f) ? 827 : s == Source::alternative ? 718 : 645;
            return Candidate{entry, base + p - 11 * *best, true, false};
        }
    }
    // A set, so a word that occurs twice in the name counts once.
    QSet<QString> distinct(n.cbegin(), n.cend());
    int common = 0;
    for (const QString& word : distinct)
        if (w.contains(word))
            ++common;
    bool near = false;
    // Near misses matter only when no word is shared. Both the minimum of 5 characters and the
    // single allowed edit keep short, similar words from counting; the length test skips distance
    // where it can't be 1.
    if (common == 0) {
        for (const QString& nw : n) {
            const qsizetype nl = characterCount(nw);
            if (nl < 5)
                continue;
            for (const QString& ww : w)
                if (std::abs(nl - characterCount(ww)) <= 1 && distance(nw, ww) == 1) {
                    near = true;
                    break;
                }
            if (near)
                break;
        }
    }
    // The added spaces restrict the search to whole words, so "jan bos" isn't found in "jan
    // bosman".
    const bool contained = (u' ' + item.key + u' ').contains(u' ' + name + u' ');
    if (contained)
        return Candidate{entry, std::min(700 + p, 750), false, false};
    if ((s == Source::alternative || s == Source::field) && (common >= 1 || near))
        return Candidate{entry, std::min(390 + 46 * common + (near ? 18 : 0) + p, 750), false, false};
    // Header lines hold other text too, so one shared word isn't enough there, and near misses
    // don't count.
    if (s == Source::header && common >= 2)
        return Candidate{entry, std::min(260 + 46 * common + p, 750), false, false};
    return std::nullopt;
}

// Keeps the best candidate over all readings; on equal scores the earlier reading stays. Model
// readings that exactly match the name are collected apart, because agreement can lift the entry
// above what any one of them scores.
std::optional<Candidate> entryCandidate(const QList<Item>& items, const Entry& entry)
{
    const QString name = Recognition::normalized(entry.name);
    if (name.isEmpty())
        return std::nullopt;
    const QString compactName = compact(name);
    const QStringList nameWords = words(name);
    std::optional<Candidate> best;
    QSet<Model> agreeing;
    for (const Item& item : items) {
        if (const std::optional<Candidate> c = itemCandidate(item, entry, name, compactName, nameWords))
            if (!best || c->score > best->score)
                best = c;
        if (item.reading.source == Source::field && item.model && exactMatch(item.key, name, compactName))
            agreeing.insert(*item.model);
    }
    if (!agreeing.isEmpty()) {
        // Two different models agreeing is enough. A single model needs a field reading without a
        // model, at confidence 0.35 or more, that contains one of the name's longer words exactly.
        bool supported = agreeing.size() == 2;
        if (!supported) {
            QSet<QString> longWords;
            for (const QString& w : nameWords)
                if (characterCount(w) >= 4 && !particles().contains(w))
                    longWords.insert(w);
            for (const Item& item : items) {
                // Written as a negated comparison so that a NaN confidence is skipped as well.
                if (item.model || item.reading.source != Source::field || !(item.reading.confidence >= 0.35f))
                    continue;
                const QStringList itemWords = words(item.key);
                if (std::any_of(itemWords.cbegin(), itemWords.cend(), [&](const QString& w) { return longWords.contains(w); })) {
                    supported = true;
                    break;
                }
            }
        }
        // 955 clears the exact floor of 925; a higher score from a direct field match, up to 980,
        // is kept.
        if (supported)
            return Candidate{entry, std::max(955, best ? best->score : 0), true, true};
    }
    return best;
}

bool strongExact(const Candidate& c) { return c.exact && c.score >= 925; }
bool reachesOwnerFloor(const Candidate& c) { return c.complete && c.score >= (c.exact ? 925 : 830); }

} // namespace

const QSet<QString>& particles()
{
    // "v" is "van" abbreviated, as in "v.d." (folded "v d").
    static const QSet<QString> set{u"van"_qs, u"de"_qs, u"den"_qs, u"der"_qs, u"ten"_qs, u"ter"_qs, u"te"_qs,
                                   u"het"_qs, u"el"_qs,  u"al"_qs, u"d"_qs,   u"s"_qs,   u"t"_qs,  u"v"_qs};
    return set;
}

// Order matters: the label goes first, then everything from the next field on, then the edges.
// "Naam: Jan de Vries Klas: 3B" becomes ": Jan de Vries Klas: 3B", then ": Jan de Vries ", then
// "Jan de Vries". Text holding only a label comes out empty.
QString cleaned(const QString& text)
{
    QString t = text;
    if (const QRegularExpressionMatch m = nameLabelPattern().match(t); m.hasMatch())
        t = t.mid(m.capturedEnd());
    if (const QRegularExpressionMatch m = otherFieldPattern().match(t); m.hasMatch())
        t = t.left(m.capturedStart());
    qsizetype begin = 0, end = t.size();
    while (begin < end && isTrimmed(t[begin]))
        ++begin;
    while (end > begin && isTrimmed(t[end - 1]))
        --end;
    return t.mid(begin, end - begin);
}

QList<Reading> readings(const QList<PDFTextBox>& boxes, Source source)
{
    QList<PDFTextBox> sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PDFTextBox& a, const PDFTextBox& b) {
        if (midY(a.bounds) != midY(b.bounds))
            return midY(a.bounds) < midY(b.bounds);
        return a.bounds.left() < b.bounds.left();
    });
    QList<QList<PDFTextBox>> lines;
    for (const PDFTextBox& box : sorted) {
        if (!lines.isEmpty()) {
            const PDFTextBox& first = lines.last().first();
            // The tolerance is 0.8 of the smaller height, within 0.014 to 0.05: two boxes 0.03
            // high may lie 0.024 apart. Comparing with the line's first box instead of its latest
            // keeps a line from drifting downwards.
            const double t = std::clamp(0.8 * std::min(box.bounds.height(), first.bounds.height()), 0.014, 0.05);
            if (std::abs(midY(box.bounds) - midY(first.bounds)) <= t) {
                lines.last() << box;
                continue;
            }
        }
        lines << QList<PDFTextBox>{box};
    }
    QList<Reading> out;
    for (QList<PDFTextBox>& line : lines) {
        // The first sort put slightly higher boxes in front, so a line must be ordered again from
        // left to right before its texts are joined.
        std::stable_sort(line.begin(), line.end(),
                         [](const PDFTextBox& a, const PDFTextBox& b) { return a.bounds.left() < b.bounds.left(); });
        QStringList texts;
        float lowest = std::numeric_limits<float>::infinity();
        for (const PDFTextBox& box : line) {
            const QString text = cleaned(box.text);
            if (text.isEmpty())
                continue;
            out << Reading{text, box.confidence, source, std::nullopt};
            texts << text;
            lowest = std::min(lowest, box.confidence);
        }
        // A joined line is only as sure as its weakest box. A single text gets no joined reading,
        // as that would repeat it.
        if (texts.size() >= 2)
            out << Reading{texts.join(u' '), lowest, source, std::nullopt};
    }
    return out;
}

// Returns field readings first, then all header lines again as header readings; rank later merges
// equal texts and keeps the field rank. With an expected field, a third, narrower group is added
// that cuts off a misread label.
QList<Reading> fieldReadings(const PDFPageOCR& page, const std::optional<QRectF>& expectedField)
{
    QList<PDFTextBox> header;
    for (const PDFTextBox& b : page.boxes)
        if (b.bounds.top() >= 0 && b.bounds.top() < 0.3)
            header << b;
    // A name box found in the page's own header takes precedence over the expected position.
    std::optional<QRectF> field;
    if (page.examHeader && page.examHeader->name)
        field = page.examHeader->name;
    else
        field = expectedField;
    QList<QRectF> labels;
    for (const PDFTextBox& b : header)
        if (nameLabelPattern().match(b.text).hasMatch())
            labels << b.bounds;
    QList<PDFTextBox> fieldLines;
    for (const PDFTextBox& b : header) {
        const QRectF& r = b.bounds;
        bool in = nameLabelPattern().match(b.text).hasMatch();
        if (!in && field)
            in = centreInside(r, *field, 0.012);
        for (qsizetype i = 0; !in && i < labels.size(); ++i) {
            const QRectF& L = labels[i];
            in = rightOfLabel(L, r);
            // Looking below the label is a fallback for when no field is known; otherwise the line
            // under the name could be taken for it.
            if (!in && !field)
                in = r.top() >= L.bottom() - 0.004 && r.top() <= L.bottom() + 0.035 &&
                     (rightOfLabel(L, r) || std::abs(r.left() - L.left()) < 0.12);
        }
        if (in)
            fieldLines << b;
    }
    QList<Reading> out = readings(fieldLines, Source::field);
    out << readings(header, Source::header);
    if (!expectedField)
        return out;
    const QRectF& E = *expectedField;
    // A label starting at most 0.09 left of the expected field gives the line's real height on
    // this scan, which corrects for a shifted page. Without one the field's own centre is used.
    double y0 = midY(E);
    for (qsizetype i = 0; i < header.size(); ++i) {
        if (!nameLabelPattern().match(header[i].text).hasMatch())
            continue;
        const double x = header[i].bounds.left();
        if (x >= E.left() - 0.09 && x <= E.left()) {
            y0 = midY(header[i].bounds);
            break;
        }
    }
    QList<PDFTextBox> trimmed;
    for (const PDFTextBox& b : fieldLines) {
        const QRectF& r = b.bounds;
        if (!(std::abs(midY(r) - y0) <= 0.024 && r.right() >= E.left() + 0.04))
            continue;
        if (r.left() >= E.left() - 0.015) {
            trimmed << b;
            continue;
        }
        // The box starts well left of the field, so label and name were probably read as one.
        // "Naem Jan Vries" loses its first word, one edit from "naam", and leaves "Jan Vries".
        // Three pieces are required so that at least two words remain.
        const QStringList pieces = b.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (pieces.size() < 3)
            continue;
        const QString first = Recognition::normalized(pieces.first());
        if (first.isEmpty() || first.size() > 5 || distance(first, u"naam"_qs) > 2)
            continue;
        trimmed << PDFTextBox{pieces.mid(1).join(u' '), b.confidence,
                              QRectF(E.left(), r.top(), r.right() - E.left(), r.height())};
    }
    out << readings(trimmed, Source::field);
    return out;
}

int distance(const QString& a, const QString& b)
{
    if (a == b)
        return 0;
    const QStringList s = graphemes(a), t = graphemes(b);
    const qsizetype n = s.size(), m = t.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 are pure deletions and insertions.
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = s[i - 1] == t[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring characters in swapped order count as one edit, so "jna" is 1 away
            // from "jan", not 2.
            if (i > 1 && j > 1 && s[i - 1] == t[j - 2] && s[i - 2] == t[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

// Words are compared by position, so callers must try other orders themselves. Words under 4
// characters must match exactly, 4 to 6 allow one edit and longer ones two. "jan vries" against
// "jan vrles" gives 1, within the total limit of 8 / 5 = 1.
std::optional<int> completeDistance(const QStringList& nameWords, const QStringList& readWords)
{
    if (nameWords.size() != readWords.size())
        return std::nullopt;
    int total = 0, exactWords = 0;
    qsizetype letters = 0;
    for (qsizetype i = 0; i < nameWords.size(); ++i) {
        const qsizetype length = characterCount(nameWords[i]);
        const int allowance = length >= 7 ? 2 : length >= 4 ? 1 : 0;
        if (std::abs(length - characterCount(readWords[i])) > allowance)
            return std::nullopt;
        const int d = distance(nameWords[i], readWords[i]);
        if (d > allowance)
            return std::nullopt;
        total += d;
        exactWords += d == 0 ? 1 : 0;
        letters += length;
    }
    if (letters <= 4 && total > 1)
        return std::nullopt;
    if (letters >= 5 && total > letters / 5)
        return std::nullopt;
    // Without one word read correctly, short names are too easily confused: "maria smits" with an
    // error in both words stays within 10 / 5 = 2 but is refused here.
    if (exactWords == 0 && (letters <= 10 || total >= 3))
        return std::nullopt;
    return total;
}

QList<Candidate> rank(const QList<Reading>& readingList, const QList<Entry>& roster)
{
    QList<Item> items;
    QHash<QPair<QString, int>, qsizetype> index;
    for (const Reading& r : readingList) {
        const QString key = Recognition::normalized(cleaned(r.text));
        // Overlong lines are dropped as running text, before any distance is calculated on them.
        if (key.isEmpty() || key.size() >= 111 || words(key).size() > 10)
            continue;
        // The model is part of the key, with -1 for none, so the same text from two models stays
        // two items and entryCandidate can see them agree.
        const QPair<QString, int> id{key, r.model ? int(*r.model) : -1};
        if (const auto it = index.constFind(id); it != index.cend()) {
            // Of equal texts the higher source rank wins, and confidence decides only within one
            // source. The item keeps its place in the list, so stored indexes stay valid.
            Reading& stored = items[*it].reading;
            if (r.source > stored.source || (r.source == stored.source && r.confidence > stored.confidence))
                stored = r;
            continue;
        }
        index.insert(id, items.size());
        items << Item{key, r.model, r};
    }
    QList<Candidate> out;
    for (const Entry& entry : roster)
        if (const std::optional<Candidate> c = entryCandidate(items, entry))
            out << *c;
    // Equal scores are ordered by name, ignoring case and comparing numbers by value, which makes
    // the ranking independent of most of the roster's order.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(out.begin(), out.end(), [&](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return collator.compare(a.entry.name, b.entry.name) < 0;
    });
    return out;
}

// Expects the order rank produces, since only the first two are looked at. 960 against 900 leads
// by 60 and yields no owner; a lone candidate is measured against 0.
std::optional<QUuid> reliableOwner(const QList<Candidate>& candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const Candidate& first = candidates.first();
    if (!reachesOwnerFloor(first))
        return std::nullopt;
    const int runnerUp = candidates.size() > 1 ? candidates[1].score : 0;
    if (first.score - runnerUp >= 70)
        return first.entry.id;
    return std::nullopt;
}

// All rows must be as long as the first. A weight of 0 costs the same as staying unmatched, so a
// returned column may carry no weight and callers have to check it.
Matching optimum(const QList<QList<qint64>>& weights)
{
    Matching result;
    const qsizetype n = weights.size();
    if (n == 0)
        return result;
    const qsizetype m = weights.first().size();
    result.columns = QList<int>(n, -1);
    if (m == 0)
        return result;
    // Hungarian algorithm (rows added one at a time, potentials u and v) on n rows and m + n
    // columns: real column j costs 1000 - weight, the n extra columns cost 1000 each (unmatched).
    constexpr qint64 infinity = (qint64(1) << 61) - 1;
    const qsizetype columns = m + n;
    const auto cost = [&](qsizetype row, qsizetype column) -> qint64 {
        return column < m ? 1000 - weights[row][column] : 1000;
    };
    std::vector<qint64> u(size_t(n + 1), 0), v(size_t(columns + 1), 0);
    std::vector<qsizetype> p(size_t(columns + 1), 0), way(size_t(columns + 1), 0);
    for (qsizetype i = 1; i <= n; ++i) {
        p[0] = i;
        qsizetype j0 = 0;
        std::vector<qint64> minv(size_t(columns + 1), infinity);
        std::vector<char> used(size_t(columns + 1), 0);
        // Widens the search by the cheapest reachable column until a free one turns up. The n
        // extra columns guarantee that there is one.
        do {
            used[j0] = 1;
            const qsizetype i0 = p[j0];
            qint64 delta = infinity;
            qsizetype j1 = 0;
            for (qsizetype j = 1; j <= columns; ++j) {
                if (used[j])
                    continue;
                const qint64 reduced = cost(i0 - 1, j - 1) - u[i0] - v[j];
                if (reduced < minv[j]) {
                    minv[j] = reduced;
                    way[j] = j0;
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Shifting the potentials by delta keeps reduced costs of visited pairs at zero and
            // makes the next column reachable at no cost.
            for (qsizetype j = 0; j <= columns; ++j) {
                if (used[j]) {
                    u[p[j]] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // Walks back along way and moves each row one column over, which frees a place for the new
        // row without unmatching the others.
        do {
            const qsizetype j1 = way[j0];
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    for (qsizetype j = 1; j <= columns; ++j) {
        // Rows that ended in an extra column are unmatched and keep their -1.
        if (p[j] == 0 || j > m)
            continue;
        const qsizetype row = p[j] - 1;
        result.columns[row] = int(j - 1);
        result.weight += weights[row][j - 1];
    }
    return result;
}

QList<Decision> decide(const QList<Sheet>& sheets, const QSet<QUuid>& uniqueRoster)
{
    QList<Decision> decisions;
    for (const Sheet& sheet : sheets) {
        Decision d;
        // Pages already owned by several students are left without owner or proposals, and the
        // later matching skips them too.
        if (sheet.owners.size() >= 2) {
        } else if (sheet.owners.isEmpty()) {
            d.owner = reliableOwner(sheet.candidates);
            for (qsizetype i = 0; i < std::min<qsizetype>(3, sheet.candidates.size()); ++i)
                d.proposals << sheet.candidates[i].entry.name;
        } else {
            const QUuid owner = *sheet.owners.cbegin();
            // An existing owner stands unless another student has an exact match of at least 925.
            // In that case the sheet gets no owner, and the matching below doesn't fill it either.
            const bool contradicted = std::any_of(sheet.candidates.cbegin(), sheet.candidates.cend(), [&](const Candidate& c) {
                return strongExact(c) && c.entry.id != owner;
            });
            if (!contradicted)
                d.owner = owner;
        }
        decisions << d;
    }
    // Sharing entries out needs several sheets and at least as many unique entries; otherwise the
    // separate decisions stand.
    if (sheets.size() <= 1 || uniqueRoster.size() < sheets.size())
        return decisions;
    QSet<QUuid> chosen;
    for (const Decision& d : decisions) {
        if (!d.owner)
            continue;
        // One student chosen twice, or one outside the unique roster, contradicts the rule of one
        // sheet per entry, so nothing further is derived from it.
        if (chosen.contains(*d.owner) || !uniqueRoster.contains(*d.owner))
            return decisions;
        chosen.insert(*d.owner);
    }
    QList<QUuid> free;
    for (const QUuid& id : uniqueRoster)
        if (!chosen.contains(id))
            free << id;
    // QSet has no defined order; sorting makes the choice between equal matchings repeatable.
    std::sort(free.begin(), free.end(), [](const QUuid& a, const QUuid& b) {
        return a.toString(QUuid::WithoutBraces).toUpper() < b.toString(QUuid::WithoutBraces).toUpper();
    });
    QList<qsizetype> open;
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        if (decisions[i].owner || !sheets[i].owners.isEmpty())
            continue;
        // Two strong exact matches on one sheet are a real ambiguity that elimination shouldn't
        // settle.
        if (std::count_if(sheets[i].candidates.cbegin(), sheets[i].candidates.cend(), strongExact) > 1)
            continue;
        open << i;
    }
    if (free.isEmpty() || open.isEmpty())
        return decisions;
    QList<QList<qint64>> weights;
    for (const qsizetype i : open) {
        QList<qint64> row(free.size(), 0);
        for (const Candidate& c : sheets[i].candidates) {
            // Only scores that could name an owner on their own get a weight. Say one sheet scores
            // X 845 and Y 834, both inexact, and another has only X 955: the second takes X, so Y
            // is free and the first can get it.
            if (!reachesOwnerFloor(c))
                continue;
            const qsizetype column = free.indexOf(c.entry.id);
            if (column >= 0)
                row[column] = std::max<qint64>(row[column], c.score);
        }
        weights << row;
    }
    const Matching best = optimum(weights);
    for (qsizetype row = 0; row < open.size(); ++row) {
        const int column = best.columns[row];
        if (column < 0 || weights[row][column] <= 0)
            continue;
        // Solves the matching again with this pair worth nothing. If the total falls by less than
        // 70, another distribution is almost as good and the sheet stays undecided.
        QList<QList<qint64>> without = weights;
        without[row][column] = 0;
        if (best.weight - optimum(without).weight >= 70)
            decisions[open[row]].owner = free[column];
    }
    return decisions;
}

} // namespace zv::StudentRosterMatching
