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

using Positions = QMap<QString, QuestionCandidate>;
// The pages and anchors known for the numbers: the confirmed ones, then these positions.
using Known = std::pair<QMap<QString, PageRef>, QMap<QString, QRectF>>;

// One run over the pages of a group; its steps share the inputs and what the earlier steps found.
struct Run {
    const QList<Page>& pages;
    const QList<QString>& numbers;
    const QMap<QString, PageRef>& confirmed;
    const QMap<QString, QRectF>& confirmedAnchors;
    const QList<Reference>& references;
    const ModelReader& reader;
    const PageCallback& onPage;
    std::stop_token stop;

    QList<PageRef> refs;
    QMap<PageRef, double> splits;
    QHash<PageRef, qsizetype> ranks;
    // The positions of the pages with body work.
    QList<qsizetype> work;
    QHash<PageRef, QList<QuestionCandidate>> optical;
    QList<QuestionCandidate> candidates, referenceEvidence;
    qint64 failures = 0;

    void callback(qsizetype position, bool comparing) const
    {
        if (onPage)
            onPage(position, comparing);
    }

    Known knownFrom(const Positions& positions) const
    {
        Known known{confirmed, confirmedAnchors};
        for (auto it = positions.cbegin(); it != positions.cend(); ++it) {
            if (!known.first.contains(it.key()))
                known.first.insert(it.key(), it->page);
            if (!known.second.contains(it.key()))
                known.second.insert(it.key(), it->bounds);
        }
        return known;
    }

    // 1. Preparation.
    void prepare()
    {
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const Page& page = pages[i];
            refs.append(page.ref);
            if (page.columnSplit && !splits.contains(page.ref))
                splits.insert(page.ref, *page.columnSplit);
            if (!ranks.contains(page.ref))
                ranks.insert(page.ref, i);
        }
        for (qsizetype i = 0; i < pages.size(); ++i)
            if (pages[i].hasBodyWork)
                work.append(i);
    }

    // 2. Optical pass: the labels read in the recognised text, those that the content near them
    // contradicts left out unless strong, and the content candidates no label reads.
    void opticalPass(const QuestionContentEvidence& evidence)
    {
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

    // 4. The model's labels of the margins for the open numbers, those that a confident optical
    // label nearby contradicts left out.
    void modelLabelsPass(const QList<QString>& open, const QMap<QString, PageRef>& knownPages)
    {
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
    }

    // 5. The second alignment around the strong positions, which it keeps.
    Positions secondAlignment(const Positions& strong, const Known& known) const
    {
        QList<QuestionCandidate> second;
        for (const QuestionCandidate& c : candidates)
            if (std::none_of(strong.cbegin(), strong.cend(),
                             [&](const QuestionCandidate& s) { return nearWithin(c, s, modelDown, modelAcross); }))
                second.append(c);
        Positions merged = QuestionAlignment::align(numbers, refs, second, known.first, known.second, splits);
        for (auto it = strong.cbegin(); it != strong.cend(); ++it)
            merged.insert(it.key(), *it);
        return merged;
    }

    // The references of the numbers still unknown whose neighbours allow them on the page at
    // `position`, at most the prompt's number.
    QList<Reference> eligibleReferences(qsizetype position, const QMap<QString, PageRef>& pagesKnown,
                                        const QHash<QString, const Reference*>& byLabel) const
    {
        const auto rankOf = [&](const QString& n) -> std::optional<qsizetype> {
            const auto page = pagesKnown.constFind(n);
            if (page == pagesKnown.cend())
                return std::nullopt;
            const auto r = ranks.constFind(*page);
            return r == ranks.cend() ? std::nullopt : std::optional(*r);
        };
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
        return eligible.mid(0, Prompts::maximumReferences);
    }

    // 6. Reference pass: the pages between known neighbours compared with the references of the
    // numbers still unknown; what it aligns joins the positions where they have none.
    void referencePass(Positions& merged)
    {
        const Known known = knownFrom(merged);
        const auto& pagesKnown = known.first;
        const auto& anchorsKnown = known.second;
        QHash<QString, const Reference*> byLabel;
        for (const Reference& r : references)
            if (!byLabel.contains(r.number))
                byLabel.insert(r.number, &r);
        QList<QuestionCandidate> fallback;
        for (const qsizetype position : work) {
            throwIfCancelled(stop);
            const Page& page = pages[position];
            const QList<Reference> eligible = eligibleReferences(position, pagesKnown, byLabel);
            if (eligible.isEmpty())
                continue;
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
        const Positions third = QuestionAlignment::align(numbers, refs, fallback, pagesKnown, anchorsKnown, splits);
        for (auto it = third.cbegin(); it != third.cend(); ++it) {
            referenceEvidence.append(*it);
            if (!merged.contains(it.key()))
                merged.insert(it.key(), *it);
        }
    }

    // 7. Finishing: the subparts completed, the answer ends, and which positions a reference
    // confirms.
    Result finish(const Positions& merged) const
    {
        Positions positions = contextualSubparts(merged, numbers, confirmed, confirmedAnchors);
        Positions starts = positions;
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
};

} // namespace

Result evaluate(const QList<Page>& pages, const QList<QString>& numbers, const QMap<QString, PageRef>& confirmed,
                const QMap<QString, QRectF>& confirmedAnchors, const QList<Reference>& references,
                const ModelReader& reader, const PageCallback& onPage, std::stop_token stop)
{
    Run run{pages, numbers, confirmed, confirmedAnchors, references, reader, onPage, stop};
    run.prepare();
    if (!std::all_of(numbers.cbegin(), numbers.cend(), [&](const QString& n) { return confirmed.contains(n); })) {
        QMap<QString, QList<QString>> referenceTexts;
        for (const Reference& r : references)
            referenceTexts[r.number].append(r.texts);
        run.opticalPass(QuestionContentEvidence(referenceTexts));
    }

    // 3. First alignment: its strong positions of exact readings stand; the other numbers are open.
    const Positions first = QuestionAlignment::align(numbers, run.refs, run.candidates, confirmed, confirmedAnchors, run.splits);
    Positions strong;
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        if (it->confidence >= strongPosition && exactReading(*it, it.key()))
            strong.insert(it.key(), *it);
    QList<QString> open;
    for (const QString& n : numbers)
        if (!confirmed.contains(n) && !strong.contains(n))
            open.append(n);

    Positions merged = first;
    if (reader && !open.isEmpty()) {
        const Known known = run.knownFrom(strong);
        run.modelLabelsPass(open, known.first);
        merged = run.secondAlignment(strong, known);
        if (!references.isEmpty() && run.failures < run.work.size())
            run.referencePass(merged);
    }
    return run.finish(merged);
}

} // namespace zv::LocalQuestionRecognition
