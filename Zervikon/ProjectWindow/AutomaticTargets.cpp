// What automatic local work is due: scan pages per scope, widened to the sheets or groups that are
// read together, and reference documents whose current request was neither tried nor finished.
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"

namespace zv::LocalWorkInputs {

namespace {

// A page without an analysis, or with the flag for this scope unset, counts as not completed.
bool completed(const Project& project, const PageRef& page, ScanRecognitionScope scope)
{
    const auto analysis = project.ocr.constFind(page);
    if (analysis == project.ocr.cend())
        return false;
    const std::optional<bool>& flag =
        scope == ScanRecognitionScope::names ? analysis->nameSearchComplete : analysis->questionSearchComplete;
    return flag.value_or(false);
}

// The page groups that widen the candidates: whole sheets for names, the question recognition
// groups for any other scope.
QList<QList<PageRef>> readTogether(const LinkingValues& linking, ScanRecognitionScope scope)
{
    if (scope == ScanRecognitionScope::names)
        return linking.sheets();
    QList<QList<PageRef>> out;
    for (const QuestionRecognitionGroup& group : QuestionRecognitionGroup::groups(linking))
        out.append(group.pages);
    return out;
}

} // namespace

QList<PageRef> automaticRecognitionPages(const Project& project, const WindowState& state, ScanRecognitionScope scope)
{
    return automaticRecognitionPages(LinkingValues(project), state, scope);
}

QList<PageRef> automaticRecognitionPages(const LinkingValues& linking, const WindowState& state,
                                         ScanRecognitionScope scope)
{
    const Project& project = linking.project();
    const QList<PageRef> pending = pendingPages(linking, scope, std::nullopt);
    const QSet<PageRef> tried = state.automaticScanAttempts.value(scope);
    QSet<PageRef> candidates;
    // Starts from pages that are pending, not yet tried automatically in this scope and not marked
    // complete.
    for (const PageRef& page : pending)
        if (!tried.contains(page) && !completed(project, page, scope))
            candidates.insert(page);
    if (candidates.isEmpty())
        return {};
    // Widening tests membership against the candidates only, so it does not chain between groups.
    QSet<PageRef> widened = candidates;
    for (const QList<PageRef>& group : readTogether(linking, scope)) {
        // With candidate 1 and the groups {1, 2} and {2, 3}, the first group adds page 2. The
        // second is tested against the candidates, not against `widened`, so page 3 stays out.
        const bool joins = std::any_of(group.cbegin(), group.cend(), [&](const PageRef& p) { return candidates.contains(p); });
        if (joins)
            widened.unite(QSet<PageRef>(group.cbegin(), group.cend()));
    }
    QList<PageRef> out;
    // Going through `pending` again keeps its order and drops group members that are not pending.
    // A page tried before can return here when its group holds a candidate.
    for (const PageRef& page : pending)
        if (widened.contains(page))
            out.append(page);
    return out;
}

QList<InputKind> referenceRecognitionTargets(const Project& project, const WindowState& state, bool automatic)
{
    QList<InputKind> out;
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        // Whole requests are compared, so a kind is due again once its request differs from the
        // one tried or completed. A call that is not automatic skips this test.
        if (automatic) {
            const ReferenceRequest request = WindowLookups::referenceRequest(project, kind);
            const auto tried = state.automaticReferenceAttempts.constFind(kind);
            const auto done = state.completedReferenceRequests.constFind(kind);
            if ((tried != state.automaticReferenceAttempts.cend() && *tried == request) ||
                (done != state.completedReferenceRequests.cend() && *done == request))
                continue;
        }
        const qint64 count = state.referencePageCounts->pageCount(WindowLookups::referenceData(project, kind));
        // Without a positive page count or any questions there is nothing to place.
        if (count <= 0 || project.questions.isEmpty())
            continue;
        // One question without a placement, or with a merely proposed one, makes the whole
        // document due.
        const bool due = std::any_of(project.questions.cbegin(), project.questions.cend(), [&](const Question& q) {
            const auto placement = WindowLookups::referencePlacement(project, state, q, kind, count);
            return !placement || placement->proposed;
        });
        if (due)
            out.append(kind);
    }
    return out;
}

void rememberRecognitionAttempt(WindowState& state, const Project& project, ScanRecognitionScope scope,
                                const QList<PageRef>& pages, const QList<InputKind>& references)
{
    // Nothing is noted while automatic recognition is switched off, so these attempts do not hold
    // pages back after it is switched on.
    if (!state.preferences.automaticallyStartsLocalRecognition)
        return;
    // Scan pages add up over the attempts of a scope, whereas each reference kind keeps only its
    // latest request.
    state.automaticScanAttempts[scope].unite(QSet<PageRef>(pages.cbegin(), pages.cend()));
    for (const InputKind kind : references)
        state.automaticReferenceAttempts.insert(kind, WindowLookups::referenceRequest(project, kind));
}

} // namespace zv::LocalWorkInputs
