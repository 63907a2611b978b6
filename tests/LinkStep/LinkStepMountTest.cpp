#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/MainWindow/LinkStepMount.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepWindow.h"
#include "tests/support/RecognitionMenus.h"
#include "tests/support/ThemedMenus.h"
#include "tests/support/GradingStepHarness.h"
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/Canvas/ScanOverlayViews.h"
#include <QWheelEvent>
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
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
    // A page of another pupil takes none of Zoë's questions.
    const PageRef foreign = klas.pupil(QStringLiteral("Sem Bakker"))->pages.first();
    EXPECT_FALSE(pane->drop(AssignmentDragItem::studentQuestion(id, "2a"), foreign, answer.firstLine.center()));
    EXPECT_EQ(document.undoStack().count(), steps);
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
    // This build has no cloud release: the disabled button says so, also while disabled.
    EXPECT_FALSE(row->mainButton()->isEnabled());
    EXPECT_EQ(disabledReason(row->mainButton()), QStringLiteral("Cloudverwerking is nog niet vrijgegeven."));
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

namespace LinkStepMountTest {

// Opens the window's recognition menu at the link step's row and chooses `title`.
const Question* questionNamed(const Project& project, const QString& number)
{
    for (const Question& q : project.questions)
        if (q.number == number)
            return &q;
    return nullptr;
}

std::optional<LinkStatus> dotOf(LinkStepPane* pane, const AssignmentQuestionRow& row)
{
    const int index = pane->questionList()->indexOfKey(LinkStepListRows::key(row));
    return index < 0 ? std::nullopt : pane->questionList()->row(index)->dot;
}

} // namespace LinkStepMountTest

// "Opgaven herkennen" in the window reads the headings of the test and the answer model: the
// window keeps where they are, the questions take their frames, a question the documents lack is
// unresolved, and a question dropped near its heading snaps to it.
namespace LinkStepMountTest {

// One pupil's sheets, as the teacher selects them, read with their references from the step's
// recognition row; false when the run did not start or end.
bool recognizeSemsSheets(test::LinkStepWindow& shown, const test::LinkStepClass& klas)
{
    ProjectWindowController& controller = shown.controller();
    const Student* pupil = klas.pupil(QStringLiteral("Sem Bakker"));
    controller.update([&](WindowState& s) { s.selectedScanPages = QSet<PageRef>(pupil->pages.cbegin(), pupil->pages.cend()); });
    return test::chooseRecognitionItem(shown.content(), shown.pane()->recognitionRow(),
                                       QStringLiteral("Geselecteerde scanpagina’s")) &&
           QTest::qWaitFor([&] { return controller.work().recognition().isRunning(); }, 3000) &&
           QTest::qWaitFor([&] { return !controller.work().recognition().isRunning(); }, 120000);
}

// The road of the test below; with `shots` the window is saved after the recognition (the test
// shown in place of the scans) and after the drop, under that name.
void recognizeAndSnap(const QString& shots = {})
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    Question missing;
    missing.id = QUuid::createUuid();
    missing.number = QStringLiteral("7");
    missing.maxPoints = 2;
    klas.project.questions.append(missing);
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    ProjectDocument& document = shown.document;
    ProjectMainWindow& window = shown.window;
    ProjectWindowController& controller = shown.controller();
    LinkStepPane* pane = shown.pane();
    const ReferenceQuestionRow seven{InputKind::exercise, "7"}, three{InputKind::exercise, "3"};
    EXPECT_EQ(dotOf(pane, seven), std::nullopt) << "nothing searched yet";

    const int steps = document.undoStack().count();
    ASSERT_TRUE(recognizeSemsSheets(shown, klas));

    const WindowState& state = controller.state();
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        ASSERT_TRUE(state.completedReferenceRequests.contains(kind));
        EXPECT_TRUE(state.completedReferenceRequests.value(kind) == WindowLookups::referenceRequest(document.project(), kind));
    }
    ASSERT_TRUE(state.exerciseSections.contains("3"));
    EXPECT_FALSE(state.exerciseSections.contains("7"));
    EXPECT_GT(document.undoStack().count(), steps);
    const Question* q3 = questionNamed(document.project(), "3");
    ASSERT_TRUE(q3);
    EXPECT_EQ(q3->referenceFrameOrigin(InputKind::exercise), Question::ReferenceFrameOrigin::automatic);
    EXPECT_EQ(dotOf(pane, three), LinkStatus::linked);
    EXPECT_EQ(dotOf(pane, seven), LinkStatus::unresolved) << "the test has no heading 7";
    EXPECT_EQ(dotOf(pane, (ReferenceQuestionRow{InputKind::solution, "7"})), LinkStatus::unresolved);
    const auto shoot = [&](const QString& stage) {
        if (shots.isEmpty())
            return;
        QTest::qWait(600);
        EXPECT_TRUE(window.grab().save(test::screenshotFolder() + "/" + shots + "-" + stage + ".png"));
    };

    // The teacher takes question 3's frame off the test and drags it back next to its heading.
    pane->showDocument(InputKind::exercise);
    pane->select(seven);
    shoot("recognised");
    pane->select(three);
    ASSERT_TRUE(pane->removeCurrentQuestionLink());
    ASSERT_FALSE(questionNamed(document.project(), "3")->referencePage(InputKind::exercise));
    const ReferenceLocation heading = state.exerciseSections.value("3").first();
    ReferencePDFView* view = pane->documentPane(InputKind::exercise)->view();
    view->goToPage(heading.pageIndex);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pageFrame(heading.pageIndex).height() > 100; }, 3000));
    QTest::qWait(50);
    const QRectF frame = view->pageFrame(heading.pageIndex);
    // 0.02 to the left of the heading's region still snaps to it.
    const QPointF at(frame.left() + (heading.bounds.left() - 0.02) * frame.width(),
                     frame.top() + heading.bounds.center().y() * frame.height());
    const AssignmentDragItem item = AssignmentDragItem::referenceQuestion(InputKind::exercise, "3");
    AssignmentDragSession& session = pane->dragSession();
    ASSERT_TRUE(session.begin(item, "3"));
    AssignmentDropEvent drag;
    drag.source = &session;
    drag.payload = AssignmentLinkDrag::encode(item);
    drag.sequence = 1;
    drag.position = at;
    EXPECT_EQ(view->dragUpdate(drag), Qt::CopyAction);
    EXPECT_TRUE(view->dragPerform(drag));
    session.finish(Qt::CopyAction);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return questionNamed(document.project(), "3")->referencePage(InputKind::exercise).has_value(); },
        3000));
    const QList<ReferenceFragment> parts =
        questionNamed(document.project(), "3")->savedReferenceParts(InputKind::exercise, 2);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts.first().page, heading.pageIndex);
    EXPECT_NEAR(parts.first().bounds.top(), heading.bounds.top(), 0.005);
    EXPECT_NEAR(parts.first().bounds.bottom(), heading.bounds.bottom(), 0.005);
    shoot("snapped");
}

} // namespace LinkStepMountTest

TEST(LinkStepWindow, QuestionRecognitionFindsTheHeadingsAndADropSnapsToOne)
{
    LinkStepMountTest::recognizeAndSnap();
}

TEST(XvfbScreenshot, LinkStepWindowRecognisedHeadingsAndASnappedDrop)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    LinkStepMountTest::recognizeAndSnap(QStringLiteral("link-window-headings"));
}

// After "Opgaven herkennen" with its frames undone, a question is proposed where the window found
// its heading, on the test and on the answer model alike: its guide, its dot and a full-width
// drop. A drop from the sidebar replaces the proposal with one saved part; a drop onto the saved
// frame adds a part and keeps the region's own width.
TEST(LinkStepWindow, ARecognisedHeadingIsProposedUntilADropReplacesIt)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    QUndoStack& undo = shown.document.undoStack();
    const int start = undo.index();
    ASSERT_TRUE(LinkStepMountTest::recognizeSemsSheets(shown, klas));
    // The frames the run stored are undone; the headings it found stay with the window.
    while (undo.index() > start)
        undo.undo();
    const WindowState& state = shown.controller().state();
    LinkStepPane* pane = shown.pane();
    const QString three = QStringLiteral("3");
    qint64 sequence = 0;
    for (const InputKind kind : {InputKind::exercise, InputKind::solution}) {
        SCOPED_TRACE(qPrintable(rawValueString(kind)));
        const QList<ReferenceLocation> found =
            (kind == InputKind::solution ? state.solutionSections : state.exerciseSections).value(three);
        ASSERT_FALSE(found.isEmpty());
        const auto saved = [&] {
            return LinkStepMountTest::questionNamed(shown.document.project(), three)->savedReferenceParts(kind, 100);
        };
        ASSERT_TRUE(saved().isEmpty());
        pane->showDocument(kind);
        const ReferenceQuestionRow row{kind, three};
        pane->select(row);
        ReferencePDFView* view = pane->documentPane(kind)->view();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->guide() && view->guide()->proposed; }, 3000));
        const ReferenceQuestionGuide guide = *view->guide();
        EXPECT_EQ(guide.number, three);
        ASSERT_FALSE(guide.parts.isEmpty());
        EXPECT_EQ(guide.parts.first().page, found.first().pageIndex);
        EXPECT_NEAR(guide.parts.first().bounds.top(), found.first().bounds.top(), 0.005);
        QSet<qint64> pages;
        for (const ReferenceLocation& l : found)
            pages.insert(l.pageIndex);
        for (const ReferenceFragment& part : guide.parts) {
            EXPECT_TRUE(pages.contains(part.page)) << part.page;
            EXPECT_EQ(part.bounds.left(), 0);
            EXPECT_EQ(part.bounds.right(), 1);
        }
        EXPECT_EQ(LinkStepMountTest::dotOf(pane, row), LinkStatus::proposed);

        // Question 3 dragged from the sidebar onto a page that holds none of its headings.
        qint64 away = 0;
        while (pages.contains(away))
            ++away;
        ASSERT_LT(away, view->pageCount());
        const AssignmentDragItem item = AssignmentDragItem::referenceQuestion(kind, three);
        const auto dropAt = [&](qint64 page, QPointF unit) {
            // The teacher scrolls with the wheel until the point is in sight.
            const auto below = [&] {
                const QRectF f = view->pageFrame(page);
                return f.top() + unit.y() * f.height() - view->viewport()->height() / 2.0;
            };
            const QPointF middle = QRectF(view->viewport()->rect()).center();
            for (int i = 0; i < 60 && std::abs(below()) > 80; ++i) {
                QWheelEvent wheel(middle, view->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, below() > 0 ? -120 : 120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(view->viewport(), &wheel);
                QTest::qWait(10);
            }
            QTest::qWait(50);
            if (std::abs(below()) > view->viewport()->height() / 2.0 - 20)
                return false;
            const QRectF frame = view->pageFrame(page);
            AssignmentDragSession& session = pane->dragSession();
            if (!session.begin(item, three))
                return false;
            AssignmentDropEvent drag;
            drag.source = &session;
            drag.payload = AssignmentLinkDrag::encode(item);
            drag.sequence = ++sequence;
            drag.position = QPointF(frame.left() + unit.x() * frame.width(), frame.top() + unit.y() * frame.height());
            const bool taken = view->dragUpdate(drag) == Qt::CopyAction && view->dragPerform(drag);
            session.finish(taken ? Qt::CopyAction : Qt::IgnoreAction);
            return taken;
        };
        const auto fullWidth = [&] { return view->dropTarget().rules.configuration->fullWidth(item); };
        ASSERT_TRUE(view->dropTarget().rules.configuration);
        EXPECT_TRUE(fullWidth()) << "a proposal is no saved frame";
        ASSERT_TRUE(dropAt(away, QPointF(0.5, 0.3)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !saved().isEmpty(); }, 3000));
        const QList<ReferenceFragment> replaced = saved();
        ASSERT_EQ(replaced.size(), 1) << "the proposal is replaced, not kept";
        EXPECT_EQ(replaced.first().page, away);
        EXPECT_EQ(replaced.first().bounds.left(), 0);
        EXPECT_EQ(replaced.first().bounds.right(), 1);
        const Question* q = LinkStepMountTest::questionNamed(shown.document.project(), three);
        EXPECT_EQ(q->referencePage(kind), away);
        EXPECT_EQ(q->referenceFrameOrigin(kind), Question::ReferenceFrameOrigin::manual);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->guide() && !view->guide()->proposed; }, 3000));
        EXPECT_EQ(LinkStepMountTest::dotOf(pane, row), LinkStatus::linked);

        // Once saved, a drop adds a part and keeps the width the page's text gives it.
        ASSERT_TRUE(view->dropTarget().rules.configuration);
        EXPECT_FALSE(fullWidth());
        ASSERT_TRUE(dropAt(found.first().pageIndex, QPointF(0.5, 0.5)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saved().size() == 2; }, 3000));
        EXPECT_EQ(saved().first(), replaced.first());
        EXPECT_EQ(saved().last().page, found.first().pageIndex);
        EXPECT_LT(saved().last().bounds.width(), 0.9) << "not stretched to the page's width";
    }
}

// The scan pane of the link step in the window: a page that shows the question's frame tells
// assistive technology how to move it, and a middle click magnifies to twice the page width and
// back.
TEST(LinkStepWindow, TheScanTellsOfItsGuidesAndAMiddleClickMagnifies)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    pane->select(StudentQuestionRow{id, "3"});
    const auto answer = klas.answers.value(name).value("3");
    ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, "3"), answer.page, answer.firstLine.center()));
    ScanScrollView* scan = pane->scanView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan->paper(answer.page) != nullptr; }, 5000));
    ScanPaperView* framed = scan->paper(answer.page);
    EXPECT_EQ(framed->accessibleDescription(), QStringLiteral("Sleep een handgreep om de opgavegrens te verplaatsen."));
    for (auto it = scan->papers().cbegin(); it != scan->papers().cend(); ++it)
        if (it.key() != answer.page)
            EXPECT_TRUE((*it)->accessibleDescription().isEmpty()) << "a page without the frame";

    // The wheel pressed on the page: in to twice the width, and back.
    QTest::qWait(50);
    const qreal fit = scan->magnification();
    const QPoint on = framed->rect().center();
    QTest::mouseClick(framed, Qt::MiddleButton, {}, on);
    EXPECT_NEAR(scan->magnification(), std::min(2 * fit, scan->magnificationLimits().maximum), 0.01);
    QTest::mouseClick(scan->viewport(), Qt::MiddleButton, {}, scan->viewport()->rect().center());
    EXPECT_NEAR(scan->magnification(), fit, 0.01);
}

// The link step's menus in the window draw themed rows in the step's tint: the action menus
// ("Koppelacties", a heading's right-click menu) choose a clicked row themselves, the sort popup
// shows its state column and leaves clicks to the menu.
TEST(LinkStepWindow, ItsMenusHaveThemedRows)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const QUuid id = klas.pupil(QStringLiteral("Sem Bakker"))->id;
    pane->select(StudentQuestionRow{id, "1"});
    ASSERT_TRUE(pane->actionsButton()->isEnabled());
    LinkStepListView* list = pane->questionList();
    const QRect heading = list->revealedRect(LinkStepListRows::studentKey(id));
    ASSERT_FALSE(heading.isEmpty());
    const QColor tint = accent(WorkStep::linking);
    struct Case {
        const char* menu;
        std::function<void()> open;
        test::MenuRowsLook look;
    };
    const QList<Case> cases{
        {"Koppelacties", [&] { QTest::mouseClick(pane->actionsButton(), Qt::LeftButton, {}, pane->actionsButton()->rect().center()); },
         {tint, false, true}},
        {"the heading's menu",
         [&] {
             QContextMenuEvent click(QContextMenuEvent::Mouse, heading.center(), list->viewport()->mapToGlobal(heading.center()));
             QApplication::sendEvent(list->viewport(), &click);
         },
         {tint, false, true}},
        {"the sort popup", [&] { QTest::mouseClick(pane->searchControls()->sortButton(), Qt::LeftButton); }, {tint, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        QString fault = QStringLiteral("not looked at");
        EXPECT_TRUE(test::withOpenMenu(c.open, [&](QMenu& menu) { fault = test::themedRowsFault(menu, c.look); }));
        EXPECT_EQ(fault.toStdString(), "");
    }
}

// The scan of the link step by the mouse: a click on the first line of an unlinked answer frames
// it, one undo step; its guide's bottom grip dragged down moves the boundary once at the release;
// a right click on the guide removes it.
TEST(LinkStepWindow, AClickFramesAnAnswerWhoseGuideIsDraggedAndRemovedByTheMouse)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    const QString number = QStringLiteral("3");
    pane->select(StudentQuestionRow{id, number});
    const auto answer = klas.answers.value(name).value(number);
    ScanScrollView* scan = pane->scanView();
    ScanPaperView* page = test::GradingStepHarness::waitForPageOf(*scan, answer.page);
    ASSERT_TRUE(page && !page->image().isNull());
    const auto override = [&]() -> std::optional<QuestionBoundaryOverride> {
        for (const Student& s : shown.document.project().students)
            if (s.id == id && s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(number))
                return s.questionBoundaryOverrides->value(number);
        return std::nullopt;
    };
    ASSERT_FALSE(override());
    const int steps = shown.document.undoStack().count();
    const QPoint line = test::GradingStepHarness::pointOnPageOf(*scan, answer.page, page->state().viewPoint(answer.firstLine.center()));
    QTest::mousePress(page, Qt::LeftButton, {}, line);
    QTest::mouseRelease(page, Qt::LeftButton, {}, line);
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    ASSERT_TRUE(override()) << "framed by the click";
    EXPECT_EQ(shown.document.undoStack().count(), steps + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().questionGuides.isEmpty(); }, 2000));
    const QRectF region = page->state().questionGuides[0].region;
    EXPECT_TRUE(region.contains(answer.firstLine.center())) << "around the clicked line";

    // The bottom grip dragged 60 points down: one edit, at the release.
    const QRectF frame = *QuestionGuideAppearance::frame(region, page->state().bounds(), page->state().guideScale);
    const QPoint grip = test::GradingStepHarness::pointOnPageOf(*scan, answer.page, QPointF(frame.center().x(), frame.bottom()));
    bool untouched = true;
    test::GradingStepHarness::drag(page, grip, grip + QPoint(0, 60), {},
                                   [&] { untouched = untouched && shown.document.undoStack().count() == steps + 1; });
    EXPECT_TRUE(untouched);
    EXPECT_EQ(shown.document.undoStack().count(), steps + 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->state().questionGuides.isEmpty() && page->state().questionGuides[0].region.bottom() > region.bottom() + 0.02; }, 2000))
        << "the boundary lower";

    // A right click inside the guide takes it away.
    const QRectF moved = page->state().questionGuides[0].region;
    const QPoint inside = test::GradingStepHarness::pointOnPageOf(*scan, answer.page, page->state().viewPoint(moved.center()));
    QTest::mouseClick(page, Qt::RightButton, {}, inside);
    EXPECT_EQ(shown.document.undoStack().count(), steps + 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->state().questionGuides.isEmpty(); }, 2000));
}

// An answer that runs on over the page break, framed by a press on its first line dragged onto
// the next page: one undo step, parts on both pages, and the scan joins the two frames with a
// connection line.
TEST(LinkStepWindow, ADragFromTheFirstLineOntoTheNextPageFramesTheAnswerOverBothPages)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const QString name = QStringLiteral("Sem Bakker");
    const Student* pupil = klas.pupil(name);
    ASSERT_TRUE(pupil && pupil->pages.size() >= 2);
    // The last answer on the pupil's first page.
    QString number;
    qreal lowest = -1;
    const auto answers = klas.answers.value(name);
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        if (it->page == pupil->pages[0] && it->rect.top() > lowest) {
            lowest = it->rect.top();
            number = it.key();
        }
    ASSERT_FALSE(number.isEmpty());
    const auto answer = answers.value(number);
    pane->select(StudentQuestionRow{pupil->id, number});
    ScanScrollView* scan = pane->scanView();
    ScanPaperView* source = test::GradingStepHarness::waitForPageOf(*scan, pupil->pages[0]);
    ASSERT_TRUE(source);
    // Out far enough to see both pages.
    const QPointF middle(scan->viewport()->width() / 2.0, scan->viewport()->height() / 2.0);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(middle, scan->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -240), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scan->viewport(), &wheel);
        QTest::qWait(30);
    }
    ScanPaperView* target = test::GradingStepHarness::waitForPageOf(*scan, pupil->pages[1]);
    ASSERT_TRUE(target);
    // The first line and the top of the next page in the middle of the view.
    const QPointF line = source->toWidget(source->state().viewPoint(answer.firstLine.center()));
    const QPointF top = target->toWidget(target->state().viewPoint(QPointF(0.5, 0.12)));
    const qreal centre = (source->y() + line.y() + target->y() + top.y()) / 2;
    scan->verticalScrollBar()->setValue(qRound(centre - scan->viewport()->height() / 2.0));
    QTest::qWait(50);
    const QPoint from = source->toWidget(source->state().viewPoint(answer.firstLine.center())).toPoint();
    const QPoint to = source->mapFromGlobal(target->mapToGlobal(target->toWidget(target->state().viewPoint(QPointF(0.5, 0.12))).toPoint()));
    ASSERT_TRUE(scan->viewport()->rect().contains(scan->viewport()->mapFromGlobal(source->mapToGlobal(from))))
        << "the first line in view at " << scan->magnification();
    ASSERT_TRUE(scan->viewport()->rect().contains(scan->viewport()->mapFromGlobal(source->mapToGlobal(to))))
        << "the next page in view";
    const int steps = shown.document.undoStack().count();
    test::GradingStepHarness::drag(source, from, to);
    EXPECT_EQ(shown.document.undoStack().count(), steps + 1);
    std::optional<QuestionBoundaryOverride> framed;
    for (const Student& s : shown.document.project().students)
        if (s.id == pupil->id && s.questionBoundaryOverrides)
            framed = s.questionBoundaryOverrides->value(number);
    ASSERT_TRUE(framed && framed->parts);
    QSet<PageRef> pages;
    for (const ScanFragment& part : *framed->parts)
        pages.insert(part.page);
    EXPECT_EQ(pages, (QSet<PageRef>{pupil->pages[0], pupil->pages[1]}));
    ScanQuestionConnectionsView* lines = nullptr;
    for (QWidget* w : scan->findChildren<QWidget*>())
        if (auto* c = dynamic_cast<ScanQuestionConnectionsView*>(w))
            lines = c;
    ASSERT_TRUE(lines);
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines->connections().size() == 1; }, 2000)) << lines->connections().size();
}

// The link step keeps the zoom chosen on a pupil's scan: zoomed by Ctrl+wheel on one question,
// the pupil's next question and back show the pages at that magnification again.
TEST(LinkStepWindow, TheZoomOfAPupilsScanIsKeptOverItsQuestions)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const Student* pupil = klas.pupil(QStringLiteral("Sem Bakker"));
    ASSERT_TRUE(pupil);
    pane->select(StudentQuestionRow{pupil->id, "1"});
    ScanScrollView* scan = pane->scanView();
    ASSERT_TRUE(test::GradingStepHarness::waitForPageOf(*scan, pupil->pages[0]));
    QTest::qWait(50);
    const qreal fit = scan->magnification();
    const QPointF middle(scan->viewport()->width() / 2.0, scan->viewport()->height() / 2.0);
    QWheelEvent wheel(middle, scan->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scan->viewport(), &wheel);
    QTest::qWait(50);
    const qreal zoomed = scan->magnification();
    ASSERT_GT(zoomed, fit * 1.15);
    pane->select(StudentQuestionRow{pupil->id, "2a"});
    QTest::qWait(50);
    EXPECT_NEAR(pane->scanView()->magnification(), zoomed, zoomed * 0.01) << "the pupil's next question";
    pane->select(StudentQuestionRow{pupil->id, "1"});
    QTest::qWait(50);
    EXPECT_NEAR(pane->scanView()->magnification(), zoomed, zoomed * 0.01) << "and back";
}

// The pupil's scan turned to another page by the wheel makes that the page in view and, while at
// most one page is selected, the selection and its anchor; with several selected only the page in
// view changes. A report of an earlier navigation changes nothing.
TEST(LinkStepWindow, TheWheelTurnsThePageInViewAndTheSelectionFollows)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const WindowState& state = shown.controller().state();
    const QString name = QStringLiteral("Sem Bakker");
    const Student* pupil = klas.pupil(name);
    ASSERT_TRUE(pupil && pupil->pages.size() >= 2);
    const PageRef first = pupil->pages.first(), last = pupil->pages.last();
    const Student* other = klas.pupil(QStringLiteral("Zoë van den Berg"));
    ASSERT_TRUE(other);
    const auto click = [&](const Student& who, const QString& number) {
        LinkStepListView* list = pane->questionList();
        const QRect at = list->revealedRect(LinkStepListRows::key(StudentQuestionRow{who.id, number}));
        if (at.isEmpty())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
        return true;
    };
    ScanScrollView* scan = pane->scanView();
    // Turns the wheel over the scan, down or up, until the window follows `page`.
    const auto wheelTo = [&](bool down, const PageRef& page) {
        const QPointF middle(scan->viewport()->width() / 2.0, scan->viewport()->height() / 2.0);
        for (int turn = 0; turn < 60 && state.visibleScanPage != page; ++turn) {
            QWheelEvent wheel(middle, scan->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, down ? -240 : 240),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scan->viewport(), &wheel);
            QTest::qWait(10);
        }
        return state.visibleScanPage == page;
    };
    ASSERT_TRUE(click(*pupil, QStringLiteral("1")));
    ASSERT_TRUE(test::GradingStepHarness::waitForPageOf(*scan, first));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan->visiblePage().has_value(); }, 2000));

    // One page selected or none: the page in view becomes the selection and its anchor.
    const struct {
        bool down;
        PageRef page;
    } turns[] = {{true, last}, {false, first}};
    for (const auto& t : turns) {
        ASSERT_TRUE(wheelTo(t.down, t.page)) << t.down;
        EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{t.page});
        EXPECT_EQ(state.scanRangeAnchor, t.page);
    }
    // Two pages selected: they stay selected.
    shown.controller().update([&](WindowState& s) {
        s.selectedScanPages = {first, pupil->pages[1]};
        s.scanRangeAnchor = first;
    });
    ASSERT_TRUE(wheelTo(true, last));
    EXPECT_EQ(state.selectedScanPages, (QSet<PageRef>{first, pupil->pages[1]}));
    EXPECT_EQ(state.scanRangeAnchor, first);

    // The scan's report of a render before the teacher went to another pupil and back.
    const auto go = [&](const Student& who) {
        const QUuid before = scan->shownCanvas().navigationID;
        return click(who, QStringLiteral("1")) && QTest::qWaitFor([&] {
                   return scan->shownCanvas().navigationID != before && scan->visiblePage() && !scan->isFocusAnimating();
               }, 5000);
    };
    ASSERT_TRUE(go(*other));
    ASSERT_TRUE(go(*pupil));
    const std::function<void(PageRef)> earlier = scan->shownCanvas().callbacks.onVisiblePageChanged;
    ASSERT_TRUE(earlier);
    const PageRef target = scan->shownCanvas().index;
    const PageRef elsewhere = target == first ? last : first;
    ASSERT_TRUE(go(*other));
    ASSERT_TRUE(go(*pupil));
    ASSERT_EQ(scan->shownCanvas().index, target) << "the same page, in a newer navigation";
    const WindowState now = state;
    earlier(elsewhere);
    EXPECT_EQ(state.visibleScanPage, now.visibleScanPage);
    EXPECT_EQ(state.selectedScanPages, now.selectedScanPages);
    EXPECT_EQ(state.scanRangeAnchor, now.scanRangeAnchor);
    // The current render's report of that page is taken.
    scan->shownCanvas().callbacks.onVisiblePageChanged(elsewhere);
    EXPECT_EQ(state.visibleScanPage, elsewhere);
}

// "Splits weergave" with "Beide": a mouse click on the "Toets" tab leaves only the exercise beside
// the scan and forgets the reference pages in view, as a change to "Correctiemodel" does.
TEST(LinkStepWindow, AClickOnAReferenceTabShowsThatDocumentAloneAndForgetsThePagesInView)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_TRUE(klas.project.exercise && klas.project.solution);
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    pane->select(StudentQuestionRow{klas.pupil(QStringLiteral("Sem Bakker"))->id, QStringLiteral("1")});
    shown.controller().update([](WindowState& s) {
        s.linkingPDFSplit = true;
        s.referenceTab = ReferenceTab::both;
    });
    LinkStepReferenceView* view = pane->comparisonView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 2000));
    EXPECT_TRUE(view->pane(InputKind::solution)->isVisible() && view->pane(InputKind::exercise)->isVisible());
    const auto click = [&](int tab) {
        RoundedModePicker* tabs = view->tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->segmentRect(tab).center().toPoint());
        QTest::qWait(20);
    };
    for (const auto& [tab, kind, other] : {std::tuple{1, InputKind::exercise, InputKind::solution},
                                           std::tuple{0, InputKind::solution, InputKind::exercise}}) {
        shown.controller().update([](WindowState& s) { s.referenceVisiblePages = {{InputKind::exercise, 1}, {InputKind::solution, 1}}; });
        click(tab);
        EXPECT_EQ(shown.controller().state().referenceTab, tab == 1 ? ReferenceTab::exercise : ReferenceTab::solution);
        EXPECT_TRUE(view->pane(kind)->isVisible());
        EXPECT_FALSE(view->pane(other)->isVisible());
        // The pane in view reports its page again; the other's is gone.
        EXPECT_FALSE(shown.controller().state().referenceVisiblePages.contains(other)) << int(tab);
        EXPECT_LE(shown.controller().state().referenceVisiblePages.value(kind, 0), 0) << "no page kept from before";
    }
    // The tab clicked again stays.
    click(0);
    EXPECT_EQ(shown.controller().state().referenceTab, ReferenceTab::solution);
    EXPECT_TRUE(view->pane(InputKind::solution)->isVisible());
}

// A drag started on another pupil's question row first shows that pupil's scans at the question,
// as a click would, while the drag goes on; a drag of the shown pupil's own row leaves the pane as
// it is. The drag runs the platform's own loop, so this needs an X server; Escape ends it.
TEST(XvfbScreenshot, LinkStepADragStartedOnAQuestionRowShowsThatPupilsScansFirst)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    test::LinkStepWindow shown(klas.project);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    const Student* sem = klas.pupil(QStringLiteral("Sem Bakker"));
    const Student* zoe = klas.pupil(QStringLiteral("Zoë van den Berg"));
    ASSERT_TRUE(sem && zoe);
    pane->select(StudentQuestionRow{sem->id, "1"});
    const auto shows = [&](const Student& s) {
        const QList<PageRef>& pages = pane->shownPages();
        return !pages.isEmpty() &&
               std::all_of(pages.cbegin(), pages.cend(), [&](const PageRef& p) { return s.pages.contains(p); });
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(*sem); }, 5000));
    const int steps = shown.document.undoStack().count();

    // The mouse pressed on a row and moved past the drag distance, as the teacher starts a drag;
    // while the drag's loop runs, `during` is checked until it holds (at most 300 ticks, so that a
    // failing test cannot hang), then Escape ends the drag.
    const auto dragFrom = [&](const Student& s, const QString& number, const std::function<bool()>& during) {
        LinkStepListView* list = pane->questionList();
        const QRect row = list->revealedRect(LinkStepListRows::key(StudentQuestionRow{s.id, number}));
        if (row.isEmpty())
            return false;
        bool held = false;
        int polls = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            held = held || during();
            if (held || ++polls > 300) {
                poll.stop();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(list->viewport(), &escape);
            }
        });
        poll.start();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row.center());
        QMouseEvent move(QEvent::MouseMove, row.center() + QPoint(QApplication::startDragDistance() + 4, 2),
                         list->viewport()->mapToGlobal(row.center()), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(list->viewport(), &move);
        poll.stop();
        return held;
    };
    const auto onZoe2a = [&] {
        const WindowState& st = shown.controller().state();
        return st.studentID == zoe->id && st.questionNumber == QString("2a") && shows(*zoe);
    };
    bool pictured = false;
    EXPECT_TRUE(dragFrom(*zoe, "2a", [&] {
        if (!onZoe2a())
            return false;
        if (!pictured)
            pictured = shown.window.grab().save(test::screenshotFolder() + "/link-window-drag-start.png");
        return true;
    })) << "the pane switched to Zoë's 2a while the drag went on";
    EXPECT_TRUE(pictured);
    EXPECT_EQ(shown.document.undoStack().count(), steps) << "preparing a drag writes nothing";

    // Zoë's own 3 dragged while her scans are shown: the selection stays on 2a.
    // The drag's preparation runs on the loop's first turn, before the poll's second tick.
    int ticks = 0;
    EXPECT_TRUE(dragFrom(*zoe, "3", [&] { return ++ticks == 2; }));
    EXPECT_TRUE(onZoe2a());
}

// The link step's own edits in the window, each asked through the window's alerts and written as
// one undo step: a pupil heading's "Koppelingen verbreken", N on an answer that has a score, and a
// pupil without work that sends the teacher back to the assign step.
TEST(LinkStepWindow, ItsOwnEditsAskTheWindowAndWriteOnce)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    for (Student& s : klas.project.students)
        if (s.id == id)
            s.scores.insert(QStringLiteral("2a"), 2);
    Student absent;
    absent.id = QUuid::createUuid();
    absent.name = QStringLiteral("Fleur de Wit");
    absent.assignmentStatus = StudentAssignmentStatus::missing;
    klas.project.students.append(absent);
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    QUndoStack& undo = shown.document.undoStack();
    const auto sem = [&]() -> const Student& {
        for (const Student& s : shown.document.project().students)
            if (s.id == id)
                return s;
        return shown.document.project().students.first();
    };

    // A first link by a drop on the scan, then the heading's menu item as its right-click shows it.
    const auto answer = klas.answers.value(name).value("1");
    pane->select(StudentQuestionRow{id, "1"});
    ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, "1"), answer.page, answer.firstLine.center()));
    ASSERT_TRUE(sem().questionBoundaryOverrides && sem().questionBoundaryOverrides->contains("1"));
    const auto breakLinks = [&] {
        pane->refresh();
        LinkStepListView* list = pane->questionList();
        const LinkListRow* heading = list->row(list->indexOfKey(LinkStepListRows::studentKey(id)));
        if (!heading)
            return false;
        for (const ActionMenuItem& item : pane->rowMenuItems(*heading))
            if (item.title == QStringLiteral("Koppelingen verbreken") && item.enabled) {
                item.perform();
                return true;
            }
        return false;
    };
    int steps = undo.count();
    shown.services.alerts.answer = false;
    ASSERT_TRUE(breakLinks());
    ASSERT_FALSE(shown.services.alerts.asked.isEmpty());
    EXPECT_EQ(shown.services.alerts.asked.last(),
              QStringLiteral("Koppelingen verbreken?|De opgavekaders, voorstellen en markeringen ‘Niet gemaakt’ van "
                             "deze leerling worden gewist.|Verbreek koppelingen"));
    EXPECT_EQ(undo.count(), steps) << "cancelled";
    shown.services.alerts.answer = true;
    ASSERT_TRUE(breakLinks());
    EXPECT_EQ(undo.count(), steps + 1);
    EXPECT_FALSE(sem().questionBoundaryOverrides && sem().questionBoundaryOverrides->contains("1"));
    EXPECT_FALSE(breakLinks()) << "nothing left to break: the item is disabled";

    // N on Sem's 2a, which has a score: the window asks before the correction goes.
    pane->select(StudentQuestionRow{id, "2a"});
    steps = undo.count();
    shown.services.alerts.answer = false;
    EXPECT_TRUE(shown.content()->handleMarkingKey(MarkingKey::notAttempted));
    EXPECT_TRUE(shown.services.alerts.asked.last().startsWith(QStringLiteral("Opgave markeren als niet gemaakt?|")));
    EXPECT_EQ(undo.count(), steps);
    EXPECT_TRUE(sem().scores.contains("2a"));
    shown.services.alerts.answer = true;
    EXPECT_TRUE(shown.content()->handleMarkingKey(MarkingKey::notAttempted));
    EXPECT_EQ(undo.count(), steps + 1);
    EXPECT_TRUE(sem().notAttempted && sem().notAttempted->contains("2a"));
    EXPECT_FALSE(sem().scores.contains("2a")) << "the correction went";

    // A pupil marked missing has no scan: the placeholder's button goes to the assign step.
    pane->select(StudentQuestionRow{absent.id, "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->scanPlaceholder()->isVisible(); }, 5000));
    EXPECT_EQ(pane->scanPlaceholder()->title(), QStringLiteral("Toets ontbreekt"));
    QPushButton* toAssign = pane->scanPlaceholder()->actionButton();
    ASSERT_TRUE(toAssign && toAssign->isVisible());
    EXPECT_EQ(toAssign->text(), QStringLiteral("Naar Toewijzen"));
    QTest::mouseClick(toAssign, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown.services.clock.advance(std::chrono::milliseconds(20)); // the window's own clock
        return shown.controller().state().workStep == WorkStep::assignment;
    }, 5000));
}

// "Cloudvoorstellen controleren" shows in the link sidebar only while cloud frame proposals are
// stored, and opens the window's review of them.
TEST(LinkStepWindow, StoredCloudProposalsAreReviewedFromTheSidebar)
{
    test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const Student* sem = klas.pupil(QStringLiteral("Sem Bakker"));
    ASSERT_TRUE(sem);
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    QPushButton* review = shown.pane()->cloudReviewButton();
    EXPECT_FALSE(review->isVisible()) << "nothing to review";

    const auto answer = klas.answers.value(sem->name).value("1");
    CloudFrameProposal frame;
    frame.id = QUuid::createUuid();
    frame.source = CloudFrameProposal::Source::student(answer.page);
    frame.bounds = answer.rect;
    frame.questionNumber = QStringLiteral("1");
    frame.sourceHash = QStringLiteral("ef").repeated(32);
    frame.ownerID = sem->id;
    frame.studentParts = QList<ScanFragment>{{answer.page, answer.rect}};
    MarkingDocument value = shown.document.value();
    value.project.cloudLinkingProposals = QList<CloudFrameProposal>{frame};
    shown.document.write(value);
    ASSERT_TRUE(QTest::qWaitFor([&] { return review->isVisible(); }, 3000));
    EXPECT_EQ(review->text(), QStringLiteral("Cloudvoorstellen controleren"));
    QTest::mouseClick(review, Qt::LeftButton);
    EXPECT_TRUE(shown.controller().state().showsCloudLinkingReview);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.window.findChild<CloudLinkingReview*>() != nullptr; }, 3000))
        << "the review sheet is up";
}

// The frames of the link step's scan as its canvas reports the teacher's gestures to the window: a
// frame moved on its page is stored as one undo step, a frame drawn for the next question links it,
// and the callbacks of a question the teacher has left change nothing.
TEST(LinkStepWindow, FramesMovedOrDrawnOnTheScanAreStoredForTheirQuestion)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    LinkStepPane* pane = shown.pane();
    QUndoStack& undo = shown.document.undoStack();
    const auto frameOf = [&](const QString& number) -> std::optional<QuestionBoundaryOverride> {
        for (const Student& s : shown.document.project().students)
            if (s.id == id && s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(number))
                return s.questionBoundaryOverrides->value(number);
        return std::nullopt;
    };
    const auto one = klas.answers.value(name).value("1");
    pane->select(StudentQuestionRow{id, "1"});
    ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, "1"), one.page, one.firstLine.center()));
    ASSERT_TRUE(frameOf("1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->scanView()->shownCanvas().callbacks.onEditQuestionFragment != nullptr; }, 3000));
    const ScanCanvasCallbacks ofOne = pane->scanView()->shownCanvas().callbacks;

    // Question 1's frame moved down its page.
    int steps = undo.count();
    ofOne.onEditQuestionFragment(FragmentMove{one.page, QPointF(0.08, 0.6), 0, std::nullopt});
    EXPECT_EQ(undo.count(), steps + 1);
    ASSERT_TRUE(frameOf("1") && frameOf("1")->parts && !frameOf("1")->parts->isEmpty());
    EXPECT_NEAR(frameOf("1")->parts->first().bounds.top(), 0.6, 1e-9);

    // On question 2a a frame drawn on the page links it; question 1's callbacks are done.
    pane->select(StudentQuestionRow{id, "2a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->scanView()->shownCanvas().callbacks.onPlaceQuestion != nullptr; }, 3000));
    steps = undo.count();
    ofOne.onEditQuestionFragment(FragmentMove{one.page, QPointF(0.08, 0.2), 0, std::nullopt});
    EXPECT_EQ(undo.count(), steps) << "the frame of a question left behind";
    const auto twoA = klas.answers.value(name).value("2a");
    const ScanCanvas& canvas = pane->scanView()->shownCanvas();
    const int index = int(canvas.pages.indexOf(twoA.page));
    ASSERT_GE(index, 0);
    canvas.callbacks.onPlaceQuestion(AssignmentDropPlacement<int>(index, {{index, twoA.rect}}));
    EXPECT_EQ(undo.count(), steps + 1);
    ASSERT_TRUE(frameOf("2a"));
    EXPECT_EQ(shown.controller().state().questionNumber, QString("2a"));
}

// The exercise shown in place of the scans for a selected question: a frame dragged on its page is
// stored for the question as one undo step, and a right click or Control-click inside the
// question's guide takes it off again (a right click beside it removes nothing).
TEST(LinkStepWindow, AFrameDrawnOnTheExerciseIsStoredAndASecondaryClickOnItsGuideRemovesIt)
{
    const test::LinkStepClass klas = test::linkStepClass();
    ASSERT_FALSE(klas.project.questions.isEmpty());
    test::LinkStepWindow shown(klas.project, true);
    ASSERT_TRUE(shown.open());
    shown.window.activateWindow();
    if (!QTest::qWaitForWindowActive(&shown.window))
        GTEST_SKIP() << "the platform does not activate windows";
    LinkStepPane* pane = shown.pane();
    QUndoStack& undo = shown.document.undoStack();
    pane->select(ReferenceQuestionRow{InputKind::exercise, "1"});
    ReferencePDFView* view = pane->documentPane(InputKind::exercise)->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible() && view->pageFrame(0).height() > 100; }, 3000));
    QWidget* page = view->viewport();
    const auto at = [&](double y) {
        const QRectF f = view->pageFrame(0);
        return QPointF(f.center().x(), f.top() + y * f.height());
    };
    const auto parts = [&] {
        const Question* q = LinkStepMountTest::questionNamed(shown.document.project(), "1");
        return q ? q->savedReferenceParts(InputKind::exercise, view->pageCount()) : QList<ReferenceFragment>{};
    };
    ASSERT_TRUE(parts().isEmpty());
    const auto moveTo = [&](QPointF p) {
        QMouseEvent move(QEvent::MouseMove, p, page->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(page, &move);
    };
    const struct {
        const char* gesture;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
    } removals[] = {{"right click", Qt::RightButton, {}}, {"Control-click", Qt::LeftButton, Qt::ControlModifier}};
    for (const auto& r : removals) {
        const int steps = undo.count();
        QTest::mousePress(page, Qt::LeftButton, {}, at(0.25).toPoint());
        moveTo(at(0.3));
        moveTo(at(0.4));
        EXPECT_TRUE(parts().isEmpty()) << "nothing stored before the release";
        QTest::mouseRelease(page, Qt::LeftButton, {}, at(0.4).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !parts().isEmpty(); }, 2000)) << r.gesture;
        EXPECT_EQ(undo.count(), steps + 1);
        ASSERT_EQ(parts().size(), 1);
        EXPECT_EQ(parts().first().page, 0);
        EXPECT_NEAR(parts().first().bounds.top(), 0.25, 0.01);
        EXPECT_NEAR(parts().first().bounds.bottom(), 0.4, 0.01);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->guide() && !view->guide()->parts.isEmpty(); }, 2000));

        QTest::mouseClick(page, Qt::RightButton, {}, at(0.8).toPoint());
        EXPECT_EQ(undo.count(), steps + 1) << "beside the guide";
        QTest::mouseClick(page, r.button, r.modifiers, at(0.32).toPoint());
        EXPECT_TRUE(parts().isEmpty()) << r.gesture;
        EXPECT_EQ(undo.count(), steps + 2) << r.gesture;
    }
}
