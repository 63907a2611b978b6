/*
 * Decides whether a step of the workflow has anything to reset, and clears that step together with
 * the work that builds on it. hasWorkflowProgress and resetWorkflow go through the same sequence,
 * from assignment over linking and marking to the general comments, and enter it at the chosen
 * step. The progress tests and the clearing code have to name matching fields, since a reset runs
 * only when a test finds something. The remaining functions supply the menu and confirmation texts
 * and hand the user's choice to a callback.
 */
#include "Zervikon/Session/WorkflowReset.h"

#include "Zervikon/Model/Project.h"

namespace zv {

namespace {

// An absent collection and an empty one both count as no progress.
template <class C> bool nonEmpty(const std::optional<C>& c) { return c && !c->isEmpty(); }

// Any OCR entry counts here, even one without question data, because an assignment reset clears
// the whole list.
bool assignmentProgress(const Project& p)
{
    for (const Student& s : p.students)
        if (!s.pages.isEmpty() || s.assignmentStatus)
            return true;
    return nonEmpty(p.manualNameRegions) || nonEmpty(p.manualExamScoreRegions) || nonEmpty(p.suppressedExamFields) ||
           nonEmpty(p.manualLinkingSets) || nonEmpty(p.ungroupedLinkingPages) || nonEmpty(p.linkingSetOrder) ||
           nonEmpty(p.linkingPageOrder) || !p.ocr.isEmpty();
}

// Looks for what resetLinkingWork clears; a field added to one belongs in the other, or its
// leftovers would not offer a reset.
bool linkingProgress(const Project& p)
{
    for (const Student& s : p.students)
        if (!s.questionPages.isEmpty() || !s.questionHalves.isEmpty() || nonEmpty(s.questionAnchors) ||
            nonEmpty(s.questionBoundaryOverrides) || nonEmpty(s.missingWorkQuestions))
            return true;
    for (const Question& q : p.questions)
        if (q.solutionPage || q.exercisePage || nonEmpty(q.solutionRegions) || nonEmpty(q.exerciseRegions) ||
            nonEmpty(q.solutionParts) || nonEmpty(q.exerciseParts) || nonEmpty(q.suppressedSolutionPages) ||
            nonEmpty(q.suppressedExercisePages) || q.solutionFrameOrigin || q.exerciseFrameOrigin)
            return true;
    if (nonEmpty(p.cloudLinkingProposals) || nonEmpty(p.suppressedStudentQuestionPages))
        return true;
    // A page's OCR result alone is not linking work. It counts once it carries question data or
    // its question search was completed.
    for (const PageAnalysis& a : p.ocr)
        if (!a.questions.isEmpty() || nonEmpty(a.suggestedQuestions) || nonEmpty(a.suggestedQuestionLineIndices) ||
            nonEmpty(a.proposedQuestionLineIndices) || nonEmpty(a.cloudQuestionBounds) ||
            nonEmpty(a.proposedQuestionAnchors) || nonEmpty(a.recognizedQuestionAnchors) ||
            nonEmpty(a.proposedQuestionEnds) || nonEmpty(a.recognizedQuestionEnds) ||
            nonEmpty(a.suggestedQuestionLabelsWithoutAnchor) || nonEmpty(a.questionRecognitionModels) ||
            a.questionSearchComplete.value_or(false))
            return true;
    return false;
}

bool markingProgress(const Project& p)
{
    if (p.gradesFinalized.value_or(false))
        return true;
    for (const Student& s : p.students) {
        if (nonEmpty(s.automaticGradingProposals) || nonEmpty(s.secondCorrections) || !s.scores.isEmpty() ||
            !s.marks.isEmpty() || nonEmpty(s.followThroughNotes) || nonEmpty(s.questionNotes) ||
            nonEmpty(s.scorePlacements) || nonEmpty(s.scoreComments) || nonEmpty(s.examPaperAnnotationCenters))
            return true;
        // Questions that isMissingWork reports do not count, as that mark is made while linking
        // and a marking reset keeps it. A student whose unattempted questions are all of that kind
        // has no marking progress through them.
        if (s.notAttempted)
            for (const QString& number : *s.notAttempted)
                if (!s.isMissingWork(number))
                    return true;
    }
    return false;
}

// General comments come after marking, so this is the last test for every step except discussion.
// A proposal counts even when no comment was accepted.
bool analysisProgress(const Project& p)
{
    for (const Student& s : p.students)
        if ((s.generalComment && !s.generalComment->isEmpty()) || s.generalCommentProposal ||
            s.generalCommentProposalWasPartial || nonEmpty(s.generalCommentModels))
            return true;
    return false;
}

// Clears one side of a question, solution or exercise. The suppressed pages are not touched here;
// resetLinkingWork clears them itself.
void clearReference(Question& q, bool solution)
{
    if (solution) {
        q.solutionPage.reset();
        q.solutionRegions.reset();
        q.solutionParts.reset();
        q.solutionFrameOrigin.reset();
    } else {
        q.exercisePage.reset();
        q.exerciseRegions.reset();
        q.exerciseParts.reset();
        q.exerciseFrameOrigin.reset();
    }
}

void resetLinkingWork(Project& p)
{
    p.cloudLinkingProposals.reset();
    for (Student& s : p.students) {
        s.questionPages.clear();
        s.questionHalves.clear();
        s.questionAnchors.reset();
        s.questionBoundaryOverrides.reset();
        s.missingWorkQuestions.reset();
    }
    for (Question& q : p.questions) {
        clearReference(q, true);
        clearReference(q, false);
        q.suppressedSolutionPages.reset();
        q.suppressedExercisePages.reset();
    }
    p.suppressedStudentQuestionPages.reset();
    // The OCR entries stay and lose only their question data, so a linking reset keeps the other
    // results of a page. An assignment reset has already emptied the list when it gets here.
    for (PageAnalysis& a : p.ocr) {
        a.questions.clear();
        a.suggestedQuestions.reset();
        a.suggestedQuestionLineIndices.reset();
        a.proposedQuestionLineIndices.reset();
        a.cloudQuestionBounds.reset();
        a.proposedQuestionAnchors.reset();
        a.recognizedQuestionAnchors.reset();
        a.proposedQuestionEnds.reset();
        a.recognizedQuestionEnds.reset();
        a.suggestedQuestionLabelsWithoutAnchor.reset();
        a.questionRecognitionModels.reset();
        // Stored as false where the neighbours become absent; linkingProgress reads both as not
        // complete.
        a.questionSearchComplete = false;
    }
}

// Assignment includes linking, since question links rest on the pages assigned to students.
bool usesLinkingWorkspace(WorkStep s) { return s == WorkStep::assignment || s == WorkStep::linking; }

} // namespace

namespace WorkflowReset {

bool hasWorkflowProgress(const Project& p, WorkStep s)
{
    const bool discussed = p.discussionCompleted.value_or(false);
    if (s == WorkStep::discussion)
        return discussed;
    // A completed discussion is the end of the workflow, so it makes every earlier step
    // resettable, even when no other data is found.
    if (discussed)
        return true;
    // The tests run from the chosen step onward. For linking, the assignment test is skipped and
    // linking, marking and general comments are looked at; for analysis only the general comments
    // remain.
    if (s == WorkStep::assignment && assignmentProgress(p))
        return true;
    if (usesLinkingWorkspace(s) && linkingProgress(p))
        return true;
    if (s != WorkStep::analysis && markingProgress(p))
        return true;
    return analysisProgress(p);
}

bool resetWorkflow(Project& p, WorkStep s)
{
    // Returns false with the project untouched when there is nothing to reset; true means that it
    // was changed.
    if (!hasWorkflowProgress(p, s))
        return false;
    // Any reset reopens the discussion. For the discussion step this is the whole reset, and
    // scores and links stay.
    p.discussionCompleted = false;
    if (s == WorkStep::discussion)
        return true;
    if (s == WorkStep::assignment) {
        for (Student& st : p.students) {
            st.pages.clear();
            st.assignmentStatus.reset();
        }
        p.manualNameRegions.reset();
        p.manualExamScoreRegions.reset();
        p.suppressedExamFields.reset();
        p.manualLinkingSets.reset();
        p.ungroupedLinkingPages.reset();
        p.linkingSetOrder.reset();
        p.linkingPageOrder.reset();
        p.ocr.clear();
    }
    // Has to run before the student loop below, which reads missingWorkQuestions to decide what
    // stays in notAttempted. After an assignment or linking reset that set is absent, so no entry
    // is kept.
    if (usesLinkingWorkspace(s))
        resetLinkingWork(p);
    // Every step still in play here except analysis clears the marking; analysis keeps the scores
    // and removes only the general comments.
    const bool resetsMarking = s != WorkStep::analysis;
    if (resetsMarking) {
        p.gradesFinalized.reset();
        // The flag is raised only for a project that has workbook content.
        if (p.workbook && !p.workbook->isEmpty())
            p.clearUnassessedWorkbookScores = true;
    }
    for (Student& st : p.students) {
        if (resetsMarking) {
            // Keeps the questions also marked as missing work while linking. With notAttempted {2,
            // 5} and missingWorkQuestions {5}, a marking reset leaves {5}. If nothing is left the
            // field becomes absent rather than an empty set.
            if (st.notAttempted) {
                QSet<QString> kept;
                for (const QString& n : *st.notAttempted)
                    if (st.missingWorkQuestions && st.missingWorkQuestions->contains(n))
                        kept.insert(n);
                if (kept.isEmpty())
                    st.notAttempted.reset();
                else
                    st.notAttempted = kept;
            }
            st.scores.clear();
            st.marks.clear();
            // Goes through recordCurlRemoval for each number instead of dropping the states.
            // keys() returns a separate list, so the loop does not depend on the container staying
            // unchanged.
            if (st.curlOrderStates)
                for (const QString& number : st.curlOrderStates->keys())
                    st.recordCurlRemoval(number);
            st.automaticGradingProposals.reset();
            st.secondCorrections.reset();
            st.followThroughNotes.reset();
            st.questionNotes.reset();
            st.scorePlacements.reset();
            st.scoreComments.reset();
            st.examPaperAnnotationCenters.reset();
        }
        // Comes after the clearing above, so it judges the scores that remain. An analysis reset
        // of a fully graded student stores a snapshot of the current scores; after an assignment
        // reset the student has no pages and the snapshot is removed.
        if (!st.pages.isEmpty() && st.isFullyGraded(p.questions))
            st.generalCommentResetScores = st.feedbackScoreSnapshot(p.questions);
        else
            st.generalCommentResetScores.reset();
        // The same condition as in analysisProgress, per student. A student without comment data
        // is left as is, and an absent comment is not turned into an empty one.
        if ((st.generalComment && !st.generalComment->isEmpty()) || st.generalCommentProposal ||
            st.generalCommentProposalWasPartial || nonEmpty(st.generalCommentModels)) {
            st.generalComment = QString();
            st.generalCommentProposal.reset();
            st.generalCommentProposalWasPartial.reset();
            st.generalCommentModels.reset();
        }
    }
    return true;
}

QString resetMenuTitle(WorkStep s)
{
    switch (s) {
    case WorkStep::assignment: return QStringLiteral("Toewijzingen resetten…");
    case WorkStep::linking: return QStringLiteral("Koppelingen resetten…");
    case WorkStep::marking: return QStringLiteral("Zervikon resetten…");
    case WorkStep::analysis: return QStringLiteral("Opmerkingen resetten…");
    case WorkStep::discussion: return QStringLiteral("Bespreking resetten…");
    }
    // Reached only by a value outside the cases above. The switch has no default, so compilers can
    // warn when a new WorkStep is not handled; the text functions below follow the same pattern.
    return {};
}

QString resetWarningTitle(WorkStep s)
{
    switch (s) {
    case WorkStep::assignment: return QStringLiteral("Alle voortgang resetten?");
    case WorkStep::linking: return QStringLiteral("Koppelingen en volgende stappen resetten?");
    case WorkStep::marking: return QStringLiteral("Correcties en opmerkingen resetten?");
    case WorkStep::analysis: return QStringLiteral("Alle algemene opmerkingen resetten?");
    case WorkStep::discussion: return QStringLiteral("Toetsbespreking opnieuw openen?");
    }
    return {};
}

// These texts promise what resetWorkflow removes and keeps, for instance that a linking reset
// leaves the assignment alone. A change to the clearing code needs a matching change here.
QString resetWarning(WorkStep s)
{
    switch (s) {
    case WorkStep::assignment:
        return QStringLiteral("De voortgang van alle vijf de stappen wordt gewist. Je begint opnieuw met toewijzen, "
                              "opgaven koppelen, zervikon, opmerkingen beoordelen en bespreken. De geïmporteerde "
                              "bestanden, leerlingen en opgaven blijven behouden.");
    case WorkStep::linking:
        return QStringLiteral("Alle opgavekaders, voorstellen en aanduidingen ‘niet gemaakt’ worden gewist. Ook alle "
                              "correcties, scores en algemene opmerkingen worden verwijderd. De toewijzing van het "
                              "leerlingwerk blijft behouden.");
    case WorkStep::marking:
        return QStringLiteral("Alle correcties, scores en algemene opmerkingen worden gewist. Opgavekaders en in "
                              "Koppelen als ‘niet gemaakt’ gemarkeerde opgaven blijven behouden.");
    case WorkStep::analysis:
        return QStringLiteral("Alle algemene opmerkingen worden gewist, inclusief voorstellen en bevestigde "
                              "opmerkingen. Scores en opmerkingen op het leerlingwerk blijven behouden.");
    case WorkStep::discussion:
        return QStringLiteral("De toetsbespreking wordt opnieuw geopend. De voortgang volgt weer de geselecteerde "
                              "opgave. De toets, koppelingen en correcties blijven behouden.");
    }
    return {};
}

QString resetConfirmation(WorkStep s)
{
    switch (s) {
    case WorkStep::assignment: return QStringLiteral("Reset alle voortgang");
    case WorkStep::linking: return QStringLiteral("Reset koppelingen en volgende stappen");
    case WorkStep::marking: return QStringLiteral("Reset correcties en opmerkingen");
    case WorkStep::analysis: return QStringLiteral("Reset opmerkingen");
    case WorkStep::discussion: return QStringLiteral("Open bespreking opnieuw");
    }
    return {};
}

QString undoHint() { return QStringLiteral("Je kunt dit ongedaan maken met Ctrl+Z."); }

// Puts the undo hint in a paragraph of its own below the warning.
QString confirmationMessage(WorkStep s) { return resetWarning(s) + QStringLiteral("\n\n") + undoHint(); }

} // namespace WorkflowReset

namespace WorkflowResetCommands {

// Explains why the command is unavailable: no project, the reason given by the action, or a
// general text when it gives none. An enabled action needs no explanation and gets an empty
// string.
QString resetHelp(const std::optional<WorkflowResetAction>& focused)
{
    if (!focused)
        return QStringLiteral("Open een project om de voortgang te resetten.");
    if (focused->isEnabled)
        return {};
    return focused->disabledReason.value_or(QStringLiteral("Er is nog geen voortgang om te resetten."));
}

MenuItemState item(const std::optional<WorkflowResetAction>& focused)
{
    MenuItemState state;
    // Without a focused project the item still needs a title and shows the one for assignment,
    // disabled by the next line.
    state.title = WorkflowReset::resetMenuTitle(focused ? focused->step : WorkStep::assignment);
    state.enabled = focused && focused->isEnabled;
    state.help = resetHelp(focused);
    return state;
}

void choose(const std::optional<WorkflowResetAction>& focused)
{
    // Starts the confirmation and resets nothing itself; without a project or a callback the
    // choice has no effect.
    if (focused && focused->confirm)
        focused->confirm();
}

} // namespace WorkflowResetCommands

} // namespace zv
