// The assign step inside a project window of the 4B class: its recognition row starts the
// window's run and opens the window's recognition menu; a set's "Verwijder set…" goes through the
// window's confirmation; the scan pane shows the selected set's pages with their header frames,
// which move and go with the mouse, its text boxes and each set's zoom, and follows the page
// scrolled to; the header names the pupil and page and offers "Koppelacties";
// C breaks a sheet's link after the confirmation; a reference page chosen in the sidebar stands in
// for the scans; the arrows walk the sidebar's visible rows; a pupil dropped on a scan takes the
// sheet with its name frame; PDFs dropped on the panes are imported.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/Canvas/PageStackGeometry.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Canvas/QuestionGuides.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/ReferenceView/ReferencePDFView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Workflow/AssignmentHeader.h"
#include "Zervikon/Workflow/GradingHeadingLabel.h"
#include "Zervikon/Workflow/PDFDropTarget.h"
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/AssignStepHarness.h"
#include "tests/support/LinkStepWindow.h"
#include "tests/support/MessageBoxAnswers.h"
#include "tests/support/NameFixtures.h"
#include "tests/support/RecognitionMenus.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/QwenModelFixtures.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"
#include "tests/support/ClassProject.h"
#include "tests/support/ThemedMenus.h"

#include <QApplication>
#include <QFile>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignStepWindowTest {

bool waitUntil(const std::function<bool()>& done)
{
    for (int waited = 0; !done() && waited < 5000; waited += 10)
        QTest::qWait(10);
    return done();
}


// The class with its first `assignedSets` sets given to their pupils, the test and its solutions
// imported, and the name of set 13's pupil read on that set's first page.
Project classWithDocuments(int assignedSets)
{
    Project p = classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), assignedSets);
    p.exercise = classFile(QStringLiteral("toets.pdf"));
    p.solution = classFile(QStringLiteral("uitwerkingen.pdf"));
    if (p.manualLinkingSets && p.manualLinkingSets->size() > 12) {
        PageAnalysis proposal;
        proposal.suggestedNames = QList<QString>{pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(12)};
        proposal.nameSearchComplete = true;
        p.ocr.insert(p.manualLinkingSets->at(12).first(), proposal);
    }
    return p;
}

// The file panels of the window's imports, recording each request and choosing nothing.
struct RecordingPanels final : WorkflowFilePanels {
    RecordingPanels() { WidgetWorkflowPresenter::setFilePanelsForTesting(this); }
    ~RecordingPanels() override { WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr); }
    QStringList asked;
    std::optional<QStringList> chooseImportFiles(const ImportPanelRequest& request) override
    {
        asked << request.title;
        return std::nullopt;
    }
    std::optional<QString> chooseSaveLocation(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseExportFolder(const FolderPanelRequest&) override { return std::nullopt; }
};

struct ClassWindow {
    explicit ClassWindow(int assignedSets) : ClassWindow(classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), assignedSets)) {}
    explicit ClassWindow(const Project& project) : document(valueOf(project)), window(services.contextFor(document))
    {
        window.resize(1280, 800);
        window.show();
    }
    static MarkingDocument valueOf(const Project& project)
    {
        MarkingDocument d;
        d.project = project;
        return d;
    }
    ProjectWindowController& controller() { return window.content()->controller(); }
    AssignStepPane* pane() { return window.findChild<AssignStepPane*>(); }
    QWidget* workspace() { return window.content()->workspace(); }
    ScanScrollView* canvas()
    {
        return workspace() ? dynamic_cast<ScanScrollView*>(workspace()->findChild<QScrollArea*>(QStringLiteral("assign-scan")))
                           : nullptr;
    }
    AssignmentHeader* header() { return workspace()->findChild<AssignmentHeader*>(QStringLiteral("assign-header")); }
    QString title() { return header()->title(); }
    QString pageLine() { return header()->detail(); }
    ScoreMenuButton* actions() { return workspace()->findChild<ScoreMenuButton*>(QStringLiteral("assign-actions")); }
    QWidget* shownArea()
    {
        return workspace()->findChild<QStackedWidget*>(QStringLiteral("assign-document-area"))->currentWidget();
    }
    QList<QList<PageRef>> sets() const { return *document.project().manualLinkingSets; }
    const Student* holder(const PageRef& page) const
    {
        for (const Student& s : document.project().students)
            if (s.pages.contains(page))
                return &s;
        return nullptr;
    }
    const Student& pupil(const QString& name) const
    {
        for (const Student& s : document.project().students)
            if (s.name == name)
                return s;
        static const Student none;
        return none;
    }
    // Clicks the sidebar's row of `key`, as the teacher does.
    bool click(const QString& key, Qt::KeyboardModifiers modifiers = {})
    {
        AssignListView* list = pane()->list();
        const QModelIndex index = list->listModel()->index(list->listModel()->indexOfKey(key));
        if (!index.isValid())
            return false;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
        return true;
    }
    // The canvas shows exactly `pages`, laid out.
    bool shows(const QList<PageRef>& pages)
    {
        return waitUntil([&] { return canvas() && canvas()->isVisible() && canvas()->stack().pages == pages; });
    }
    // Waits while the window's clock runs on (the page images are drawn on its turns).
    bool settle(const std::function<bool()>& done, int milliseconds = 5000)
    {
        for (int waited = 0; !done() && waited < milliseconds; waited += 20) {
            services.clock.advance(std::chrono::milliseconds(20));
            QTest::qWait(20);
        }
        return done();
    }
    bool ready()
    {
        return QTest::qWaitForWindowExposed(&window) && waitUntil([&] { return pane() && pane()->isVisible(); });
    }

    WindowServices services;
    ProjectDocument document;
    ProjectMainWindow window;
};

// Where a unit point of a page lies in the canvas's viewport.
QPoint viewportPoint(ScanScrollView* canvas, const PageRef& page, QPointF unit)
{
    const QRectF frame = canvas->stack().frames.value(page);
    const QPointF stack(frame.left() + unit.x() * frame.width(), frame.top() + unit.y() * frame.height());
    return (stack * canvas->magnification() + QPointF(canvas->widget()->pos())).toPoint();
}

// The label of a header frame on a page view, in the view's widget pixels.
std::optional<QPoint> headerLabel(ScanPaperView* paper, ExamPaperField field)
{
    const PaperViewState& st = paper->state();
    if (!st.examHeader || !(*st.examHeader)[field])
        return std::nullopt;
    const auto frame = QuestionGuideAppearance::frame(*(*st.examHeader)[field], st.bounds(), st.guideScale);
    if (!frame)
        return std::nullopt;
    const auto title = QuestionGuideAppearance::label(examPaperFieldTitle(field), std::nullopt, *frame, st.bounds(),
                                                      st.guideScale, st.guideInk);
    if (!title)
        return std::nullopt;
    return paper->toWidget(title->area(st.guideScale).center()).toPoint();
}

// The middle of a header frame on a page view, in widget pixels.
std::optional<QPoint> headerMiddle(ScanPaperView* paper, ExamPaperField field)
{
    const PaperViewState& st = paper->state();
    if (!st.examHeader || !(*st.examHeader)[field])
        return std::nullopt;
    return paper->toWidget(st.viewPoint((*st.examHeader)[field]->center())).toPoint();
}

// A press on `from`, a drag in steps by `by` and the release, with the left button held.
void drag(QWidget* widget, QPoint from, QPoint by)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step) {
        const QPointF at = QPointF(from) + QPointF(by) * (step / 6.0);
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, from + by);
}

// A drag of the app's own item from the sidebar let go over a unit point of a scan page.
bool dropItem(ClassWindow& w, const AssignmentDragItem& item, const PageRef& page, QPointF unit)
{
    ScanScrollView* canvas = w.canvas();
    AssignListView* list = w.pane()->list();
    canvas->dragSource = [list](const QDropEvent*) { return list; };
    QMimeData data;
    data.setData(QString::fromLatin1(AssignmentLinkDrag::mimeType), AssignmentLinkDrag::encode(item));
    const QPoint at = viewportPoint(canvas, page, unit);
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas->viewport(), &enter);
    QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas->viewport(), &move);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(canvas->viewport(), &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

// Files dragged from the desktop over a widget: entered and moved, then let go or taken away.
struct FileDrag {
    explicit FileDrag(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
    }
    // True when the widget (or one it lies in) offers to take the files.
    bool enter(QWidget* target)
    {
        at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        return move.isAccepted();
    }
    bool drop(QWidget* target)
    {
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }
    void leave(QWidget* target)
    {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
    }
    QMimeData data;
    QPoint at;
};

// Files dragged from the desktop and let go over `target`; true when it took them.
bool dropFiles(QWidget* target, const QStringList& paths)
{
    FileDrag drag(paths);
    drag.enter(target);
    return drag.drop(target);
}

// The PDF drop target on `widget` or the nearest widget it lies in.
PDFDropTarget* pdfTargetOf(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        for (QObject* child : widget->children())
            if (auto* target = dynamic_cast<PDFDropTarget*>(child))
                return target;
    return nullptr;
}

QStringList titles(const QList<ActionMenuItem>& items)
{
    QStringList out;
    for (const ActionMenuItem& i : items)
        out << i.title;
    return out;
}

} // namespace AssignStepWindowTest

using namespace AssignStepWindowTest;

TEST(AssignStepWindow, TheRecognitionRowStartsTheWindowsRunAndOpensItsMenu)
{
    ClassWindow w(12);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_EQ(w.controller().state().workStep, WorkStep::assignment);
    ASSERT_TRUE(waitUntil([&] { return w.pane() && w.pane()->isVisible(); }));
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    SidebarRecognitionRow* row = w.pane()->recognitionRow();
    ASSERT_TRUE(row->isVisible());

    QTest::mouseClick(row->optionsButton(), Qt::LeftButton);
    ASSERT_TRUE(w.controller().menus().actionMenu());
    EXPECT_EQ(w.controller().menus().actionMenu()->kind, AssignmentActionMenu::Kind::recognition);
    w.controller().menus().closeActionMenu();

    // The class has no test or worked solutions: the window asks first, and "Annuleer" starts nothing.
    w.services.alerts.answer = false;
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    ASSERT_FALSE(w.services.alerts.asked.isEmpty());
    EXPECT_EQ(w.services.alerts.asked.last(),
              QString::fromUtf8("Bestanden voor automatische herkenning ontbreken|• Correctiemodel\n• Toetsopgaven\n\n"
                                "Doorgaan met de beschikbare bestanden?|Ga door"));
    EXPECT_FALSE(w.controller().work().recognition().isRunning());
    EXPECT_TRUE(w.services.tasks.entries().isEmpty());
    w.services.alerts.answer = true;

    // The run the teacher starts flies into the task button, which pulses.
    const QUuid pulse = w.services.tasks.launchPulse();
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    EXPECT_EQ(w.controller().work().recognition().scope(), ScanRecognitionScope::names);
    EXPECT_NE(w.services.tasks.launchPulse(), pulse);
    service->waitUntilStarted();
    // The pane sees the window's run: the row waits and no set can be dragged.
    ASSERT_TRUE(waitUntil([&] { return !row->isEnabled(); }));
    EXPECT_EQ(row->mainButton()->toolTip(), QStringLiteral("Wacht tot de herkenning klaar is."));
    AssignListView* list = w.pane()->list();
    const QList<AssignmentScanSet> sets = w.pane()->currentList().sets;
    EXPECT_FALSE(list->dragItem(list->listModel()->indexOfKey(AssignListKeys::set(sets.last().id))));
    service->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    EXPECT_TRUE(waitUntil([&] { return row->isEnabled(); }));
    EXPECT_EQ(w.document.project().examTitle, QStringLiteral("herkend")) << "the run's edit";

    // A second run stopped from the task centre ends as cancelled and writes nothing.
    auto stopped = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(stopped);
    MarkingDocument renamed = w.document.value();
    renamed.project.examTitle = QStringLiteral("Toets 4B");
    w.document.write(renamed);
    const quint64 revision = w.document.revision();
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(w.controller().work().recognition().isRunning());
    stopped->waitUntilStarted();
    ASSERT_FALSE(w.services.tasks.entries().isEmpty());
    w.services.tasks.stop(w.services.tasks.entries().last().id);
    stopped->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    EXPECT_EQ(stopped->stopsSeen(), 1) << "the task centre's stop reached the run";
    EXPECT_EQ(w.services.tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);
    EXPECT_EQ(w.document.revision(), revision);
    EXPECT_EQ(w.document.project().examTitle, QStringLiteral("Toets 4B"));
    EXPECT_TRUE(waitUntil([&] { return row->isEnabled(); }));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, RemovingASetAsksTheWindowAndWritesOnce)
{
    ClassWindow w(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_TRUE(waitUntil([&] { return w.pane() && w.pane()->isVisible(); }));
    AssignListView* list = w.pane()->list();
    const QList<AssignmentScanSet> sets = w.pane()->currentList().sets;
    ASSERT_EQ(sets.size(), 24);
    const auto removal = [&](const AssignmentScanSet& set) {
        const QList<ActionMenuItem> items = list->menuItems(list->listModel()->indexOfKey(AssignListKeys::set(set.id)));
        EXPECT_FALSE(items.isEmpty());
        return items.isEmpty() ? ActionMenuItem{} : items.last();
    };

    // Cancelled: nothing changes.
    w.services.alerts.answer = false;
    ActionMenuItem item = removal(sets[1]);
    EXPECT_EQ(item.title, QStringLiteral("Verwijder set…"));
    item.perform();
    ASSERT_TRUE(waitUntil([&] { return !w.services.alerts.asked.isEmpty(); }));
    EXPECT_EQ(w.services.alerts.asked.first(),
              QStringLiteral("Set 2 verwijderen?|De pagina’s en bijbehorende koppelingen en correcties worden uit het "
                             "project verwijderd.|Verwijder set"));
    QTest::qWait(20);
    EXPECT_EQ(w.document.project().allPages().size(), 48);
    EXPECT_FALSE(w.controller().state().bookletToRemove);

    // Confirmed: the set's pages leave the project in one undo step.
    w.services.alerts.answer = true;
    const int undoBefore = w.document.undoStack().index();
    removal(sets[1]).perform();
    ASSERT_TRUE(waitUntil([&] { return w.document.project().allPages().size() == 46; }));
    EXPECT_EQ(w.document.undoStack().index(), undoBefore + 1);
    for (const PageRef& page : sets[1].pages)
        EXPECT_FALSE(w.document.project().allPages().contains(page));
    EXPECT_FALSE(w.controller().state().bookletToRemove);
    EXPECT_EQ(w.pane()->currentList().sets.size(), 23);
    w.window.prepareToClose();
}

TEST(AssignStepWindow, TheEditorRowsOpenTheWindowsListSheet)
{
    ClassWindow w(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_TRUE(waitUntil([&] { return w.pane() && w.pane()->isVisible(); }));
    AssignListView* list = w.pane()->list();
    const QModelIndex index = list->listModel()->index(list->listModel()->indexOfKey(QStringLiteral("editor:students")));
    ASSERT_TRUE(index.isValid());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    // The window's one sheet, which the import gate then sees.
    EXPECT_EQ(w.controller().state().manualAssessmentEntry, ManualAssessmentEntryKind::students);
    w.pane()->refresh();
    const AssignListRow* workbook =
        list->listModel()->row(list->listModel()->indexOfKey(QStringLiteral("import:%1").arg(int(InputKind::workbook))));
    ASSERT_TRUE(workbook);
    EXPECT_FALSE(workbook->enabled);
    w.controller().sheets().closeSheet(WindowSheet::manualAssessmentEntry);
    EXPECT_TRUE(waitUntil([&] { return !w.controller().state().manualAssessmentEntry; }));
    w.window.prepareToClose();
}

// The class heading's right-click menu offers "Voeg leerling toe", which opens the window's
// list sheet on the pupils.
TEST(AssignStepWindow, TheClassHeadingsMenuAddsAPupilInTheWindowsSheet)
{
    ClassWindow w(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_TRUE(waitUntil([&] { return w.pane() && w.pane()->isVisible(); }));
    SidebarClassHeading* heading = nullptr;
    for (SidebarClassHeading* h : w.pane()->findChildren<SidebarClassHeading*>())
        if (h->kind() == SidebarClassHeading::Kind::className)
            heading = h;
    ASSERT_TRUE(heading);
    QStringList offered;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (a->isEnabled() && !a->isSeparator())
                offered << a->text();
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("add-student")) {
                menu->close();
                a->trigger();
            }
    });
    const QPoint at = heading->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, heading->mapToGlobal(at));
    QApplication::sendEvent(heading, &click);
    EXPECT_EQ(offered, QStringList{QStringLiteral("Voeg leerling toe")});
    EXPECT_TRUE(waitUntil([&] { return w.controller().state().manualAssessmentEntry == ManualAssessmentEntryKind::students; }));
    w.controller().sheets().closeSheet(WindowSheet::manualAssessmentEntry);
    EXPECT_TRUE(waitUntil([&] { return !w.controller().state().manualAssessmentEntry; }));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, TheScanPaneShowsTheSelectedPagesWithTheirHeaderFrames)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    // A set of no pupil: its two pages, the front with the exam paper's three frames.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[12].first())));
    ASSERT_TRUE(w.shows(sets[12]));
    const std::optional<ExamPaperHeader> frames = w.canvas()->paper(sets[12].first())->state().examHeader;
    ASSERT_TRUE(frames);
    EXPECT_TRUE(frames->name && frames->total && frames->grade);
    EXPECT_EQ(frames, ExamPaperAnnotations::header(sets[12].first(), w.document.project()));
    EXPECT_EQ(w.title(), QStringLiteral("Geen leerling"));
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 1"));
    // Scrolled down to the second page: the selection and the header follow the page in view.
    ASSERT_TRUE(w.settle([&] { return w.canvas()->visiblePage() == sets[12][0] && !w.canvas()->isFocusAnimating(); }));
    // Scrolled to the end until the pane lets it rest there: the stack may still lay out its pages.
    QScrollBar* bar = w.canvas()->verticalScrollBar();
    EXPECT_TRUE(w.settle([&] {
        bar->setValue(bar->maximum());
        return w.controller().state().visibleScanPage == sets[12][1];
    }));
    EXPECT_EQ(w.controller().state().selectedScanPages, QSet<PageRef>{sets[12][1]});
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 2"));
    // "Toon hele pagina" of the header's menu fits the whole page into the pane.
    const qreal magnification = w.canvas()->magnification();
    w.actions()->items()[3].perform();
    EXPECT_TRUE(w.settle([&] { return w.canvas()->magnification() < magnification; }));
    // Shift adds the next set's first page: exactly the selected pages, in the order of the sets.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[12].first())));
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[13].first()), Qt::ShiftModifier));
    EXPECT_TRUE(w.shows({sets[12][0], sets[12][1], sets[13][0]}));
    // A pupil's page: all of the pupil's pages, the pupil and the page in the header.
    const Student* owner = w.holder(sets[2].last());
    ASSERT_TRUE(owner);
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[2].last())));
    EXPECT_TRUE(w.shows(w.document.derived().linking().orderedPages(*owner)));
    EXPECT_EQ(w.title(), owner->name);
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 2"));
    w.window.prepareToClose();
}

// The canvas gets the recognised text boxes of the pages it shows: a page read without boxes has
// none, one read with an empty list an empty entry. Its zoom is remembered per set and holds over
// the set's pages.
TEST(AssignStepWindow, TheScanCanvasGetsThePagesTextBoxesAndKeepsTheZoomOfEachSet)
{
    Project p = classWithDocuments(12);
    ASSERT_TRUE(p.manualLinkingSets && p.manualLinkingSets->size() > 15);
    const QList<QList<PageRef>> sets = *p.manualLinkingSets;
    const QRectF word(0.1, 0.05, 0.3, 0.03), line(0.1, 0.2, 0.8, 0.04);
    PageAnalysis read, empty, unboxed;
    read.boxes = QList<PDFTextBox>{{QStringLiteral("Naam"), 0.9f, word}, {QStringLiteral("Opgave 1"), 0.8f, line}};
    empty.boxes = QList<PDFTextBox>{};
    unboxed.nameSearchComplete = true;
    p.ocr.insert(sets[14][0], read);
    p.ocr.insert(sets[14][1], empty);
    p.ocr.insert(sets[15][0], unboxed);
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    using Known = QHash<PageRef, QList<QRectF>>;
    const struct {
        QList<PageRef> clicks; // the first clicked, the others added with Shift
        QList<PageRef> shown;
        Known known;
    } cases[] = {
        {{sets[14][0]}, sets[14], Known{{sets[14][0], {word, line}}, {sets[14][1], {}}}},
        {{sets[15][0]}, sets[15], Known{}},
        {{sets[14][1], sets[15][0]}, {sets[14][1], sets[15][0]}, Known{{sets[14][1], {}}}},
    };
    for (const auto& c : cases) {
        for (qsizetype i = 0; i < c.clicks.size(); ++i)
            ASSERT_TRUE(w.click(AssignListKeys::page(c.clicks[i]), i ? Qt::ShiftModifier : Qt::NoModifier));
        ASSERT_TRUE(w.shows(c.shown));
        EXPECT_EQ(w.canvas()->shownCanvas().knownOCR, c.known) << c.shown.size();
    }

    // The zoom of set 15's pages, persisting over navigation as in the link step.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[15][0])));
    ASSERT_TRUE(w.shows(sets[15]));
    ScanScrollView* canvas = w.canvas();
    ASSERT_TRUE(canvas->shownCanvas().workspaceZoom);
    EXPECT_TRUE(canvas->shownCanvas().workspaceZoom->persistentNavigation());
    const auto still = [&] { return w.settle([&] { return !canvas->isFocusAnimating() && canvas->visiblePage(); }); };
    ASSERT_TRUE(still());
    const qreal fit = canvas->magnification();
    const QPointF middle(canvas->viewport()->width() / 2.0, canvas->viewport()->height() / 2.0);
    QWheelEvent wheel(middle, canvas->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas->viewport(), &wheel);
    const qreal zoomed = canvas->magnification();
    ASSERT_GT(zoomed, fit * 1.15);
    // The set's other page keeps the zoom; another set has its own; back on the set it is there again.
    const struct {
        PageRef page;
        qreal magnification;
    } visits[] = {{sets[15][1], zoomed}, {sets[16][0], fit}, {sets[15][0], zoomed}};
    for (const auto& v : visits) {
        ASSERT_TRUE(w.click(AssignListKeys::page(v.page)));
        ASSERT_TRUE(waitUntil([&] { return canvas->shownCanvas().index == v.page; }));
        EXPECT_TRUE(w.settle([&] {
            return !canvas->isFocusAnimating() && std::abs(canvas->magnification() - v.magnification) < v.magnification * 0.01;
        })) << canvas->magnification() << " for " << v.magnification;
    }
    w.window.prepareToClose();
}

// The scan scrolled to another of its pages makes that the page in view: with one page selected it
// becomes the selection and its anchor, and a name read on its sheet selects that pupil; with
// several selected the selection stays. A report of an earlier navigation changes nothing.
TEST(AssignStepWindow, ScrollingTheScanFollowsThePageInView)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    const QUuid proposed = w.pupil(pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(12)).id;
    ASSERT_FALSE(proposed.isNull());
    const WindowState& state = w.controller().state();
    const auto still = [&] { return w.settle([&] { return !w.canvas()->isFocusAnimating() && w.canvas()->visiblePage(); }); };
    // Scrolls to the top or the end until the window follows the page there.
    const auto scrollTo = [&](bool end, const PageRef& page) {
        QScrollBar* bar = w.canvas()->verticalScrollBar();
        return w.settle([&] {
            bar->setValue(end ? bar->maximum() : bar->minimum());
            return state.visibleScanPage == page;
        });
    };

    // One page selected, no pupil chosen: the front of the set, whose name was read.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[12][1])));
    ASSERT_TRUE(w.shows(sets[12]));
    ASSERT_TRUE(still());
    w.controller().update([](WindowState& s) { s.studentID.reset(); });
    EXPECT_TRUE(scrollTo(false, sets[12][0]));
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{sets[12][0]});
    EXPECT_EQ(state.scanRangeAnchor, sets[12][0]);
    EXPECT_EQ(state.studentID, proposed);
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 1"));

    // Three pages selected: only the page in view follows.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[12][0])));
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[13][0]), Qt::ShiftModifier));
    ASSERT_TRUE(w.shows({sets[12][0], sets[12][1], sets[13][0]}));
    ASSERT_TRUE(still());
    const QSet<PageRef> selected = state.selectedScanPages;
    const std::optional<QUuid> student = state.studentID;
    ASSERT_EQ(selected.size(), 3);
    ASSERT_EQ(state.scanRangeAnchor, sets[12][0]);
    EXPECT_TRUE(scrollTo(false, sets[12][0]));
    EXPECT_TRUE(scrollTo(true, sets[13][0]));
    EXPECT_EQ(state.selectedScanPages, selected);
    EXPECT_EQ(state.scanRangeAnchor, sets[12][0]);
    EXPECT_EQ(state.studentID, student);

    // The pane's report of a render before the teacher went on to another page and back.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[15][0])));
    ASSERT_TRUE(w.shows(sets[15]));
    ASSERT_TRUE(still());
    const std::function<void(PageRef)> earlier = w.canvas()->shownCanvas().callbacks.onVisiblePageChanged;
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[15][1])));
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[15][0])));
    ASSERT_TRUE(waitUntil([&] { return w.canvas()->shownCanvas().index == sets[15][0]; }));
    ASSERT_TRUE(still());
    const WindowState now = state;
    earlier(sets[15][1]);
    EXPECT_EQ(state.visibleScanPage, now.visibleScanPage);
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{sets[15][0]});
    EXPECT_EQ(state.scanRangeAnchor, sets[15][0]);
    // The current render's report of the same page is taken.
    w.canvas()->shownCanvas().callbacks.onVisiblePageChanged(sets[15][1]);
    EXPECT_EQ(state.visibleScanPage, sets[15][1]);
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{sets[15][1]});
    w.window.prepareToClose();
}

// Undoing the acceptance of a name proposal shows the set's whole scan file again: the view glides
// from the top of the new stack to the set's page, and the pages it passes on its way are not the
// page in view. The selection stays on the set, and the proposal over the scan is its own.
TEST(AssignStepWindow, AnUndoneAcceptanceKeepsTheSetSelectedWhileTheViewGlidesBack)
{
    NamedScans c({QString(), QString(), QString()});
    const QStringList proposals = {QStringLiteral("Ada Bos"), QStringLiteral("Jan de Vries")};
    for (int i = 0; i < proposals.size(); ++i) {
        PageAnalysis& a = c.project.ocr[c.page(i)];
        a.suggestedNames = QStringList{proposals[i]};
        a.nameSearchComplete = true;
    }
    ClassWindow w(c.project);
    ASSERT_TRUE(w.ready());
    w.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, false);
    const WindowState& state = w.controller().state();
    const PageRef page = c.page(1);
    auto* bar = w.workspace()->findChild<QWidget*>(QStringLiteral("assign-proposal-bar"));
    ASSERT_TRUE(bar);
    const auto proposed = [&] {
        return bar->isVisible() ? bar->findChild<QLabel*>(QStringLiteral("assign-proposal-name"))->text() : QString();
    };
    // Runs the glide to its end on the window's clock.
    const auto land = [&] {
        w.services.clock.advance(std::chrono::seconds(1));
        w.window.content()->animationClock().frame();
        QCoreApplication::processEvents();
        return !w.canvas()->isFocusAnimating();
    };

    ASSERT_TRUE(w.click(AssignListKeys::page(page)));
    ASSERT_TRUE(w.shows(c.pages()));
    ASSERT_TRUE(land());
    ASSERT_EQ(proposed(), proposals[1]);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Return);
    ASSERT_EQ(w.holder(page), &w.pupil(proposals[1]));
    ASSERT_TRUE(w.shows({page}));
    ASSERT_TRUE(land());

    w.document.undoStack().undo();
    ASSERT_EQ(w.holder(page), nullptr);
    ASSERT_TRUE(w.shows(c.pages()));
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.canvas()->isFocusAnimating());
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{page});
    EXPECT_EQ(proposed(), proposals[1]);
    ASSERT_TRUE(land());
    EXPECT_EQ(w.canvas()->visiblePage(), page);
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{page});
    EXPECT_EQ(state.scanPage, page);
    EXPECT_EQ(proposed(), proposals[1]);
    // Return gives the sheet in view to the pupil named over it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, Qt::Key_Return);
    EXPECT_EQ(w.holder(page), &w.pupil(proposals[1]));
    EXPECT_EQ(w.holder(c.page(0)), nullptr);
    w.window.prepareToClose();
}

TEST(AssignStepWindow, WithoutScansThePaneOffersTheImport)
{
    RecordingPanels panels;
    Project p = classWithDocuments(0);
    p.scans.clear();
    p.manualLinkingSets.reset();
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    auto* screen = dynamic_cast<LinkStepPlaceholder*>(w.shownArea());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), QStringLiteral("Geen scanpagina"));
    EXPECT_EQ(screen->description(), QStringLiteral("Importeer leerlingwerk"));
    EXPECT_FALSE(w.actions()->isEnabled()) << "nothing to break, accept or fit";
    QTest::mouseClick(screen, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return panels.asked.size() == 1; }));
    // While the list sheet is up no import can start: the screen says why.
    w.controller().update([](WindowState& s) { s.manualAssessmentEntry = ManualAssessmentEntryKind::students; });
    EXPECT_TRUE(waitUntil([&] { return !screen->isEnabled(); }));
    EXPECT_FALSE(screen->toolTip().isEmpty());
    w.controller().sheets().closeSheet(WindowSheet::manualAssessmentEntry);
    WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr);
    w.window.prepareToClose();
}

TEST(AssignStepWindow, HeaderFramesMoveAndGoWithTheMouse)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    const PageRef front = sets[12].first();
    ASSERT_TRUE(w.click(AssignListKeys::page(front)));
    ASSERT_TRUE(w.shows(sets[12]));
    // The view of a page once it shows its scan: then its frames take the pointer.
    const auto paperOf = [&](const PageRef& page, ExamPaperField field) -> ScanPaperView* {
        ScanPaperView* paper = nullptr;
        // A render under a busy machine may take seconds.
        w.settle([&] {
            paper = w.canvas()->paper(page);
            return paper && paper->isVisible() && paper->state().hasImage && headerLabel(paper, field);
        }, 20000);
        return paper && paper->state().hasImage && headerLabel(paper, field) ? paper : nullptr;
    };
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();

    // The name frame dragged by its label: the page's own name frame, one undo step.
    ScanPaperView* paper = paperOf(front, ExamPaperField::name);
    ASSERT_TRUE(paper);
    const QRectF name = *paper->state().examHeader->name;
    drag(paper, *headerLabel(paper, ExamPaperField::name), QPoint(0, 40));
    ASSERT_TRUE(waitUntil([&] { return w.document.project().manualNameRegions.has_value(); }));
    const QRectF moved = w.document.project().manualNameRegions->value(front);
    EXPECT_GT(moved.top(), name.top());
    EXPECT_NEAR(moved.height(), name.height(), 1e-6);
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_TRUE(w.settle([&] {
        ScanPaperView* shown = w.canvas()->paper(front);
        return shown && shown->state().examHeader && shown->state().examHeader->name == moved;
    })) << "the canvas shows the stored frame";
    // The grade frame: only the grade of that page.
    paper = paperOf(front, ExamPaperField::grade);
    ASSERT_TRUE(paper);
    drag(paper, *headerLabel(paper, ExamPaperField::grade), QPoint(-30, 0));
    ASSERT_TRUE(waitUntil([&] { return w.document.project().manualExamScoreRegions.has_value(); }));
    EXPECT_EQ(w.document.project().manualExamScoreRegions->value(front).keys(), QList<ExamPaperField>{ExamPaperField::grade});

    // A right click on the total frame switches the total off on that page only.
    paper = paperOf(front, ExamPaperField::total);
    ASSERT_TRUE(paper);
    QTest::mouseClick(paper, Qt::RightButton, {}, *headerMiddle(paper, ExamPaperField::total));
    ASSERT_TRUE(waitUntil([&] { return w.document.project().suppressedExamFields.has_value(); }));
    EXPECT_EQ(*w.document.project().suppressedExamFields,
              (QMap<PageRef, QSet<ExamPaperField>>{{front, {ExamPaperField::total}}}));

    // On a pupil's sheet the name frame goes on the whole sheet, with the pupil.
    const QList<PageRef> sheet = sets[1];
    ASSERT_TRUE(w.holder(sheet.first()));
    ASSERT_TRUE(w.click(AssignListKeys::page(sheet.first())));
    ASSERT_TRUE(w.shows(sheet));
    paper = paperOf(sheet.first(), ExamPaperField::name);
    ASSERT_TRUE(paper);
    QTest::mouseClick(paper, Qt::RightButton, {}, *headerMiddle(paper, ExamPaperField::name));
    ASSERT_TRUE(waitUntil([&] { return !w.holder(sheet.first()); }));
    EXPECT_FALSE(w.holder(sheet.last()));
    for (const PageRef& page : sheet)
        EXPECT_TRUE(w.document.project().suppressedExamFields->value(page).contains(ExamPaperField::name));

    // While a recognition run shows progress the frames stay where they are.
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    ASSERT_TRUE(w.click(AssignListKeys::page(front)));
    ASSERT_TRUE(w.shows(sets[12]));
    QTest::mouseClick(w.pane()->recognitionRow()->mainButton(), Qt::LeftButton);
    service->waitUntilStarted();
    ASSERT_TRUE(waitUntil([&] { return w.controller().work().recognition().progress().has_value(); }));
    const Project before = w.document.project();
    paper = paperOf(front, ExamPaperField::name);
    ASSERT_TRUE(paper);
    drag(paper, *headerLabel(paper, ExamPaperField::name), QPoint(0, 40));
    QTest::mouseClick(paper, Qt::RightButton, {}, *headerMiddle(paper, ExamPaperField::name));
    QTest::qWait(50);
    EXPECT_EQ(w.document.project().manualNameRegions, before.manualNameRegions);
    EXPECT_EQ(w.document.project().suppressedExamFields, before.suppressedExamFields);
    service->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    // Once the run is over the same click takes the frame off: the refusal was the run's.
    paper = paperOf(front, ExamPaperField::name);
    ASSERT_TRUE(paper);
    QTest::mouseClick(paper, Qt::RightButton, {}, *headerMiddle(paper, ExamPaperField::name));
    EXPECT_TRUE(waitUntil([&] {
        return w.document.project().suppressedExamFields->value(front).contains(ExamPaperField::name);
    }));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, CAndTheHeaderBreakASheetsLinkAfterTheConfirmation)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    const QList<PageRef> sheet = sets[3];
    const Student* owner = w.holder(sheet.first());
    ASSERT_TRUE(owner);
    const QUuid id = owner->id;
    ASSERT_TRUE(w.click(AssignListKeys::page(sheet.last())));
    ASSERT_TRUE(w.shows(sheet));
    ASSERT_TRUE(waitUntil([&] { return w.actions()->isEnabled(); }));
    const QList<ActionMenuItem> items = w.actions()->items();
    EXPECT_EQ(titles(items), (QStringList{"Koppelingen verbreken", "Neem voorstel over", "Passend maken", "Toon hele pagina"}));
    EXPECT_TRUE(items[0].enabled);
    EXPECT_EQ(items[0].keyEquivalent, QStringLiteral("c"));
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[1].help, QStringLiteral("Er is geen voorstel om te bevestigen."));
    EXPECT_EQ(items[2].help, QStringLiteral("Maak de scan passend op paginabreedte"));

    // Cancelled: the sheet keeps its pupil; the key is still used.
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();
    w.services.alerts.answer = false;
    EXPECT_TRUE(w.window.content()->handleMarkingKey(MarkingKey::reset));
    ASSERT_EQ(w.services.alerts.asked.size(), 1);
    EXPECT_EQ(w.services.alerts.asked.first(),
              QStringLiteral("Koppelingen verbreken?|De leerlingkoppeling en de kaders voor Naam, Cijfer en Totaalscore "
                             "worden voor dit blad verwijderd.|Verbreek koppelingen"));
    EXPECT_EQ(undo.index(), start);
    // Confirmed from the header's menu: pupil and frames go in one step.
    w.services.alerts.answer = true;
    w.actions()->items()[0].perform();
    ASSERT_TRUE(waitUntil([&] { return !w.holder(sheet.first()); }));
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_FALSE(w.holder(sheet.last()));
    for (const PageRef& page : sheet)
        EXPECT_EQ(w.document.project().suppressedExamFields->value(page),
                  (QSet<ExamPaperField>{ExamPaperField::name, ExamPaperField::total, ExamPaperField::grade}));
    EXPECT_FALSE(ExamPaperAnnotations::header(sheet.first(), w.document.project()));
    for (const Student& s : w.document.project().students)
        if (s.id == id)
            EXPECT_TRUE(s.pages.isEmpty());

    // Nothing left to break: the item says so and C passes on.
    ASSERT_TRUE(waitUntil([&] { return !w.actions()->items()[0].enabled; }));
    EXPECT_EQ(w.actions()->items()[0].help, QStringLiteral("Er is geen koppeling om te verbreken."));
    EXPECT_FALSE(w.window.content()->handleMarkingKey(MarkingKey::reset));
    EXPECT_EQ(w.services.alerts.asked.size(), 2);

    // A sheet whose pupil's name was read: Return and the menu's item take the proposal over.
    const PageRef proposed = sets[12].first();
    ASSERT_TRUE(w.click(AssignListKeys::page(proposed)));
    ASSERT_TRUE(w.shows(sets[12]));
    ASSERT_TRUE(waitUntil([&] { return w.actions()->items()[1].enabled; }));
    EXPECT_EQ(w.actions()->items()[1].help, QStringLiteral("Druk op Enter om het voorstel over te nemen"));
    EXPECT_TRUE(w.window.content()->handleMarkingKey(MarkingKey::enter));
    ASSERT_TRUE(w.holder(proposed));
    EXPECT_EQ(w.holder(proposed)->name, pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(12));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, AReferencePageChosenInTheSidebarStandsInForTheScans)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.click(AssignListKeys::page(w.sets()[5].first())));
    ASSERT_TRUE(w.shows(w.sets()[5]));
    // Pages in view of both documents from before: a new reference document forgets them.
    w.controller().update([](WindowState& s) { s.referenceVisiblePages = {{InputKind::exercise, 3}, {InputKind::solution, 2}}; });
    ASSERT_TRUE(w.click(AssignListKeys::reference(ReferencePageRow{InputKind::solution, 1})));
    EXPECT_FALSE(w.controller().state().referenceVisiblePages.contains(InputKind::exercise));
    auto* solution = dynamic_cast<LinkStepDocumentPane*>(w.shownArea());
    ASSERT_TRUE(solution);
    EXPECT_EQ(solution->kind(), InputKind::solution);
    EXPECT_TRUE(solution->showsDocument());
    EXPECT_TRUE(waitUntil([&] { return solution->view()->currentPage() == 1; }));
    EXPECT_EQ(w.title(), QStringLiteral("Correctiemodel"));
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 2"));
    // Fitting acts on the document; breaking and accepting have nothing to act on.
    const QList<ActionMenuItem> items = w.actions()->items();
    EXPECT_FALSE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_TRUE(items[2].enabled);
    EXPECT_FALSE(items[2].help) << "the scan's help is not the document's";
    // The exercise's first page, then back to a scan page.
    w.controller().update([](WindowState& s) { s.referenceVisiblePages.insert(InputKind::solution, 2); });
    ASSERT_TRUE(w.click(AssignListKeys::reference(ReferencePageRow{InputKind::exercise, 0})));
    EXPECT_FALSE(w.controller().state().referenceVisiblePages.contains(InputKind::solution));
    auto* exercise = dynamic_cast<LinkStepDocumentPane*>(w.shownArea());
    ASSERT_TRUE(exercise);
    EXPECT_EQ(exercise->kind(), InputKind::exercise);
    EXPECT_EQ(w.title(), QStringLiteral("Toetsopgaven"));
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 1"));
    ASSERT_TRUE(w.click(AssignListKeys::page(w.sets()[5].first())));
    EXPECT_TRUE(waitUntil([&] { return w.shownArea() == w.canvas()->parentWidget(); }));
    w.window.prepareToClose();
}

namespace AssignStepWindowTest {

// The page and reference rows the assign sidebar shows, in its order.
QList<AssignmentPageRow> shownAssignRows(ClassWindow& w)
{
    w.pane()->refresh();
    QList<AssignmentPageRow> shown;
    for (const AssignListRow& row : w.pane()->currentList().rows)
        if (row.kind == AssignListRow::Kind::referencePage && row.reference)
            shown << *row.reference;
        else if (row.kind == AssignListRow::Kind::scanPage && row.page)
            shown << *row.page;
    return shown;
}

} // namespace AssignStepWindowTest

TEST(AssignStepWindow, ArrowsWalkTheRowsTheSidebarShows)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QString pupil = w.holder(w.sets()[4].first())->name;
    struct Case {
        const char* name;
        QString search;
        StudentSort sort;
        bool issuesOnly;
    };
    const Case cases[] = {
        {"every row", {}, StudentSort::workbook, false},
        {"one pupil's pages", pupil, StudentSort::workbook, false},
        {"by first name", {}, StudentSort::givenName, false},
        {"by surname, open sets only", {}, StudentSort::surname, true},
        {"the first pages by first name", QStringLiteral("Pagina 1"), StudentSort::givenName, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.controller().update([&](WindowState& s) {
            s.assignmentSearch = c.search;
            s.assignmentStudentSort = c.sort;
            s.assignmentIssuesOnly = c.issuesOnly;
            s.assignmentReference.reset();
            s.selectedScanPages.clear();
            s.scanPage.reset();
            s.visibleScanPage.reset();
        });
        // The rows the sidebar shows: reference pages under the search, then its pages in its order.
        const QList<AssignmentPageRow> shown = shownAssignRows(w);
        ASSERT_FALSE(shown.isEmpty());
        // Down from nothing walks them in order and stops at the last; Up walks them back.
        QList<AssignmentPageRow> walked;
        const auto at = [&]() -> std::optional<AssignmentPageRow> {
            const WindowState& s = w.controller().state();
            if (s.assignmentReference)
                return ReferencePageRow{*s.assignmentReference, s.referenceBrowsePages.value(*s.assignmentReference)};
            if (s.scanPage)
                return *s.scanPage;
            return std::nullopt;
        };
        for (qsizetype i = 0; i <= shown.size(); ++i) {
            EXPECT_TRUE(w.window.content()->handleMarkingKey(MarkingKey::down));
            if (const auto row = at(); row && (walked.isEmpty() || walked.last() != *row))
                walked << *row;
        }
        EXPECT_EQ(walked, shown);
        EXPECT_TRUE(w.window.content()->handleMarkingKey(MarkingKey::up));
        if (shown.size() > 1)
            EXPECT_EQ(at(), shown[shown.size() - 2]);
    }
    w.window.prepareToClose();
}

namespace AssignStepWindowTest {

// Waits for the scan pane to settle on the selected page, so that the next key starts from it.
void settleOnSelection(ClassWindow& w)
{
    w.settle([&] {
        const WindowState& s = w.controller().state();
        ScanScrollView* canvas = s.assignmentReference ? nullptr : w.canvas();
        return !canvas || !canvas->isVisible() ||
               (!canvas->isFocusAnimating() && (!s.visibleScanPage || s.visibleScanPage == s.scanPage));
    });
}

// A key pressed on the window as the teacher presses it: to the focused widget, else the window.
void pressKey(ClassWindow& w, Qt::Key key)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, key);
    settleOnSelection(w);
}

// The row of the assign sidebar that the window has selected.
std::optional<AssignmentPageRow> selectedAssignRow(ClassWindow& w)
{
    const WindowState& s = w.controller().state();
    if (s.assignmentReference) {
        const InputKind kind = *s.assignmentReference;
        return ReferencePageRow{kind, s.referenceVisiblePages.value(kind, s.referenceBrowsePages.value(kind))};
    }
    if (s.scanPage)
        return *s.scanPage;
    return std::nullopt;
}

std::string describeRow(const std::optional<AssignmentPageRow>& row)
{
    if (!row)
        return "none";
    if (const auto* page = std::get_if<PageRef>(&*row))
        return "scan p" + std::to_string(page->pageIndex);
    const auto& ref = std::get<ReferencePageRow>(*row);
    return (ref.kind == InputKind::exercise ? "ex" : "sol") + std::to_string(ref.index);
}

} // namespace AssignStepWindowTest

// The edges of the arrows' walk over the assign sidebar, pressed on the window: the first row, a
// selection of several pages, a reference page remembered past its document's end, numbers found
// exactly, a page the search hides, and a sheet that drops out of the issues-only list sorted by
// name the moment it is assigned.
TEST(AssignStepWindow, ArrowsAtTheEdgesOfTheAssignSidebar)
{
    Project p = classWithDocuments(12);
    p.exercise = blankPdf(13);
    const QStringList pupils = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"));
    PageAnalysis proposal;
    proposal.suggestedNames = QList<QString>{pupils.value(14)};
    proposal.nameSearchComplete = true;
    p.ocr.insert(p.manualLinkingSets->at(14).first(), proposal);
    // The names run read the open sets 12 to 17: the issues-only list shows their pages.
    PageAnalysis read;
    read.nameSearchComplete = true;
    for (qsizetype set = 12; set < 18; ++set)
        for (const PageRef& page : p.manualLinkingSets->at(set))
            if (!p.ocr.contains(page))
                p.ocr.insert(page, read);
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    const auto ex = [](qint64 i) { return AssignmentPageRow(ReferencePageRow{InputKind::exercise, i}); };
    const auto sol = [](qint64 i) { return AssignmentPageRow(ReferencePageRow{InputKind::solution, i}); };
    const auto scan = [](const PageRef& page) { return AssignmentPageRow(page); };
    const auto filter = [&](const QString& search, StudentSort sort, bool issuesOnly) {
        w.controller().update([&](WindowState& s) {
            s.assignmentSearch = search;
            s.assignmentStudentSort = sort;
            s.assignmentIssuesOnly = issuesOnly;
        });
    };
    // A reference document shown in place of the scans, remembered at `page`.
    const auto showReference = [&](InputKind kind, qint64 page) {
        w.controller().update([&](WindowState& s) {
            s.assignmentReference = kind;
            s.referenceBrowsePages.insert(kind, page);
            s.referenceVisiblePages.remove(kind);
        });
    };
    // `page` selected, then hidden by a search that shows the first page of every set.
    const auto hideBehindSearch = [&](const PageRef& page) {
        filter({}, StudentSort::workbook, false);
        ASSERT_TRUE(w.click(AssignListKeys::page(page)));
        settleOnSelection(w);
        filter(QStringLiteral("Pagina 1"), StudentSort::workbook, false);
        const QList<AssignmentPageRow> shown = shownAssignRows(w);
        ASSERT_FALSE(shown.contains(AssignmentPageRow(page)));
        ASSERT_TRUE(shown.contains(AssignmentPageRow(ReferencePageRow{InputKind::exercise, 0})));
    };
    const QSet<PageRef> three{sets[2].first(), sets[5].first(), sets[8].first()};

    struct Case {
        const char* name;
        std::function<void()> setUp;
        QList<Qt::Key> keys;
        std::function<AssignmentPageRow()> expected;
        // The scan pages selected after the keys; the one selected page when unset.
        std::optional<QSet<PageRef>> selected;
    };
    const Case cases[] = {
        {"Up at the first row stays there",
         [&] { ASSERT_TRUE(w.click(AssignListKeys::reference(ReferencePageRow{InputKind::exercise, 0}))); },
         {Qt::Key_Up, Qt::Key_Left}, [&] { return ex(0); }},
        {"three pages selected: Up walks the active page back over them only and stops at the first",
         [&] {
             ASSERT_TRUE(w.click(AssignListKeys::page(sets[2].first())));
             ASSERT_TRUE(w.click(AssignListKeys::page(sets[5].first()), Qt::ControlModifier));
             ASSERT_TRUE(w.click(AssignListKeys::page(sets[8].first()), Qt::ControlModifier));
         },
         {Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, [&] { return scan(sets[2].first()); }, three},
        {"three pages selected: Down walks them forward and stops at the last", [] {},
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, [&] { return scan(sets[8].first()); }, three},
        {"the solution remembered past its last page: Down leaves it for the first scan page",
         [&] { showReference(InputKind::solution, 9); }, {Qt::Key_Down}, [&] { return scan(sets[0].first()); }},
        {"the exercise remembered past its last page: Up goes to the page before its last",
         [&] { showReference(InputKind::exercise, 20); }, {Qt::Key_Up}, [&] { return ex(11); }},
        {"the search 3 finds exercise page 3, not page 13",
         [&] {
             filter(QStringLiteral("3"), StudentSort::workbook, false);
             const QList<AssignmentPageRow> shown = shownAssignRows(w);
             EXPECT_TRUE(shown.contains(ex(2)));
             EXPECT_FALSE(shown.contains(ex(12)));
             ASSERT_TRUE(w.click(AssignListKeys::reference(ReferencePageRow{InputKind::exercise, 2})));
         },
         {Qt::Key_Down}, [&] {
             const QList<AssignmentPageRow> shown = shownAssignRows(w);
             return shown.value(shown.indexOf(ex(2)) + 1, sol(0));
         }},
        {"a page the search hides: Down takes the first shown row after its place",
         [&] { hideBehindSearch(sets[3].last()); }, {Qt::Key_Down}, [&] { return scan(sets[4].first()); }},
        {"a page the search hides: Up takes the last shown row before its place",
         [&] { hideBehindSearch(sets[3].last()); }, {Qt::Key_Up}, [&] { return scan(sets[3].first()); }},
        {"open sets by surname: the sheet assigned with Return keeps its place for Down",
         [&] {
             filter({}, StudentSort::surname, true);
             ASSERT_TRUE(w.click(AssignListKeys::page(sets[14].first())));
             ASSERT_TRUE(w.shows(sets[14]));
             const QList<AssignmentPageRow> shown = shownAssignRows(w);
             ASSERT_EQ(shown.value(shown.indexOf(scan(sets[14].last())) + 1), scan(sets[15].first()));
             ASSERT_LT(shown.indexOf(scan(sets[12].first())), shown.indexOf(scan(sets[14].first())))
                 << "another open set comes first";
             pressKey(w, Qt::Key_Return);
             ASSERT_TRUE(waitUntil([&] { return w.holder(sets[14].first()) != nullptr; }));
             ASSERT_FALSE(shownAssignRows(w).contains(scan(sets[14].first())));
         },
         {Qt::Key_Down}, [&] { return scan(sets[15].first()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        if (::testing::Test::HasFatalFailure())
            break;
        for (const Qt::Key key : c.keys)
            pressKey(w, key);
        EXPECT_EQ(describeRow(selectedAssignRow(w)), describeRow(c.expected()));
        const WindowState& s = w.controller().state();
        if (c.selected)
            EXPECT_EQ(s.selectedScanPages, *c.selected);
        else if (!s.assignmentReference)
            EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{*s.scanPage});
    }
    w.window.prepareToClose();
}

// Down walks the pages past the end of the list's view: each selected page is scrolled into
// sight (its centre in the list's view), and the first page of a set with its set's heading.
TEST(AssignStepWindow, DownRevealsTheNextPageWithItsSetsHeading)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    ASSERT_TRUE(w.click(AssignListKeys::page(w.sets()[0].first())));
    // The header's lines roll as the arrows walk the pages: up going down the list, down going
    // back, the pupil's line only when the pupil changes; and stay still with reduce motion.
    auto& preferences = w.services.prefs.preferences;
    preferences.setVolatileValue(Motion::reduceMotionKey, false);
    const auto press = [&](MarkingKey key) {
        const QString before = w.title() + QLatin1Char('/') + w.pageLine();
        return w.window.content()->handleMarkingKey(key)
               && waitUntil([&] { return w.title() + QLatin1Char('/') + w.pageLine() != before; });
    };
    const auto settleRoll = [&] { w.services.clock.advance(std::chrono::milliseconds(300)); };
    const QString firstPupil = w.title();
    ASSERT_EQ(w.pageLine(), QStringLiteral("Pagina 1"));
    ASSERT_TRUE(press(MarkingKey::down));
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 2"));
    GradingRollFrame roll = w.header()->detailLine()->titleFrame();
    EXPECT_EQ(roll.previous, QStringLiteral("Pagina 1"));
    EXPECT_TRUE(roll.forward);
    EXPECT_FALSE(w.header()->titleLine()->titleFrame().previous) << "the same pupil does not roll";
    settleRoll();
    EXPECT_FALSE(w.header()->detailLine()->titleFrame().previous);
    ASSERT_TRUE(press(MarkingKey::up));
    roll = w.header()->detailLine()->titleFrame();
    EXPECT_EQ(roll.previous, QStringLiteral("Pagina 2"));
    EXPECT_FALSE(roll.forward);
    settleRoll();
    for (int i = 0; i < 10 && w.title() == firstPupil; ++i) {
        ASSERT_TRUE(press(MarkingKey::down));
        if (w.title() == firstPupil)
            settleRoll();
    }
    ASSERT_NE(w.title(), firstPupil);
    roll = w.header()->titleLine()->titleFrame();
    EXPECT_EQ(roll.previous, firstPupil);
    EXPECT_TRUE(roll.forward) << "the next set's pupil rolls in from below";
    EXPECT_EQ(w.pageLine(), QStringLiteral("Pagina 1"));
    EXPECT_TRUE(w.header()->detailLine()->titleFrame().forward);
    settleRoll();
    preferences.setVolatileValue(Motion::reduceMotionKey, true);
    ASSERT_TRUE(press(MarkingKey::up));
    EXPECT_EQ(w.title(), firstPupil);
    EXPECT_FALSE(w.header()->titleLine()->titleFrame().previous) << "no roll with motion reduced";
    EXPECT_FALSE(w.header()->detailLine()->titleFrame().previous);
    preferences.setVolatileValue(Motion::reduceMotionKey, false);
    ASSERT_TRUE(w.click(AssignListKeys::page(w.sets()[0].first())));
    AssignListView* list = w.pane()->list();
    const auto inView = [&](int row) {
        // As the reveal has it: the row's centre inside the list's viewport.
        const QRect r = list->visualRect(list->listModel()->index(row));
        return r.isValid() && list->viewport()->rect().contains(r.center());
    };
    int steps = 0, headed = 0;
    while (steps < 40) {
        ASSERT_TRUE(w.window.content()->handleMarkingKey(MarkingKey::down));
        ++steps;
        QTest::qWait(20);
        const auto page = w.controller().state().scanPage;
        ASSERT_TRUE(page);
        const int row = list->listModel()->indexOfKey(AssignListKeys::page(*page));
        ASSERT_GE(row, 0);
        // The reveal glides for a quarter of a second of the window's clock.
        EXPECT_TRUE(waitUntil([&] {
            w.services.clock.advance(std::chrono::milliseconds(50));
            return inView(row);
        })) << "step " << steps;
        const AssignListRow* above = list->listModel()->row(row - 1);
        if (above && above->kind == AssignListRow::Kind::setHeading) {
            ++headed;
            EXPECT_TRUE(inView(row - 1)) << "the set's heading of step " << steps;
        }
        if (page == w.sets().last().last())
            break;
    }
    EXPECT_GT(list->verticalScrollBar()->value(), 0) << "the list scrolled";
    EXPECT_GE(headed, 10);
    w.window.prepareToClose();
}

TEST(AssignStepWindow, ArrowsOfTheLinkStepKeepToTheSearchedPupil)
{
    ClassWindow w(classWithDocuments(24));
    ASSERT_TRUE(w.ready());
    w.window.content()->selectStep(WorkStep::linking);
    LinkStepPane* link = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (link = dynamic_cast<LinkStepPane*>(w.workspace())) != nullptr; }));
    const Student& pupil = w.document.project().students[5];
    w.controller().update([&](WindowState& s) { s.assignmentSearch = pupil.name; });
    link->refresh();
    QList<StudentQuestionRow> shown;
    for (const LinkListRow& row : link->questionList()->rows())
        if (row.row)
            if (const auto* student = std::get_if<StudentQuestionRow>(&*row.row))
                shown << *student;
    ASSERT_EQ(shown.size(), w.document.project().questions.size());
    QList<StudentQuestionRow> walked;
    for (qsizetype i = 0; i <= shown.size() + 2; ++i) {
        w.window.content()->handleMarkingKey(MarkingKey::down);
        const WindowState& s = w.controller().state();
        if (s.studentID && s.questionNumber && !s.assignmentReference)
            if (const StudentQuestionRow row{*s.studentID, *s.questionNumber}; walked.isEmpty() || walked.last() != row)
                walked << row;
    }
    EXPECT_EQ(walked, shown);
    w.window.prepareToClose();
}

namespace AssignStepWindowTest {

// The question rows the link sidebar shows, in its order.
QList<AssignmentQuestionRow> shownLinkRows(LinkStepPane* link)
{
    link->refresh();
    QList<AssignmentQuestionRow> shown;
    for (const LinkListRow& row : link->questionList()->rows())
        if (row.kind == LinkListRow::Kind::question && row.row)
            shown << *row.row;
    return shown;
}

// The question row of the link sidebar that the window has selected.
std::optional<AssignmentQuestionRow> selectedLinkRow(ClassWindow& w)
{
    const WindowState& s = w.controller().state();
    if (!s.questionNumber)
        return std::nullopt;
    if (s.assignmentReference)
        return ReferenceQuestionRow{*s.assignmentReference, *s.questionNumber};
    if (s.studentID)
        return StudentQuestionRow{*s.studentID, *s.questionNumber};
    return std::nullopt;
}

// Clicks the row of the link sidebar that stands for `target`, as the teacher does.
bool clickLinkRow(LinkStepPane* link, const AssignmentQuestionRow& target)
{
    LinkStepListView* list = link->questionList();
    for (int i = 0; i < list->rows().size(); ++i)
        if (list->rows()[i].row == target) {
            const QModelIndex index = list->model()->index(i, 0);
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return true;
        }
    return false;
}

std::string describeRow(const std::optional<AssignmentQuestionRow>& row)
{
    if (!row)
        return "none";
    if (const auto* ref = std::get_if<ReferenceQuestionRow>(&*row))
        return (ref->kind == InputKind::exercise ? "ex " : "sol ") + ref->questionNumber.toStdString();
    const auto& student = std::get<StudentQuestionRow>(*row);
    return student.studentID.toString().toStdString() + " " + student.questionNumber.toStdString();
}

} // namespace AssignStepWindowTest

// The edges of the arrows' walk over the link sidebar, pressed on the window: its first and last
// rows, from the pupils' questions back into the reference documents', the search that finds
// question 12 for "2", the issues-only filter over the reference questions, and the name sort.
TEST(AssignStepWindow, ArrowsAtTheEdgesOfTheLinkSidebar)
{
    Project p = classWithDocuments(24);
    p.questions.append(question(QStringLiteral("12"), 2));
    // Question 1 is framed in both documents: linked.
    p.questions.first().exerciseParts = QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.8, 0.1)}};
    p.questions.first().solutionParts = QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.8, 0.1)}};
    // The questions run read the third and fourth pupils' pages: their questions are open issues.
    PageAnalysis read;
    read.questionSearchComplete = true;
    for (const qsizetype pupil : {2, 3})
        for (const PageRef& page : p.students[pupil].pages)
            p.ocr.insert(page, read);
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    w.window.content()->selectStep(WorkStep::linking);
    LinkStepPane* link = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (link = dynamic_cast<LinkStepPane*>(w.workspace())) != nullptr; }));
    const Project& project = w.document.project();
    const auto ex = [](const char* n) { return AssignmentQuestionRow(ReferenceQuestionRow{InputKind::exercise, n}); };
    const auto sol = [](const char* n) { return AssignmentQuestionRow(ReferenceQuestionRow{InputKind::solution, n}); };
    const auto isStudentRow = [](const AssignmentQuestionRow& r) { return std::holds_alternative<StudentQuestionRow>(r); };
    const auto filter = [&](const QString& search, StudentSort sort, bool issuesOnly) {
        w.controller().update([&](WindowState& s) {
            s.assignmentSearch = search;
            s.assignmentStudentSort = sort;
            s.linkingIssuesOnly = issuesOnly;
        });
    };
    const auto firstStudentRow = [&] {
        const QList<AssignmentQuestionRow> shown = shownLinkRows(link);
        const auto it = std::find_if(shown.cbegin(), shown.cend(), isStudentRow);
        return it == shown.cend() ? AssignmentQuestionRow{} : *it;
    };
    // The row the sidebar shows after `row`.
    const auto shownAfter = [&](const AssignmentQuestionRow& row) {
        const QList<AssignmentQuestionRow> shown = shownLinkRows(link);
        return shown.value(shown.indexOf(row) + 1);
    };
    const auto start = [&](const AssignmentQuestionRow& row) {
        ASSERT_TRUE(clickLinkRow(link, row)) << describeRow(row);
        ASSERT_EQ(describeRow(selectedLinkRow(w)), describeRow(row));
    };
    // The last question row of the second pupil the sidebar shows.
    const auto lastOfSecondPupil = [&] {
        const QList<AssignmentQuestionRow> shown = shownLinkRows(link);
        const auto pupil = [&](qsizetype i) { return std::get<StudentQuestionRow>(shown[i]).studentID; };
        qsizetype i = shown.indexOf(firstStudentRow());
        int pupils = 1;
        for (; i + 1 < shown.size(); ++i)
            if (pupil(i + 1) != pupil(i) && ++pupils > 2)
                break;
        return shown.value(i);
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Qt::Key key;
        std::function<AssignmentQuestionRow()> expected;
    };
    const Case cases[] = {
        {"Up at the first row stays there", [&] { start(ex("1")); }, Qt::Key_Up, [&] { return ex("1"); }},
        {"Up from the first pupil question goes to the last solution question", [&] { start(firstStudentRow()); },
         Qt::Key_Up, [&] { return sol("12"); }},
        {"Down at the last row stays there", [&] { start(shownLinkRows(link).last()); }, Qt::Key_Down,
         [&] { return shownLinkRows(link).last(); }},
        {"the search 2 finds reference question 12 as well",
         [&] {
             filter(QStringLiteral("2"), StudentSort::workbook, false);
             const QList<AssignmentQuestionRow> shown = shownLinkRows(link);
             ASSERT_TRUE(shown.contains(ex("12")) && shown.contains(sol("12")));
             ASSERT_FALSE(shown.contains(ex("1")));
             start(ex("2b"));
         },
         Qt::Key_Down, [&] { return ex("12"); }},
        {"the search 2: after the solution's rows come the pupils' rows it finds", [&] { start(sol("12")); },
         Qt::Key_Down, [&] {
             const AssignmentQuestionRow first = firstStudentRow();
             EXPECT_TRUE(QStringList({"2a", "2b", "12"}).contains(std::get<StudentQuestionRow>(first).questionNumber));
             return first;
         }},
        {"issues only, nothing selected: Down skips the linked question 1",
         [&] {
             filter({}, StudentSort::workbook, true);
             // The exercise's headings were recognised: its unframed questions are unresolved, while
             // the solution's, never recognised and without frames, have no status.
             w.controller().update([&](WindowState& s) {
                 s.completedReferenceRequests.insert(InputKind::exercise,
                                                     WindowLookups::referenceRequest(project, InputKind::exercise));
                 s.assignmentReference.reset();
                 s.studentID.reset();
                 s.questionNumber.reset();
             });
             const QList<AssignmentQuestionRow> shown = shownLinkRows(link);
             ASSERT_EQ(shown.value(0), ex("2a"));
             ASSERT_GT(shown.size(), project.questions.size() - 1);
             ASSERT_TRUE(isStudentRow(shown[project.questions.size() - 1])) << "the read pupils' questions follow";
         },
         Qt::Key_Down, [&] { return ex("2a"); }},
        {"issues only: Up from the first pupil question skips the solution's rows without status",
         [&] { start(firstStudentRow()); }, Qt::Key_Up, [&] { return ex("12"); }},
        {"by first name: Down from a pupil's last question goes to the next pupil of that order",
         [&] {
             filter({}, StudentSort::givenName, false);
             const QUuid from = std::get<StudentQuestionRow>(lastOfSecondPupil()).studentID;
             const QUuid next = std::get<StudentQuestionRow>(shownAfter(lastOfSecondPupil())).studentID;
             const auto& students = project.students;
             const auto at = std::find_if(students.cbegin(), students.cend(),
                                          [&](const Student& s) { return s.id == from; });
             ASSERT_TRUE(at != students.cend() && at + 1 != students.cend());
             ASSERT_NE((at + 1)->id, next) << "the class list has another pupil after this one";
             start(lastOfSecondPupil());
         },
         Qt::Key_Down, [&] { return shownAfter(lastOfSecondPupil()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        if (::testing::Test::HasFatalFailure())
            break;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w.window, c.key);
        QCoreApplication::processEvents();
        EXPECT_EQ(describeRow(selectedLinkRow(w)), describeRow(c.expected()));
    }
    w.window.prepareToClose();
}

TEST(AssignStepWindow, APupilDroppedOnAScanTakesTheSheetWithItsNameFrame)
{
    Project p = classWithDocuments(12);
    const QList<PageRef> sheet = p.manualLinkingSets->at(14);
    // The sheet's name field was switched off; the drop switches it on again.
    p.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{sheet.first(), {ExamPaperField::name}},
                                                                 {sheet.last(), {ExamPaperField::name}}};
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    const QString name = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(14);
    const QUuid id = w.pupil(name).id;
    ASSERT_TRUE(w.click(AssignListKeys::page(sheet.first())));
    ASSERT_TRUE(w.shows(sheet));
    // Another pupil's sheet takes no drop.
    EXPECT_FALSE(dropItem(w, AssignmentDragItem::student(id), w.sets()[0].first(), QPointF(0.6, 0.07)));

    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();
    ASSERT_TRUE(dropItem(w, AssignmentDragItem::student(id), sheet.first(), QPointF(0.6, 0.07)));
    const Project& after = w.document.project();
    ASSERT_TRUE(w.holder(sheet.first()));
    EXPECT_EQ(w.holder(sheet.first())->id, id);
    EXPECT_EQ(w.holder(sheet.last())->id, id);
    EXPECT_EQ(undo.index(), start + 1) << "one gesture, one undo step";
    ASSERT_TRUE(after.manualNameRegions && after.manualNameRegions->contains(sheet.first()));
    const QRectF stored = after.manualNameRegions->value(sheet.first());
    EXPECT_TRUE(stored.contains(QPointF(0.6, 0.07)) || stored.intersects(QRectF(0.55, 0.02, 0.1, 0.1)));
    EXPECT_FALSE(after.suppressedExamFields && !after.suppressedExamFields->value(sheet.first()).isEmpty());
    // The pupil and the page are selected; the frame shown is the one stored, and the one the
    // exports read.
    EXPECT_EQ(w.controller().state().studentID, id);
    EXPECT_EQ(w.controller().state().selectedScanPages, QSet<PageRef>{sheet.first()});
    EXPECT_TRUE(waitUntil([&] { return w.title() == name; }));
    EXPECT_TRUE(waitUntil([&] {
        const auto shown = w.canvas()->paper(sheet.first())->state().examHeader;
        return shown && shown->name == stored;
    }));
    EXPECT_EQ(ExamPaperAnnotations::header(sheet.first(), after)->name, stored);

    // Dropped inside the name frame shown on a loose sheet's front (the exam paper's default):
    // that frame is stored as it is, clear of the total and grade frames.
    const QList<PageRef> framed = w.sets()[16];
    ASSERT_TRUE(w.click(AssignListKeys::page(framed.first())));
    ASSERT_TRUE(w.shows(framed));
    const std::optional<ExamPaperHeader> shownFrames = w.canvas()->examHeader(framed.first());
    ASSERT_TRUE(shownFrames && shownFrames->name && shownFrames->total && shownFrames->grade);
    const std::optional<QRectF> paperName = shownFrames->name;
    EXPECT_FALSE(paperName->intersects(*shownFrames->total) || paperName->intersects(*shownFrames->grade));
    const QString framedName = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(16);
    ASSERT_TRUE(dropItem(w, AssignmentDragItem::student(w.pupil(framedName).id), framed.first(),
                         paperName->center() + QPointF(paperName->width() / 4, 0)));
    EXPECT_EQ(w.document.project().manualNameRegions->value(framed.first()), *paperName);

    // While a recognition run goes on the scan takes no pupil.
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    const QList<PageRef> next = w.sets()[15];
    ASSERT_TRUE(w.click(AssignListKeys::page(next.first())));
    ASSERT_TRUE(w.shows(next));
    QTest::mouseClick(w.pane()->recognitionRow()->mainButton(), Qt::LeftButton);
    service->waitUntilStarted();
    QTest::qWait(20);
    const QString other = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(15);
    EXPECT_FALSE(dropItem(w, AssignmentDragItem::student(w.pupil(other).id), next.first(), QPointF(0.6, 0.07)));
    EXPECT_FALSE(w.holder(next.first()));
    service->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    w.window.prepareToClose();
}

// PDFs dragged from the desktop onto the scan view and the documents' panes of the assign and link
// steps: the scan view takes several as scans, a document's pane one as that document; two files
// on a document's pane and a file that is no PDF end in the window's alert, changing nothing. The
// tinted frame shows while an enabled target is hovered. The scan view refuses while the names
// are recognised, and the grade step's panes take no files.
TEST(AssignStepWindow, PDFsDroppedOnThePanesAreImported)
{
    QTemporaryDir folder;
    const auto written = [&](const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    Project p = classWithDocuments(24);
    p.solution.reset();
    for (Question& q : p.questions)
        q.exerciseParts = QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.8, 0.2)}};
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    w.services.alerts.choose = [](const WindowAlert&) { return std::optional(0); };
    const Project& project = w.document.project();

    // Another test dropped on the exercise's pane asks first: "Annuleer" keeps the exercise,
    // "Vervang" takes the new one and the questions' frames on the old one go.
    ASSERT_TRUE(w.click(AssignListKeys::reference(ReferencePageRow{InputKind::exercise, 0})));
    auto* exercise = dynamic_cast<LinkStepDocumentPane*>(w.shownArea());
    ASSERT_TRUE(exercise);
    const QByteArray before = project.exercise.value_or(QByteArray());
    ASSERT_FALSE(before.isEmpty());
    const QString other = written("toets-b.pdf", blankPdf(1));
    QString asked;
    auto answering = answerNextMessageBox(QStringLiteral("Annuleer"), &asked);
    EXPECT_TRUE(dropFiles(exercise, {other}));
    ASSERT_TRUE(waitUntil([&] { return !answering->isActive(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, QStringLiteral("Vervang Toetsopgaven?"));
    EXPECT_EQ(project.exercise, before);
    EXPECT_FALSE(project.questions.first().exerciseParts.value_or(QList<ReferenceFragment>{}).isEmpty());
    answering = answerNextMessageBox(QStringLiteral("Vervang"));
    EXPECT_TRUE(dropFiles(exercise, {other}));
    ASSERT_TRUE(waitUntil([&] { return project.exercise != before; }));
    for (const Question& q : project.questions)
        EXPECT_TRUE(q.exerciseParts.value_or(QList<ReferenceFragment>{}).isEmpty()) << q.number.toStdString();

    const QString one = written("inhaal.pdf", blankPdf(2)), two = written("inhaal-2.pdf", blankPdf(1));
    const QString capitals = written("UITWERKINGEN.PDF", classFile("uitwerkingen.pdf"));
    const QString text = written("namen.txt", "Sem Bakker\n");
    const QString test = written("toets.pdf", classFile(QStringLiteral("toets.pdf")));
    const QString single = QStringLiteral("Sleep één PDF-bestand naar dit onderdeel."),
                  notPDF = QStringLiteral("Sleep een lokaal PDF-bestand naar dit onderdeel.");
    const qsizetype scans = project.scans.size();
    LinkStepPane* link = nullptr;
    const auto assignShows = [&](std::optional<InputKind> kind) {
        return [&, kind] {
            if (w.controller().state().workStep != WorkStep::assignment)
                w.controller().selectWorkStepNow(WorkStep::assignment);
            w.controller().update([&](WindowState& s) {
                s.assignmentReference = kind;
                s.scanPage = w.sets()[0].first();
            });
        };
    };
    const auto linkShows = [&](std::optional<InputKind> kind) {
        return [&, kind] {
            if (w.controller().state().workStep != WorkStep::linking)
                w.controller().selectWorkStepNow(WorkStep::linking);
            waitUntil([&] { return (link = dynamic_cast<LinkStepPane*>(w.workspace())) != nullptr; });
            w.controller().update([&](WindowState& s) {
                s.assignmentReference = kind;
                s.scanPage = w.sets()[0].first();
            });
        };
    };
    const auto gradeStep = [&] {
        if (w.controller().state().workStep != WorkStep::marking)
            w.controller().selectWorkStepNow(WorkStep::marking);
    };
    const auto viewportOf = [&]<class View>(View*) -> QWidget* {
        // By the dynamic type: findChild of a view without its own meta-object takes any scroll area.
        if (w.workspace())
            for (QAbstractScrollArea* area : w.workspace()->findChildren<QAbstractScrollArea*>())
                if (auto* view = dynamic_cast<View*>(area); view && view->isVisible())
                    return view->viewport();
        return nullptr;
    };
    struct Drop {
        const char* what;
        std::function<void()> show;
        std::function<QWidget*()> target;
        QStringList files;
        std::function<bool()> imported; // none: the project keeps its inputs
        QString alert;                  // the failure's text, when there is one
        bool taken = true;
        bool shoot = false; // the hover frame into the test output
    };
    std::unique_ptr<QTimer> replacing;
    // In this order: the link and grade steps open once the solution is in, until more scans come.
    const QList<Drop> drops = {
        {"two PDFs on the solution's placeholder", assignShows(InputKind::solution), [&] { return w.shownArea(); },
         {capitals, capitals}, {}, single},
        {"one PDF, named in capitals, on the solution's placeholder", assignShows(InputKind::solution),
         [&] { return w.shownArea(); }, {capitals}, [&] { return project.solution.has_value(); }},
        {"a text file on the scan view", assignShows(std::nullopt),
         [&] { return viewportOf(static_cast<ScanScrollView*>(nullptr)); }, {text}, {}, notPDF},
        {"one PDF on the link step's exercise pane replaces the test",
         [&] {
             linkShows(InputKind::exercise)();
             replacing = answerNextMessageBox(QStringLiteral("Vervang"));
         },
         [&] { return link ? link->documentPane(InputKind::exercise) : nullptr; }, {test},
         [&] { return project.exercise == classFile(QStringLiteral("toets.pdf")); }, {}, true, true},
        {"two PDFs on the link step's solution pane", linkShows(InputKind::solution),
         [&] { return link ? link->documentPane(InputKind::solution) : nullptr; }, {one, two}, {}, single},
        {"a text file on the link step's exercise pane", linkShows(InputKind::exercise),
         [&] { return link ? link->documentPane(InputKind::exercise) : nullptr; }, {text}, {}, notPDF},
        {"two PDFs on the solution's pane beside the link step's scans",
         [&] {
             linkShows(std::nullopt)();
             w.controller().update([](WindowState& s) {
                 s.linkingPDFSplit = true;
                 s.referenceTab = ReferenceTab::solution;
             });
         },
         [&] { return link ? link->comparisonView()->pane(InputKind::solution) : nullptr; }, {one, two}, {}, single},
        {"the grade step's scan view takes no files", gradeStep,
         [&] { return viewportOf(static_cast<ScanScrollView*>(nullptr)); }, {one}, {}, {}, false},
        {"the grade step's document pane takes no files", gradeStep,
         [&] { return viewportOf(static_cast<ReferencePDFView*>(nullptr)); }, {one}, {}, {}, false},
        {"one PDF on the link step's scan view comes in as a scan", linkShows(std::nullopt),
         [&] { return link ? link->scanView()->viewport() : nullptr; }, {one},
         [&] { return project.scans.size() == scans + 1; }},
        {"two PDFs on the assign step's scan view come in as scans", assignShows(std::nullopt),
         [&] { return viewportOf(static_cast<ScanScrollView*>(nullptr)); }, {one, two},
         [&] { return project.scans.size() == scans + 3; }},
    };
    const auto inputs = [&] { return std::tuple(project.scans.size(), project.exercise, project.solution); };
    for (const Drop& d : drops) {
        SCOPED_TRACE(d.what);
        d.show();
        QWidget* target = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (target = d.target()) && target->isVisible(); }));
        const auto kept = inputs();
        const qsizetype alerts = w.services.alerts.presented.size();
        FileDrag drag(d.files);
        EXPECT_EQ(drag.enter(target), d.taken);
        PDFDropTarget* pdf = pdfTargetOf(target);
        EXPECT_EQ(pdf && pdf->isTargeted(), d.taken) << "the frame while hovering";
        if (d.shoot) {
            // The frame: 2 points of tint, 4 points in from the pane's edge, round at the corners.
            ASSERT_TRUE(pdf);
            auto* pane = static_cast<QWidget*>(pdf->parent());
            QWidget* frame = pane->findChild<QWidget*>(QStringLiteral("pdf-drop-frame"), Qt::FindDirectChildrenOnly);
            ASSERT_TRUE(frame && frame->isVisible());
            EXPECT_EQ(frame->geometry(), pane->rect());
            const QImage shot = pane->grab().toImage();
            EXPECT_TRUE(shot.save(screenshotFolder() + "/pdf-drop-frame.png"));
            const QString tint = frame->palette().color(QPalette::Highlight).name();
            const int middle = shot.width() / 2;
            for (const QPoint at : {QPoint(middle, 4), QPoint(middle, 5), QPoint(4, shot.height() / 2),
                                    QPoint(shot.width() - 6, shot.height() / 2)})
                EXPECT_EQ(shot.pixelColor(at).name(), tint) << at.x() << "," << at.y();
            for (const QPoint at : {QPoint(middle, 2), QPoint(middle, 7), QPoint(4, 4)})
                EXPECT_NE(shot.pixelColor(at).name(), tint) << at.x() << "," << at.y();
            drag.leave(target);
            EXPECT_FALSE(frame->isVisible()) << "gone when the drag leaves";
            EXPECT_TRUE(drag.enter(target));
        }
        EXPECT_EQ(drag.drop(target), d.taken);
        EXPECT_FALSE(pdf && pdf->isTargeted()) << "no frame after the drop";
        if (d.imported) {
            EXPECT_TRUE(waitUntil(d.imported));
            continue;
        }
        if (!d.alert.isEmpty())
            EXPECT_TRUE(waitUntil([&] { return w.services.alerts.presented.size() > alerts; }));
        EXPECT_TRUE(waitUntil([&] { return !w.controller().state().importingProjectPDFs; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(w.services.alerts.presented.mid(alerts),
                  d.alert.isEmpty() ? QStringList{} : QStringList{QStringLiteral("Actie niet uitgevoerd|") + d.alert});
        EXPECT_TRUE(inputs() == kept) << "nothing imported";
    }

    // While the names are recognised the scan view refuses files and shows no frame; the
    // documents' panes still take them.
    assignShows(std::nullopt)();
    ASSERT_TRUE(waitUntil([&] { return w.pane() && w.pane()->isVisible() && w.canvas() && w.canvas()->isVisible(); }));
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    ASSERT_TRUE(w.click(AssignListKeys::page(w.sets()[15].first())));
    QTest::mouseClick(w.pane()->recognitionRow()->mainButton(), Qt::LeftButton);
    service->waitUntilStarted();
    ASSERT_EQ(w.controller().work().recognitionRun().scope, ScanRecognitionScope::names);
    QTest::qWait(20);
    FileDrag drag({one});
    EXPECT_FALSE(drag.enter(w.canvas()->viewport()));
    ASSERT_TRUE(pdfTargetOf(w.canvas()->viewport()));
    EXPECT_FALSE(pdfTargetOf(w.canvas()->viewport())->isTargeted());
    EXPECT_FALSE(drag.drop(w.canvas()->viewport()));
    assignShows(InputKind::exercise)();
    ASSERT_TRUE(waitUntil([&] { return w.shownArea() && w.shownArea()->isVisible(); }));
    EXPECT_TRUE(drag.enter(w.shownArea())) << "the exercise's pane";
    drag.leave(w.shownArea());
    service->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    EXPECT_EQ(project.scans.size(), scans + 3);
    w.window.prepareToClose();
}

// In the link step, Down pressed on the keyboard walks the pupils' questions past the end of the
// list's view: each selected question is scrolled into sight, and a pupil's first question with
// the pupil's heading above it.
TEST(AssignStepWindow, DownInTheLinkStepRevealsThePupilsNextQuestionWithItsHeading)
{
    ClassWindow w(classWithDocuments(24));
    ASSERT_TRUE(w.ready());
    w.window.content()->selectStep(WorkStep::linking);
    LinkStepPane* link = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (link = dynamic_cast<LinkStepPane*>(w.workspace())) != nullptr; }));
    LinkStepListView* list = link->questionList();
    const auto rowOf = [&](const QUuid& student, const QString& number) {
        for (int i = 0; i < list->rows().size(); ++i)
            if (const auto& r = list->rows()[i].row)
                if (const auto* q = std::get_if<StudentQuestionRow>(&*r); q && q->studentID == student && q->questionNumber == number)
                    return i;
        return -1;
    };
    const Project& project = w.document.project();
    const int first = rowOf(project.students[0].id, project.questions.first().number);
    ASSERT_GE(first, 0);
    const QModelIndex start = list->model()->index(first, 0);
    list->scrollTo(start);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(start).center());
    ASSERT_EQ(w.controller().state().questionNumber, std::optional(project.questions.first().number));
    const auto inView = [&](int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return r.isValid() && list->viewport()->rect().contains(r.center());
    };
    int steps = 0, headed = 0;
    while (steps < 60) {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &w.window;
        QTest::keyClick(focus, Qt::Key_Down);
        ++steps;
        QTest::qWait(20);
        const WindowState& s = w.controller().state();
        ASSERT_TRUE(s.studentID && s.questionNumber) << "step " << steps;
        const int row = rowOf(*s.studentID, *s.questionNumber);
        ASSERT_GE(row, 0);
        // The reveal glides for a quarter of a second of the window's clock.
        EXPECT_TRUE(waitUntil([&] {
            w.services.clock.advance(std::chrono::milliseconds(50));
            return inView(row);
        })) << "step " << steps;
        const LinkListRow* above = list->row(row - 1);
        if (above && above->kind == LinkListRow::Kind::studentHeading) {
            ++headed;
            EXPECT_TRUE(inView(row - 1)) << "the pupil's heading of step " << steps;
        }
    }
    EXPECT_GT(list->verticalScrollBar()->value(), 0) << "the list scrolled";
    EXPECT_GE(headed, 3);
    w.window.prepareToClose();
}

// With automatic recognition on, a pupil added in the window's list sheet forgets the sheets the
// names run already tried, so the next run reads them again; the question run's attempts stay.
TEST(AssignStepWindow, APupilAddedInTheListSheetForgetsTheNameRunsAttempts)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    w.services.prefs.preferences.setValue(QStringLiteral("AutomaticallyStartsLocalRecognition"), true);
    const PageRef tried = w.sets()[0].first();
    w.controller().update([&](WindowState& s) {
        s.automaticScanAttempts[ScanRecognitionScope::names] = {tried};
        s.automaticScanAttempts[ScanRecognitionScope::questions] = {tried};
    });
    AssignListView* list = w.pane()->list();
    const QModelIndex index = list->listModel()->index(list->listModel()->indexOfKey(QStringLiteral("editor:students")));
    ASSERT_TRUE(index.isValid());
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    ManualAssessmentEntrySheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<ManualAssessmentEntrySheet*>(top); s && s->isVisible())
                sheet = s;
        return sheet != nullptr;
    }));
    const qsizetype pupils = w.document.project().students.size();
    QTest::mouseClick(sheet->rowList()->addButton(), Qt::LeftButton);
    QLineEdit* field = sheet->rowList()->rowWidget(sheet->model().draft().rows.last().id)->valueField();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Nina Jansen"));
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return w.document.project().students.size() == pupils + 1; }));
    EXPECT_FALSE(w.controller().state().automaticScanAttempts.value(ScanRecognitionScope::names).contains(tried));
    EXPECT_TRUE(w.controller().state().automaticScanAttempts.value(ScanRecognitionScope::questions).contains(tried));
    w.window.prepareToClose();
}

namespace AssignStepWindowTest {

// The heading of the section a row of the list stands under; empty when the row is not shown.
QString sectionOf(const AssignList& list, const QString& key)
{
    QString heading;
    for (const AssignListRow& row : list.rows) {
        if (row.kind == AssignListRow::Kind::heading)
            heading = row.title;
        if (row.key == key)
            return heading;
    }
    return {};
}

// Chooses the item titled `title` of the menu a right-click on the row of `key` shows; false
// when the row or the item is not there or the item is disabled.
bool chooseFromRow(ClassWindow& w, const QString& key, const QString& title)
{
    AssignListView* list = w.pane()->list();
    const int row = list->listModel()->indexOfKey(key);
    if (row < 0)
        return false;
    for (const ActionMenuItem& item : list->menuItems(row))
        if (item.title == title && item.enabled) {
            item.perform();
            QCoreApplication::processEvents();
            return true;
        }
    return false;
}

} // namespace AssignStepWindowTest

TEST(AssignStepWindow, APupilWithoutWorkGetsItsStatusFromItsRowsMenu)
{
    ClassWindow w(12);
    ASSERT_TRUE(w.ready());
    const QList<Student> unassigned = w.pane()->currentList().unassigned;
    ASSERT_EQ(unassigned.size(), 12);
    const Student first = unassigned[0], second = unassigned[1];
    const QString firstRow = AssignListKeys::student(first.id), secondRow = AssignListKeys::student(second.id);
    const auto section = [&](const QString& key) { return sectionOf(w.pane()->currentList(), key); };
    const auto menu = [&](const QString& key) {
        return w.pane()->list()->menuItems(w.pane()->list()->listModel()->indexOfKey(key));
    };
    EXPECT_EQ(section(firstRow), QStringLiteral("Nog toe te wijzen"));
    EXPECT_EQ(titles(menu(firstRow)), (QStringList{"Inhalen", "Vrijstelling", "Ontbrekend"}));
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();

    // "Ontbrekend" asks first; "Annuleer" stores nothing.
    w.services.alerts.answer = false;
    ASSERT_TRUE(chooseFromRow(w, firstRow, QStringLiteral("Ontbrekend")));
    ASSERT_EQ(w.services.alerts.asked.size(), 1);
    EXPECT_EQ(w.services.alerts.asked.first(),
              QStringLiteral("Toets van %1 ontbreekt?|Er is geen leerlingwerk aan deze leerling toegewezen. De leerling telt "
                             "mee in de vervolgstappen en houdt de status Ontbrekend tot er leerlingwerk is toegewezen."
                             "|Markeer als ontbrekend")
                  .arg(first.name));
    EXPECT_EQ(undo.index(), start);
    EXPECT_EQ(section(firstRow), QStringLiteral("Nog toe te wijzen"));
    // Confirmed: one undo step, and the pupil stands under "Ontbrekend" with the item on.
    w.services.alerts.answer = true;
    ASSERT_TRUE(chooseFromRow(w, firstRow, QStringLiteral("Ontbrekend")));
    EXPECT_TRUE(waitUntil([&] { return section(firstRow) == QStringLiteral("Ontbrekend"); }));
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_EQ(w.pupil(first.name).assignmentStatus, StudentAssignmentStatus::missing);
    const QList<ActionMenuItem> marked = menu(firstRow);
    ASSERT_EQ(titles(marked), (QStringList{"Inhalen", "Vrijstelling", "Ontbrekend", "Wis leerlingstatus"}));
    EXPECT_EQ(marked[2].state, ActionMenuItemState::on);
    EXPECT_TRUE(marked[3].startsNewGroup);

    // "Inhalen" stores at once; choosing it again writes nothing.
    ASSERT_TRUE(chooseFromRow(w, secondRow, QStringLiteral("Inhalen")));
    EXPECT_TRUE(waitUntil([&] { return section(secondRow) == QStringLiteral("Inhalen"); }));
    EXPECT_EQ(w.services.alerts.asked.size(), 2);
    EXPECT_EQ(undo.index(), start + 2);
    ASSERT_TRUE(chooseFromRow(w, secondRow, QStringLiteral("Inhalen")));
    EXPECT_EQ(undo.index(), start + 2);
    // The sections keep their order.
    QStringList headings;
    for (const AssignListRow& row : w.pane()->currentList().rows)
        if (row.kind == AssignListRow::Kind::heading)
            headings << row.title;
    EXPECT_LT(headings.indexOf("Nog toe te wijzen"), headings.indexOf("Inhalen"));
    EXPECT_LT(headings.indexOf("Inhalen"), headings.indexOf("Ontbrekend"));

    // "Wis leerlingstatus" brings the pupil back under "Nog toe te wijzen".
    ASSERT_TRUE(chooseFromRow(w, firstRow, QStringLiteral("Wis leerlingstatus")));
    EXPECT_TRUE(waitUntil([&] { return section(firstRow) == QStringLiteral("Nog toe te wijzen"); }));
    EXPECT_FALSE(w.pupil(first.name).assignmentStatus);
    EXPECT_EQ(undo.index(), start + 3);

    // While a recognition run goes on every item waits.
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    QTest::mouseClick(w.pane()->recognitionRow()->mainButton(), Qt::LeftButton);
    service->waitUntilStarted();
    ASSERT_TRUE(waitUntil([&] { return w.controller().work().recognition().progress().has_value(); }));
    for (const ActionMenuItem& item : menu(secondRow)) {
        EXPECT_FALSE(item.enabled) << item.title.toStdString();
        EXPECT_EQ(item.help, QStringLiteral("Wacht tot de herkenning klaar is."));
    }
    service->release();
    EXPECT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, ASetsMenuRelinksDetachesSplitsAndMakesSets)
{
    // Two pupils with a point on the first page of their sets.
    Project p = classWithDocuments(12);
    const QList<QList<PageRef>> sets = *p.manualLinkingSets;
    for (Student& s : p.students)
        if (s.pages.contains(sets[1].first()) || s.pages.contains(sets[2].first())) {
            s.scores.insert(p.questions.first().number, 1);
            s.questionPages.insert(p.questions.first().number, s.pages.first());
        }
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();
    const Student graded = *w.holder(sets[1].first());
    const Student free = w.pane()->currentList().unassigned.first();
    const QString heading = AssignListKeys::set(sets[1].first());
    const QList<ActionMenuItem> items =
        w.pane()->list()->menuItems(w.pane()->list()->listModel()->indexOfKey(heading));
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0].title, QStringLiteral("Koppeling verbreken"));
    EXPECT_EQ(items[1].title, QStringLiteral("Koppel aan ") + free.name);
    EXPECT_TRUE(items[1].startsNewGroup);
    EXPECT_EQ(items.last().title, QStringLiteral("Verwijder set…"));

    // Re-linked to a free pupil: the scores would go, so the window asks; confirmed, the pages
    // and nothing else move, in one step.
    ASSERT_TRUE(chooseFromRow(w, heading, QStringLiteral("Koppel aan ") + free.name));
    ASSERT_EQ(w.services.alerts.asked.size(), 1);
    EXPECT_EQ(w.services.alerts.asked.first(),
              QStringLiteral("Leerlingwerk koppelen aan %1?|Bij het opnieuw koppelen worden de bijbehorende scores, "
                             "correctietekens en opmerkingen gewist.|Koppel opnieuw en wis correcties")
                  .arg(free.name));
    ASSERT_TRUE(waitUntil([&] { return w.holder(sets[1].first()) && w.holder(sets[1].first())->id == free.id; }));
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_TRUE(w.pupil(graded.name).pages.isEmpty());
    EXPECT_TRUE(w.pupil(graded.name).scores.isEmpty());
    EXPECT_TRUE(w.pupil(free.name).scores.isEmpty());

    // "Koppeling verbreken" of the other graded set: "Annuleer" keeps it, then it goes.
    const QString other = AssignListKeys::set(sets[2].first());
    const Student holder = *w.holder(sets[2].first());
    w.services.alerts.answer = false;
    ASSERT_TRUE(chooseFromRow(w, other, QStringLiteral("Koppeling verbreken")));
    ASSERT_EQ(w.services.alerts.asked.size(), 2);
    EXPECT_EQ(w.services.alerts.asked.last(),
              QStringLiteral("Leerlingwerk losmaken?|Bij het losmaken worden de bijbehorende scores, correctietekens en "
                             "opmerkingen gewist.|Maak los en wis correcties"));
    EXPECT_EQ(w.holder(sets[2].first())->id, holder.id);
    w.services.alerts.answer = true;
    ASSERT_TRUE(chooseFromRow(w, other, QStringLiteral("Koppeling verbreken")));
    ASSERT_TRUE(waitUntil([&] { return !w.holder(sets[2].first()); }));
    EXPECT_FALSE(w.holder(sets[2].last()));
    EXPECT_EQ(undo.index(), start + 2);

    // The second page of an open set split off as a set of its own, selected; a set of no pupil
    // is not graded, so nothing is asked.
    const qsizetype count = w.pane()->currentList().sets.size();
    const QList<PageRef> open = sets[13];
    ASSERT_TRUE(w.click(AssignListKeys::page(open[1])));
    ASSERT_TRUE(chooseFromRow(w, AssignListKeys::page(open[1]), QStringLiteral("Splits af als nieuwe set")));
    ASSERT_TRUE(waitUntil([&] { return w.pane()->currentList().sets.size() == count + 1; }));
    // The canvas glides to the page on the window's clock; the selection is that page then.
    EXPECT_TRUE(w.settle([&] { return !w.canvas()->isFocusAnimating() && w.canvas()->visiblePage() == open[1]; }));
    EXPECT_EQ(w.services.alerts.asked.size(), 3);
    EXPECT_EQ(w.controller().state().selectedScanPages, QSet<PageRef>{open[1]});
    EXPECT_EQ(w.controller().state().scanPage, open[1]);
    EXPECT_EQ(undo.index(), start + 3);
    // Both pages selected with Shift: "Maak set" puts them together again, the first active.
    ASSERT_TRUE(w.click(AssignListKeys::page(open[0])));
    ASSERT_TRUE(w.click(AssignListKeys::page(open[1]), Qt::ShiftModifier));
    EXPECT_EQ(w.controller().state().selectedScanPages, (QSet<PageRef>{open[0], open[1]}));
    ASSERT_TRUE(chooseFromRow(w, AssignListKeys::page(open[1]), QStringLiteral("Maak set")));
    ASSERT_TRUE(waitUntil([&] { return w.pane()->currentList().sets.size() == count; }));
    EXPECT_EQ(w.controller().state().scanPage, open[0]);
    EXPECT_EQ(undo.index(), start + 4);
    w.window.prepareToClose();
}

TEST(AssignStepWindow, RemovalsFromTheRowsMenusAskAndKeepAPageInView)
{
    Project p = classWithDocuments(12);
    p.workbook = classFile(QStringLiteral("leerlingen.xlsx"));
    p.workbookName.reset();
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();

    // The page in view removed: the next page of the set takes its place.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[14][0])));
    ASSERT_TRUE(w.shows(sets[14]));
    w.services.alerts.answer = false;
    ASSERT_TRUE(chooseFromRow(w, AssignListKeys::page(sets[14][0]), QStringLiteral("Verwijder pagina")));
    ASSERT_TRUE(waitUntil([&] { return w.services.alerts.asked.size() == 1; }));
    EXPECT_EQ(w.services.alerts.asked.first(),
              QStringLiteral("Pagina 1 verwijderen?|Alleen deze pagina en de bijbehorende koppelingen en correcties worden "
                             "verwijderd.|Verwijder pagina"));
    EXPECT_EQ(w.document.project().allPages().size(), 48);
    EXPECT_FALSE(w.controller().state().pageToRemove);
    w.services.alerts.answer = true;
    ASSERT_TRUE(chooseFromRow(w, AssignListKeys::page(sets[14][0]), QStringLiteral("Verwijder pagina")));
    ASSERT_TRUE(waitUntil([&] { return w.document.project().allPages().size() == 47; }));
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_EQ(w.controller().state().scanPage, sets[14][1]);
    EXPECT_EQ(w.controller().state().selectedScanPages, QSet<PageRef>{sets[14][1]});
    EXPECT_TRUE(waitUntil([&] { return w.canvas()->stack().pages.contains(sets[14][1]); }));
    EXPECT_FALSE(w.canvas()->stack().pages.contains(sets[14][0]));

    // The workbook of the class heading, stored without a name.
    ASSERT_TRUE(chooseFromRow(w, QStringLiteral("section:assessment"), QStringLiteral("Verwijder Excel-bestand…")));
    ASSERT_TRUE(waitUntil([&] { return !w.document.project().workbook; }));
    EXPECT_EQ(w.services.alerts.asked.last(),
              QStringLiteral("Verwijder Excel-puntenblad?|De geïmporteerde leerlingen, opgaven en scores blijven in het "
                             "project.|Verwijder bestand"));
    EXPECT_EQ(undo.index(), start + 2);
    EXPECT_EQ(w.document.project().students.size(), 24) << "the pupils stay";
    EXPECT_TRUE(w.pane()->list()->menuItems(w.pane()->list()->listModel()->indexOfKey("section:assessment")).isEmpty());

    // All student work goes: the solution stands in, at its first page.
    ASSERT_TRUE(chooseFromRow(w, QStringLiteral("section:scans"), QStringLiteral("Verwijder al het leerlingwerk…")));
    ASSERT_TRUE(waitUntil([&] { return w.document.project().scans.isEmpty(); }));
    EXPECT_EQ(w.services.alerts.asked.last(),
              QStringLiteral("Al het leerlingwerk verwijderen?|Alle scans, bijbehorende koppelingen en correcties worden "
                             "uit dit project verwijderd.|Verwijder leerlingwerk"));
    EXPECT_EQ(undo.index(), start + 3);
    EXPECT_EQ(w.controller().state().assignmentReference, InputKind::solution);
    EXPECT_EQ(w.controller().state().referenceBrowsePages.value(InputKind::solution), 0);
    EXPECT_FALSE(w.controller().state().scanPage);
    auto* solution = dynamic_cast<LinkStepDocumentPane*>(w.shownArea());
    ASSERT_TRUE(solution);
    EXPECT_EQ(solution->kind(), InputKind::solution);
    w.window.prepareToClose();
}

namespace AssignStepWindowTest {

// An item of a popup menu as the teacher sees it.
struct PopupItem {
    QString title;
    bool enabled = true;
    bool checked = false;
    QString help;
};

// Opens a popup menu with `open` and picks `title` in it with the keyboard; returns the items the
// menu offered. Without an enabled item of that title the menu is closed and nothing is picked.
QList<PopupItem> pickFromPopup(const std::function<void()>& open, const QString& title)
{
    QList<PopupItem> offered;
    withOpenMenu(open, [&](QMenu& menu) {
        QAction* chosen = nullptr;
        for (QAction* a : menu.actions()) {
            if (a->isSeparator())
                continue;
            offered.append({a->text(), a->isEnabled(), a->isChecked(), a->toolTip()});
            if (a->text() == title && a->isEnabled())
                chosen = a;
        }
        if (chosen) {
            menu.setActiveAction(chosen);
            QTest::keyClick(&menu, Qt::Key_Return);
        }
    });
    return offered;
}

QStringList titlesOf(const QList<PopupItem>& items)
{
    QStringList out;
    for (const PopupItem& i : items)
        out << i.title;
    return out;
}


SidebarClassHeading* classHeading(QWidget* sidebar, SidebarClassHeading::Kind kind)
{
    for (SidebarClassHeading* heading : sidebar->findChildren<SidebarClassHeading*>())
        if (heading->kind() == kind)
            return heading;
    return nullptr;
}

} // namespace AssignStepWindowTest

// The header's "Koppelacties" opened with the mouse and each item chosen by its text in the
// menu: the break (confirmed), the name proposal taken over, and the two fits.
TEST(AssignStepWindow, TheKoppelactiesMenuClickedOpenRunsItsItems)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    const QString proposedName = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(12);
    w.services.alerts.answer = true;
    // The scale at which set 13's front fills the pane's width.
    const auto widthFit = [&] {
        return PageStackGeometry::fitWidthScale(w.canvas()->viewport()->width(),
                                                w.canvas()->stack().frames.value(sets[12].first()));
    };
    struct Case {
        QString item;
        QList<PageRef> sheet;
        std::function<bool()> done;
        int undoSteps;
    };
    const QList<Case> cases{
        {QStringLiteral("Koppelingen verbreken"), sets[3],
         [&] {
             return !w.holder(sets[3].first()) && !w.holder(sets[3].last()) &&
                    !ExamPaperAnnotations::header(sets[3].first(), w.document.project());
         },
         1},
        {QStringLiteral("Neem voorstel over"), sets[12],
         [&] { return w.holder(sets[12].first()) && w.holder(sets[12].first())->name == proposedName; }, 1},
        {QStringLiteral("Toon hele pagina"), sets[12],
         [&] { return !w.canvas()->isFocusAnimating() && w.canvas()->magnification() < 0.99 * widthFit(); }, 0},
        {QStringLiteral("Passend maken"), sets[12],
         [&] { return !w.canvas()->isFocusAnimating() && std::abs(w.canvas()->magnification() - widthFit()) < 1e-3 * widthFit(); },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        ASSERT_TRUE(w.click(AssignListKeys::page(c.sheet.first())));
        ASSERT_TRUE(w.shows(c.sheet));
        ASSERT_TRUE(waitUntil([&] { return w.actions()->isEnabled(); }));
        const int start = w.document.undoStack().index();
        const QList<PopupItem> offered =
            pickFromPopup([&] { QTest::mouseClick(w.actions(), Qt::LeftButton); }, c.item);
        EXPECT_EQ(titlesOf(offered),
                  (QStringList{"Koppelingen verbreken", "Neem voorstel over", "Passend maken", "Toon hele pagina"}));
        EXPECT_TRUE(w.settle(c.done));
        EXPECT_EQ(w.document.undoStack().index(), start + c.undoSteps);
    }
    EXPECT_EQ(w.services.alerts.asked.size(), 1) << "only the break asks";
    w.window.prepareToClose();
}

TEST(AssignStepWindow, TheSortMenuImportRowsAndClassHeadingActOnTheWindow)
{
    RecordingPanels panels;
    Project p = classWithDocuments(12);
    p.exercise.reset();
    ClassWindow w(p);
    ASSERT_TRUE(w.ready());
    const auto openSortMenu = [&] { QTest::mouseClick(w.pane()->sortButton(), Qt::LeftButton); };

    // "Voornaam" orders the sets by their pupils' first names; the open sets keep their place
    // after them.
    const QList<PopupItem> offered = pickFromPopup(openSortMenu, QStringLiteral("Voornaam"));
    EXPECT_EQ(titlesOf(offered), (QStringList{"Setvolgorde", "Voornaam", "Achternaam", "Alleen oranje en rode sets"}));
    ASSERT_TRUE(waitUntil([&] { return w.controller().state().assignmentStudentSort == StudentSort::givenName; }));
    QStringList firstNames;
    for (const AssignmentScanSet& set : w.pane()->currentList().sets)
        if (set.isLinked)
            firstNames << set.ownerName.value_or(QString()).split(' ').first();
    EXPECT_EQ(firstNames, (QStringList{"Chloë", "Daan", "Émile", "Eva", "Fenna", "Joël", "Julia", "Luuk", "Noa", "Sem",
                                       "Thijs", "Zoë"}));
    // Only the orange and red sets: the one whose pupil's name was read.
    pickFromPopup(openSortMenu, QStringLiteral("Alleen oranje en rode sets"));
    ASSERT_TRUE(waitUntil([&] { return w.controller().state().assignmentIssuesOnly; }));
    QList<PageRef> shownSets;
    for (const AssignListRow& row : w.pane()->currentList().rows)
        if (row.kind == AssignListRow::Kind::setHeading)
            shownSets << *row.set;
    EXPECT_EQ(shownSets, QList<PageRef>{w.sets()[12].first()});
    EXPECT_EQ(pickFromPopup(openSortMenu, {}).value(3).checked, true);

    // The exercise's import row opens the window's file panel.
    ASSERT_TRUE(w.click(QStringLiteral("import:%1").arg(int(InputKind::exercise))));
    EXPECT_TRUE(waitUntil([&] { return panels.asked.size() == 1; }));

    // The class heading: "Voeg leerling toe" opens the pupils' list sheet; renaming the class to
    // its own name writes nothing, another name one undo step.
    SidebarClassHeading* heading = classHeading(w.pane(), SidebarClassHeading::Kind::className);
    ASSERT_TRUE(heading);
    const QList<PopupItem> added = pickFromPopup(
        [&] {
            QContextMenuEvent click(QContextMenuEvent::Mouse, heading->rect().center(),
                                    heading->mapToGlobal(heading->rect().center()));
            QApplication::sendEvent(heading, &click);
        },
        QStringLiteral("Voeg leerling toe"));
    EXPECT_EQ(titlesOf(added), QStringList{"Voeg leerling toe"});
    ASSERT_TRUE(waitUntil([&] { return w.controller().state().manualAssessmentEntry == ManualAssessmentEntryKind::students; }));
    w.controller().sheets().closeSheet(WindowSheet::manualAssessmentEntry);
    ASSERT_TRUE(waitUntil([&] { return !w.controller().state().manualAssessmentEntry; }));
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();
    const QString name = *w.document.project().className;
    const auto rename = [&](const QString& text) {
        QTest::mouseDClick(heading, Qt::LeftButton, {}, heading->rect().center());
        heading->selectAll();
        QTest::keyClicks(heading, text);
        QTest::keyClick(heading, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    rename(name);
    EXPECT_EQ(undo.index(), start);
    rename(QStringLiteral("4B wiskunde"));
    EXPECT_EQ(w.document.project().className, QStringLiteral("4B wiskunde"));
    EXPECT_EQ(undo.index(), start + 1);
    w.window.prepareToClose();
}

// Every menu the assign step opens from its controls draws themed rows in the step's tint: the
// action menus choose a clicked row themselves and close, the sort popup and the class heading's
// menu leave clicks to the menu.
TEST(AssignStepWindow, ItsMenusHaveThemedRows)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    const QList<QList<PageRef>> sets = w.sets();
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[12].first())));
    ASSERT_TRUE(waitUntil([&] { return w.actions()->isEnabled(); }));
    AssignListView* list = w.pane()->list();
    SidebarClassHeading* heading = classHeading(w.pane(), SidebarClassHeading::Kind::className);
    ASSERT_TRUE(heading);
    const auto rightClick = [](QWidget* on, const QPoint& at) {
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, on->mapToGlobal(at));
        QApplication::sendEvent(on, &click);
    };
    const QColor tint = accent(WorkStep::assignment);
    const auto widthFit = [&] {
        return PageStackGeometry::fitWidthScale(w.canvas()->viewport()->width(),
                                                w.canvas()->stack().frames.value(sets[12].first()));
    };
    struct Case {
        const char* menu;
        std::function<void()> open;
        MenuRowsLook look;
        QString click;
        std::function<bool()> done;
    };
    const QList<Case> cases{
        {"Koppelacties", [&] { QTest::mouseClick(w.actions(), Qt::LeftButton); }, {tint, false, true},
         QStringLiteral("Toon hele pagina"), [&] { return !w.canvas()->isFocusAnimating() && w.canvas()->magnification() < 0.99 * widthFit(); }},
        {"the set's menu",
         [&] {
             const int row = list->listModel()->indexOfKey(AssignListKeys::set(sets[1].first()));
             rightClick(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
         },
         {tint, false, true}, {}, {}},
        {"the sort popup", [&] { QTest::mouseClick(w.pane()->sortButton(), Qt::LeftButton); }, {tint, true, false},
         QStringLiteral("Voornaam"), [&] { return w.controller().state().assignmentStudentSort == StudentSort::givenName; }},
        {"the class heading's menu", [&] { rightClick(heading, heading->rect().center()); }, {heading->tint(), false, false},
         {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        QString fault = QStringLiteral("not looked at");
        bool closed = false;
        EXPECT_TRUE(withOpenMenu(c.open, [&](QMenu& menu) {
            fault = themedRowsFault(menu, c.look);
            if (!c.click.isEmpty() && clickMenuItem(menu, c.click))
                closed = !menu.isVisible();
        }));
        EXPECT_EQ(fault.toStdString(), "");
        if (!c.click.isEmpty()) {
            EXPECT_TRUE(closed) << "a click closes the menu";
            EXPECT_TRUE(w.settle(c.done));
        }
    }
    w.window.prepareToClose();
}

TEST(AssignStepWindow, WithEverySetAssignedTheOpenSetsFilterIsOff)
{
    Project p = classWithDocuments(24);
    ClassWindow w(p);
    w.controller().update([](WindowState& s) { s.assignmentIssuesOnly = true; });
    ASSERT_TRUE(w.ready());
    EXPECT_TRUE(waitUntil([&] { return !w.controller().state().assignmentIssuesOnly; }));
    const QList<PopupItem> offered =
        pickFromPopup([&] { QTest::mouseClick(w.pane()->sortButton(), Qt::LeftButton); }, {});
    ASSERT_EQ(offered.size(), 4);
    EXPECT_FALSE(offered[3].enabled);
    EXPECT_EQ(offered[3].help, QStringLiteral("Er zijn geen openstaande koppelingen."));
    EXPECT_FALSE(offered[3].checked);
    EXPECT_TRUE(w.window.findChild<QLabel*>(QStringLiteral("assign-completion"))->isVisible());
    EXPECT_EQ(w.window.findChild<QLabel*>(QStringLiteral("assign-completion"))->text(), QStringLiteral("Alle sets toegewezen"));
    w.window.prepareToClose();
}

TEST(AssignStepWindow, PagesAndSetsDraggedInTheSidebarMoveReorderAndKeepTheirOrder)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    AssignListView* list = w.pane()->list();
    list->dragSource = [list](const QDropEvent*) { return list; };
    const QList<QList<PageRef>> sets = w.sets();
    const auto rowOf = [&](const QString& key) { return list->listModel()->indexOfKey(key); };
    const auto setOf = [&](const PageRef& page) -> QList<PageRef> {
        for (const AssignmentScanSet& set : w.pane()->currentList().sets)
            if (set.pages.contains(page))
                return set.pages;
        return {};
    };
    const auto order = [&] {
        QList<PageRef> ids;
        for (const AssignmentScanSet& set : w.pane()->currentList().sets)
            ids << set.pages.first();
        return ids;
    };
    QUndoStack& undo = w.document.undoStack();
    const int start = undo.index();
    using Placement = AssignmentSetDropPreview::Placement;
    const auto previewIs = [&](Placement placement) {
        return [&w, placement] {
            const auto& preview = w.controller().state().assignmentSetDropPreview;
            return preview && preview->placement == placement;
        };
    };

    // A page onto another set's heading: it moves into that set and is selected.
    ASSERT_TRUE(test::dragAssignRow(list, rowOf(AssignListKeys::page(sets[13][1])),
                                    rowOf(AssignListKeys::set(sets[14].first())), previewIs(Placement::intoSet)));
    ASSERT_TRUE(waitUntil([&] { return setOf(sets[14].first()).size() == 3; }));
    EXPECT_EQ(setOf(sets[14].first()), (QList<PageRef>{sets[13][1], sets[14][0], sets[14][1]})) << "in page order";
    EXPECT_EQ(w.controller().state().selectedScanPages, QSet<PageRef>{sets[13][1]});
    EXPECT_EQ(w.controller().state().scanPage, sets[13][1]);
    EXPECT_EQ(undo.index(), start + 1);
    EXPECT_FALSE(w.controller().state().assignmentSetDropPreview) << "the drop clears its preview";

    // Within its set, a page dropped on the lower half of the last page goes after it.
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[13][1])));
    ASSERT_TRUE(test::dragAssignRow(list, rowOf(AssignListKeys::page(sets[14][0])),
                                    rowOf(AssignListKeys::page(sets[14][1])), previewIs(Placement::afterPage), 0.8));
    ASSERT_TRUE(waitUntil([&] { return setOf(sets[14][1]).last() == sets[14][0]; }));
    EXPECT_EQ(setOf(sets[14][1]), (QList<PageRef>{sets[13][1], sets[14][1], sets[14][0]}));
    EXPECT_EQ(undo.index(), start + 2);
    EXPECT_EQ(w.controller().state().scanPage, sets[13][1]) << "the page in view stays";

    // A set dropped on a page row of another set lands after that set, whichever half.
    const QList<PageRef> before = order();
    ASSERT_TRUE(test::dragAssignRow(list, rowOf(AssignListKeys::set(sets[16].first())),
                                    rowOf(AssignListKeys::page(sets[18][0])), previewIs(Placement::afterSet), 0.2));
    ASSERT_TRUE(waitUntil([&] { return order() != before; }));
    const QList<PageRef> after = order();
    EXPECT_EQ(after.indexOf(sets[16].first()), after.indexOf(sets[18].first()) + 1);
    EXPECT_EQ(undo.index(), start + 3);

    // Sorted by first name, sets only merge: a reorder is refused and writes nothing.
    w.controller().update([](WindowState& s) { s.assignmentStudentSort = StudentSort::givenName; });
    w.pane()->refresh();
    EXPECT_FALSE(test::dragAssignRow(list, rowOf(AssignListKeys::set(sets[20].first())),
                                     rowOf(AssignListKeys::page(sets[22][0]))));
    EXPECT_FALSE(w.controller().state().assignmentSetDropPreview);
    EXPECT_EQ(undo.index(), start + 3);
    w.window.prepareToClose();
}

// "Geselecteerde scanpagina’s" on one unassigned set of the class: the run reads the name on its
// sheet, and the window holds what it read for those pages and selects the pupil it names, ready
// for the teacher to accept.
TEST(AssignStepWindow, ANameRunOnTheSelectedSetSelectsThePupilItReads)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    w.services.alerts.choose = recognizeWithoutQwen();
    const QList<QList<PageRef>> sets = w.sets();
    const QString name = pupilsOfSets(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")).value(16);
    ASSERT_FALSE(name.isEmpty());
    ASSERT_EQ(sets[16].size(), 2);
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[16][0])));
    ASSERT_TRUE(w.click(AssignListKeys::page(sets[16][1]), Qt::ShiftModifier));
    const QSet<PageRef> pages(sets[16].cbegin(), sets[16].cend());
    ASSERT_EQ(w.controller().state().selectedScanPages, pages);
    ASSERT_TRUE(chooseRecognitionItem(w.window.content(), w.pane()->recognitionRow(),
                                      QStringLiteral("Geselecteerde scanpagina’s")));
    ASSERT_TRUE(waitUntil([&] { return w.controller().work().recognition().isRunning(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.controller().work().recognition().isRunning(); }, 120000));
    const WindowState& state = w.controller().state();
    ASSERT_TRUE(state.scanNameHint);
    EXPECT_EQ(state.scanNameHint->selection, pages);
    EXPECT_TRUE(state.scanNameHint->foundName);
    const Student* pupil = nullptr;
    for (const Student& s : w.document.project().students)
        if (s.name == name)
            pupil = &s;
    ASSERT_TRUE(pupil);
    EXPECT_EQ(state.studentID, pupil->id);
    w.window.prepareToClose();
}

// With "Start lokale herkenning automatisch" on, the window reads the names of the waiting pages by
// itself once the local model is there, as an automatic task; the pages it tried are not taken up
// again when the project changes.
TEST(AssignStepWindow, WithAutomaticRecognitionTheNamesAreReadOnceTheModelIsThere)
{
    SharedQwenStore qwen;
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    w.services.prefs.preferences.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.controller().work().recognition().isRunning()) << "no model yet";
    const QUuid pulse = w.services.tasks.launchPulse();

    qwen.install();
    ASSERT_TRUE(waitUntil([&] { return w.controller().work().recognition().isRunning(); }));
    EXPECT_EQ(w.controller().work().recognition().scope(), ScanRecognitionScope::names);
    EXPECT_EQ(w.services.tasks.launchPulse(), pulse) << "an automatic run does not fly into the task button";
    service->waitUntilStarted();
    service->release();
    ASSERT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    EXPECT_EQ(w.document.project().examTitle, QStringLiteral("herkend"));

    // A change of the project does not start the same pages again.
    MarkingDocument renamed = w.document.value();
    renamed.project.examTitle = QStringLiteral("Toets 4B");
    w.document.write(renamed);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(w.controller().work().recognition().isRunning());
    EXPECT_EQ(w.document.project().examTitle, QStringLiteral("Toets 4B"));
    w.window.prepareToClose();
}

// A set's right-click menu while the window's name recognition runs: "Verwijder set…" is there but
// disabled with the waiting text; once the run is done it is enabled and removes the set.
TEST(AssignStepWindow, ASetsRemovalWaitsForTheRecognitionRun)
{
    ClassWindow w(classWithDocuments(12));
    ASSERT_TRUE(w.ready());
    auto service = std::make_shared<GatedLocalWork>();
    w.controller().work().setLocalWorkService(service);
    AssignListView* list = w.pane()->list();
    const QList<PageRef> set = w.sets()[1];
    const QString key = AssignListKeys::set(set.first());
    // The removal item of the menu a right click on the set's row opens, then clicked.
    const auto removal = [&](const std::function<void(QAction&)>& look) {
        const QModelIndex index = list->listModel()->index(list->listModel()->indexOfKey(key));
        list->scrollTo(index);
        const QPoint at = list->visualRect(index).center();
        bool found = false;
        const bool opened = withOpenMenu(
            [&] {
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
                QApplication::sendEvent(list->viewport(), &click);
            },
            [&](QMenu& menu) {
                for (QAction* a : menu.actions())
                    if (a->text() == QStringLiteral("Verwijder set…")) {
                        found = true;
                        look(*a);
                        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(a).center());
                        break;
                    }
            });
        return opened && found;
    };

    QTest::mouseClick(w.pane()->recognitionRow()->mainButton(), Qt::LeftButton);
    service->waitUntilStarted();
    ASSERT_EQ(w.controller().work().recognition().scope(), ScanRecognitionScope::names);
    ASSERT_TRUE(waitUntil([&] { return w.controller().work().recognition().progress().has_value(); }));
    ASSERT_TRUE(removal([&](QAction& a) {
        EXPECT_FALSE(a.isEnabled());
        EXPECT_EQ(a.toolTip(), QStringLiteral("Wacht tot de herkenning klaar is."));
    }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.controller().state().bookletToRemove);
    EXPECT_TRUE(w.services.alerts.asked.isEmpty());

    service->release();
    ASSERT_TRUE(waitUntil([&] { return !w.controller().work().recognition().isRunning(); }));
    const int pages = int(w.document.project().allPages().size());
    ASSERT_TRUE(removal([&](QAction& a) {
        EXPECT_TRUE(a.isEnabled());
        EXPECT_TRUE(a.toolTip().isEmpty() || a.toolTip() == a.text()) << a.toolTip().toStdString();
    }));
    ASSERT_TRUE(waitUntil([&] { return int(w.document.project().allPages().size()) == pages - int(set.size()); }));
    EXPECT_EQ(w.services.alerts.asked.size(), 1);
    EXPECT_FALSE(w.document.project().allPages().contains(set.first()));
    w.window.prepareToClose();
}
