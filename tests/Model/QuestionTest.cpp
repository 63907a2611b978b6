// Question labels, grading progress and reference frames.
#include "Zervikon/Model/Student.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using Origin = Question::ReferenceFrameOrigin;

// Checks which strings count as question numbers, how they are shown, when a question is graded
// for a whole class, and how its exercise and solution frames are stored. The frame tests call the
// setters and then look at the stored optionals, so they pin down which form is left filled as
// well as the result. A frame set through the setters is held either as parts or as regions, and
// setting one form clears the other. Comparing whole Question values also catches unwanted changes
// to other fields.
TEST(Question, NumberingLabels)
{
    // The list is split on semicolons, so no label in it may contain one. One separator before a
    // suffix is allowed, a tab included, which is why "2\tc" belongs here.
    const QStringList accepted = QString::fromUtf8("1;12;3.1;2-4-1;2a;2 a;2.b;3bis;3 bis;4(a);4 (b);1.2.3c;a;b.1;iv;IV;"
                                                   "xii.3;ii-a;iii.bis;mmxxiv;cm;x.y;2A;3BIS;2\tc;2-c")
                                     .split(u';');
    for (const QString& label : accepted)
        EXPECT_TRUE(Question::isNumberingLabel(label)) << label.toStdString();
    // "iiii", "vx" and "mmmm" consist of roman letters but are not well-formed numerals. "1\n" is
    // its own case because a plain dollar anchor in a Perl-style pattern also matches before a
    // final newline.
    const QStringList rejected{QString(), "1.", "2ab", "a1", "Q1", "1 a b", " 1", "1 ", "3)", "(a)", "iiii", "vx",
                               "mmmm", "1,2", "2a1", "1\n", "2  a"};
    for (const QString& label : rejected)
        EXPECT_FALSE(Question::isNumberingLabel(label)) << label.toStdString();
}

TEST(Question, DisplayLabel)
{
    // " 2b\n" is not a numbering label as it stands, so the text has to be trimmed before it is
    // tested.
    EXPECT_EQ(Question::displayLabel(QStringLiteral(" 2b\n")), QStringLiteral("Opgave 2b"));
    EXPECT_EQ(Question::displayLabel(QStringLiteral("3a")), QStringLiteral("Opgave 3a"));
    // Text that is not a number comes back untouched, outer spaces included. Trimming applies only
    // to recognised labels.
    EXPECT_EQ(Question::displayLabel(QStringLiteral(" Bonusvraag ")), QStringLiteral(" Bonusvraag "));
    EXPECT_EQ(Question::displayLabel(QStringLiteral("   ")), QStringLiteral("   "));
    EXPECT_EQ(test::question(QStringLiteral("iv")).displayLabel(), QStringLiteral("Opgave iv"));
}

TEST(Question, FullyGradedForTheClass)
{
    const Question q = test::question(QStringLiteral("1"));
    const PageRef page{QUuid::createUuid(), 0};
    // An empty class is not graded, although "every student is done" would be trivially true for
    // it.
    EXPECT_FALSE(q.isFullyGraded({}));
    Student makeup = test::student(QStringLiteral("Ada"));
    makeup.assignmentStatus = StudentAssignmentStatus::makeup;
    Student unassigned = test::student(QStringLiteral("Bo"));
    EXPECT_FALSE(q.isFullyGraded({makeup, unassigned})); // nobody needs links

    Student withPages = test::student(QStringLiteral("Cas"), {page});
    withPages.notAttempted = QSet<QString>{q.number}; // not attempted without a score counts
    Student missing = test::student(QStringLiteral("Dirk"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    // The makeup student is skipped and Cas counts as done, so the absent score of the student
    // with status missing is what keeps this false.
    EXPECT_FALSE(q.isFullyGraded({makeup, withPages, missing}));
    // A stored 0 is a score. The presence of the entry decides, not its value.
    missing.scores[q.number] = 0;
    EXPECT_TRUE(q.isFullyGraded({makeup, unassigned, withPages, missing}));
}

TEST(Question, ReferencePageKeepsOrClearsTheFrame)
{
    Question q = test::question(QStringLiteral("1"));
    // Each page is set before its frame, because a change of page drops the frame of that kind, as
    // the step from 2 to 3 below shows.
    q.setReferencePage(2, InputKind::exercise);
    q.setReferenceParts(QList<ReferenceFragment>{{2, QRectF(0.1, 0.1, 0.5, 0.2)}}, InputKind::exercise, Origin::automatic);
    q.setReferencePage(4, InputKind::solution);
    q.setReferenceRegions(QMap<qint64, QRectF>{{4, QRectF(0, 0, 1, 0.5)}}, InputKind::solution);
    const Question framed = q;

    // Setting the page that is already stored must change nothing, or confirming the same page
    // would lose the frame.
    q.setReferencePage(2, InputKind::exercise);
    EXPECT_EQ(q, framed);
    q.setReferencePage(3, InputKind::exercise);
    EXPECT_EQ(q.exercisePage, 3);
    EXPECT_FALSE(q.exerciseParts || q.exerciseRegions || q.exerciseFrameOrigin);
    EXPECT_EQ(q.solutionRegions, framed.solutionRegions);
    // setReferenceRegions takes no origin argument and records manual. The solution frame survives
    // because a page change touches one kind only.
    EXPECT_EQ(q.solutionFrameOrigin, Origin::manual);

    q = framed;
    // Clearing the page counts as a change too, so no frame stays behind without a page.
    q.setReferencePage(std::nullopt, InputKind::exercise);
    EXPECT_FALSE(q.exercisePage || q.exerciseParts || q.exerciseFrameOrigin);
}

TEST(Question, SetReferenceRegions)
{
    Question q = test::question(QStringLiteral("1"));
    q.setReferenceParts(QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.2, 0.2)}}, InputKind::solution, Origin::automatic);
    // The first rectangle reaches 1.2 both ways (0.5 + 0.7 and 0.8 + 0.4) and is cut at 1, leaving
    // 0.5 by 0.2. The entry for page -1 is dropped.
    q.setReferenceRegions(QMap<qint64, QRectF>{{1, QRectF(0.5, 0.8, 0.7, 0.4)}, {-1, QRectF(0, 0, 1, 1)}},
                          InputKind::solution);
    EXPECT_EQ(q.solutionRegions, (QMap<qint64, QRectF>{{1, QRectF(0.5, 0.8, 0.5, 0.2)}}));
    EXPECT_FALSE(q.solutionParts);
    EXPECT_EQ(q.solutionFrameOrigin, Origin::manual);

    // With zero width the only region vanishes. The frame then becomes absent as a whole, origin
    // included, instead of staying as an empty map.
    q.setReferenceRegions(QMap<qint64, QRectF>{{1, QRectF(0.5, 0.5, 0, 0.2)}}, InputKind::solution);
    EXPECT_FALSE(q.solutionRegions || q.solutionParts || q.solutionFrameOrigin);
}

TEST(Question, SetReferenceParts)
{
    Question q = test::question(QStringLiteral("1"));
    // Starting from a filled frame shows that unusable parts erase the earlier frame and do not
    // leave it standing.
    q.setReferenceRegions(QMap<qint64, QRectF>{{0, QRectF(0, 0, 1, 1)}}, InputKind::exercise);
    // Three ways for a part to vanish: a negative page, a rectangle wholly outside the page, and a
    // width that is not a number.
    const QList<ReferenceFragment> vanishing{{-1, QRectF(0, 0, 1, 1)}, {0, QRectF(2, 2, 1, 1)},
                                             {0, QRectF(0, 0, qQNaN(), 1)}};
    for (const auto& parts : {QList<ReferenceFragment>{}, vanishing}) {
        // A fresh copy for each list, so that clearing by the first cannot hide a failure of the
        // second.
        Question r = q;
        r.setReferenceParts(parts, InputKind::exercise, Origin::automatic);
        EXPECT_FALSE(r.exerciseParts || r.exerciseRegions || r.exerciseFrameOrigin);
    }
    // Parts keep the order given, page 3 before page 1. The second runs from -0.5 to 0.5 across
    // and from 0.75 to 1.25 down, so clipping leaves (0, 0.75, 0.5, 0.25).
    q.setReferenceParts(QList<ReferenceFragment>{{3, QRectF(0.1, 0.1, 0.2, 0.2)}, {1, QRectF(-0.5, 0.75, 1, 0.5)}},
                        InputKind::exercise, Origin::automatic);
    EXPECT_EQ(q.exerciseParts,
              (QList<ReferenceFragment>{{3, QRectF(0.1, 0.1, 0.2, 0.2)}, {1, QRectF(0, 0.75, 0.5, 0.25)}}));
    EXPECT_FALSE(q.exerciseRegions);
    EXPECT_EQ(q.exerciseFrameOrigin, Origin::automatic);
}

TEST(Question, Readers)
{
    Question q = test::question(QStringLiteral("1"));
    q.setReferenceParts(QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.2, 0.2)}, {0, QRectF(0.5, 0.5, 0.2, 0.3)}},
                        InputKind::exercise, Origin::automatic);
    // Regions are derived from parts as one enclosing rectangle per page: 0.1 to 0.7 across and
    // 0.1 to 0.8 down.
    EXPECT_EQ(q.referenceRegions(InputKind::exercise), (QMap<qint64, QRectF>{{0, QRectF(0.1, 0.1, 0.6, 0.7)}}));
    EXPECT_EQ(q.suppressedReferencePages(InputKind::exercise), QSet<qint64>());
    q.suppressedExercisePages = QSet<qint64>{3};
    EXPECT_EQ(q.suppressedReferencePages(InputKind::exercise), QSet<qint64>{3});
    // Both kinds now have suppressed pages, so an empty answer below proves that scan and workbook
    // fall through to neither.
    q.suppressedSolutionPages = QSet<qint64>{1};
    for (InputKind none : {InputKind::scan, InputKind::workbook}) {
        EXPECT_FALSE(q.referencePage(none) || q.referenceRegions(none) || q.referenceParts(none) ||
                     q.referenceFrameOrigin(none));
        EXPECT_TRUE(q.suppressedReferencePages(none).isEmpty());
        EXPECT_TRUE(q.savedReferenceParts(none, 5).isEmpty());
        Question r = q;
        r.setReferencePage(1, none);
        r.setReferenceRegions(QMap<qint64, QRectF>{{0, QRectF(0, 0, 1, 1)}}, none);
        r.setReferenceParts(QList<ReferenceFragment>{{0, QRectF(0, 0, 1, 1)}}, none, Origin::manual);
        EXPECT_EQ(r, q);
    }
}

TEST(Question, SavedReferenceParts)
{
    Question q = test::question(QStringLiteral("1"));
    const QRectF r(0.1, 0.1, 0.2, 0.2);
    // The fields are assigned directly, so the readers are tested apart from the setters.
    q.solutionParts = QList<ReferenceFragment>{{0, r}, {1, r}, {2, r}};
    q.suppressedSolutionPages = QSet<qint64>{1};
    // The second argument is the page count. With 2, page 2 lies outside, page 1 is suppressed,
    // and page 0 remains; a negative count leaves nothing.
    EXPECT_EQ(q.savedReferenceParts(InputKind::solution, 2), (QList<ReferenceFragment>{{0, r}}));
    EXPECT_TRUE(q.savedReferenceParts(InputKind::solution, -3).isEmpty());

    Question regions = test::question(QStringLiteral("2"));
    // These regions never passed a setter, so reading has to clip them: 0.5 + 0.8 is cut at 1,
    // leaving width 0.5. The parts come out by ascending page, not in the order written here.
    regions.exerciseRegions = QMap<qint64, QRectF>{{1, QRectF(0.5, 0.5, 0.8, 0.1)}, {0, r}};
    EXPECT_EQ(regions.savedReferenceParts(InputKind::exercise, 5),
              (QList<ReferenceFragment>{{0, r}, {1, QRectF(0.5, 0.5, 0.5, 0.1)}}));
}
