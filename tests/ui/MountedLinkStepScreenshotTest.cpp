// Screenshots of the link step mounted in a project window of class 4B: one pupil's questions
// half linked, the exercise beside the scan, in light and dark appearance; the split at either
// limit; a row dragged from the list. Runs only on xcb.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepWindow.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, MountedLinkStepHalfLinkedBesideTheExercise)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = klas.project;
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        controller.update([](WindowState& s) {
            s.linkingPDFSplit = true;
            s.referenceTab = ReferenceTab::exercise;
        });
        controller.selectWorkStepNow(WorkStep::linking);
        QTest::qWait(300);
        auto* pane = dynamic_cast<LinkStepPane*>(window.findChild<QWidget*>(QStringLiteral("step-pane-linking")));
        ASSERT_TRUE(pane);
        pane->select(StudentQuestionRow{id, "1"});
        const QStringList linked{"1", "2a", "2b", "3"};
        for (const QString& label : linked) {
            const auto answer = klas.answers.value(name).value(label);
            ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.firstLine.center()))
                << label.toStdString();
        }
        pane->select(StudentQuestionRow{id, "3"});
        ASSERT_FALSE(pane->shownPages().isEmpty());
        const PageRef first = pane->shownPages().first();
        for (int i = 0; i < 200 && !(pane->scanView()->paper(first) && !pane->scanView()->paper(first)->image().isNull()); ++i)
            QTest::qWait(100);
        QTest::qWait(1200);
        services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(300);
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/mounted-link-%1.png").arg(dark ? "dark" : "light")));
        // "Koppelacties" open, its rows in the step's theme with the pointer on the first.
        pane->actionsButton()->menu().runMenu = [&](QMenu& menu, const QPoint& at) {
            menu.popup(at);
            QTest::qWait(200);
            if (!menu.actions().isEmpty())
                menu.setActiveAction(menu.actions()[0]);
            QTest::qWait(100);
            EXPECT_TRUE(menu.grab().toImage().save(screenshotFolder() +
                                                   QStringLiteral("/mounted-link-actions-menu-%1.png").arg(dark ? "dark" : "light")));
            menu.close();
        };
        QTest::mouseClick(pane->actionsButton(), Qt::LeftButton, {}, pane->actionsButton()->rect().center());
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}

// A question row of another pupil dragged from the list: before it lands, the scan pane shows that
// pupil's sheets at the question; a reference question dragged while the scans show switches to
// its document.
TEST(XvfbScreenshot, MountedLinkStepADraggedRowShowsWhereItLands)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    LinkStepWindow opened(klas.project);
    ASSERT_TRUE(opened.open());
    QTest::qWait(200);
    QWidget& window = opened.window;
    ProjectWindowController& controller = opened.controller();
    LinkStepPane* pane = opened.pane();
    const Student* shown = klas.pupil(QStringLiteral("Sem Bakker"));
    const Student* other = klas.pupil(QStringLiteral("Zoë van den Berg"));
    pane->select(StudentQuestionRow{shown->id, "1"});
    QTest::qWait(200);

    // Presses a row of the list and moves past the drag distance; `during` runs while the drag
    // goes on, once `until` holds, then the drag is called off.
    const auto drag = [&](const AssignmentQuestionRow& row, const std::function<bool()>& until,
                          const std::function<void()>& during) {
        LinkStepListView* list = pane->questionList();
        const QRect rect = list->revealedRect(LinkStepListRows::key(row));
        if (rect.isEmpty())
            return false;
        bool reached = false;
        int turns = 0;
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&, poll] {
            if (!until() && ++turns < 2000)
                return;
            poll->stop();
            reached = until();
            if (reached && during)
                during();
            QTest::keyClick(list->viewport(), Qt::Key_Escape);
            poll->deleteLater();
        });
        poll->start(0);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseMove(list->viewport(), rect.center() + QPoint(40, 0));
        QTest::mouseMove(list->viewport(), rect.center() + QPoint(80, 4));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, rect.center() + QPoint(80, 4));
        QTest::qWait(100);
        return reached;
    };

    const auto dragging = [&] { return pane->dragSession().payload().has_value(); };
    // Another pupil's question: the pane shows that pupil's pages at it while the drag goes on.
    const StudentQuestionRow otherRow{other->id, "2a"};
    EXPECT_TRUE(drag(otherRow, [&] { return dragging() && controller.state().studentID == other->id; }, [&] {
        EXPECT_EQ(controller.state().questionNumber, QString("2a"));
        EXPECT_EQ(pane->headingTitle(), other->name);
        const PageRef page = pane->shownPages().value(0);
        QTest::qWaitFor([&] { return pane->scanView()->paper(page) && !pane->scanView()->paper(page)->image().isNull(); }, 10000);
        QTest::qWait(200);
        EXPECT_TRUE(window.grab().toImage().save(screenshotFolder() + QStringLiteral("/mounted-link-row-drag.png")));
    }));

    // The shown pupil's own question leaves the pane as it is.
    const QUuid before = controller.state().scanNavigationID;
    const StudentQuestionRow ownRow{other->id, "3"};
    EXPECT_TRUE(drag(ownRow, dragging, [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }));
    EXPECT_EQ(controller.state().studentID, other->id);
    EXPECT_EQ(controller.state().questionNumber, QString("2a")) << "nothing prepared for the pupil shown";
    EXPECT_EQ(controller.state().scanNavigationID, before);

    // A question of the test while the scans show: the test is shown in their place.
    EXPECT_TRUE(drag(ReferenceQuestionRow{InputKind::exercise, "4a"},
                     [&] { return dragging() && controller.state().assignmentReference == InputKind::exercise; }, {}));
    EXPECT_EQ(controller.state().questionNumber, QString("4a"));
}

// The split beside the exercise with its divider at either end: the scan at its narrowest, then
// the exercise. Light and dark.
TEST(XvfbScreenshot, MountedLinkStepSplitAtEitherLimit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QUuid id = klas.pupil(QStringLiteral("Sem Bakker"))->id;
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        LinkStepWindow opened(klas.project, true);
        ASSERT_TRUE(opened.open());
        opened.controller().update([](WindowState& s) {
            s.linkingPDFSplit = true;
            s.referenceTab = ReferenceTab::exercise;
        });
        LinkStepPane* pane = opened.pane();
        pane->select(StudentQuestionRow{id, "1"});
        for (const auto& [fraction, name] : {std::pair{0.0, "scan"}, std::pair{1.0, "exercise"}}) {
            opened.controller().update([fraction = fraction](WindowState& s) { s.comparisonSplitFraction = fraction; });
            QTest::qWait(1500);
            EXPECT_TRUE(opened.window.grab().toImage().save(
                screenshotFolder() + QStringLiteral("/mounted-link-split-narrowest-%1-%2.png").arg(name, dark ? "dark" : "light")));
        }
    }
    QApplication::setPalette(previous);
}
