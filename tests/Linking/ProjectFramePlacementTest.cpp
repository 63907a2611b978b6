// Writing confirmed question frames: a student's parts and the frames on the reference PDFs.
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/Linking/FramePlacementError.h"
#include "Zervikon/Linking/ProjectFramePlacement.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

using namespace zv;
using Case = FramePlacementError::Case;

namespace {

const QString question1 = QStringLiteral("1"), question2 = QStringLiteral("2");

// Anna holds pages 0 and 1, Bram page 2; question 1 is linked to page 0 with an anchor and has a
// second correction, cloud frames and a suppression on page 1.
struct PlacementFixture {
    // The scan has four pages, and page 3 belongs to no student. Tests use it, and Bram's page 2,
    // to show that a change to Anna's parts stays within her own pages.
    PlacementFixture()
    {
        scan = b.scan(4);
        b.question(question1, 3);
        b.question(question2, 3);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
        b.student(QStringLiteral("Bram"), b.pages(scan, {2}));
        Student& a = anna();
        a.questionPages.insert(question1, page(0));
        // Both questions get an anchor, so a test can tell dropping the entry of question 1 from
        // clearing the whole map.
        a.questionAnchors = QMap<QString, QRectF>{{question1, QRectF(0.05, 0.2, 0.03, 0.02)}, {question2, QRectF(0.05, 0.5, 0.03, 0.02)}};
        // The second correction is a default value, because the tests look only at whether the key
        // is present.
        a.secondCorrections = QMap<QString, SecondCorrection>{{question1, SecondCorrection{}}};
        // The same frame is put on a page of Anna and on one of Bram. Without the second one, a
        // cleanup that ran over all pages would go unnoticed.
        project().ocr[page(1)].cloudQuestionBounds = QMap<QString, QList<QRectF>>{{question1, {QRectF(0, 0, 1, 0.5)}}};
        project().ocr[page(2)].cloudQuestionBounds = QMap<QString, QList<QRectF>>{{question1, {QRectF(0, 0, 1, 0.5)}}};
        project().suppressedStudentQuestionPages = QMap<PageRef, QSet<QString>>{{page(1), {question1}}, {page(3), {question1}}};
        // Two blank pages make 0 and 1 the valid exercise page indices. No solution PDF is set,
        // which the reference test relies on for one of its refusals.
        project().exercise = test::blankPdf(2);
    }
    PageRef page(qint64 i) const { return b.page(scan, i); }
    Project& project() { return b.project; }
    Student& anna() { return b.project.students[0]; }
    QUuid annaID() const { return b.project.students[0].id; }
    test::ProjectBuilder b;
    int scan = 0;
};

// Runs the call and turns the thrown error into its case, so that a table row can compare it. When
// nothing is thrown, ADD_FAILURE has already failed the test, so the projectChanged returned
// afterwards can't make a row pass by matching. An exception of another type is not caught here.
Case placementFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FramePlacementError& e) {
        return e.errorCase();
    }
    ADD_FAILURE() << "no error";
    return Case::projectChanged;
}

} // namespace

TEST(ProjectFramePlacement, StudentPartsAreStoredWithTheirSideEffects)
{
    PlacementFixture f;
    // Page 1 comes first in the list though it follows page 0 in the scan: the order of the parts,
    // not of the pages, decides where the question starts. The first rectangle reaches 0.75 + 0.5
    // = 1.25, so its height must be cut to 0.25.
    const QList<ScanFragment> parts{{f.page(1), QRectF(0.1, 0.75, 0.8, 0.5)}, {f.page(0), QRectF(0, 0.2, 1, 0.3)}};
    ProjectFramePlacement::setStudentParts(parts, f.annaID(), question1, std::nullopt, f.project());
    const Student& a = f.anna();
    // Clipped to the page; the start moved to page 1, so the anchor went; new parts, so the
    // second correction went.
    const QList<ScanFragment> stored{{f.page(1), QRectF(0.1, 0.75, 0.8, 0.25)}, {f.page(0), QRectF(0, 0.2, 1, 0.3)}};
    // The expected override sets nothing but the parts, so this also fails if any other boundary
    // field is filled.
    EXPECT_EQ(a.questionBoundaryOverrides->value(question1), QuestionBoundaryOverride{.parts = stored});
    EXPECT_EQ(a.questionPages.value(question1), f.page(1));
    EXPECT_FALSE(a.questionAnchors->contains(question1));
    EXPECT_TRUE(a.questionAnchors->contains(question2));
    EXPECT_FALSE(a.secondCorrections->contains(question1));
    // Cloud frames of the question go on Anna's pages only; the suppression on page 1 is lifted
    // and its set stays, the one on page 3 stays.
    EXPECT_FALSE(f.project().ocr.value(f.page(1)).cloudQuestionBounds->contains(question1));
    EXPECT_TRUE(f.project().ocr.value(f.page(2)).cloudQuestionBounds->contains(question1));
    // value() gives an empty set for an absent key too, so only the contains check that follows
    // proves that the entry itself stayed.
    EXPECT_EQ(f.project().suppressedStudentQuestionPages->value(f.page(1)), QSet<QString>());
    EXPECT_TRUE(f.project().suppressedStudentQuestionPages->contains(f.page(1)));
    EXPECT_EQ(f.project().suppressedStudentQuestionPages->value(f.page(3)), QSet<QString>{question1});
}

TEST(ProjectFramePlacement, AnUnchangedStartKeepsTheAnchorAndUnchangedPartsTheSecondCorrection)
{
    PlacementFixture f;
    QuestionBoundaryOverride old;
    // The old override has a start position next to its parts. Storing the very same parts must
    // still drop that start, as the comparison with a parts-only override shows.
    old.start = QuestionBoundaryPosition{f.page(0), 0.1};
    old.parts = QList<ScanFragment>{{f.page(0), QRectF(0, 0.2, 1, 0.3)}};
    f.anna().questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{question1, old}};
    // The last page argument is the start the caller expects. Here it equals the page of the first
    // part, so the call goes through; std::nullopt in the other calls leaves the start unchecked.
    ProjectFramePlacement::setStudentParts(*old.parts, f.annaID(), question1, f.page(0), f.project());
    const Student& a = f.anna();
    EXPECT_TRUE(a.questionAnchors->contains(question1));
    EXPECT_TRUE(a.secondCorrections->contains(question1));
    EXPECT_EQ(a.questionBoundaryOverrides->value(question1), QuestionBoundaryOverride{.parts = old.parts});
    // Other parts on the same start page: the anchor stays, the second correction goes.
    ProjectFramePlacement::setStudentParts({{f.page(0), QRectF(0, 0.2, 1, 0.4)}}, f.annaID(), question1, std::nullopt, f.project());
    // Only the height differs, 0.4 instead of 0.3. That is enough to count as new parts, while the
    // start page, which decides about the anchor, is still page 0.
    EXPECT_TRUE(f.anna().questionAnchors->contains(question1));
    EXPECT_FALSE(f.anna().secondCorrections->contains(question1));
}

TEST(ProjectFramePlacement, MissingWorkIsResetOnlyWhenMarkedMissing)
{
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing);
        PlacementFixture f;
        // The question is marked not attempted in both rounds, so the missing-work mark is the one
        // difference. With it, placing parts lifts the not-attempted state; without it, that state
        // stays.
        f.anna().notAttempted = QSet<QString>{question1};
        if (missing)
            f.anna().missingWorkQuestions = QSet<QString>{question1};
        ProjectFramePlacement::setStudentParts({{f.page(0), QRectF(0, 0.2, 1, 0.3)}}, f.annaID(), question1, std::nullopt,
                                               f.project());
        EXPECT_EQ(f.anna().isNotAttempted(question1), !missing);
    }
}

TEST(ProjectFramePlacement, RefusedStudentPartsChangeNothing)
{
    PlacementFixture f;
    // Page 1 stays in Anna's page list but is removed from the scan, so owning a page is not
    // enough to make a part on it usable.
    f.project().scans[0].removedPageIndices = QSet<qint64>{1};
    struct Refusal {
        const char* what;
        QList<ScanFragment> parts;
        QUuid student;
        QString number;
        std::optional<PageRef> expected;
        Case error;
    };
    const QUuid anna = f.annaID();
    // Rows with bad parts expect unusableFragments; rows whose question or student can't be found
    // expect projectChanged. In the row with three parts, Bram's page 2 is passed over, so page 0
    // is the first part that counts, and that is not the expected page 1.
    const Refusal refusals[] = {
        {"another student's page", {{f.page(2), QRectF(0, 0, 1, 1)}}, anna, question1, std::nullopt, Case::unusableFragments},
        {"a removed page", {{f.page(1), QRectF(0, 0, 1, 1)}}, anna, question1, std::nullopt, Case::unusableFragments},
        {"an empty rectangle", {{f.page(0), QRectF(0.2, 0.2, 0, 0.3)}}, anna, question1, std::nullopt, Case::unusableFragments},
        {"the first usable part off the expected page",
         {{f.page(2), QRectF(0, 0, 1, 1)}, {f.page(0), QRectF(0, 0.1, 1, 0.2)}, {f.page(1), QRectF(0, 0, 1, 1)}}, anna, question1,
         f.page(1), Case::unusableFragments},
        {"an unknown question", {{f.page(0), QRectF(0, 0, 1, 1)}}, anna, QStringLiteral("9"), std::nullopt,
         Case::projectChanged},
        {"an unknown student", {{f.page(0), QRectF(0, 0, 1, 1)}}, QUuid::createUuid(), question1, std::nullopt,
         Case::projectChanged},
    };
    // One snapshot serves all rows, since each refusal must leave the project as it was. The loop
    // compares the three places that a successful call changes: students, page analyses and
    // suppressions.
    const Project before = f.project();
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(placementFailure([&] { ProjectFramePlacement::setStudentParts(r.parts, r.student, r.number, r.expected, f.project()); }),
                  r.error);
        EXPECT_EQ(f.project().students, before.students);
        EXPECT_EQ(f.project().ocr, before.ocr);
        EXPECT_EQ(f.project().suppressedStudentQuestionPages, before.suppressedStudentQuestionPages);
    }
    EXPECT_EQ(FramePlacementError(Case::unusableFragments).description(),
              QStringLiteral("De modeluitvoer is ongeldig. Het project is niet gewijzigd."));
    EXPECT_EQ(FramePlacementError(Case::projectChanged).description(),
              QStringLiteral("Het project is intussen gewijzigd. Bereid het voorstel opnieuw voor."));
}

TEST(ProjectFramePlacement, ReferenceParts)
{
    PlacementFixture f;
    Question& q = f.project().questions[0];
    // The question starts out on page 1 with a region, an automatic origin and both pages
    // suppressed, so each check below sees a value that had to change.
    q.setReferencePage(1, InputKind::exercise);
    q.setReferenceRegions(QMap<qint64, QRectF>{{1, QRectF(0, 0, 1, 0.5)}}, InputKind::exercise);
    q.exerciseFrameOrigin = Question::ReferenceFrameOrigin::automatic;
    q.suppressedExercisePages = QSet<qint64>{0, 1};
    // The first frame ends exactly at 0.5 + 0.5 = 1, which is still inside the page. Its page 0
    // becomes the reference page, replacing page 1.
    const QList<ReferenceFragment> frames{{0, QRectF(0.1, 0.5, 0.8, 0.5)}, {1, QRectF(0.1, 0, 0.8, 0.2)}};
    ProjectFramePlacement::setReferenceParts(frames, question1, InputKind::exercise, f.project());
    const Question& placed = f.project().questions[0];
    EXPECT_EQ(placed.exercisePage, 0);
    EXPECT_EQ(placed.exerciseParts, frames);
    EXPECT_FALSE(placed.exerciseRegions);
    EXPECT_EQ(placed.exerciseFrameOrigin, Question::ReferenceFrameOrigin::manual);
    // There is a frame on page 0 and on page 1, so both suppressions are lifted and the set ends
    // up empty.
    EXPECT_EQ(placed.suppressedExercisePages, QSet<qint64>());

    struct Refusal {
        const char* what;
        QList<ReferenceFragment> frames;
        QString number;
        InputKind kind;
    };
    // Reference frames are checked more strictly than student parts: a bottom edge at 0.9 + 0.2 =
    // 1.1 is refused here, where setStudentParts clips. Every refusal gives projectChanged,
    // whether the frame, the question or the PDF is the cause.
    const Refusal refusals[] = {
        {"a page past the end", {{2, QRectF(0, 0, 1, 1)}}, question1, InputKind::exercise},
        {"a frame without width", {{0, QRectF(0.2, 0, 0, 1)}}, question1, InputKind::exercise},
        {"a frame sticking out", {{0, QRectF(0.2, 0.9, 0.5, 0.2)}}, question1, InputKind::exercise},
        {"no frames", {}, question1, InputKind::exercise},
        {"an unknown question", {{0, QRectF(0, 0, 1, 1)}}, QStringLiteral("9"), InputKind::exercise},
        {"no solution PDF", {{0, QRectF(0, 0, 1, 1)}}, question1, InputKind::solution},
    };
    // Taken after the successful placement above, so a refusal must also keep the frames that were
    // just stored.
    const QList<Question> before = f.project().questions;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(placementFailure([&] { ProjectFramePlacement::setReferenceParts(r.frames, r.number, r.kind, f.project()); }),
                  Case::projectChanged);
        EXPECT_EQ(f.project().questions, before);
    }
    // These bytes are no PDF. The frames are the ones accepted for the exercise, so the unreadable
    // document is what causes the refusal.
    f.project().solution = QByteArray("geen pdf");
    EXPECT_EQ(placementFailure([&] { ProjectFramePlacement::setReferenceParts(frames, question1, InputKind::solution, f.project()); }),
              Case::projectChanged);
}
