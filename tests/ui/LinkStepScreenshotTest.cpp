// The link step of class 4B: the question list, one pupil's scan with half of the questions
// linked, and the exercise beside it, in light and dark; the sidebar's headings and cloud review.
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/Appearance.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepHarness.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

TEST(XvfbScreenshot, LinkStepPupilHalfLinkedBesideTheExercise)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    for (const bool dark : {false, true}) {
        test::LinkStepHarness h(klas.project);
        h.state.referenceTab = ReferenceTab::exercise;
        h.state.linkingPDFSplit = true;
        h.state.darkAppearance = dark;
        h.pane->setPalette(dark ? test::darkPalette() : test::lightPalette());
        h.pane->resize(1500, 900);
        h.pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(h.pane.get()));
        h.pane->select(StudentQuestionRow{id, "1"});
        for (const QString& label : {QStringLiteral("1"), QStringLiteral("2a"), QStringLiteral("2b"), QStringLiteral("3")}) {
            const auto answer = klas.answers.value(name).value(label);
            ASSERT_TRUE(h.pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.firstLine.center()));
        }
        h.pane->select(StudentQuestionRow{id, "3"});
        const PageRef first = h.pane->shownPages().first();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return h.pane->scanView()->paper(first) && !h.pane->scanView()->paper(first)->image().isNull(); },
            20000));
        QTest::qWait(800); // tiles of the exercise and the settled scan
        const QImage shot = h.pane->grab().toImage();
        EXPECT_TRUE(shot.save(test::screenshotFolder() + (dark ? "/link-step-dark.png" : "/link-step-light.png")));
    }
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
