/*
 * Edits the question list of a class with graded work through AssessmentListEditing::applying and
 * compares the result with a class built directly in the state it should have. Each record carries
 * a tag that fixes its contents, so a record that ends up under the wrong number is recognisable
 * by its values. The helpers fill the tables of a student and of a page analysis from the same
 * pairs of number and tag, for the starting state as well as the expected one. Later tests cover
 * second corrections, absent against empty tables, and recognised labels that have to be stored as
 * anchors before a number changes.
 */
#include "Zervikon/Lists/AssessmentListEditing_p.h"

#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace QuestionRecordRemapTest {

using Row = ManualAssessmentDraftRow;
using Kind = ManualAssessmentEntryKind;

// The scan id is fixed and shared by all projects here, so page references from separately built
// classes compare equal. It has four pages, hence the tag % 4 in the helpers.
const ScanFile scan = scanWithPages(4, QUuid::fromString(QStringLiteral("{6a1e0f52-8c1b-4c55-9a43-2b1f0f6f7a01}")));

// Builds the same id from the same tag and salt each time, which lets an expected class be built
// independently. The salt separates different records of one tag, and the final 1 keeps the id
// from being null.
QUuid tagID(int tag, int salt) { return QUuid(uint(tag), ushort(salt), 0, 0, 0, 0, 0, 0, 0, 0, 1); }

ErrorMark taggedMark(const QString& number, int tag, int salt)
{
    ErrorMark m;
    m.id = tagID(tag, salt);
    // A mark holds the question number inside itself, so renumbering has to rewrite the value and
    // not only the key or list it sits under.
    m.questionID = number;
    m.page = page(scan, tag % 4);
    m.x = tag / 10.0;
    return m;
}

// Every per-question record of a pupil under `number`, its contents told apart by `tag`.
void addRecords(Student& s, const QString& number, int tag)
{
    const PageRef p = page(scan, tag % 4);
    s.scores.insert(number, tag);
    s.questionPages.insert(number, p);
    s.questionHalves.insert(number, tag % 2);
    s.marks.append(taggedMark(number, tag, 1));
    // The optional tables are dereferenced without a check here and below; pupil() has to create
    // them before it calls addRecords().
    s.followThroughNotes->append(taggedMark(number, tag, 2));
    s.questionNotes->append(taggedMark(number, tag, 3));
    s.questionAnchors->insert(number, QRectF(0.1, tag / 100.0, 0.1, 0.02));
    QuestionBoundaryOverride o;
    o.parts = QList<ScanFragment>{{p, QRectF(0, 0, 1, tag / 100.0)}};
    s.questionBoundaryOverrides->insert(number, o);
    // These two sets hold just the number, so the tag leaves no trace in them. After a swap of 1
    // and 2 they look the same as before.
    s.notAttempted->insert(number);
    s.missingWorkQuestions->insert(number);
    s.scorePlacements->insert(number, ScorePlacement{p, QPointF(0.9, tag / 100.0), std::nullopt});
    s.scoreComments->insert(number, ScoreComment{QStringLiteral("goed %1").arg(tag), std::nullopt, p, std::nullopt});
    s.questionGradingMethods->insert(number, tag % 2 ? GradingMethod::additive : GradingMethod::deductive);
    s.curlOrderStates->insert(number, CurlOrderState{quint64(tag), false});
    SecondCorrection c;
    c.basis.score = tag;
    // Repeats the mark with salt 1 that also stands in s.marks, as a basis is a copy of the graded
    // state. The number therefore occurs at several depths: in the key, the basis, the explanation
    // and the revision.
    c.basis.marks = {taggedMark(number, tag, 1)};
    c.explanation = taggedMark(number, tag, 4);
    c.revision = SecondCorrection::Revision{tag, false, {taggedMark(number, tag, 5)}};
    s.secondCorrections->insert(number, c);
    AutomaticGradingProposal a;
    a.id = tagID(tag, 6);
    a.question = question(number, tag);
    // Fixes the id of the embedded question, so two builds from the same tag are equal.
    a.question.id = tagID(tag, 7);
    a.basis.marks = {taggedMark(number, tag, 1)};
    a.revision.marks = {taggedMark(number, tag, 8)};
    s.automaticGradingProposals->insert(number, a);
    s.generalCommentResetScores->insert(number, tag);
}

// Builds a student with a fixed id and name, so whole students can be compared with ==.
Student pupil(const QList<std::pair<QString, int>>& records)
{
    Student s;
    s.id = tagID(999, 0);
    s.name = QStringLiteral("Anouk");
    // The tables are created even when there are no records. Tests that start from an empty list
    // can then insert into them directly.
    s.followThroughNotes.emplace();
    s.questionNotes.emplace();
    s.questionAnchors.emplace();
    s.questionBoundaryOverrides.emplace();
    s.notAttempted.emplace();
    s.missingWorkQuestions.emplace();
    s.scorePlacements.emplace();
    s.scoreComments.emplace();
    s.questionGradingMethods.emplace();
    s.curlOrderStates.emplace();
    s.secondCorrections.emplace();
    s.automaticGradingProposals.emplace();
    s.generalCommentResetScores.emplace();
    for (const auto& [number, tag] : records)
        addRecords(s, number, tag);
    return s;
}

// Every per-question table of a page analysis.
PageAnalysis analysis(const QList<std::pair<QString, int>>& records)
{
    PageAnalysis a = textOnlyAnalysis(QStringLiteral("bladzijde"));
    // Same rule as for the student: the loop dereferences these optionals, so they must exist
    // first.
    a.suggestedQuestions.emplace();
    a.suggestedQuestionLineIndices.emplace();
    a.proposedQuestionLineIndices.emplace();
    a.cloudQuestionBounds.emplace();
    a.proposedQuestionAnchors.emplace();
    a.recognizedQuestionAnchors.emplace();
    a.proposedQuestionEnds.emplace();
    a.recognizedQuestionEnds.emplace();
    a.suggestedQuestionLabelsWithoutAnchor.emplace();
    for (const auto& [n, tag] : records) {
        a.questions.insert(n, tag % 2);
        a.suggestedQuestions->insert(n, tag);
        a.suggestedQuestionLineIndices->insert(n, tag + 1);
        a.proposedQuestionLineIndices->insert(n, tag + 2);
        a.cloudQuestionBounds->insert(n, {QRectF(0, tag / 100.0, 1, 0.1)});
        a.proposedQuestionAnchors->insert(n, QRectF(0.1, tag / 100.0, 0.1, 0.1));
        a.recognizedQuestionAnchors->insert(n, QRectF(0.2, tag / 100.0, 0.1, 0.1));
        a.proposedQuestionEnds->insert(n, tag / 50.0);
        a.recognizedQuestionEnds->insert(n, tag / 40.0);
        // A list rather than a map, so its order takes part in the comparison. The expected pairs
        // in the cases below must keep the order of the starting records.
        a.suggestedQuestionLabelsWithoutAnchor->append(n);
    }
    return a;
}

QSet<QString> numberSet(const QList<std::pair<QString, int>>& records)
{
    QSet<QString> out;
    for (const auto& r : records)
        out.insert(r.first);
    return out;
}

// Numbers and records are independent: records may use a number that no question has, and an
// expected class can do without questions altogether.
Project classWith(const QStringList& numbers, const QList<std::pair<QString, int>>& records)
{
    Project p;
    p.scans.append(scan);
    for (const QString& n : numbers)
        p.questions.append(question(n, 100));
    p.students.append(pupil(records));
    p.ocr.insert(page(scan, 0), analysis(records));
    p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{page(scan, 0), numberSet(records)}};
    return p;
}

// Each row carries its question's id, which ties it to that question after its number has been
// edited. A row without an id, as in the case that adds 9, stands for a new question.
QList<Row> rowsOf(const Project& p)
{
    QList<Row> rows;
    for (const Question& q : p.questions)
        rows.append(Row(q.id, q.number, QString::number(q.maxPoints), q.category));
    return rows;
}

} // namespace QuestionRecordRemapTest

using namespace QuestionRecordRemapTest;

// The question-list edits of a graded pupil against the records they must leave, each record
// written with the tag of the question it belonged to.
TEST(QuestionRecordRemap, EveryRecordFollowsItsQuestion)
{
    // The edit changes the rows and the set of removed ids as the editor would. In expected, the
    // number is the new one and the tag still that of the original question.
    struct Case {
        const char* name;
        std::function<void(QList<Row>&, QSet<QUuid>&, const Project&)> edit;
        QList<std::pair<QString, int>> expected;
    };
    const QStringList numbers{"1", "2", "3"};
    // Records under 9 belong to no question.
    const QList<std::pair<QString, int>> before{{"1", 11}, {"2", 12}, {"3", 13}, {"9", 19}};
    const Case cases[] = {
        {"2 becomes 2a", [](auto& r, auto&, auto&) { r[1].value = "2a"; }, {{"1", 11}, {"2a", 12}, {"3", 13}, {"9", 19}}},
        {"1 and 2 swap", [](auto& r, auto&, auto&) { r[0].value = "2"; r[1].value = "1"; },
         {{"2", 11}, {"1", 12}, {"3", 13}, {"9", 19}}},
        {"remove 2, renumber 3 to 2",
         [](auto& r, auto& removed, const Project& p) {
             // The removal is reported by id besides taking out the row. After removeAt(1) index 1
             // is the old question 3, so number 2 ends up with tag 13 and the records of tag 12
             // disappear.
             removed.insert(p.questions[1].id);
             r.removeAt(1);
             r[1].value = "2";
         },
         {{"1", 11}, {"2", 13}, {"9", 19}}},
        {"remove 3", [](auto& r, auto& removed, const Project& p) { removed.insert(p.questions[2].id); r.removeAt(2); },
         {{"1", 11}, {"2", 12}, {"9", 19}}},
        {"a new question 9 drops the strays",
         [](auto& r, auto&, auto&) { r.append(Row(std::nullopt, "9", "1")); }, {{"1", 11}, {"2", 12}, {"3", 13}}},
        {"renumber 1 to 9", [](auto& r, auto&, auto&) { r[0].value = "9"; }, {{"9", 11}, {"2", 12}, {"3", 13}}},
    };
    for (const Case& c : cases) {
        // Rebuilt for each case so edits do not add up. The edit gets this project because it
        // needs the ids of exactly these questions.
        const Project p = classWith(numbers, before);
        QList<Row> rows = rowsOf(p);
        QSet<QUuid> removed;
        c.edit(rows, removed, p);
        const Project out = AssessmentListEditing::applying(rows, {}, Kind::questions, p, removed, false);
        // Built without questions, since only the student, the page analyses and the suppressed
        // pages are compared.
        const Project expected = classWith({}, c.expected);
        EXPECT_EQ(out.students[0], expected.students[0]) << c.name;
        EXPECT_EQ(out.ocr, expected.ocr) << c.name;
        EXPECT_EQ(out.suppressedStudentQuestionPages, expected.suppressedStudentQuestionPages) << c.name;
    }
}

TEST(QuestionRecordRemap, RenumberedReviewsStayValid)
{
    Project p = classWith({"1", "2"}, {});
    Student& s = p.students[0];
    s.scores.insert(QStringLiteral("2"), 3);
    s.marks.append(taggedMark(QStringLiteral("2"), 1, 1));
    SecondCorrection c;
    // Has to come after the score and the mark are in place, because the basis is taken from the
    // student's current records and the result is dereferenced at once.
    c.basis = *s.secondCorrectionBasis(QStringLiteral("2"));
    c.explanation = taggedMark(QStringLiteral("2"), 1, 4);
    s.secondCorrections->insert(QStringLiteral("2"), c);
    QList<Row> rows = rowsOf(p);
    // Swaps the two numbers. The mark inside the basis must be renumbered together with the
    // student's own mark, or the stored basis would no longer equal the graded state.
    rows[0].value = QStringLiteral("2");
    rows[1].value = QStringLiteral("1");
    const Project out = AssessmentListEditing::applying(rows, {}, Kind::questions, p, {}, false);
    // Number 2 now belongs to the former question 1, which had no correction.
    EXPECT_FALSE(out.students[0].secondCorrection(QStringLiteral("2")));
    ASSERT_TRUE(out.students[0].secondCorrection(QStringLiteral("1")));
    EXPECT_EQ(out.students[0].secondCorrection(QStringLiteral("1"))->explanation.questionID, QStringLiteral("1"));
}

TEST(QuestionRecordRemap, AbsentAndEmptyTablesKeepTheirShape)
{
    Project p = classProject({QStringLiteral("Anouk")}, {QStringLiteral("1"), QStringLiteral("2")});
    // Present but empty, in contrast to a table that is absent. The two states are different
    // values and must both survive the edit.
    p.students[0].followThroughNotes = QList<ErrorMark>();
    p.students[0].scores.insert(QStringLiteral("1"), 1);
    QList<Row> rows = rowsOf(p);
    rows[0].value = QStringLiteral("1a");
    const Project out = AssessmentListEditing::applying(rows, {}, Kind::questions, p, {}, false);
    // Copies the student and changes only the scores, so a table that goes from absent to empty,
    // or the other way round, fails the comparison.
    Student expected = p.students[0];
    expected.scores = {{QStringLiteral("1a"), 1}};
    EXPECT_EQ(out.students[0], expected);
    EXPECT_FALSE(out.suppressedStudentQuestionPages);
}

// Once question 1 is called "A", its number no longer matches the label "1" recognised on the
// page. The position of that label therefore has to be stored as an anchor, unless something else
// already decides the location.
TEST(QuestionRecordRemap, RecognisedLabelsBecomeAnchorsBeforeRenumbering)
{
    struct Case {
        const char* name;
        std::function<void(Project&)> prepare;
        bool anchored;
    };
    const PageRef linked = page(scan, 1);
    const Case cases[] = {
        {"only the recognised label", [](Project&) {}, true},
        {"a stored anchor", [](Project& p) { p.students[0].questionAnchors = QMap<QString, QRectF>{{"1", QRectF(0.5, 0.5, 0.1, 0.1)}}; }, false},
        {"a recognised anchor", [&](Project& p) { p.ocr[linked].recognizedQuestionAnchors = QMap<QString, QRectF>{{"1", QRectF(0.4, 0.4, 0.1, 0.1)}}; }, false},
        {"drawn parts", [&](Project& p) {
             // Drawn parts already say where the work for question 1 is, so no anchor is added.
             QuestionBoundaryOverride o;
             o.parts = QList<ScanFragment>{{linked, QRectF(0, 0, 1, 0.5)}};
             p.students[0].questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{"1", o}};
         }, false},
        {"a suppression", [&](Project& p) { p.suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{linked, {"1"}}}; }, false},
        {"a weak label", [&](Project& p) { p.ocr[linked] = answerPage({{"1", 0.3, 2, 0.5f}, {"2", 0.6, 2, 0.95f}}); }, false},
    };
    for (const Case& c : cases) {
        Project p = classProject({QStringLiteral("Anouk")}, {QStringLiteral("1"), QStringLiteral("2")});
        p.scans.append(scan);
        p.ocr.insert(linked, answerPage({{"1", 0.3}, {"2", 0.6}}));
        // Both questions are linked to the page, but only question 1 is renumbered. The expected
        // anchors hold just "A", so question 2 must not gain one.
        p.students[0].questionPages = {{QStringLiteral("1"), linked}, {QStringLiteral("2"), linked}};
        c.prepare(p);
        // Looks up the labels before the edit; in the anchored case the new anchor must equal the
        // rectangle found here.
        const auto labels = StudentQuestionLocations::find(&p.ocr[linked], {"1", "2"}, 0.7f);
        // Taken after prepare(), so it includes the stored anchor of the case that has one.
        const Project before = p;
        QList<Row> rows = rowsOf(p);
        rows[0].value = QStringLiteral("A");
        const Project out = AssessmentListEditing::applying(rows, {}, Kind::questions, p, {}, false);
        const auto& anchors = out.students[0].questionAnchors;
        if (c.anchored) {
            ASSERT_TRUE(anchors) << c.name;
            ASSERT_TRUE(labels.contains(QStringLiteral("1")));
            EXPECT_EQ(*anchors, (QMap<QString, QRectF>{{"A", labels.value("1")}})) << c.name;
        } else {
            // Without a new anchor the table stays as it was, except that a stored anchor moves
            // along: the rectangle under "1" is expected under "A".
            auto expected = before.students[0].questionAnchors;
            if (expected && expected->contains(QStringLiteral("1")))
                expected->insert(QStringLiteral("A"), expected->take(QStringLiteral("1")));
            EXPECT_EQ(anchors, expected) << c.name;
        }
    }
}
