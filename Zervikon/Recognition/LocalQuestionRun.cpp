// One question recognition run over the prepared pages of one group: the optical pass over the
// recognised text, the model pass over the margins while labels are open, the reference pass over
// pages between the known neighbours, each aligned with the expected order; then the subpart
// completion and the answer ends.
#include "Zervikon/Recognition/LocalQuestionPrompts.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/QuestionLayout/QuestionAlignment.h"

#include <algorithm>
#include <cmath>

namespace zv::LocalQuestionRecognition {

namespace {

constexpr double strongPosition = 0.97;
// Optical labels against content candidates.
constexpr double contentDown = 0.025, contentAcross = 0.21;
// Model labels against confident optical labels and strong positions.
constexpr double confidentOptical = 0.85;
constexpr double modelDown = 0.02, modelAcross = 0.065;

bool nearWithin(const QuestionCandidate& a, const QuestionCandidate& b, double down, double across)
{
    return a.page == b.page && std::abs(a.bounds.center().y() - b.bounds.center().y()) <= down &&
           std::abs(a.bounds.center().x() - b.bounds.center().x()) <= across;
}

bool shareReading(const QuestionCandidate& a, const QuestionCandidate& b)
{
    return std::any_of(a.readings.cbegin(), a.readings.cend(), [&](const QString& r) { return b.readings.contains(r); });
}

bool exactReading(const QuestionCandidate& c, const QString& label)
{
    return c.readings == QList<QString>{label.toLower()};
}

// The model's failure while the run goes on; a stop ends the run.
void countFailure(const std::stop_token& stop, qint64& failures)
{
    throwIfCancelled(stop);
    ++failures;
}

} // namespace

Result evaluate(const QList<Page>& pages, const QList<QString>& numbers, const QMap<QString, PageRef>& confirmed,
                const QMap<QString, QRectF>& confirmedAnchors, const QList<Reference>& references,
                const ModelReader& reader, const PageCallback& onPage, std::stop_token stop)
{
    const auto callback = [&](qsizetype position, bool comparing) {
        if (onPage)
            onPage(position, comparing);
    };
    // 1. Preparation.
    const bool allConfirmed =
        std::all_of(numbers.cbegin(), numbers.cend(), [&](const QString& n) { return confirmed.contains(n); });
    QMap<QString, QList<QString>> referenceTexts;
    for (const Reference& r : references)
        referenceTexts[r.number].append(r.texts);
    const QuestionContentEvidence evidence(referenceTexts);
    QList<PageRef> refs;
    QMap<PageRef, double> splits;
    QHash<PageRef, qsizetype> ranks;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const Page& page = pages[i];
        refs.append(page.ref);
        if (page.columnSplit && !splits.contains(page.ref))
            splits.insert(page.ref, *page.columnSplit);
        if (!ranks.contains(page.ref))
            ranks.insert(page.ref, i);
    }
    QList<qsizetype> work;
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (pages[i].hasBodyWork)
            work.append(i);
    QHash<PageRef, QList<QuestionCandidate>> optical;
    QList<QuestionCandidate> candidates, referenceEvidence;

    // 2. Optical pass.
    if (!allConfirmed) {
        for (const qsizetype position : work) {
            throwIfCancelled(stop);
            const Page& page = pages[position];
            if (!reader)
                callback(position, false);
            const QList<QuestionCandidate> labels = opticalLabels(page, numbers);
            optical.insert(page.ref, labels);
            const QList<QuestionCandidate> content = contentCandidates(page, labels, evidence);
            for (const QuestionCandidate& label : labels) {
                const bool contradicted = std::any_of(content.cbegin(), content.cend(), [&](const QuestionCandidate& c) {
                    return nearWithin(c, label, contentDown, contentAcross) && !shareReading(c, label);
                });
                if (label.confidence >= strongPosition || content.isEmpty() || !contradicted)
                    candidates.append(label);
            }
            referenceEvidence.append(content);
            for (const QuestionCandidate& c : content) {
                const bool read = std::any_of(labels.cbegin(), labels.cend(), [&](const QuestionCandidate& label) {
                    return nearWithin(c, label, contentDown, contentAcross) && shareReading(c, label);
                });
                if (!read)
                    candidates.append(c);
            }
        }
    }

    // 3. First alignment.
    const QMap<QString, QuestionCandidate> first =
        QuestionAlignment::align(numbers, refs, candidates, confirmed, confirmedAnchors, splits);
    QMap<QString, QuestionCandidate> strong;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        if (it->confidence >= strongPosition && exactReading(*it, it.key()))
            strong.insert(it.key(), *it);
    QList<QString> open;
    for (const QString& n : numbers)
        if (!confirmed.contains(n) && !strong.contains(n))
            open.append(n);

    QMap<QString, QuestionCandidate> merged = first;
    qint64 failures = 0;
    const auto knownFrom = [&](const QMap<QString, QuestionCandidate>& positions) {
        std::pair<QMap<QString, PageRef>, QMap<QString, QRectF>> known{confirmed, confirmedAnchors};
        for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
            if (!known.first.contains(it.key()))
                known.first.insert(it.key(), it->page);
            if (!known.second.contains(it.key()))
                known.second.insert(it.key(), it->bounds);
        }
        return known;
    };

    // 4./5. Model pass.
    if (reader && !open.isEmpty()) {
        const auto [knownPages, knownAnchors] = knownFrom(strong);
        for (const qsizetype position : work) {
            throwIfCancelled(stop);
            callback(position, false);
            const Page& page = pages[position];
            const QList<QuestionCandidate> labels = optical.value(page.ref);
            const QString context = QString::fromLatin1(Prompts::physicalPage).arg(position + 1).arg(pages.size()) +
                                    neighboringLabels(position, numbers, knownPages, ranks);
            QList<QuestionCandidate> found;
            try {
                found = modelLabels(page, reader, labels, open, context, stop);
            } catch (...) {
                countFailure(stop, failures);
                continue;
            }
            for (const QuestionCandidate& c : found) {
                const bool contradicted = std::any_of(labels.cbegin(), labels.cend(), [&](const QuestionCandidate& o) {
                    return o.confidence >= confidentOptical && nearWithin(o, c, modelDown, modelAcross) && !shareReading(o, c);
                });
                if (!contradicted)
                    candidates.append(c);
            }
        }
        QList<QuestionCandidate> second;
        for (const QuestionCandidate& c : candidates)
            if (std::none_of(strong.cbegin(), strong.cend(),
                             [&](const QuestionCandidate& s) { return nearWithin(c, s, modelDown, modelAcross); }))
                second.append(c);
        merged = QuestionAlignment::align(numbers, refs, second, knownPages, knownAnchors, splits);
        for (auto it = strong.cbegin(); it != strong.cend(); ++it)
            merged.insert(it.key(), *it);

        // 6. Reference pass.
        if (!references.isEmpty() && failures < work.size()) {
            // Named references, not a structured binding: the lambda below captures them.
            const auto known = knownFrom(merged);
            const auto& pagesKnown = known.first;
            const auto& anchorsKnown = known.second;
            QHash<QString, const Reference*> byLabel;
            for (const Reference& r : references)
                if (!byLabel.contains(r.number))
                    byLabel.insert(r.number, &r);
            const auto rankOf = [&](const QString& n) -> std::optional<qsizetype> {
                const auto page = pagesKnown.constFind(n);
                if (page == pagesKnown.cend())
                    return std::nullopt;
                const auto r = ranks.constFind(*page);
                return r == ranks.cend() ? std::nullopt : std::optional(*r);
            };
            QList<QuestionCandidate> fallback;
            for (const qsizetype position : work) {
                throwIfCancelled(stop);
                const Page& page = pages[position];
                QList<Reference> eligible;
                for (qsizetype k = 0; k < numbers.size(); ++k) {
                    const QString& n = numbers[k];
                    if (pagesKnown.contains(n))
                        continue;
                    std::optional<qsizetype> lower, upper;
                    for (qsizetype e = k - 1; e >= 0 && !lower; --e)
                        lower = rankOf(numbers[e]);
                    for (qsizetype l = k + 1; l < numbers.size() && !upper; ++l)
                        upper = rankOf(numbers[l]);
                    if ((lower && position < *lower) || position > upper.value_or(pages.size() - 1))
                        continue;
                    if (const Reference* r = byLabel.value(n))
                        eligible.append(*r);
                }
                if (eligible.isEmpty())
                    continue;
                eligible = eligible.mid(0, Prompts::maximumReferences);
                callback(position, true);
                QList<QRectF> occupied;
                for (auto it = pagesKnown.cbegin(); it != pagesKnown.cend(); ++it)
                    if (*it == page.ref && anchorsKnown.contains(it.key()))
                        occupied.append(anchorsKnown.value(it.key()));
                try {
                    fallback.append(fallbackCandidates(page, reader, eligible, occupied, stop));
                } catch (...) {
                    countFailure(stop, failures);
                }
            }
            const QMap<QString, QuestionCandidate> third =
                QuestionAlignment::align(numbers, refs, fallback, pagesKnown, anchorsKnown, splits);
            for (auto it = third.cbegin(); it != third.cend(); ++it) {
                referenceEvidence.append(*it);
                if (!merged.contains(it.key()))
                    merged.insert(it.key(), *it);
            }
        }
    }

    // 7. Finishing.
    QMap<QString, QuestionCandidate> positions = contextualSubparts(merged, numbers, confirmed, confirmedAnchors);
    QMap<QString, QuestionCandidate> starts = positions;
    for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it)
        if (const auto anchor = confirmedAnchors.constFind(it.key()); anchor != confirmedAnchors.cend())
            starts.insert(it.key(), QuestionCandidate{*it, *anchor, {it.key().toLower()}, 1, std::nullopt});
    const QMap<QString, double> ends = answerEnds(pages, starts);
    Result result;
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        const auto end = ends.constFind(it.key());
        it->answerEnd = end == ends.cend() ? std::nullopt : std::optional(*end);
        const QString label = it.key().toLower();
        if (std::any_of(referenceEvidence.cbegin(), referenceEvidence.cend(), [&](const QuestionCandidate& c) {
                return c.readings.contains(label) && nearWithin(c, *it, contentDown, contentAcross);
            }))
            result.referenceMatches.insert(it.key());
    }
    result.positions = positions;
    for (auto it = ends.cbegin(); it != ends.cend(); ++it)
        if (confirmed.contains(it.key()))
            result.knownEnds.insert(it.key(), *it);
    result.failures = failures;
    return result;
}

} // namespace zv::LocalQuestionRecognition
