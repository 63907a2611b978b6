#include "Zervikon/MainWindow/LinkStepMount.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QCoreApplication>
#include <QLabel>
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
    EXPECT_FALSE(controller.recognition().isRunning());

    // The chevron opens the window's recognition menu at its place.
    ASSERT_TRUE(row->optionsButton()->isEnabled());
    row->optionsButton()->click();
    ASSERT_TRUE(controller.actionMenu());
    EXPECT_EQ(controller.actionMenu()->kind, AssignmentActionMenu::Kind::recognition);

    // The sidebar hides with its foot.
    controller.update([](WindowState& s) { s.sidebarVisible = false; });
    EXPECT_FALSE(row->isVisible());
    controller.windowClosing();
}
