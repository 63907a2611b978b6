#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/MainWindow/LinkStepMount.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/Fakes.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QCoreApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;

TEST(LinkStepMount, ADropOnTheWindowIsOneUndoStepAndSelectsTheQuestion)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::WindowServices services;
    MarkingDocument value;
    value.project = klas.project;
    ProjectDocument document(value);
    test::FakeWindowPresenter presenter;
    ProjectWindowController controller(services.contextFor(document), presenter);
    QObject window;
    controller.setWindowObject(&window);
    services.windows.key = &window;
    controller.windowShown();
    controller.selectWorkStepNow(WorkStep::linking);
    QList<GradingSoundCue> sounds;
    const auto pane = mountLinkStep(controller, [&](GradingSoundCue cue) { sounds.append(cue); });

    const QString name = QStringLiteral("Zoë van den Berg");
    const QUuid id = klas.pupil(name)->id;
    pane->select(StudentQuestionRow{id, "2a"});
    EXPECT_EQ(controller.state().studentID, id);
    const auto answer = klas.answers.value(name).value("2a");
    const int steps = document.undoStack().count();
    ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, "2a"), answer.page, answer.firstLine.center()));
    EXPECT_EQ(document.undoStack().count(), steps + 1);
    EXPECT_EQ(controller.state().questionNumber, QString("2a"));
    EXPECT_EQ(sounds, QList<GradingSoundCue>{GradingSoundCue::markPlaced});
    document.undoStack().undo();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const Student* after = nullptr;
    for (const Student& s : document.project().students)
        if (s.id == id)
            after = &s;
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->questionBoundaryOverrides && after->questionBoundaryOverrides->contains("2a"))
        << "one undo takes the whole drop back";
    controller.windowClosing();
}

TEST(LinkStepMount, TheSidebarFootShowsTheQuestionRecognitionRowRoutedToTheWindow)
{
    const test::LinkStepClass klas = test::linkStepClass();
    test::WindowServices services;
    MarkingDocument value;
    value.project = klas.project;
    ProjectDocument document(value);
    test::FakeWindowPresenter presenter;
    ProjectWindowController controller(services.contextFor(document), presenter);
    QObject window;
    controller.setWindowObject(&window);
    services.windows.key = &window;
    controller.windowShown();
    controller.selectWorkStepNow(WorkStep::linking);
    const auto pane = mountLinkStep(controller, {});
    pane->resize(1200, 800);
    pane->show();
    pane->refresh();

    SidebarRecognitionRow* row = pane->recognitionRow();
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isVisible());
    EXPECT_FALSE(pane->completionMark()->isVisible());
    // In the link step the row starts the cloud question recognition, with the window's reason.
    EXPECT_TRUE(row->shown().cloud);
    EXPECT_EQ(row->mainButton()->text(), QStringLiteral("Opgaven herkennen (cloud)"));
    EXPECT_EQ(row->shown().reason, controller.cloudLinkingUnavailableReason());
    EXPECT_EQ(row->mainButton()->isEnabled(), !controller.cloudLinkingUnavailableReason());
    // Without a cloud client the button does nothing, and no sheet opens.
    row->mainButton()->click();
    EXPECT_FALSE(controller.work().recognition().isRunning());

    // The chevron opens the window's recognition menu at its place.
    ASSERT_TRUE(row->optionsButton()->isEnabled());
    row->optionsButton()->click();
    ASSERT_TRUE(controller.menus().actionMenu());
    EXPECT_EQ(controller.menus().actionMenu()->kind, AssignmentActionMenu::Kind::recognition);

    // The sidebar hides with its foot.
    controller.update([](WindowState& s) { s.sidebarVisible = false; });
    EXPECT_FALSE(row->isVisible());
    controller.windowClosing();
}

TEST(LinkStepMount, PlacingReferenceFramesLeavesTheExerciseWhereTheTeacherDrewThem)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.questions.isEmpty());
    test::ScopedMainScheduler clock;
    test::WindowServices services;
    MarkingDocument value;
    value.project = klas.project;
    ProjectDocument document(value);
    test::FakeWindowPresenter presenter;
    ProjectWindowController controller(services.contextFor(document), presenter);
    QObject window;
    controller.setWindowObject(&window);
    services.windows.key = &window;
    controller.windowShown();
    controller.selectWorkStepNow(WorkStep::linking);
    const auto pane = mountLinkStep(controller, {});
    pane->resize(1200, 800);
    pane->show();
    pane->activateWindow();
    if (!QTest::qWaitForWindowActive(pane.get()))
        GTEST_SKIP() << "the platform does not activate windows";
    ReferencePDFView* view = pane->documentPane(InputKind::exercise)->view();
    QScrollBar* bar = view->verticalScrollBar();
    const auto settle = [&] { clock.scheduler.advance(std::chrono::milliseconds(400)); };
    // A frame dragged on the first page, from `from` to `to` (unit heights).
    const auto place = [&](double from, double to) {
        const QRectF f = view->pageFrame(0);
        const QPoint a(int(f.center().x()), int(f.top() + from * f.height()));
        const QPoint b(int(f.center().x()), int(f.top() + to * f.height()));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, a);
        QMouseEvent move(QEvent::MouseMove, QPointF(b), view->viewport()->mapToGlobal(QPointF(b)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, b);
        settle();
    };
    const int steps = document.undoStack().count();
    pane->select(ReferenceQuestionRow{InputKind::exercise, "1"});
    settle();
    place(0.25, 0.3);
    // 1, 2a and 2b share the first page: each placement keeps the view on the questions that follow.
    for (const QString& number : {QStringLiteral("2a"), QStringLiteral("2b")}) {
        pane->select(ReferenceQuestionRow{InputKind::exercise, number});
        settle();
        const int before = bar->value();
        place(number == "2a" ? 0.32 : 0.36, number == "2a" ? 0.36 : 0.4);
        EXPECT_EQ(controller.state().questionNumber, number);
        EXPECT_NEAR(bar->value(), before, 2) << "after placing " << qPrintable(number);
        EXPECT_LT(bar->value(), bar->maximum()) << "not at the foot of the last page";
    }
    EXPECT_EQ(document.undoStack().count(), steps + 3);
    controller.windowClosing();
}
