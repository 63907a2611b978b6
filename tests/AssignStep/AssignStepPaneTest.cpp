// The assign step's sidebar over the shared class: sets assigned by dragging students onto set
// headings (synthetic drag events) and by the heading's menu, one undo step each, with the list
// updated row by row.
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/AssignStepHarness.h"

#include <QApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignStepPaneTest {

const QString classFolder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");

int rowOf(AssignListView* list, const QString& key) { return list->listModel()->indexOfKey(key); }

const Student* named(const Project& project, const QString& name)
{
    for (const Student& s : project.students)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Drags row `from` onto row `to`; true when the list showed a drop preview and took the drop.
bool dragRow(AssignListView* list, int from, int to, WindowState& state)
{
    return test::dragAssignRow(list, from, to, [&] { return state.assignmentSetDropPreview.has_value(); });
}

} // namespace AssignStepPaneTest

using namespace AssignStepPaneTest;

TEST(AssignStepPane, DragsAndTheMenuAssignTheFirstSets)
{
    const Project start = classForAssigning(classFolder);
    const QStringList pupils = pupilsOfSets(classFolder);
    ASSERT_EQ(start.students.size(), 24);
    ASSERT_EQ(start.allPages().size(), 48);
    AssignStepHarness h(start);
    h.pane->resize(320, 900);
    h.pane->show();
    AssignListView* list = h.pane->list();
    list->dragSource = [list](const QDropEvent*) { return list; }; // the list's own drag
    QSignalSpy resets(list->listModel(), &QAbstractItemModel::modelReset);
    const QList<AssignmentScanSet> sets = h.pane->currentList().sets;
    ASSERT_EQ(sets.size(), 24);

    for (int k = 0; k < 3; ++k) {
        const Student* pupil = named(h.document.project(), pupils[k]);
        ASSERT_TRUE(pupil);
        const int from = rowOf(list, AssignListKeys::student(pupil->id));
        const int to = rowOf(list, AssignListKeys::set(sets[k].id));
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        const QPersistentModelIndex lastStudent(list->listModel()->index(list->listModel()->rowCount() - 1));
        ASSERT_TRUE(dragRow(list, from, to, h.state)) << k;
        EXPECT_FALSE(h.state.assignmentSetDropPreview); // cleared at the drop
        EXPECT_EQ(named(h.document.project(), pupils[k])->pages, sets[k].pages);
        EXPECT_EQ(h.document.undoStack().index(), k + 1);
        // The set now carries the name and the green dot; the student row left; the rest stayed.
        const AssignListRow* heading = list->listModel()->row(rowOf(list, AssignListKeys::set(sets[k].id)));
        ASSERT_TRUE(heading);
        EXPECT_EQ(heading->title, pupils[k]);
        EXPECT_EQ(heading->dot, LinkStatus::linked);
        EXPECT_EQ(rowOf(list, AssignListKeys::student(pupil->id)), -1);
        EXPECT_TRUE(lastStudent.isValid());
        EXPECT_LE(list->listModel()->lastUpdate().changed, 2);
        EXPECT_EQ(list->listModel()->lastUpdate().removed, 1);
    }

    // A student already holding pages is refused on another heading.
    const Student* first = named(h.document.project(), pupils[0]);
    const AssignmentDragItem again = AssignmentDragItem::student(first->id);
    EXPECT_FALSE(h.pane->actions().canDrop(again, sets[5], std::nullopt, AssignmentSetDropPosition::onHeader));

    // The fourth set by the heading's menu.
    const int heading = rowOf(list, AssignListKeys::set(sets[3].id));
    const QList<ActionMenuItem> items = list->menuItems(heading);
    const auto chosen = std::find_if(items.cbegin(), items.cend(), [&](const ActionMenuItem& i) { return i.title == pupils[3]; });
    ASSERT_NE(chosen, items.cend());
    chosen->perform();
    EXPECT_EQ(named(h.document.project(), pupils[3])->pages, sets[3].pages);
    EXPECT_EQ(h.document.undoStack().index(), 4);
    EXPECT_EQ(resets.count(), 0);

    // Each assignment is one step back.
    h.document.undoStack().undo();
    EXPECT_TRUE(named(h.document.project(), pupils[3])->pages.isEmpty());
    EXPECT_FALSE(named(h.document.project(), pupils[2])->pages.isEmpty());
    EXPECT_GE(rowOf(list, AssignListKeys::student(named(h.document.project(), pupils[3])->id)), 0);
}

TEST(AssignStepPane, ClicksSelectAndTheFilterSwitchesOffWhenDone)
{
    AssignStepHarness h(classForAssigning(classFolder, 24));
    h.pane->resize(320, 900);
    h.pane->show();
    AssignListView* list = h.pane->list();
    const QList<PageRef> order = h.pane->currentList().visibleOrder;
    ASSERT_EQ(order.size(), 48);
    const auto click = [&](const PageRef& page, Qt::KeyboardModifiers modifiers) {
        const QModelIndex index = list->listModel()->index(rowOf(list, AssignListKeys::page(page)));
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
    };
    click(order[1], {});
    click(order[4], Qt::ShiftModifier);
    EXPECT_EQ(h.state.selectedScanPages, (QSet<PageRef>{order[1], order[2], order[3], order[4]}));
    EXPECT_EQ(h.state.scanPage, order[4]);
    const AssignListRow* marked = list->listModel()->row(rowOf(list, AssignListKeys::page(order[2])));
    EXPECT_TRUE(marked->markedForBatch);
    // A drag of a selected page carries the whole selection in list order.
    const auto item = list->dragItem(rowOf(list, AssignListKeys::page(order[3])));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->pages, (QList<PageRef>{order[1], order[2], order[3], order[4]}));
    EXPECT_EQ(list->dragTitle(*item, 0), QStringLiteral("4 scanpagina’s"));

    // Every set assigned: the filter goes off and the completion mark shows.
    h.change([](WindowState& s) { s.assignmentIssuesOnly = true; });
    EXPECT_FALSE(h.state.assignmentIssuesOnly);
    EXPECT_FALSE(h.pane->sortMenuItems().last().enabled);
    EXPECT_EQ(h.pane->sortMenuItems().last().help, QStringLiteral("Er zijn geen openstaande koppelingen."));
    EXPECT_TRUE(h.pane->findChild<QWidget*>("assign-completion")->isVisibleTo(h.pane.get()));
}

TEST(AssignStepPane, TheRecognitionRowFollowsTheProjectAndTheRun)
{
    AssignStepHarness h(classForAssigning(classFolder, 2));
    h.pane->resize(320, 900);
    h.pane->show();
    SidebarRecognitionRow* row = h.pane->recognitionRow();
    ASSERT_TRUE(row->isVisibleTo(h.pane.get()));
    EXPECT_EQ(row->mainButton()->text(), QStringLiteral("Namen herkennen"));
    EXPECT_TRUE(row->mainButton()->isEnabled());
    EXPECT_DOUBLE_EQ(row->shown().tintOpacity, 0.7);
    EXPECT_EQ(row->optionsButton()->accessibleName(), QStringLiteral("Herkenningsopties"));

    // The button starts name recognition; the chevron opens the window's menu under itself.
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    EXPECT_EQ(h.recognized, (QList<ScanRecognitionScope>{ScanRecognitionScope::names}));
    QTest::mouseClick(row->optionsButton(), Qt::LeftButton);
    ASSERT_EQ(h.recognitionMenus.size(), 1);
    EXPECT_GE(h.recognitionMenus[0].top, 0);

    // A recognition waiting for the model download drops a second one.
    h.change([](WindowState& s) { s.queuedQwenRecognition = QUuid::createUuid(); });
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    EXPECT_EQ(h.recognized.size(), 1);
    h.change([](WindowState& s) { s.queuedQwenRecognition.reset(); });

    // While a run is in progress the whole row waits, and so do the rows that change the project.
    h.recognition.scope = ScanRecognitionScope::names;
    h.recognition.progress = QStringLiteral("Pagina 1 van 48");
    h.pane->refresh();
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->mainButton()->toolTip(), QStringLiteral("Wacht tot de herkenning klaar is."));
    QTest::mouseClick(row->mainButton(), Qt::LeftButton);
    QTest::mouseClick(row->optionsButton(), Qt::LeftButton);
    EXPECT_EQ(h.recognized.size(), 1);
    EXPECT_EQ(h.recognitionMenus.size(), 1);
    AssignListView* list = h.pane->list();
    const QList<AssignmentScanSet> sets = h.pane->currentList().sets;
    const int heading = rowOf(list, AssignListKeys::set(sets[5].id));
    EXPECT_FALSE(list->dragItem(heading));
    for (const ActionMenuItem& i : list->menuItems(heading)) {
        EXPECT_FALSE(i.enabled) << i.title.toStdString();
        EXPECT_EQ(i.help, QStringLiteral("Wacht tot de herkenning klaar is."));
    }
    h.recognition = {};

    // Without questions nothing can be recognised yet; the reason is the button's help.
    Project bare = h.document.project();
    bare.questions.clear();
    MarkingDocument value = h.document.value();
    value.project = bare;
    h.document.write(value, QStringLiteral("test"));
    EXPECT_FALSE(row->mainButton()->isEnabled());
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->mainButton()->toolTip(), QStringLiteral("Voeg eerst opgaven toe."));
    EXPECT_DOUBLE_EQ(row->shown().tintOpacity, 0.1);
}

TEST(AssignStepPane, ImportAndEditorRowsFollowTheWindowsImportGate)
{
    AssignStepHarness h(classForAssigning(classFolder, 2));
    h.pane->resize(320, 900);
    h.pane->show();
    const auto rowWithKey = [&](const QString& key) {
        return h.pane->list()->listModel()->row(rowOf(h.pane->list(), key));
    };
    const QString workbook = QStringLiteral("import:%1").arg(int(InputKind::workbook));
    const QString exercise = QStringLiteral("import:%1").arg(int(InputKind::exercise));
    ASSERT_TRUE(rowWithKey(workbook));
    ASSERT_TRUE(rowWithKey(exercise));
    EXPECT_TRUE(rowWithKey(workbook)->enabled);
    EXPECT_TRUE(rowWithKey(QStringLiteral("editor:students"))->enabled);

    // A name run reads the scans and the class list, not the reference documents or the questions.
    h.recognition.scope = ScanRecognitionScope::names;
    h.recognition.progress = QStringLiteral("Pagina 1 van 48");
    h.pane->refresh();
    EXPECT_FALSE(rowWithKey(workbook)->enabled);
    EXPECT_EQ(rowWithKey(workbook)->help, QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert."));
    EXPECT_TRUE(rowWithKey(exercise)->enabled);
    EXPECT_FALSE(rowWithKey(QStringLiteral("editor:students"))->enabled);
    EXPECT_EQ(rowWithKey(QStringLiteral("editor:students"))->help, QStringLiteral("Wacht tot de herkenning klaar is."));
    EXPECT_TRUE(rowWithKey(QStringLiteral("editor:questions"))->enabled);
    h.recognition = {};

    // An open list sheet closes every import path until it is done.
    h.change([](WindowState& s) { s.manualAssessmentEntry = ManualAssessmentEntryKind::questions; });
    EXPECT_FALSE(rowWithKey(exercise)->enabled);
    EXPECT_EQ(rowWithKey(exercise)->help, QStringLiteral("Rond de huidige invoer of import eerst af."));
    EXPECT_FALSE(rowWithKey(QStringLiteral("editor:students"))->enabled);
    AssignListView* list = h.pane->list();
    const QModelIndex index = list->listModel()->index(rowOf(list, exercise));
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    EXPECT_TRUE(h.imports.isEmpty());
    h.change([](WindowState& s) { s.manualAssessmentEntry.reset(); });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
    EXPECT_EQ(h.imports, (QList<InputKind>{InputKind::exercise}));
}
