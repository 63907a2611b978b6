/*
 * Holds the rules that decide which proposals may be ticked, apart from any widget. classify()
 * does the slow checks without touching a state object, and apply() turns its result into the
 * sets; after that choose(), setTicked() and toggleAll() change them on user input. They all keep
 * selected within ready, so whatever is ticked is current, free of overlap and mapped to a
 * question.
 */
#include "Zervikon/CloudSheets/CloudLinkingReviewState.h"

#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/Model/Project.h"

namespace zv {

QList<CloudLinkingReviewState::Classification> CloudLinkingReviewState::classify(const QList<CloudFrameProposal>& proposals,
                                                                                const Project& project)
{
    // One facts object serves the whole run and is passed to both checks of each proposal.
    CloudProposalSourceFacts facts;
    QList<Classification> result;
    result.reserve(proposals.size());
    for (const CloudFrameProposal& p : proposals)
        result.append({p.id, CloudFrameProposalChecks::isCurrent(p, project, &facts),
                       CloudFrameProposalChecks::overlapsConfirmedFrame(p, project, &facts)});
    return result;
}

void CloudLinkingReviewState::apply(const QList<Classification>& checks, const QList<CloudFrameProposal>& proposals)
{
    current.clear();
    overlaps.clear();
    for (const Classification& c : checks) {
        if (c.current)
            current.insert(c.id);
        if (c.overlaps)
            overlaps.insert(c.id);
    }
    // The mappings must be rebuilt before the loop below, which counts a proposal as ready only if
    // it has one.
    mappings.clear();
    for (const CloudFrameProposal& p : proposals)
        if (p.questionNumber)
            mappings.insert(p.id, *p.questionNumber);
    ready.clear();
    selected.clear();
    for (const CloudFrameProposal& p : proposals) {
        if (!current.contains(p.id) || overlaps.contains(p.id) || !mappings.contains(p.id))
            continue;
        ready.insert(p.id);
        // A proposal that needs review can be ticked but is left for the teacher to tick.
        if (!p.needsReview)
            selected.insert(p.id);
    }
    // A proposal activated while the checks were running stays on show.
    if (!activeID && !proposals.isEmpty())
        activeID = proposals.front().id;
}

// A number makes a current proposal without overlap ready but does not tick it. An empty number
// takes away both readiness and tick.
void CloudLinkingReviewState::choose(const QUuid& id, const QString& number)
{
    mappings.insert(id, number);
    if (!number.isEmpty() && current.contains(id) && !overlaps.contains(id)) {
        ready.insert(id);
    } else {
        ready.remove(id);
        selected.remove(id);
    }
}

// Ticking a proposal that is not ready leaves the selection unchanged, yet still puts it on show.
void CloudLinkingReviewState::setTicked(const QUuid& id, bool ticked)
{
    if (ticked && ready.contains(id))
        selected.insert(id);
    else if (!ticked)
        selected.remove(id);
    activeID = id;
}

// With A and B ready and only A ticked, the first call ticks both and the second clears both.
void CloudLinkingReviewState::toggleAll()
{
    if (selected == ready)
        selected.clear();
    else
        selected = ready;
}

// An unknown id falls back to the first proposal. The pointer refers into the given list and must
// not outlive it.
const CloudFrameProposal* CloudLinkingReviewState::active(const QList<CloudFrameProposal>& proposals,
                                                          const std::optional<QUuid>& id)
{
    if (proposals.isEmpty())
        return nullptr;
    if (id)
        for (const CloudFrameProposal& p : proposals)
            if (p.id == *id)
                return &p;
    return &proposals.front();
}

QString CloudLinkingReviewState::sourceTitle(const CloudFrameProposal& proposal, const Project& project)
{
    QString word;
    switch (proposal.source.kind) {
    case CloudFrameProposal::Source::Kind::student:
        word = QStringLiteral("Leerlingwerk");
        if (proposal.ownerID)
            for (const Student& s : project.students)
                if (s.id == *proposal.ownerID) {
                    word = s.name;
                    break;
                }
        break;
    case CloudFrameProposal::Source::Kind::exam: word = QStringLiteral("Toets"); break;
    case CloudFrameProposal::Source::Kind::solution: word = QStringLiteral("Correctiemodel"); break;
    }
    // The page index counts from zero, so index 1 reads "Pagina 2".
    return word + QStringLiteral(" \u00b7 Pagina ") + QString::number(proposal.pageIndex() + 1);
}

QString CloudLinkingReviewState::questionLine(const CloudFrameProposal& proposal)
{
    if (proposal.questionNumber)
        return Question::displayLabel(*proposal.questionNumber);
    if (proposal.suggestedLabel)
        return *proposal.suggestedLabel;
    return QStringLiteral("Opgave kiezen");
}

} // namespace zv
