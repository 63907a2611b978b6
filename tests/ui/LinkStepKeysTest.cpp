// Return, C and N pressed on a project window in the link step act on the mounted link pane:
// accept a proposal, remove the selected question's link or not-made mark, mark it not made.
// A key that has nothing to do passes on and writes nothing.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace LinkStepKeysTest {

// A key press as the keyboard delivers it: to the focus widget, else the window.
void press(QWidget* window, Qt::Key key, const QString& text)
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

const Student& pupilIn(const Project& project, const QUuid& id)
{
    for (const Student& s : project.students)
        if (s.id == id)
            return s;
    static const Student none;
    return none;
}

} // namespace LinkStepKeysTest

using namespace LinkStepKeysTest;

TEST(LinkStepKeys, ReturnCAndNActOnTheSelectedQuestionOfTheLinkPane)
{
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    WindowServices services;
    MarkingDocument value;
    value.project = klas.project;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    controller.selectWorkStepNow(WorkStep::linking);
    auto* pane = dynamic_cast<LinkStepPane*>(content->workspace());
    ASSERT_TRUE(pane);
    pane->questionList()->setFocus();

    const QString name = QStringLiteral("Zoë van den Berg");
    const QUuid id = klas.pupil(name)->id;
    pane->select(StudentQuestionRow{id, "2a"});
    ASSERT_EQ(controller.state().studentID, id);
    ASSERT_EQ(controller.state().questionNumber, QString("2a"));
    QUndoStack& undo = document.undoStack();
    const int start = undo.count();

    // Nothing linked, nothing proposed: Return and C pass on; D is no key of this step.
    for (const MarkingKey key : {MarkingKey::enter, MarkingKey::reset, MarkingKey::duplicateComment})
        EXPECT_FALSE(content->handleMarkingKey(key)) << int(key);
    press(&window, Qt::Key_Return, "\r");
    press(&window, Qt::Key_C, "c");
    EXPECT_EQ(undo.count(), start);

    // A linked question: C removes its region in one step.
    const auto answer = klas.answers.value(name).value("2a");
    ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, "2a"), answer.page, answer.firstLine.center()));
    ASSERT_EQ(undo.count(), start + 1);
    ASSERT_EQ(QuestionLinkEditing::currentStatus(document.project(), controller.state()), LinkStatus::linked);
    press(&window, Qt::Key_C, "c");
    EXPECT_EQ(undo.count(), start + 2);
    EXPECT_FALSE(QuestionLinkEditing::currentStatus(document.project(), controller.state()));

    // N marks it not made; a second N has nothing to mark and passes on; C clears the mark.
    press(&window, Qt::Key_N, "n");
    EXPECT_EQ(undo.count(), start + 3);
    EXPECT_TRUE(pupilIn(document.project(), id).isMissingWork("2a"));
    EXPECT_FALSE(content->handleMarkingKey(MarkingKey::notAttempted));
    EXPECT_EQ(undo.count(), start + 3);
    press(&window, Qt::Key_C, "c");
    EXPECT_EQ(undo.count(), start + 4);
    EXPECT_FALSE(pupilIn(document.project(), id).isMissingWork("2a"));

    // A recognised frame on the exercise shown in place of the scans: Return stores it; N is
    // not offered on a reference document.
    controller.update([&](WindowState& s) {
        s.assignmentReference = InputKind::exercise;
        s.completedReferenceRequests.insert(InputKind::exercise,
                                            WindowLookups::referenceRequest(document.project(), InputKind::exercise));
        s.exerciseSections.insert("2a", {ReferenceLocation{0, QRectF(0.1, 0.31, 0.8, 0.03)}});
    });
    EXPECT_FALSE(content->handleMarkingKey(MarkingKey::notAttempted));
    press(&window, Qt::Key_Return, "\r");
    EXPECT_EQ(undo.count(), start + 5);
    const Question& stored = document.project().questions[1];
    ASSERT_EQ(stored.number, QString("2a"));
    EXPECT_EQ(stored.exercisePage, 0);
    EXPECT_FALSE(content->handleMarkingKey(MarkingKey::enter)) << "nothing left to accept";

    // The assign step has no link pane: without a name proposal Return passes on there, and N is no
    // key of that step (its C breaks the sheet's link, tested with the assign step).
    controller.selectWorkStepNow(WorkStep::assignment);
    for (const MarkingKey key : {MarkingKey::enter, MarkingKey::notAttempted})
        EXPECT_FALSE(content->handleMarkingKey(key)) << int(key);
    EXPECT_EQ(undo.count(), start + 5);
    window.prepareToClose();
}
