// Taking imported inputs out of a project, and removing one page of a reference PDF.
#include "Platform/Pdf/PdfRewrite.h"
#include "Zervikon/ProjectFile/ImportedFileRemoval.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using Origin = Question::ReferenceFrameOrigin;

namespace {
// Each differs in position, so a result shows which frame survived. In the renumbering test the
// digit is the page the frame starts on: {3, r4} is the frame of page 4 moved down by one.
const QRectF r2(0.1, 0.2, 0.5, 0.1), r3(0.2, 0.3, 0.5, 0.1), r4(0.3, 0.4, 0.5, 0.1);

// A question with frames in both reference PDFs. The solution side comes from the arguments, where
// `page` may be absent while `parts` is not; the exercise side is the same each time.
Question onSolution(const QString& label, std::optional<qint64> page, QList<ReferenceFragment> parts)
{
    Question q = test::question(label);
    q.solutionPage = page;
    q.solutionParts = parts;
    q.solutionFrameOrigin = Origin::automatic;
    // Page 2 is also the page taken out of the solution below, so a removal that touched the wrong
    // PDF's frames would show here.
    q.exercisePage = 2;
    q.exerciseParts = QList<ReferenceFragment>{{2, r2}};
    q.exerciseFrameOrigin = Origin::automatic;
    return q;
}

// Runs a removal that has to be refused and returns the case of its error. It works on the
// caller's project, which lets the caller check afterwards that nothing changed.
PDFSupportError::Case errorOf(qint64 page, InputKind kind, Project& p)
{
    try {
        ImportedFileRemoval::removeReferencePage(page, kind, p);
    } catch (const PDFSupportError& e) {
        // An unavailable page is reported with the index that was asked for; the other errors
        // carry 0.
        EXPECT_EQ(e.pageIndex(), e.errorCase() == PDFSupportError::Case::pageUnavailable ? page : 0);
        return e.errorCase();
    }
    // FAIL would not compile here, as it returns without a value. The case returned below is one
    // that no caller expects, so the caller's comparison fails too.
    ADD_FAILURE() << "no error";
    return PDFSupportError::Case::exportUnavailable;
}
} // namespace

// Scans are equal by their ID. Removing one scan and removing all student work share the input
// kind scan but remain different removals.
TEST(ImportedFileRemoval, CasesAndKinds)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    using R = ImportedFileRemoval;
    EXPECT_EQ(R::scan(a), R::scan(a));
    EXPECT_NE(R::scan(a), R::scan(b));
    EXPECT_NE(R::scan(a), R::studentWork());
    EXPECT_EQ(R::studentWork().inputKind(), InputKind::scan);
    EXPECT_EQ(R::scan(a).inputKind(), InputKind::scan);
    EXPECT_EQ(R::exercise().inputKind(), InputKind::exercise);
    EXPECT_EQ(R::solution().inputKind(), InputKind::solution);
    EXPECT_EQ(R::workbook().inputKind(), InputKind::workbook);
}

TEST(ImportedFileRemoval, RemovesOneScan)
{
    Project p;
    // The twin has the same ID as `drop`, and with `keep` between them in the list a removal that
    // stops at the first match leaves it behind.
    const ScanFile keep = test::scanWithPages(2), drop = test::scanWithPages(2), dropTwin = test::scanWithPages(1, drop.id);
    p.scans = {drop, keep, dropTwin};
    // One set lies wholly in the removed scan, the other mixes a removed page with a kept one.
    p.manualLinkingSets = QList<QList<PageRef>>{test::pages(drop, {0, 1}), {test::page(drop, 0), test::page(keep, 0)}};
    p.linkingPageOrder = QList<PageRef>{test::page(keep, 1), test::page(drop, 1)};
    p.ungroupedLinkingPages = QSet<PageRef>{test::page(drop, 1), test::page(keep, 1)};
    p.ocr.insert(test::page(drop, 0), PageAnalysis{});
    p.ocr.insert(test::page(keep, 0), PageAnalysis{});

    const Project before = p;
    // An ID that no scan has must leave the project as it was; comparing the encoded projects
    // covers all that is saved, not just the scans.
    ImportedFileRemoval::scan(QUuid::createUuid()).apply(p);
    EXPECT_EQ(test::encoded(p), test::encoded(before));

    ImportedFileRemoval::scan(drop.id).apply(p);
    ASSERT_EQ(p.scans.size(), 1);
    EXPECT_EQ(p.scans[0].id, keep.id);
    // Nothing of the removed scan stays in the sets, the ungrouped pages or the orders.
    auto mentionsDropped = [&](const QList<PageRef>& pages) {
        return std::any_of(pages.cbegin(), pages.cend(), [&](const PageRef& r) { return r.scanID == drop.id; });
    };
    // The optional may be emptied or keep the remaining pages; `value_or` accepts both and checks
    // just that the removed ID is gone.
    for (const auto& set : p.manualLinkingSets.value_or(QList<QList<PageRef>>()))
        EXPECT_FALSE(mentionsDropped(set));
    EXPECT_FALSE(mentionsDropped(p.linkingPageOrder.value_or(QList<PageRef>())));
    // Not set by this test, so this looks at whatever the removal itself leaves in it.
    EXPECT_FALSE(mentionsDropped(p.linkingSetOrder.value_or(QList<PageRef>())));
    const QSet<PageRef> ungrouped = p.ungroupedLinkingPages.value_or(QSet<PageRef>());
    EXPECT_FALSE(mentionsDropped(QList<PageRef>(ungrouped.cbegin(), ungrouped.cend())));
    EXPECT_TRUE(ungrouped.contains(test::page(keep, 1)));
    // The analysis of the removed page goes, that of the kept page stays.
    EXPECT_EQ(p.ocr.keys(), QList<PageRef>{test::page(keep, 0)});
}

TEST(ImportedFileRemoval, RemovesAllStudentWork)
{
    // Without scans the linking fields are present but empty, and they have to be cleared all the
    // same.
    for (bool withScans : {true, false}) {
        Project p;
        if (withScans)
            p.scans = {test::scanWithPages(2), test::scanWithPages(1)};
        p.manualLinkingSets = QList<QList<PageRef>>{};
        p.ungroupedLinkingPages = QSet<PageRef>{};
        p.linkingSetOrder = QList<PageRef>{};
        p.linkingPageOrder = QList<PageRef>{};
        if (withScans)
            p.manualNameRegions = QMap<PageRef, QRectF>{{test::page(p.scans[1], 0), QRectF(0, 0, 1, 1)}};
        ImportedFileRemoval::studentWork().apply(p);
        EXPECT_TRUE(p.scans.isEmpty());
        // These are optionals, so an empty list left inside one still counts as present and fails.
        EXPECT_FALSE(p.manualLinkingSets || p.ungroupedLinkingPages || p.linkingSetOrder || p.linkingPageOrder);
        EXPECT_TRUE(!p.manualNameRegions || p.manualNameRegions->isEmpty());
    }
}

// Removes the exercise, the solution and the workbook in turn from one project and checks after
// each step that its own fields are gone; after the first, also that the solution side is
// untouched.
TEST(ImportedFileRemoval, RemovesReferencePDFsAndTheWorkbook)
{
    Project p;
    // These bytes are no readable PDF: removing a whole file does not depend on opening it.
    p.exercise = QByteArray("pdf");
    p.solution = QByteArray("pdf");
    Question q = onSolution(QStringLiteral("1"), 1, {{1, r2}});
    q.suppressedExercisePages = QSet<qint64>{3};
    q.suppressedSolutionPages = QSet<qint64>{0};
    q.category = QStringLiteral("R");
    p.questions = {q};
    p.students = {test::student(QStringLiteral("Ada"))};
    p.workbook = QByteArray("xlsx");
    p.workbookName = QStringLiteral("klas.xlsx");
    p.workbookImportMapping = ExcelSupport::ImportMapping{};
    p.useGeneratedWorkbookForExport = false;
    p.clearUnassessedWorkbookScores = true;
    p.hasExplicitQuestionCategories = true;

    ImportedFileRemoval::exercise().apply(p);
    EXPECT_FALSE(p.exercise);
    // Refers into the project's list, so it is used just until the next removal changes that list.
    const Question& after = p.questions[0];
    EXPECT_FALSE(after.exercisePage || after.exerciseParts || after.exerciseFrameOrigin || after.suppressedExercisePages);
    EXPECT_EQ(after.solutionParts, q.solutionParts);
    EXPECT_EQ(after.suppressedSolutionPages, q.suppressedSolutionPages);

    ImportedFileRemoval::solution().apply(p);
    EXPECT_FALSE(p.solution || p.questions[0].solutionPage || p.questions[0].solutionParts ||
                 p.questions[0].suppressedSolutionPages);

    ImportedFileRemoval::workbook().apply(p);
    EXPECT_FALSE(p.workbook || p.workbookName || p.workbookImportMapping || p.useGeneratedWorkbookForExport ||
                 p.clearUnassessedWorkbookScores);
    // What the workbook may have brought in stays: the students, the categories and the mark that
    // they are explicit.
    EXPECT_EQ(p.hasExplicitQuestionCategories, true);
    EXPECT_EQ(p.students.size(), 1);
    EXPECT_EQ(p.questions[0].category, QStringLiteral("R"));
}

// Takes page 2, counted from 0, out of five. Frames on it disappear, pages 3 and 4 become 2 and 3,
// and lower pages keep their number. The same rule has to hold for parts, regions, the question's
// own page and the suppressed pages.
TEST(ImportedFileRemoval, RemovesOneSolutionPageAndRenumbersFrames)
{
    Project p;
    QList<test::PdfPage> solution = test::markedPages({"PAGE-ZERO", "PAGE-ONE", "PAGE-TWO", "PAGE-THREE", "PAGE-FOUR"});
    // A link from a page that stays to the page that goes: if it were kept as it is, the removed
    // page could remain reachable in the file.
    solution[0].linkTo = 2;
    solution[2].note = "NOTE-ON-TWO";
    p.solution = test::buildPdf(solution);
    p.exercise = test::blankPdf(3);
    // In order: a frame after the removed page, frames on it and after it, a frame on it alone,
    // and a frame after it in a question without a page of its own.
    p.questions = {
        onSolution(QStringLiteral("1"), 4, {{4, r4}}),
        onSolution(QStringLiteral("2"), 2, {{2, r2}, {3, r3}}),
        onSolution(QStringLiteral("3"), 2, {{2, r2}}),
        onSolution(QStringLiteral("4"), std::nullopt, {{3, r3}}),
    };
    // Holds its frames as regions by page instead of as parts.
    Question regions = test::question(QStringLiteral("5"));
    regions.solutionPage = 2;
    regions.solutionRegions = QMap<qint64, QRectF>{{2, r2}, {4, r4}};
    regions.solutionFrameOrigin = Origin::automatic;
    regions.suppressedSolutionPages = QSet<qint64>{1, 2, 4};
    p.questions.append(regions);
    const QList<Question> before = p.questions;

    ImportedFileRemoval::removeReferencePage(2, InputKind::solution, p);

    const auto& q = p.questions;
    EXPECT_EQ(q[0].solutionPage, 3);
    EXPECT_EQ(q[0].solutionParts, (QList<ReferenceFragment>{{3, r4}}));
    // The frames were automatic; after the removal those that remain count as manual.
    EXPECT_EQ(q[0].solutionFrameOrigin, Origin::manual);
    // The same number but another page: the question's page was removed, and its remaining frame
    // was on old page 3, now 2.
    EXPECT_EQ(q[1].solutionPage, 2);
    EXPECT_EQ(q[1].solutionParts, (QList<ReferenceFragment>{{2, r3}}));
    EXPECT_EQ(q[1].solutionFrameOrigin, Origin::manual);
    // Its one frame was on the removed page, so page, parts and origin all become absent instead
    // of leaving an empty list.
    EXPECT_FALSE(q[2].solutionPage || q[2].solutionParts || q[2].solutionFrameOrigin);
    EXPECT_FALSE(q[3].solutionPage);
    EXPECT_EQ(q[3].solutionParts, (QList<ReferenceFragment>{{2, r3}}));
    // Page 2 is gone and the remaining region was on page 4, so the question moves to that page
    // under its new number, 3.
    EXPECT_EQ(q[4].solutionPage, 3);
    EXPECT_EQ(q[4].solutionRegions, (QMap<qint64, QRectF>{{3, r4}}));
    // From {1, 2, 4}: 1 stays, 2 goes and 4 becomes 3.
    EXPECT_EQ(q[4].suppressedSolutionPages, (QSet<qint64>{1, 3}));
    for (qsizetype i = 0; i < q.size(); ++i) {
        EXPECT_EQ(q[i].exercisePage, before[i].exercisePage);
        EXPECT_EQ(q[i].exerciseParts, before[i].exerciseParts);
        EXPECT_EQ(q[i].exerciseFrameOrigin, before[i].exerciseFrameOrigin);
    }

    // The page is gone from the document and from its bytes; the others remain.
    EXPECT_EQ(pdf::unlockedPageCount(*p.solution), 4);
    // Text in a PDF is often compressed, so the markers are looked for in the decoded form.
    const QByteArray plain = test::decodedPdf(*p.solution);
    // Without this check, an empty result would let the two checks for absent text pass.
    ASSERT_FALSE(plain.isEmpty());
    for (const char* kept : {"PAGE-ZERO", "PAGE-ONE", "PAGE-THREE", "PAGE-FOUR"})
        EXPECT_TRUE(plain.contains(kept)) << kept;
    EXPECT_FALSE(plain.contains("PAGE-TWO"));
    EXPECT_FALSE(plain.contains("NOTE-ON-TWO"));
}

// A PDF without pages is not kept: the document goes, and with it the question's page, frames,
// origin and suppressed pages for the exercise.
TEST(ImportedFileRemoval, RemovingTheOnlyPageRemovesThePDF)
{
    Project p;
    p.exercise = test::blankPdf(1);
    Question q = test::question(QStringLiteral("1"));
    q.exercisePage = 0;
    q.exerciseParts = QList<ReferenceFragment>{{0, r2}};
    q.exerciseFrameOrigin = Origin::automatic;
    q.suppressedExercisePages = QSet<qint64>{0};
    p.questions = {q};
    ImportedFileRemoval::removeReferencePage(0, InputKind::exercise, p);
    EXPECT_FALSE(p.exercise);
    EXPECT_FALSE(p.questions[0].exercisePage || p.questions[0].exerciseParts || p.questions[0].exerciseFrameOrigin ||
                 p.questions[0].suppressedExercisePages);
}

TEST(ImportedFileRemoval, RefusedPageRemovalsChangeNothing)
{
    using C = PDFSupportError::Case;
    Project p;
    p.exercise = test::blankPdf(3);
    // Has frames in both PDFs, so a refusal that comes after some renumbering shows in the final
    // comparison.
    p.questions = {onSolution(QStringLiteral("1"), 1, {{1, r2}})};
    const Project before = p;
    // The valid pages are 0 to 2; 3 is the first past the end.
    EXPECT_EQ(errorOf(3, InputKind::exercise, p), C::pageUnavailable);
    EXPECT_EQ(errorOf(-1, InputKind::exercise, p), C::pageUnavailable);
    // Scans and the workbook are not reference PDFs, so their kinds are refused before any page
    // counts.
    EXPECT_EQ(errorOf(0, InputKind::scan, p), C::invalidPDF);
    EXPECT_EQ(errorOf(0, InputKind::workbook, p), C::invalidPDF);
    EXPECT_EQ(errorOf(0, InputKind::solution, p), C::invalidPDF); // no solution PDF
    p.solution = QByteArray("not a pdf");
    EXPECT_EQ(errorOf(0, InputKind::solution, p), C::invalidPDF);
    const QByteArray locked = test::lockedPdf(test::blankPdf(2));
    // Makes sure there is a locked file to test; empty bytes would be refused for another reason.
    ASSERT_FALSE(locked.isEmpty());
    p.solution = locked;
    EXPECT_EQ(errorOf(0, InputKind::solution, p), C::invalidPDF);
    // Undoes the test's own replacements, so the comparison shows just what the refused removals
    // did.
    p.solution = before.solution;
    EXPECT_EQ(test::encoded(p), test::encoded(before));
}
