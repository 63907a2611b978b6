/*
 * Assigns question labels to candidates read from the pages, keeping both in order, by dynamic
 * programming over question, candidate and a flag for an established family. align() prepares
 * slots and ordered candidates. The Alignment constructor then derives pins and page windows,
 * which steps() consults for the moves allowed from a state. solve() scores the states backwards,
 * walks the best paths forwards and keeps only questions with a single possible choice. Questions
 * still open get a second chance from labels read alone, without regard to order. Confirmed
 * questions limit the windows of others but are not in the result.
 */
#include "Zervikon/QuestionLayout/QuestionAlignment.h"

#include "Zervikon/QuestionLayout/QuestionAlignment_p.h"
#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"

#include <QSet>

#include <cmath>
#include <vector>

namespace zv::QuestionAlignment {

using namespace Internal;

namespace {

// A candidate read alone with this confidence marks where its question stands.
constexpr double strongCandidateConfidence = 0.91;
// A label match with this confidence counts as a strong match.
constexpr double strongMatchConfidence = 0.97;
constexpr double labelMatchConfidence = 0.5;
constexpr double suffixMatchConfidence = 0.54;
// Evidence of a match: the confidence in thousandths less these.
constexpr qint64 soleReadingCost = 325;
// At equal confidence a label read alone beats a shared one, and that beats a bare suffix. The
// lowest accepted values still give 500 - 385 = 115 and 540 - 425 = 115, so a match outscores a
// skip, which scores 0.
constexpr qint64 sharedReadingCost = 385;
constexpr qint64 suffixCost = 425;
constexpr qint64 pinnedSuffixBonus = 85;
// Reading-position margin around confirmed labels.
constexpr double confirmedMargin = 0.008;
// A rival reading of a placed label with this confidence lowers its confidence to the strong level.
constexpr double rivalConfidence = 0.9;
// The fallback places a label read alone with this confidence, at the lowered confidence.
constexpr double fallbackConfidence = 0.92;
// Lies below strongCandidateConfidence, so a fallback placement ranks lower than a match weakened
// by a rival.
constexpr double fallbackPlacedConfidence = 0.89;

enum class Decision { skipCandidate, skipQuestion, establishFamily, match };

// Compared by strong matches first and evidence second: {1, 645} beats {0, 1200}. Whole numbers
// keep sums exact, which solve() needs when it tests totals for equality.
struct Score {
    qint64 strong = 0;
    qint64 evidence = 0;
    friend Score operator+(Score a, Score b) { return {a.strong + b.strong, a.evidence + b.evidence}; }
    friend bool operator==(const Score&, const Score&) = default;
    friend bool operator<(const Score& a, const Score& b)
    {
        return a.strong != b.strong ? a.strong < b.strong : a.evidence < b.evidence;
    }
};

// A move to the state (question, candidate, familyEstablished), with the decision that leads there
// and what it adds to the score.
struct Step {
    int question;
    int candidate;
    bool familyEstablished;
    Decision decision;
    Score score;
};

// The slot index of the question that a strong candidate names, and the candidate's page index.
struct Strong {
    int rank;
    int page;
};

// Where a question may stand, both pages included. The top limit applies only on the first page
// and the bottom limit only on the last; -1 and 3 leave them open.
struct Window {
    int first = 0;
    int last = 0;
    double top = -1;
    double bottom = 3;
};

class Alignment {
public:
    Alignment(QList<Slot> slots, QList<Candidate> candidates, QHash<int, double> splits, int pageCount)
        : slots_(std::move(slots)), candidates_(std::move(candidates)), splits_(std::move(splits)),
          n_(int(slots_.size())), m_(int(candidates_.size()))
    {
        // The index must be complete before findPins(), which looks labels up through strong().
        for (int i = 0; i < n_; ++i)
            labelIndex_.insert(slots_[i].label, i);
        findPins();
        findWindows(pageCount);
    }

    QMap<QString, QuestionCandidate> solve();

private:
    std::optional<double> split(int page) const
    {
        const auto it = splits_.constFind(page);
        return it == splits_.cend() ? std::nullopt : std::optional(*it);
    }
    double position(const Candidate& c) const { return QuestionColumnLayout::position(c.source.bounds, split(c.pageIndex)); }
    std::optional<Strong> strong(const Candidate& c) const
    {
        if (c.source.confidence < strongCandidateConfidence || c.readings.size() != 1)
            return std::nullopt;
        const auto it = labelIndex_.constFind(*c.readings.cbegin());
        if (it == labelIndex_.cend())
            return std::nullopt;
        return Strong{*it, c.pageIndex};
    }
    bool readsOnly(const Candidate& c, const QString& label) const
    {
        return c.readings.size() == 1 && c.readings.contains(label);
    }
    // Two slots without a family compare as the same family.
    bool sameFamily(int q, int r) const { return slots_[q].family == slots_[r].family; }
    // Two cells per candidate position and m_ + 1 positions per question. With m_ = 3, the state
    // (1, 2, true) lands at 1 * 8 + 2 * 2 + 1 = 13.
    size_t index(int q, int c, bool f) const { return size_t(q) * (2 * size_t(m_ + 1)) + size_t(c) * 2 + (f ? 1 : 0); }

    void findPins();
    void findWindows(int pageCount);
    QList<Step> steps(int q, int c, bool f) const;

    QList<Slot> slots_;
    QList<Candidate> candidates_;
    QHash<int, double> splits_;
    int n_, m_;
    QHash<QString, int> labelIndex_;
    QHash<int, int> pins_; // candidate -> question
    QList<Window> windows_;
    std::vector<Score> best_;
};

// Ties a candidate that is not strong to the one question whose suffix it reads between its strong
// neighbours. With neighbours at ranks 2 and 5, ranks 3 and 4 are searched; if only rank 3 has the
// suffix, the candidate is pinned there and may match by suffix without an established family.
void Alignment::findPins()
{
    // The nearest strong candidate after each candidate.
    std::vector<std::optional<Strong>> next(static_cast<size_t>(m_));
    std::optional<Strong> after;
    for (int j = m_ - 1; j >= 0; --j) {
        // Stored before the update, so a strong candidate does not count as its own successor.
        next[j] = after;
        if (const auto s = strong(candidates_[j]))
            after = s;
    }
    std::optional<Strong> previous;
    for (int j = 0; j < m_; ++j) {
        const Candidate& c = candidates_[j];
        if (const auto s = strong(c)) {
            previous = s;
            continue;
        }
        const std::optional<Strong>& following = next[j];
        if (!previous && !following)
            continue;
        const int from = previous ? previous->rank + 1 : 0;
        const int to = following ? following->rank : n_;
        // Empty when the neighbours are adjacent in rank or name their questions out of order.
        if (from >= to)
            continue;
        // With a strong neighbour on one side only, the evidence reaches one page at most. After a
        // lone predecessor the question must also belong to the predecessor's family.
        if (!previous && following->page - c.pageIndex > 1)
            continue;
        std::optional<int> pinned;
        int count = 0;
        for (int i = from; i < to; ++i) {
            if (previous && !following && (!sameFamily(i, previous->rank) || c.pageIndex - previous->page > 1))
                continue;
            const Slot& s = slots_[i];
            if (s.suffix && c.readings.contains(*s.suffix)) {
                pinned = i;
                ++count;
            }
        }
        // Two questions with the same suffix in the range leave the candidate unpinned.
        if (count == 1)
            pins_.insert(j, *pinned);
    }
}

void Alignment::findWindows(int pageCount)
{
    windows_ = QList<Window>(n_, Window{0, pageCount - 1, -1, 3});
    int page = 0;
    double at = -1;
    // The forward pass carries the last confirmed place down to later questions. Limits are stored
    // before the slot's own confirmation is applied, so a question is bounded only by its
    // predecessors. A confirmation on an earlier page than the limit is ignored.
    for (int k = 0; k < n_; ++k) {
        windows_[k].first = page;
        windows_[k].top = at;
        const Slot& s = slots_[k];
        if (s.confirmedPage && *s.confirmedPage >= page) {
            // An anchor at position 0.4 gives later questions a top of 0.408, and the backward
            // pass gives earlier ones a bottom of 0.392. Without an anchor only the page is
            // limited.
            const double pos = s.confirmedAnchor
                                   ? QuestionColumnLayout::position(*s.confirmedAnchor, split(*s.confirmedPage)) + confirmedMargin
                                   : -1;
            if (*s.confirmedPage == page) {
                at = std::max(at, pos);
            } else {
                page = *s.confirmedPage;
                at = pos;
            }
        }
    }
    page = pageCount - 1;
    at = 3;
    // The mirror of the first pass: later confirmations limit the questions before them.
    for (int k = n_ - 1; k >= 0; --k) {
        windows_[k].last = page;
        windows_[k].bottom = at;
        const Slot& s = slots_[k];
        if (s.confirmedPage && *s.confirmedPage <= page) {
            const double pos = s.confirmedAnchor
                                   ? QuestionColumnLayout::position(*s.confirmedAnchor, split(*s.confirmedPage)) - confirmedMargin
                                   : 3;
            if (*s.confirmedPage == page) {
                at = std::min(at, pos);
            } else {
                page = *s.confirmedPage;
                at = pos;
            }
        }
    }
}

QList<Step> Alignment::steps(int q, int c, bool f) const
{
    QList<Step> out;
    // Past the last question nothing is left to gain, so remaining candidates need no moves.
    if (q >= n_)
        return out;
    const Slot& s = slots_[q];
    // The flag survives only into a next question of the same family. Skipping a question with a
    // confirmed page also sets it, since that places the family.
    const bool opens = q + 1 < n_ && s.family && slots_[q + 1].family == s.family;
    out.append(Step{q + 1, c, opens && (f || s.confirmedPage.has_value()), Decision::skipQuestion, {}});
    if (c >= m_)
        return out;
    out.append(Step{q, c + 1, f, Decision::skipCandidate, {}});

    const Candidate& k = candidates_[c];
    const Window& w = windows_[q];
    if (s.confirmed || k.reserved || k.pageIndex < w.first || k.pageIndex > w.last)
        return out;
    const double pos = position(k);
    if ((k.pageIndex == w.first && pos <= w.top) || (k.pageIndex == w.last && pos >= w.bottom))
        return out;

    // A candidate that reads only the family, where the family is not itself a label, is used up
    // without placing a question. It allows the following suffix matches and adds no score.
    if (!f && s.family && s.suffix && !labelIndex_.contains(*s.family) && k.readings.contains(*s.family))
        out.append(Step{q, c + 1, true, Decision::establishFamily, {}});

    const double confidence = k.source.confidence;
    const bool labelRead = k.readings.contains(s.label);
    const bool suffixRead = s.suffix && k.readings.contains(*s.suffix);
    const auto pin = pins_.constFind(c);
    const bool pinned = pin != pins_.cend() && *pin == q;
    enum class Kind { none, label, suffix } kind = Kind::none;
    // A bare suffix counts only once the family is established or the candidate is pinned to this
    // question; until then the full label is needed.
    if (!f && !pinned) {
        if (labelRead && confidence >= labelMatchConfidence)
            kind = Kind::label;
    } else if (labelRead) {
        if (confidence >= labelMatchConfidence)
            kind = Kind::label;
    } else if (suffixRead && confidence >= suffixMatchConfidence) {
        kind = Kind::suffix;
    }
    if (kind == Kind::none)
        return out;
    const qint64 base = qint64(std::round(confidence * 1000));
    Score score;
    // At confidence 0.97 a label read alone scores {1, 645}, a shared one {0, 585} and a suffix
    // {0, 545}, or {0, 630} when pinned.
    if (kind == Kind::label && k.readings.size() == 1) {
        score = {confidence >= strongMatchConfidence ? 1 : 0, base - soleReadingCost};
    } else if (kind == Kind::label) {
        score = {0, base - sharedReadingCost};
    } else {
        score = {0, base - suffixCost};
    }
    if (pinned && suffixRead)
        score.evidence += pinnedSuffixBonus;
    out.append(Step{q + 1, c + 1, opens, Decision::match, score});
    return out;
}

QMap<QString, QuestionCandidate> Alignment::solve()
{
    best_.assign(size_t(n_ + 1) * size_t(m_ + 1) * 2, Score{});
    // Moves lead only to a later question, or to a later candidate of the same one, so going
    // backwards finds their totals ready. The row past the last question stays at zero.
    for (int q = n_ - 1; q >= 0; --q)
        for (int c = m_; c >= 0; --c)
            for (bool f : {false, true}) {
                Score top;
                bool any = false;
                for (const Step& step : steps(q, c, f)) {
                    const Score total = step.score + best_[index(step.question, step.candidate, step.familyEstablished)];
                    if (!any || top < total)
                        top = total;
                    any = true;
                }
                best_[index(q, c, f)] = top;
            }

    // Follows all moves that reach the best total, not just one path, so that ties show up as
    // several choices. A skipped question is noted as -1.
    std::vector<char> reached(best_.size(), 0);
    reached[index(0, 0, false)] = 1;
    QList<QSet<int>> choices(n_);
    for (int q = 0; q < n_; ++q)
        for (int c = 0; c <= m_; ++c)
            for (bool f : {false, true}) {
                if (!reached[index(q, c, f)])
                    continue;
                const Score here = best_[index(q, c, f)];
                for (const Step& step : steps(q, c, f)) {
                    const size_t to = index(step.question, step.candidate, step.familyEstablished);
                    if (!(step.score + best_[to] == here))
                        continue;
                    reached[to] = 1;
                    if (step.decision == Decision::match)
                        choices[q].insert(c);
                    else if (step.decision == Decision::skipQuestion)
                        choices[q].insert(-1);
                }
            }

    struct Pair {
        int question;
        int candidate;
        QuestionCandidate source;
    };
    // Pairs whose boxes coincide with the box of another question's pair are dropped.
    auto withoutSharedBoxes = [&](const QList<Pair>& pairs) {
        QList<Pair> kept;
        for (const Pair& p : pairs) {
            // Compares against the full list rather than the kept pairs, so both sides of a clash
            // are dropped whatever their order.
            const bool shared = std::any_of(pairs.cbegin(), pairs.cend(), [&](const Pair& o) {
                return slots_[o.question].original != slots_[p.question].original && o.source.page == p.source.page &&
                       sameBox(o.source.bounds, p.source.bounds);
            });
            if (!shared)
                kept.append(p);
        }
        return kept;
    };

    QList<Pair> matched;
    for (int q = 0; q < n_; ++q) {
        // Placed only if the best alignments agree on one candidate. Choices of 4 and 6, or of 4
        // and -1, leave the question to the fallback.
        if (choices[q].size() != 1 || *choices[q].cbegin() < 0)
            continue;
        const int c = *choices[q].cbegin();
        Pair pair{q, c, candidates_[c].source};
        // A label read alone in another box makes a very confident match less certain, so 0.98
        // becomes 0.91. The same box read twice does not count as a rival.
        if (pair.source.confidence >= strongMatchConfidence) {
            for (int other = 0; other < m_; ++other) {
                const Candidate& o = candidates_[other];
                if (other == c || o.reserved || !readsOnly(o, slots_[q].label) || o.source.confidence < rivalConfidence)
                    continue;
                if (o.source.page != pair.source.page || !sameBox(o.source.bounds, pair.source.bounds)) {
                    pair.source.confidence = strongCandidateConfidence;
                    break;
                }
            }
        }
        matched.append(pair);
    }
    const QList<Pair> placed = withoutSharedBoxes(matched);
    QMap<QString, QuestionCandidate> result;
    for (const Pair& p : placed)
        result.insert(slots_[p.question].original, p.source);

    QList<Pair> fallback;
    for (int q = 0; q < n_; ++q) {
        const Slot& s = slots_[q];
        if (s.confirmed || result.contains(s.original))
            continue;
        // Collects the candidates regardless of windows and order, which is why the bar is higher
        // here and the checks below are strict.
        QList<int> collected;
        for (int c = 0; c < m_; ++c) {
            const Candidate& k = candidates_[c];
            if (!k.reserved && readsOnly(k, s.label) && k.source.confidence >= fallbackConfidence)
                collected.append(c);
        }
        if (collected.isEmpty())
            continue;
        int chosen = collected.front();
        // The strict comparison keeps the earliest candidate when confidences are equal.
        for (int c : collected)
            if (candidates_[c].source.confidence > candidates_[chosen].source.confidence)
                chosen = c;
        const QuestionCandidate& pick = candidates_[chosen].source;
        // All collected readings must share one box, and no placed match may already hold it;
        // otherwise the question stays without a place.
        const bool together = std::all_of(collected.cbegin(), collected.cend(), [&](int c) {
            const QuestionCandidate& k = candidates_[c].source;
            return k.page == pick.page && sameBox(k.bounds, pick.bounds);
        });
        const bool clashes = std::any_of(placed.cbegin(), placed.cend(), [&](const Pair& p) {
            return p.source.page == pick.page && sameBox(p.source.bounds, pick.bounds);
        });
        if (!together || clashes)
            continue;
        Pair pair{q, chosen, pick};
        pair.source.confidence = fallbackPlacedConfidence;
        fallback.append(pair);
    }
    // Fallback pairs are also checked against one another, so two questions claiming one box both
    // stay out.
    for (const Pair& p : withoutSharedBoxes(fallback))
        result.insert(slots_[p.question].original, p.source);
    return result;
}

} // namespace

QMap<QString, QuestionCandidate> align(const QList<QString>& questionNumbers, const QList<PageRef>& pages,
                                       const QList<QuestionCandidate>& candidates,
                                       const QMap<QString, PageRef>& confirmedPages,
                                       const QMap<QString, QRectF>& confirmedAnchors,
                                       const QMap<PageRef, double>& columnSplits)
{
    const PageOrder order = pageOrder(pages);
    if (order.isEmpty())
        return {};
    const QList<Slot> slotList = slots(questionNumbers, order, confirmedPages, confirmedAnchors);
    if (slotList.isEmpty())
        return {};
    QSet<QString> labels;
    for (const Slot& s : slotList)
        labels.insert(s.label);
    // Labels must be unique because labelIndex_ maps a label to a single slot; with duplicates
    // nothing is aligned.
    if (labels.size() != slotList.size())
        return {};
    const QSet<QString> useful = usefulReadings(slotList);
    const QHash<int, QList<int>> confirmed = confirmedOnPage(slotList);
    const QHash<int, double> splits = readingColumns(candidates, slotList, order, columnSplits);
    // The alignment only moves forward through this list, so its order decides which matches can
    // stand together.
    QList<Candidate> ordered = orderedCandidates(candidates, order, useful, slotList, confirmed, splits);
    if (ordered.isEmpty())
        return {};
    return Alignment(slotList, std::move(ordered), splits, int(order.size())).solve();
}

} // namespace zv::QuestionAlignment
