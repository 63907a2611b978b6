#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/AutomaticWork.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

// Three pages of one scan, none assigned, so every page is pending for names.
Project unassignedScans()
{
    Project p = test::classProject({"Anouk", "Bram"}, {"1", "2"});
    p.scans.append(test::scanWithPages(3));
    return p;
}

TEST(AutomaticTargets, TriedPagesAreNotDueAgainAndNothingIsRecordedWithThePreferenceOff)
{
    const Project p = unassignedScans();
    WindowState s;
    const QList<PageRef> pending = LocalWorkInputs::pendingPages(p, ScanRecognitionScope::names, std::nullopt);
    ASSERT_EQ(pending.size(), 3);
    EXPECT_EQ(LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names), pending);

    // Off: a run records nothing, so every page stays due.
    LocalWorkInputs::rememberRecognitionAttempt(s, p, ScanRecognitionScope::names, pending, {});
    EXPECT_EQ(LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names), pending);

    s.preferences.automaticallyStartsLocalRecognition = true;
    LocalWorkInputs::rememberRecognitionAttempt(s, p, ScanRecognitionScope::names, {pending[0]}, {});
    const QList<PageRef> rest = LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names);
    EXPECT_FALSE(rest.isEmpty());
    // Tried pages come back only along with a candidate of their sheet; all tried: nothing due,
    // even though none was completed.
    LocalWorkInputs::rememberRecognitionAttempt(s, p, ScanRecognitionScope::names, pending, {});
    EXPECT_TRUE(LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names).isEmpty());
    // Scope questions keeps its own record.
    EXPECT_TRUE(s.automaticScanAttempts.value(ScanRecognitionScope::questions).isEmpty());
}

TEST(AutomaticTargets, ADuePageBringsTheRestOfItsSheet)
{
    // Pages 0 and 1 form one booklet sheet, page 2 another.
    Project p = test::classProject({"Anouk", "Bram"}, {"1", "2"});
    const ScanFile plain = test::scanWithPages(3);
    p.scans.append(ScanFile(plain.id, plain.name, plain.data(), QList<QList<qint64>>{{0, 1}, {2}}, std::nullopt, std::nullopt, 3));
    const PageRef a{plain.id, 0}, b{plain.id, 1}, c{plain.id, 2};
    ASSERT_EQ(LocalWorkInputs::pendingPages(p, ScanRecognitionScope::names, std::nullopt), (QList<PageRef>{a, b, c}));
    WindowState s;
    s.preferences.automaticallyStartsLocalRecognition = true;
    // A tried and completed, C tried: B is due and brings A along, in pending order; C stays out.
    PageAnalysis done;
    done.nameSearchComplete = true;
    p.ocr.insert(a, done);
    LocalWorkInputs::rememberRecognitionAttempt(s, p, ScanRecognitionScope::names, {a, c}, {});
    EXPECT_EQ(LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names), (QList<PageRef>{a, b}));
}

TEST(AutomaticTargets, ACompletedPageIsNoCandidate)
{
    Project p = unassignedScans();
    const QList<PageRef> pending = LocalWorkInputs::pendingPages(p, ScanRecognitionScope::names, std::nullopt);
    for (const PageRef& page : pending) {
        PageAnalysis a;
        a.nameSearchComplete = true;
        p.ocr.insert(page, a);
    }
    WindowState s;
    EXPECT_TRUE(LocalWorkInputs::automaticRecognitionPages(p, s, ScanRecognitionScope::names).isEmpty());
}

TEST(AutomaticTargets, ReferenceDocumentsByRequest)
{
    Project p = unassignedScans();
    p.solution = test::blankPages({test::a4Points});
    WindowState s;
    s.preferences.automaticallyStartsLocalRecognition = true;
    // No exercise: only the solution can be a target.
    EXPECT_EQ(LocalWorkInputs::referenceRecognitionTargets(p, s, true), QList<InputKind>{InputKind::solution});
    LocalWorkInputs::rememberRecognitionAttempt(s, p, ScanRecognitionScope::questions, {}, {InputKind::solution});
    EXPECT_TRUE(LocalWorkInputs::referenceRecognitionTargets(p, s, true).isEmpty());
    // The teacher's run still reads it.
    EXPECT_EQ(LocalWorkInputs::referenceRecognitionTargets(p, s, false), QList<InputKind>{InputKind::solution});
    // Renaming a question makes a new request.
    p.questions[1].number = QString("2a");
    EXPECT_EQ(LocalWorkInputs::referenceRecognitionTargets(p, s, true), QList<InputKind>{InputKind::solution});
    // A document whose pages do not open is never a target; nor is any without questions.
    p.exercise = QByteArray("geen pdf");
    EXPECT_FALSE(LocalWorkInputs::referenceRecognitionTargets(p, s, false).contains(InputKind::exercise));
    p.questions.clear();
    EXPECT_TRUE(LocalWorkInputs::referenceRecognitionTargets(p, s, false).isEmpty());
}

} // namespace
} // namespace zv
