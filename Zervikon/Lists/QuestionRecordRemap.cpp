// Moves the records kept under question numbers when a question list renumbers, removes or adds
// questions.
#include "Zervikon/Lists/AssessmentListEditing_p.h"

#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

namespace zv::AssessmentListEditing::Internal {

namespace {

// From this recognition confidence on, a recognised question label counts as strong.
constexpr float strongQuestionOCRConfidence = 0.7f;

// Decides for a question number where its records go and applies that to the container shapes the
// records use. A question that stays must be listed in the renames even when its number is
// unchanged. With renames 1 to 1 and 3 to 2, final numbers 1 and 2, and 2 removed, records of 1
// stay, those of 3 move to 2 and the old ones of 2 are dropped.
class KeyRule {
public:
    // Keeps references only, so the three containers must outlive the rule; a temporary passed
    // here would dangle.
    KeyRule(const QMap<QString, QString>& renames, const QSet<QString>& finalNumbers, const QSet<QString>& removed)
        : renames_(renames), final_(finalNumbers), removed_(removed)
    {
    }

    // The number a record moves to; none when it is dropped.
    std::optional<QString> operator()(const QString& number) const
    {
        // Asked before the checks below because a renamed number can also be a final one: when 1
        // and 2 swap, both are, and their records must move instead of being dropped.
        if (const auto it = renames_.constFind(number); it != renames_.cend())
            return *it;
        // A final number without a rename is not carried on from the old question of that number,
        // so keeping the record would attach it to a different question.
        if (removed_.contains(number) || final_.contains(number))
            return std::nullopt;
        // Numbers unknown to all three tables stay as they are; not being final numbers, they
        // cannot collide with a rename whose target is one.
        return number;
    }

    // Fills a new map instead of renaming keys in place, so that swaps and chains work: with 1 to
    // 2 and 2 to 1, neither value overwrites the other. If two keys led to the same number, the
    // later one in key order would win, as insert replaces.
    template <class V> QMap<QString, V> table(const QMap<QString, V>& in) const
    {
        QMap<QString, V> out;
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            if (const auto to = (*this)(it.key()))
                out.insert(*to, it.value());
        return out;
    }
    // None stays none, while a table that loses all its records stays present and empty.
    template <class V> void table(std::optional<QMap<QString, V>>& in) const
    {
        if (in)
            in = table(*in);
    }
    // A table whose records name their question inside too; `relabel` moves those names along.
    template <class V, class F> void table(std::optional<QMap<QString, V>>& in, F relabel) const
    {
        if (!in)
            return;
        QMap<QString, V> out;
        for (auto it = in->cbegin(); it != in->cend(); ++it)
            if (const auto to = (*this)(it.key())) {
                // Works on a copy, because the old table is still being read through const
                // iterators.
                V record = it.value();
                if (*to != it.key())
                    relabel(record, it.key(), *to);
                out.insert(*to, std::move(record));
            }
        in = std::move(out);
    }

    QSet<QString> set(const QSet<QString>& in) const
    {
        QSet<QString> out;
        for (const QString& n : in)
            if (const auto to = (*this)(n))
                out.insert(*to);
        return out;
    }
    void set(std::optional<QSet<QString>>& in) const
    {
        if (in)
            in = set(*in);
    }

    // Keeps the order of the labels and, unlike the set version, repeated ones.
    void labels(std::optional<QList<QString>>& in) const
    {
        if (!in)
            return;
        QList<QString> out;
        for (const QString& n : std::as_const(*in))
            if (const auto to = (*this)(n))
                out.append(*to);
        in = std::move(out);
    }

    // Marks carry their number inside instead of being keyed by it. A mark whose question is
    // dropped goes too; the others keep their order and everything but the number.
    QList<ErrorMark> marks(const QList<ErrorMark>& in) const
    {
        QList<ErrorMark> out;
        out.reserve(in.size());
        for (const ErrorMark& m : in)
            if (const auto to = (*this)(m.questionID)) {
                out.append(m);
                out.last().questionID = *to;
            }
        return out;
    }
    void marks(std::optional<QList<ErrorMark>>& in) const
    {
        if (in)
            in = marks(*in);
    }

private:
    const QMap<QString, QString>& renames_;
    const QSet<QString>& final_;
    const QSet<QString>& removed_;
};

// Follows one renumbering inside a single record and drops nothing: going from 3 to 2, marks on 3
// become marks on 2, while a mark on 5 stays on 5 whatever the renames say about it.
void relabelMarks(QList<ErrorMark>& marks, const QString& from, const QString& to)
{
    for (ErrorMark& m : marks)
        if (m.questionID == from)
            m.questionID = to;
}

// The number sits in up to three places of a second correction; the revision is optional and
// skipped when there is none.
void relabel(SecondCorrection& c, const QString& from, const QString& to)
{
    relabelMarks(c.basis.marks, from, to);
    if (c.explanation.questionID == from)
        c.explanation.questionID = to;
    if (c.revision)
        relabelMarks(c.revision->marks, from, to);
}

// The proposal keeps its question as it was apart from the number, so that it still fits a
// question that was only renumbered and fails its check against one that changed otherwise.
void relabel(AutomaticGradingProposal& p, const QString& from, const QString& to)
{
    if (p.question.number == from)
        p.question.number = to;
    // Both mark lists follow, so that they name the same number as the question above.
    relabelMarks(p.basis.marks, from, to);
    relabelMarks(p.revision.marks, from, to);
}

// Runs each per-question field through the rule once. Plain fields are rebuilt and assigned back,
// optional ones are changed in place; each call touches only its own field, so the order of the
// lines is free.
void remapStudent(Student& s, const KeyRule& rule)
{
    s.scores = rule.table(s.scores);
    s.questionPages = rule.table(s.questionPages);
    s.questionHalves = rule.table(s.questionHalves);
    s.marks = rule.marks(s.marks);
    rule.marks(s.followThroughNotes);
    rule.marks(s.questionNotes);
    rule.table(s.questionAnchors);
    rule.table(s.questionBoundaryOverrides);
    rule.set(s.notAttempted);
    rule.set(s.missingWorkQuestions);
    rule.table(s.scorePlacements);
    rule.table(s.scoreComments);
    rule.table(s.questionGradingMethods);
    rule.table(s.curlOrderStates);
    // The lambda picks the overload: relabel alone names two functions, from which the template
    // argument F could not be deduced.
    rule.table(s.secondCorrections, [](SecondCorrection& c, const QString& from, const QString& to) { relabel(c, from, to); });
    rule.table(s.automaticGradingProposals,
               [](AutomaticGradingProposal& p, const QString& from, const QString& to) { relabel(p, from, to); });
    rule.table(s.generalCommentResetScores);
}

// Uses the same rule as the students' records, so that a question's places on the page stay under
// the number the students' links use.
void remapAnalysis(PageAnalysis& a, const KeyRule& rule)
{
    a.questions = rule.table(a.questions);
    rule.table(a.suggestedQuestions);
    rule.table(a.suggestedQuestionLineIndices);
    rule.table(a.proposedQuestionLineIndices);
    rule.table(a.cloudQuestionBounds);
    rule.table(a.proposedQuestionAnchors);
    rule.table(a.recognizedQuestionAnchors);
    rule.table(a.proposedQuestionEnds);
    rule.table(a.recognizedQuestionEnds);
    rule.labels(a.suggestedQuestionLabelsWithoutAnchor);
}

// Every field of the records is named here with what the renumbering does to it, so that a new
// field stops this from compiling until it is sorted in.
[[maybe_unused]] void everyFieldIsSorted(const Student& s, const PageAnalysis& a, const Project& p)
{
    // Keyed by question number, moved by remapStudent: scores, questionPages, questionHalves, marks,
    // followThroughNotes, questionNotes, questionAnchors, questionBoundaryOverrides, notAttempted,
    // missingWorkQuestions, scorePlacements, scoreComments, questionGradingMethods, curlOrderStates,
    // secondCorrections, automaticGradingProposals, generalCommentResetScores.
    // Not per question: id, name, pages, assignmentStatus, examPaperAnnotationCenters (per page),
    // generalComment, generalCommentProposal, generalCommentProposalWasPartial, generalCommentModels.
    [[maybe_unused]] const auto& [id, name, scores, pages, assignmentStatus, questionPages, questionHalves, marks,
                                  followThroughNotes, questionNotes, questionAnchors, questionBoundaryOverrides,
                                  notAttempted, missingWorkQuestions, scorePlacements, scoreComments,
                                  questionGradingMethods, curlOrderStates, secondCorrections,
                                  automaticGradingProposals, examPaperAnnotationCenters, generalComment,
                                  generalCommentProposal, generalCommentProposalWasPartial, generalCommentModels,
                                  generalCommentResetScores] = s;
    // Moved by remapAnalysis: questions, suggestedQuestions, suggestedQuestionLineIndices,
    // proposedQuestionLineIndices, cloudQuestionBounds, proposedQuestionAnchors,
    // recognizedQuestionAnchors, proposedQuestionEnds, recognizedQuestionEnds,
    // suggestedQuestionLabelsWithoutAnchor. The rest is page-wide.
    [[maybe_unused]] const auto& [text, boxes, pageName, suggestedName, suggestedNames, questions, suggestedQuestions,
                                  suggestedQuestionLineIndices, proposedQuestionLineIndices, cloudQuestionBounds,
                                  proposedQuestionAnchors, recognizedQuestionAnchors, proposedQuestionEnds,
                                  recognizedQuestionEnds, suggestedQuestionLabelsWithoutAnchor, nameSearchComplete,
                                  questionSearchComplete, nameRecognitionModels, questionRecognitionModels, examHeader,
                                  scoreMarginLineX] = a;
    // Moved: students, ocr, suppressedStudentQuestionPages. Pending cloud frame proposals
    // (cloudLinkingProposals) are reviewed against the question they carry and stay as they are;
    // the rest is not per question.
    [[maybe_unused]] const auto& [version, gradingMethod, windowFrame, workspaceResume, workspacePDFViews,
                                  cloudTrialFixture, cloudLinkingProposals, students, projectQuestions, scans, exercise,
                                  solution, workbook, workbookName, workbookImportMapping,
                                  hasExplicitQuestionCategories, useGeneratedWorkbookForExport,
                                  clearUnassessedWorkbookScores, className, examTitle, provisionalNorm,
                                  provisionalGradeMethod, gradesFinalized, discussionCompleted, overprintHeaderFields,
                                  exportOptions, examPaper, ocr, manualNameRegions, manualExamScoreRegions,
                                  suppressedExamFields, suppressedStudentQuestionPages, manualLinkingSets,
                                  ungroupedLinkingPages, linkingSetOrder, linkingPageOrder] = p;
}

} // namespace

// Leaves project.questions alone and moves only the records. It must run once per renumbering:
// with 3 to 2 and 2 to 1, a second run would move the records of the old 3 on to 1.
void remapQuestions(Project& project, const QMap<QString, QString>& renames, const QSet<QString>& finalNumbers,
                    const QSet<QString>& removedNumbers)
{
    const KeyRule rule(renames, finalNumbers, removedNumbers);
    for (Student& s : project.students)
        remapStudent(s, rule);
    for (PageAnalysis& a : project.ocr)
        remapAnalysis(a, rule);
    // A page whose set becomes empty keeps its entry.
    if (project.suppressedStudentQuestionPages)
        for (QSet<QString>& numbers : *project.suppressedStudentQuestionPages)
            numbers = rule.set(numbers);
}

// Stores, for questions about to get another number, the place where the old number is found on
// the linked page. The page's recognised text is not renumbered, so a later search for the new
// number could miss it or hit another question. It must run before remapQuestions: it works with
// old numbers throughout and saves the anchors under them, and remapQuestions then moves them
// along, say from 3 to 2.
void preserveLegacyAnchors(Project& project, const QMap<QString, QString>& renames)
{
    QList<QString> oldNumbers;
    oldNumbers.reserve(project.questions.size());
    for (const Question& q : std::as_const(project.questions))
        oldNumbers.append(q.number);
    // Page analyses and old numbers do not change during the loop, so the search result depends
    // only on the page, and links to the same page share one search.
    QHash<PageRef, QMap<QString, QRectF>> found;
    for (Student& s : project.students) {
        QMap<QString, QRectF> anchors = s.questionAnchors.value_or(QMap<QString, QRectF>());
        for (auto link = s.questionPages.cbegin(); link != s.questionPages.cend(); ++link) {
            const QString& number = link.key();
            const PageRef& page = link.value();
            const auto rename = renames.constFind(number);
            // Goes on only for a real change of number: 3 to 2 passes, while 3 to 3 or a number
            // without a rename is skipped. An anchor the student already has is never replaced.
            if (rename == renames.cend() || *rename == number || anchors.contains(number))
                continue;
            const auto analysis = project.ocr.constFind(page);
            const PageAnalysis* pageAnalysis = analysis == project.ocr.cend() ? nullptr : &*analysis;
            // An anchor recognised on the page needs no copy here, since remapAnalysis moves it to
            // the new number.
            if (pageAnalysis && pageAnalysis->recognizedQuestionAnchors &&
                pageAnalysis->recognizedQuestionAnchors->contains(number))
                continue;
            if (s.questionBoundaryOverrides) {
                const auto o = s.questionBoundaryOverrides->constFind(number);
                // Only an override with parts makes the anchor unnecessary; one without parts lets
                // the search go ahead.
                if (o != s.questionBoundaryOverrides->cend() && o->parts)
                    continue;
            }
            if (project.suppressedStudentQuestionPages) {
                const auto suppressed = project.suppressedStudentQuestionPages->constFind(page);
                if (suppressed != project.suppressedStudentQuestionPages->cend() && suppressed->contains(number))
                    continue;
            }
            auto cached = found.find(page);
            if (cached == found.end())
                cached = found.insert(page, StudentQuestionLocations::find(pageAnalysis, oldNumbers,
                                                                           strongQuestionOCRConfidence));
            // A number the search did not find simply gets no anchor.
            if (const auto rect = cached->constFind(number); rect != cached->cend())
                anchors.insert(number, *rect);
        }
        // Without this check, a student with no anchors would go from none to an empty table.
        if (!anchors.isEmpty())
            s.questionAnchors = std::move(anchors);
    }
}

} // namespace zv::AssessmentListEditing::Internal
