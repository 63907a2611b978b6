// The assign step's sidebar inside a project window of the 4B class: its recognition row starts
// the window's run and opens the window's recognition menu, and a set's "Verwijder set…" goes
// through the window's confirmation and removes the set in one undo step.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"

#include <QTest>
#include <QToolButton>
#include <QUndoStack>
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

struct ClassWindow {
    explicit ClassWindow(int assignedSets) : document(valueOf(assignedSets)), window(services.contextFor(document))
    {
        window.resize(1280, 800);
        window.show();
    }
    static MarkingDocument valueOf(int assignedSets)
    {
        MarkingDocument d;
        d.project = classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), assignedSets);
        return d;
    }
    ProjectWindowController& controller() { return window.content()->controller(); }
    AssignStepPane* pane() { return window.findChild<AssignStepPane*>(); }

    WindowServices services;
    ProjectDocument document;
    ProjectMainWindow window;
};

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

    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    EXPECT_EQ(w.controller().work().recognition().scope(), ScanRecognitionScope::names);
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
