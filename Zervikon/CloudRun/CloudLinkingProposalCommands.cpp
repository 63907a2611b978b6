/*
 * Stages question frames proposed by the cloud in a project's pending list and later turns the
 * chosen ones into real frames. Staging records what each proposal rests on, such as the PDF
 * fingerprint, the page's owner and the question's definition, all read from the snapshot.
 * Applying has CloudFrameProposalChecks test the chosen proposals before ProjectFramePlacement
 * places them. Both functions change a working copy and move it into `current` as their last step,
 * so a throw on the way leaves the project as it was.
 */
#include "Zervikon/CloudRun/CloudLinkingProposalCommands.h"

#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/CloudReview/CloudFrameProposalChecks.h"
#include "Zervikon/Linking/FramePlacementError.h"
#include "Zervikon/Linking/ProjectFramePlacement.h"
#include "Zervikon/Model/Project.h"

#include <algorithm>

namespace zv::CloudLinkingProposalCommands {

namespace {

using Source = CloudFrameProposal::Source;

// The id is left out because staging gives each proposal a new one, so comparing it would never
// find a duplicate. Bounds must match exactly; QRectF's own == is fuzzy.
bool sameProposal(const CloudFrameProposal& a, const CloudFrameProposal& b)
{
    return a.source == b.source && a.sourceHash == b.sourceHash && exactlyEqual(a.bounds, b.bounds) &&
           a.questionNumber == b.questionNumber && a.suggestedLabel == b.suggestedLabel;
}

// A refused placement is a cloud error at this boundary: the proposal no longer fits the project,
// or its frame is unusable.
template <typename Place>
void placeFrames(Place&& place)
{
    try {
        place();
    } catch (const FramePlacementError& e) {
        // Errors of other types pass through unchanged.
        if (e.errorCase() == FramePlacementError::Case::unusableFragments)
            throw CloudAssessmentError::invalidResponse();
        throw CloudAssessmentError::projectChanged();
    }
}

} // namespace

int stage(const QList<LinkingRecognitionManifest::LocalProposal>& proposals, const Project& snapshot,
          Project& current)
{
    QList<CloudFrameProposal> working = current.cloudLinkingProposals.value_or(QList<CloudFrameProposal>());
    CloudProposalSourceFacts facts;
    int added = 0;
    for (const LinkingRecognitionManifest::LocalProposal& local : proposals) {
        // The bytes come from the snapshot, not from `current`, so the fingerprint describes the
        // PDF the batch was prepared from.
        const std::optional<QByteArray> data = CloudFrameProposalChecks::sourceData(local.source, snapshot);
        if (!data)
            throw CloudAssessmentError::projectChanged();
        CloudFrameProposal p;
        p.id = QUuid::createUuid();
        p.source = local.source;
        p.bounds = local.bounds;
        p.questionNumber = local.questionNumber;
        p.suggestedLabel = local.suggestedLabel;
        p.needsReview = local.needsReview;
        p.sourceHash = facts.digest(*data);
        if (local.source.kind == Source::Kind::student) {
            // Owners are counted instead of stopping at the first match: a page held by two
            // students is as ambiguous as a page held by none, and both refuse the whole batch.
            const Student* owner = nullptr;
            int owners = 0;
            for (const Student& s : snapshot.students)
                if (s.pages.contains(local.source.page)) {
                    owner = &s;
                    ++owners;
                }
            if (owners != 1)
                throw CloudAssessmentError::projectChanged();
            p.ownerID = owner->id;
            if (local.questionNumber)
                if (const auto range = CloudFrameProposalChecks::linkedRange(snapshot, *owner, *local.questionNumber))
                    p.studentParts = range->parts;
        }
        if (local.questionNumber)
            for (const Question& q : snapshot.questions)
                if (q.number == *local.questionNumber) {
                    p.questionDefinition = q;
                    break;
                }
        // `working` already holds the proposals added earlier in this loop, so repeats within one
        // batch are dropped too: three equal new proposals give added = 1.
        if (std::any_of(working.cbegin(), working.cend(), [&](const CloudFrameProposal& o) { return sameProposal(o, p); }))
            continue;
        working.append(std::move(p));
        ++added;
    }
    // An empty pending list is stored as no list at all.
    if (working.isEmpty())
        current.cloudLinkingProposals.reset();
    else
        current.cloudLinkingProposals = std::move(working);
    return added;
}

void apply(const QSet<QUuid>& ids, const QHash<QUuid, QString>& mapping, Project& current)
{
    // Copies are collected, so `p` stays valid while the placements change `working`.
    QList<CloudFrameProposal> selected;
    if (current.cloudLinkingProposals)
        for (const CloudFrameProposal& p : *current.cloudLinkingProposals)
            if (ids.contains(p.id))
                selected.append(p);
    // Fewer matches than ids means that some id is not pending: 3 ids with 2 matches refuse the
    // whole selection.
    if (ids.isEmpty() || selected.size() != ids.size())
        throw CloudAssessmentError::invalidResponse();

    Project working = current;
    CloudProposalSourceFacts facts;
    for (const CloudFrameProposal& p : selected) {
        // Currency is tested against the untouched `current`, so placements made earlier in this
        // loop can't make a later proposal look outdated. Overlap is tested against `working`, so
        // those same placements do count.
        if (!CloudFrameProposalChecks::isCurrent(p, current, &facts) ||
            CloudFrameProposalChecks::overlapsConfirmedFrame(p, working, &facts))
            throw CloudAssessmentError::projectChanged();
        // A number chosen in the mapping wins over the proposal's own: with "4b" mapped, a
        // proposal for "4a" lands under "4b".
        const auto mapped = mapping.constFind(p.id);
        const std::optional<QString> number = mapped != mapping.cend() ? std::optional(*mapped) : p.questionNumber;
        if (!number)
            throw CloudAssessmentError::projectChanged();
        const auto question = std::find_if(working.questions.cbegin(), working.questions.cend(),
                                           [&](const Question& q) { return q.number == *number; });
        if (question == working.questions.cend())
            throw CloudAssessmentError::projectChanged();
        if (p.source.kind != Source::Kind::student) {
            const InputKind kind = p.source.kind == Source::Kind::exam ? InputKind::exercise : InputKind::solution;
            const std::optional<QByteArray> data = CloudFrameProposalChecks::sourceData(p.source, working);
            const int pageCount = data ? facts.pageCount(*data) : 0;
            // The saved parts come from `working` and the new frame is added behind them, so two
            // selected proposals for one question and kind build on each other.
            QList<ReferenceFragment> parts = question->savedReferenceParts(kind, pageCount);
            parts.append(ReferenceFragment{p.source.pageIndex, p.bounds});
            placeFrames([&] { ProjectFramePlacement::setReferenceParts(parts, *number, kind, working); });
            continue;
        }
        // A proposal without an owner matches no student and is refused here.
        const auto owner = std::find_if(working.students.cbegin(), working.students.cend(),
                                        [&](const Student& s) { return p.ownerID && s.id == *p.ownerID; });
        if (owner == working.students.cend())
            throw CloudAssessmentError::projectChanged();
        QList<ScanFragment> parts;
        // Without a linked range the list starts empty and the proposal becomes the answer's first
        // part.
        if (const auto range = CloudFrameProposalChecks::linkedRange(working, *owner, *number))
            parts = range->parts;
        parts.append(ScanFragment{p.source.page, p.bounds});
        placeFrames([&] { ProjectFramePlacement::setStudentParts(parts, *p.ownerID, *number, std::nullopt, working); });
    }
    // The list surely exists here, since the selected proposals were found in it.
    working.cloudLinkingProposals->removeIf([&](const CloudFrameProposal& p) { return ids.contains(p.id); });
    current = std::move(working);
}

} // namespace zv::CloudLinkingProposalCommands
