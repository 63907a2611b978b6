// The link step of class 4B: the question list, one pupil's scan with half of the questions
// linked, and the exercise beside it, in light and dark; the exercise with the frames its headings
// give; the sidebar's headings and cloud review.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepHarness.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace zv;

namespace {

// The link step over `project` with the exercise beside the scans, light and dark: `link` runs on
// each shown pane, then `row` is selected and the pane saved as `name`-light.png and -dark.png.
void shootBesideTheExercise(const Project& project, const std::function<void(test::LinkStepHarness&)>& link,
                            const StudentQuestionRow& row, const QString& name)
{
    for (const bool dark : {false, true}) {
        test::LinkStepHarness h(project);
        h.state.referenceTab = ReferenceTab::exercise;
        h.state.linkingPDFSplit = true;
        h.state.darkAppearance = dark;
        h.pane->setPalette(dark ? test::darkPalette() : test::lightPalette());
        h.pane->resize(1500, 900);
        h.pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
        link(h);
        h.pane->select(row);
        const PageRef first = h.pane->shownPages().first();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return h.pane->scanView()->paper(first) && !h.pane->scanView()->paper(first)->image().isNull(); },
            20000));
        QTest::qWait(800); // tiles of the exercise and the settled scan
        const QImage shot = h.pane->grab().toImage();
        EXPECT_TRUE(shot.save(test::screenshotFolder() + "/" + name + (dark ? "-dark.png" : "-light.png")));
    }
}

} // namespace

TEST(XvfbScreenshot, LinkStepPupilHalfLinkedBesideTheExercise)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    shootBesideTheExercise(
        klas.project,
        [&](test::LinkStepHarness& h) {
            h.pane->select(StudentQuestionRow{id, "1"});
            for (const QString& label : {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("2b"), QStringLiteral("3")}) {
                const auto answer = klas.answers.value(name).value(label);
                ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.firstLine.center()));
            }
        },
        StudentQuestionRow{id, "3"}, QStringLiteral("link-step"));
}

// The question frames on the exercise as the heading search of the exercise PDF places them, no
// frame drawn by hand.
TEST(XvfbScreenshot, LinkStepExerciseFramesFromTheHeadings)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    ASSERT_FALSE(klas.project.exercise.value_or(QByteArray()).isEmpty());
    OrderedQuestionRecognition::recognizeReferenceQuestions(klas.project, {InputKind::exercise}, false, {}, {});
    for (const Question& q : klas.project.questions)
        ASSERT_TRUE(q.exerciseParts && !q.exerciseParts->isEmpty()) << qPrintable(q.number);
    const QUuid id = klas.pupil(QStringLiteral("Sem Bakker"))->id;
    shootBesideTheExercise(klas.project, [](test::LinkStepHarness&) {}, StudentQuestionRow{id, "2b"},
                           QStringLiteral("link-step-recognised-frames"));
}

// One pupil's sheets after "Opgaven herkennen" without a model: the sure starts linked, question 6
// (answered before 5, its label read less surely) shown as a proposal to accept or cancel.
TEST(XvfbScreenshot, LinkStepProposalsAfterQuestionRecognition)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    Project project = test::assignedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    const auto pupil = std::find_if(project.students.cbegin(), project.students.cend(),
                                    [](const Student& s) { return s.name == QStringLiteral("Émile Dupré"); });
    ASSERT_NE(pupil, project.students.cend());
    const QUuid id = pupil->id;
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::questions;
    request.pages = pupil->pages;
    request.selection = pupil->pages;
    request.references = {InputKind::exercise, InputKind::solution};
    request.project = project;
    const RecognitionEdit edit = LocalRecognitionRun::run(request, {}, [](auto&&...) {});
    ASSERT_TRUE(edit);
    ASSERT_TRUE(edit(project, RecognitionWindow()).changed);
    shootBesideTheExercise(project, [](test::LinkStepHarness&) {}, StudentQuestionRow{id, "6"},
                           QStringLiteral("link-step-recognised-questions"));
}

TEST(XvfbScreenshot, LinkStepSidebarHeadingsAndCloudReview)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    test::LinkStepClass klas = test::linkStepClass();
    const QUuid sem = klas.pupil(QStringLiteral("Sem Bakker"))->id;
    // Sem done (every question not made), a pupil without a test, and stored cloud proposals.
    for (const Question& q : klas.project.questions)
        ASSERT_TRUE(markQuestionMissing(klas.project, q.number, sem, false));
    Student absent;
    absent.id = QUuid::createUuid();
    absent.name = QStringLiteral("Noor Jansen");
    absent.assignmentStatus = StudentAssignmentStatus::missing;
    klas.project.students.insert(1, absent);
    CloudFrameProposal proposal;
    proposal.id = QUuid::createUuid();
    proposal.questionNumber = QStringLiteral("1");
    klas.project.cloudLinkingProposals = QList<CloudFrameProposal>{proposal};
    for (const bool dark : {false, true}) {
        test::LinkStepHarness h(klas.project);
        h.state.darkAppearance = dark;
        h.state.assignmentSearch = QStringLiteral("opgave 1");
        h.pane->setPalette(dark ? test::darkPalette() : test::lightPalette());
        h.pane->resize(1200, 760);
        h.pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
        h.pane->select(StudentQuestionRow{sem, "1"});
        ASSERT_TRUE(h.pane->cloudReviewButton()->isVisible());
        QTest::qWait(200);
        QWidget* sidebar = h.pane->findChild<QWidget*>(QStringLiteral("link-sidebar"));
        ASSERT_TRUE(sidebar);
        EXPECT_TRUE(sidebar->grab().toImage().save(test::screenshotFolder() +
                                                   (dark ? "/link-sidebar-dark.png" : "/link-sidebar-light.png")));
    }
}
