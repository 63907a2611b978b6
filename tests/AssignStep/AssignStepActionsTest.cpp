// What the assign step's rows do to the project: assigning and re-linking sets, detaching,
// splitting, students' statuses, the drop rules and removals. Every change is one undo step, and
// an action that asked for confirmation checks the project again as it is after the alert.
#include "Zervikon/AssignStep/AssignStepActions.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignStepActionsTest {

// Answers like FakeAlerts, and runs `during` while the alert is open.
class AlertWithChange final : public WindowAlerts {
public:
    // Stands for the button the user picks. It is returned after `during` has run, and the default
    // of true means a test confirms unless it sets false first.
    bool answer = true;
    QStringList asked;
    // Stands for whatever happens elsewhere while the alert is still open. It runs again on each
    // confirm until it is cleared, so tests set it to nullptr before an action that should go
    // through undisturbed.
    std::function<void()> during;
    bool confirm(QObject*, const QString& title, const QString& message, const QString& destructive) override
    {
        // Title, message and button text are joined with "|", so one startsWith can check the
        // title together with the start of the message, and endsWith can check the button text.
        asked << title + "|" + message + "|" + destructive;
        // Runs before the answer is returned, so the action under test gets its yes with the
        // project or the recognition run already changed.
        if (during)
            during();
        return answer;
    }
};

// Wraps a bare project in the value that ProjectDocument is built from. The other parts of the
// MarkingDocument keep their defaults.
MarkingDocument valueOf(const Project& project)
{
    MarkingDocument d;
    d.project = project;
    return d;
}

// Anna, Bram (holds set 2 with a mark and a score on it), Cas and Dirk without pages; three sets
// of two pages.
class AssignActions : public ::testing::Test, protected WindowServices {
protected:
    // makeProject() is called here, in the initialiser of document, and it already reads scan
    // through at(). That works because scan is declared, and therefore built, before document.
    AssignActions() : scan(blankScan("klas.pdf", 6)), document(valueOf(makeProject()))
    {
        state.workStep = WorkStep::assignment;
        AssignStepCallbacks callbacks;
        // Edits are applied to the fixture's state at once, so a test can check the state directly
        // after an action without running an event loop.
        callbacks.changeState = [this](const std::function<void(WindowState&)>& edit) { edit(state); };
        // The run is handed over at the moment of the call, so a test can start or stop one
        // between two actions, or while an alert is open, by editing the recognition field.
        callbacks.recognition = [this] { return recognition; };
        actions = std::make_unique<AssignStepActions>(document, alerts, &window,
                                                      [this]() -> const WindowState& { return state; }, callbacks);
    }

    // Builds the starting project. Students are addressed by roster index: 0 is Anna, 1 Bram, 2
    // Cas and 3 Dirk.
    Project makeProject() const
    {
        Project p = classProject({"Anna", "Bram", "Cas", "Dirk"}, {"1"});
        p.scans.append(scan);
        // Set 1 holds pages 0 and 1, set 2 pages 2 and 3, set 3 pages 4 and 5. The tests address
        // sets by number and pages by these indexes.
        p.manualLinkingSets = QList<QList<PageRef>>{{at(0), at(1)}, {at(2), at(3)}, {at(4), at(5)}};
        p.students[1].setPages({at(2), at(3)});
        // The score and the mark are what Bram stands to lose when his set goes to someone else,
        // which is why the re-link test expects an alert.
        p.students[1].scores.insert("1", 2);
        p.students[1].marks.append(mark("1", at(2), CorrectionMarkKind::deduction));
        return p;
    }
    // A page is named by the scan's id and its index in that scan. The index is not checked, so
    // stay within 0 to 5 for this six-page scan.
    PageRef at(qint64 i) const { return PageRef{scan.id, i}; }
    const Project& project() const { return document.project(); }
    const Student& pupil(int i) const { return project().students[i]; }
    // Works the sets out from the project as it is now, so after a merge or split a number may
    // stand for other pages than before. An unknown number gives a default-constructed set instead
    // of failing the test.
    AssignmentScanSet set(int number) const
    {
        for (const auto& s : AssignScanSets::scanSets(project(), StudentSort::workbook))
            if (s.number == number)
                return s;
        return {};
    }
    // This is the position in the undo stack, not a count of all changes made: undoing a step
    // lowers it by one again.
    int undoSteps() { return document.undoStack().index(); }
    static AssignmentDragItem studentItem(const QUuid& id) { return AssignmentDragItem::student(id); }
    static AssignmentDragItem pagesItem(QList<PageRef> pages) { return AssignmentDragItem::scanPages(pages); }
    static AssignmentDragItem setItem(QList<PageRef> pages) { return AssignmentDragItem::scanSet(pages); }

    // Keep this above document. Members are built in the order of declaration, and building
    // document needs the scan's id.
    ScanFile scan;
    ProjectDocument document;
    AlertWithChange alerts;
    QObject window;
    WindowState state;
    WindowLookups::RecognitionRun recognition;
    // Declared last and therefore destroyed first, while the document, alerts, window and state it
    // was given still exist.
    std::unique_ptr<AssignStepActions> actions;
};

} // namespace AssignStepActionsTest

using namespace AssignStepActionsTest;
using Position = AssignmentSetDropPosition;

TEST_F(AssignActions, DroppingAStudentAssignsTheSetInOneUndoStep)
{
    const AssignmentDragItem anna = studentItem(pupil(0).id);
    EXPECT_TRUE(actions->canDrop(anna, set(1), std::nullopt, Position::onHeader));
    EXPECT_FALSE(actions->canDrop(anna, set(1), at(0), Position::before)); // never on a page row
    EXPECT_FALSE(actions->canDrop(anna, set(2), std::nullopt, Position::onHeader)); // Bram holds it

    actions->showDrop(anna, set(1), std::nullopt, Position::onHeader);
    // The preview names the target by set id and has no page, because the drop is on the heading
    // and not on a row.
    EXPECT_EQ(state.assignmentSetDropPreview,
              (AssignmentSetDropPreview{set(1).id, std::nullopt, AssignmentSetDropPreview::Placement::intoSet}));
    actions->clearDrop(set(2), std::nullopt); // another zone's leave keeps it
    EXPECT_TRUE(state.assignmentSetDropPreview);
    actions->clearDrop(set(1), std::nullopt);
    EXPECT_FALSE(state.assignmentSetDropPreview);

    actions->applyDrop(anna, set(1), std::nullopt, Position::onHeader);
    // The student gets both pages of the set although the drop named no page.
    EXPECT_EQ(pupil(0).pages, (QList<PageRef>{at(0), at(1)}));
    EXPECT_EQ(undoSteps(), 1);
    // A student with pages is refused everywhere; a drop re-checks and writes nothing.
    EXPECT_FALSE(actions->canDrop(anna, set(3), std::nullopt, Position::onHeader));
    actions->applyDrop(anna, set(3), std::nullopt, Position::onHeader);
    EXPECT_EQ(undoSteps(), 1);
    // One undo takes the assignment back completely, which also shows that the refused second drop
    // left nothing on the stack.
    document.undoStack().undo();
    EXPECT_TRUE(pupil(0).pages.isEmpty());
}

TEST_F(AssignActions, AStudentDroppedOnAScanPageGetsItsSet)
{
    // The same assignment rule seen from the scan canvas: `names` tells whether the dragged item
    // is a student of this project, and `drop` reports whether the set was given.
    ScanCanvasDrop drop = actions->canvasDrop();
    const AssignmentDragItem dirk = studentItem(pupil(3).id);
    EXPECT_TRUE(drop.names(dirk));
    EXPECT_FALSE(drop.names(studentItem(QUuid::createUuid())));
    EXPECT_FALSE(drop.drop(dirk, at(2), QPointF(0.5, 0.5))); // Bram's set
    // Page 5 is the second page of set 3, and Dirk receives pages 4 and 5: the drop on one page
    // stands for the whole set.
    EXPECT_TRUE(drop.drop(dirk, at(5), QPointF(0.5, 0.5)));
    EXPECT_EQ(pupil(3).pages, (QList<PageRef>{at(4), at(5)}));
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(AssignActions, DropRulesOfSetsAndPages)
{
    using P = AssignmentSetDropPreview::Placement;
    // Each case drags an item to a set number, with an optional page index as the row. The
    // expected preview is read for accepted cases alone, so refused ones leave it empty. In the
    // fourth case the position says before, yet the preview must say after the set, because a
    // whole set cannot land between two pages.
    const struct {
        const char* name;
        AssignmentDragItem item;
        int target;
        std::optional<qint64> row;
        Position position;
        bool accepted;
        std::optional<P> preview;
    } cases[] = {
        {"set merged onto a heading", setItem({at(4), at(5)}), 1, std::nullopt, Position::onHeader, true, P::intoSet},
        {"set onto its own heading", setItem({at(4), at(5)}), 3, std::nullopt, Position::onHeader, false, {}},
        {"set before a set", setItem({at(4), at(5)}), 1, std::nullopt, Position::before, true, P::beforeSet},
        {"set on a page row lands after", setItem({at(4), at(5)}), 1, 0, Position::before, true, P::afterSet},
        {"pages reorder in their set", pagesItem({at(5)}), 3, 4, Position::before, true, P::beforePage},
        {"pages move into another set", pagesItem({at(5)}), 1, 0, Position::after, true, P::intoSet},
        {"pages onto the heading of their own set", pagesItem({at(4), at(5)}), 3, std::nullopt, Position::onHeader, false, {}},
    };
    for (const auto& c : cases) {
        // Without this reset, the preview of an earlier case could satisfy the check that showDrop
        // has set one.
        state.assignmentSetDropPreview.reset();
        const std::optional<PageRef> row = c.row ? std::optional(at(*c.row)) : std::nullopt;
        EXPECT_EQ(actions->canDrop(c.item, set(c.target), row, c.position), c.accepted) << c.name;
        // A refused case has no expected preview, so reading it further down would dereference an
        // empty optional.
        if (!c.accepted)
            continue;
        actions->showDrop(c.item, set(c.target), row, c.position);
        ASSERT_TRUE(state.assignmentSetDropPreview) << c.name;
        EXPECT_EQ(state.assignmentSetDropPreview->placement, *c.preview) << c.name;
    }
    // A name sort allows only merging; another step or a recognition run refuses everything.
    state.assignmentStudentSort = StudentSort::givenName;
    EXPECT_FALSE(actions->canDrop(setItem({at(4), at(5)}), set(1), std::nullopt, Position::before));
    EXPECT_TRUE(actions->canDrop(setItem({at(4), at(5)}), set(1), std::nullopt, Position::onHeader));
    recognition.progress = QString("Pagina 1 van 6");
    EXPECT_FALSE(actions->canDrop(setItem({at(4), at(5)}), set(1), std::nullopt, Position::onHeader));
    // The run is cleared so that it cannot be the reason for the refusal in the next step.
    recognition.progress.reset();
    state.workStep = WorkStep::linking;
    EXPECT_FALSE(actions->canDrop(studentItem(pupil(0).id), set(1), std::nullopt, Position::onHeader));
}

TEST_F(AssignActions, MovingPagesSelectsThemAndMergeKeepsTheCurrentPage)
{
    state.scanPage = at(0);
    // Page 5 moves from set 3 to set 1. The view follows it from page 0 to page 5, and the moved
    // page becomes the selection.
    actions->applyDrop(pagesItem({at(5)}), set(1), at(0), Position::after);
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{at(5)});
    EXPECT_EQ(state.scanPage, at(5));
    EXPECT_EQ(undoSteps(), 1);
    state.scanPage = at(1);
    // Set 3 is down to page 4 after the move above, so the dragged set is that one page. Unlike
    // moved pages, a merge leaves the view where it was, on page 1.
    actions->applyDrop(setItem({at(4)}), set(1), std::nullopt, Position::onHeader);
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(state.scanPage, at(1));
    // Set 3 has gone into set 1, which leaves the merged set and Bram's.
    EXPECT_EQ(ManualLinkingSets::groups(project()).size(), 2);
}

TEST_F(AssignActions, RelinkAsksAndChecksTheProjectAgainAfterTheAlert)
{
    // Moving Bram's graded set to Cas erases his marks: the alert asks.
    alerts.answer = false;
    actions->assignScanSet(set(2), pupil(2).id, true);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith("Leerlingwerk koppelen aan Cas?"));
    EXPECT_EQ(undoSteps(), 0);

    // While the alert is open Cas receives other pages: the re-link no longer applies.
    alerts.answer = true;
    // The write is an undo step of its own. It gives Cas the pages of set 3, after the user was
    // asked but before the answer arrives.
    alerts.during = [this] {
        Project changed = project();
        changed.students[2].setPages({at(4), at(5)});
        MarkingDocument value = document.value();
        value.project = changed;
        document.write(value);
    };
    actions->assignScanSet(set(2), pupil(2).id, true);
    // The answer was yes, yet Bram keeps his pages: the consent was given for a project in which
    // Cas had none.
    EXPECT_EQ(undoSteps(), 1); // only the change made during the alert
    EXPECT_EQ(pupil(1).pages, (QList<PageRef>{at(2), at(3)}));

    // A recognition run started meanwhile refuses it too.
    document.undoStack().undo();
    alerts.during = [this] { recognition.progress = QString("Pagina 1 van 6"); };
    actions->assignScanSet(set(2), pupil(2).id, true);
    EXPECT_EQ(undoSteps(), 0);
    recognition.progress.reset();

    alerts.during = nullptr;
    actions->assignScanSet(set(2), pupil(2).id, true);
    EXPECT_EQ(pupil(2).pages, (QList<PageRef>{at(2), at(3)}));
    EXPECT_TRUE(pupil(1).pages.isEmpty());
    EXPECT_TRUE(pupil(1).marks.isEmpty());
    // Taking the pages and marks from Bram and giving the pages to Cas form a single step, so one
    // undo restores both students.
    EXPECT_EQ(undoSteps(), 1);
}

TEST_F(AssignActions, DetachAndSplitCheckAgainAfterTheAlert)
{
    // The alert is answered yes, but the run that started meanwhile must still stop the detaching.
    alerts.during = [this] { recognition.progress = QString("Pagina 1 van 6"); };
    actions->detachScanSet(set(2).pages);
    EXPECT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith("Leerlingwerk losmaken?"));
    EXPECT_EQ(undoSteps(), 0);
    recognition.progress.reset();

    // The set changes while the alert is open: the split is no longer possible as asked.
    alerts.during = [this] {
        Project changed = project();
        changed.students[1].setPages({});
        changed.students[1].marks.clear();
        // Page 3 becomes a set of its own during the alert, which is what the split was going to
        // do. The single undo step expected below is therefore this write, not the split.
        ManualLinkingSets::group({at(3)}, changed);
        MarkingDocument value = document.value();
        value.project = changed;
        document.write(value);
    };
    actions->splitScanSet({at(3)});
    EXPECT_EQ(undoSteps(), 1);

    alerts.during = nullptr;
    // With nothing changing during the action, splitting page 0 off set 1 goes through as the
    // second step, and the split page is selected and shown.
    actions->splitScanSet({at(0)});
    EXPECT_EQ(undoSteps(), 2);
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{at(0)});
    EXPECT_EQ(state.scanPage, at(0));
}

TEST_F(AssignActions, StatusesAskOnlyForMissing)
{
    const QUuid cas = pupil(2).id;
    actions->setAssignmentStatus(StudentAssignmentStatus::makeup, cas);
    EXPECT_EQ(pupil(2).assignmentStatus, StudentAssignmentStatus::makeup);
    EXPECT_TRUE(alerts.asked.isEmpty());
    actions->setAssignmentStatus(StudentAssignmentStatus::makeup, cas); // unchanged: no step
    EXPECT_EQ(undoSteps(), 1);

    alerts.answer = false;
    // Unlike makeup, missing must be confirmed first, and a no leaves the status as it was.
    actions->setAssignmentStatus(StudentAssignmentStatus::missing, cas);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_TRUE(alerts.asked[0].startsWith("Toets van Cas ontbreekt?|Er is geen leerlingwerk"));
    EXPECT_TRUE(alerts.asked[0].endsWith("|Markeer als ontbrekend"));
    EXPECT_EQ(undoSteps(), 1);

    // Cas receives pages while the alert is open: nothing is stored.
    alerts.answer = true;
    alerts.during = [this] {
        Project changed = project();
        changed.students[2].setPages({at(4), at(5)});
        MarkingDocument value = document.value();
        value.project = changed;
        document.write(value);
    };
    actions->setAssignmentStatus(StudentAssignmentStatus::missing, cas);
    // The two steps are the makeup status and the write during the alert. Cas now has pages, so
    // missing no longer fits him.
    EXPECT_EQ(undoSteps(), 2);
    // Empty rather than makeup: the earlier status went away when Cas was given pages.
    EXPECT_FALSE(pupil(2).assignmentStatus);

    // The menu: the current status is on, the clear item stands alone at the end.
    const auto items = actions->assignmentStatusMenu(pupil(3));
    // Without a status there is nothing to clear, so the menu has just the three statuses.
    ASSERT_EQ(items.size(), 3);
    Project withStatus = project();
    withStatus.students[3].assignmentStatus = StudentAssignmentStatus::exempt;
    MarkingDocument value = document.value();
    value.project = withStatus;
    document.write(value);
    const auto menu = actions->assignmentStatusMenu(pupil(3));
    // Exempt is now set, which adds the clear item as the fourth entry and puts the check on the
    // second.
    ASSERT_EQ(menu.size(), 4);
    EXPECT_EQ(menu[1].state, ActionMenuItemState::on);
    EXPECT_EQ(menu[3].title, "Wis leerlingstatus");
    EXPECT_TRUE(menu[3].startsNewGroup);
}

TEST_F(AssignActions, SetMenusOfLinkedAndUnlinkedSets)
{
    // The caller supplies the students still without pages, and they become the assignment items
    // in this order.
    const QList<Student> remaining{pupil(0), pupil(2), pupil(3)};
    const auto free = actions->setContextItems(set(1), remaining);
    QStringList titles;
    for (const auto& i : free)
        titles << i.title;
    EXPECT_EQ(titles, (QStringList{"Anna", "Cas", "Dirk", "Verwijder set…"}));
    EXPECT_TRUE(free.last().startsNewGroup);

    // The selection covers a page of set 1 and a page of set 2, so the removal item of set 2's
    // menu speaks of two sets.
    state.selectedScanPages = {at(1), at(3)};
    const auto linked = actions->setContextItems(set(2), remaining);
    titles.clear();
    for (const auto& i : linked)
        titles << i.title;
    EXPECT_EQ(titles.first(), "Koppeling verbreken");
    EXPECT_EQ(titles[1], "Koppel aan Anna");
    EXPECT_TRUE(linked[1].startsNewGroup);
    for (const auto& editing : actions->scanSetEditingItems(state.selectedScanPages))
        EXPECT_TRUE(titles.contains(editing.title));
    EXPECT_EQ(titles.last(), "Verwijder 2 sets…");
    // The editing items follow the selection: two unassigned pages of two sets make a set.
    state.selectedScanPages = {at(1), at(4)};
    titles.clear();
    for (const auto& i : actions->setContextItems(set(1), remaining))
        titles << i.title;
    EXPECT_TRUE(titles.contains("Maak set"));
    // This page belongs to set 3, outside the set whose menu is opened. The removal therefore
    // concerns the one set again, and a lone page offers no new set.
    state.selectedScanPages = {at(4)};
    titles.clear();
    for (const auto& i : actions->setContextItems(set(1), remaining))
        titles << i.title;
    EXPECT_FALSE(titles.contains("Maak set"));
    EXPECT_EQ(titles.last(), "Verwijder set…");
    state.selectedScanPages = {at(1), at(3)};

    recognition.progress = QString("Pagina 1 van 6");
    for (const auto& i : actions->setContextItems(set(2), remaining)) {
        EXPECT_FALSE(i.enabled) << i.title.toStdString();
        EXPECT_EQ(i.help, AssignStepActions::waitText);
    }
    // A name run leaves reference pages removable.
    recognition.scope = ScanRecognitionScope::names;
    EXPECT_TRUE(actions->pageRemovalItem(PageToRemove{ReferencePageRow{InputKind::exercise, 0}}, false).enabled);
    EXPECT_FALSE(actions->pageRemovalItem(PageToRemove{PageToRemove::Scan{at(0), 1}}, false).enabled);
}

TEST_F(AssignActions, RemovingAScanPageRepairsTheSelectionAndAFailureIsShown)
{
    state.scanPage = at(4);
    state.selectedScanPages = {at(4), at(5)};
    actions->removeAssignmentPage(PageToRemove{PageToRemove::Scan{at(4), 1}});
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_EQ(project().allPages().size(), 5);
    // Removing page 4 does not renumber the others: page 5 keeps its reference, and as the page
    // still selected it comes into view.
    EXPECT_EQ(state.scanPage, at(5));
    EXPECT_FALSE(state.selectedScanPages.contains(at(4)));
    EXPECT_FALSE(state.failure);

    // Bytes that are no PDF: the removal fails, is shown, and writes nothing.
    Project broken = project();
    // The id and the page count of 6 are kept, so references to pages still resolve and the
    // removal fails on the bytes instead of on an unknown page.
    broken.scans[0] = ScanFile(scan.id, "klas.pdf", QByteArray("not a pdf"), std::nullopt, std::nullopt, std::nullopt, 6);
    MarkingDocument value = document.value();
    value.project = broken;
    document.write(value);
    actions->removeAssignmentPage(PageToRemove{PageToRemove::Scan{at(0), 1}});
    // The steps are the first removal and the write of the broken scan. The failed removal adds
    // none.
    EXPECT_EQ(undoSteps(), 2);
    ASSERT_TRUE(state.failure);
    EXPECT_FALSE(state.failure->isEmpty());
    EXPECT_EQ(project().allPages().size(), 6);
}

TEST_F(AssignActions, FileRemovalIsStagedConfirmedAndWrittenOnce)
{
    const QList<ActionMenuItem> heading = actions->scanHeadingItems();
    ASSERT_EQ(heading.size(), 1);
    EXPECT_EQ(heading[0].title, "Verwijder al het leerlingwerk…");
    // Performing the item merely stores the request in the state. The alert and the write come
    // with confirmPendingRemovals.
    heading[0].perform();
    ASSERT_TRUE(state.fileToRemove);
    EXPECT_EQ(undoSteps(), 0); // staging changes nothing

    alerts.answer = false;
    actions->confirmPendingRemovals();
    // The request is cleared on a no as well, so the next attempts have to stage it again.
    EXPECT_FALSE(state.fileToRemove);
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.asked[0], "Al het leerlingwerk verwijderen?|Alle scans, bijbehorende koppelingen en correcties "
                               "worden uit dit project verwijderd.|Verwijder leerlingwerk");
    EXPECT_EQ(project().scans.size(), 1);

    // Confirmed, but a name run started while the alert was open: the scans stay.
    alerts.answer = true;
    heading[0].perform();
    // The scope is set without any progress text, and that alone must count as a run.
    alerts.during = [this] { recognition.scope = ScanRecognitionScope::names; };
    actions->confirmPendingRemovals();
    EXPECT_EQ(project().scans.size(), 1);
    recognition.scope.reset();

    alerts.during = nullptr;
    heading[0].perform();
    // A page is put in view so that the check below can tell whether the removal clears it.
    state.scanPage = at(0);
    actions->confirmPendingRemovals();
    EXPECT_TRUE(project().scans.isEmpty());
    EXPECT_TRUE(pupil(1).pages.isEmpty());
    // Removing the scans and unlinking Bram's pages go into one step, and the two earlier attempts
    // have left none.
    EXPECT_EQ(undoSteps(), 1);
    EXPECT_FALSE(state.scanPage);
    EXPECT_TRUE(actions->scanHeadingItems().isEmpty()); // no scans: no menu
}

TEST_F(AssignActions, RemovalsInTheLinkStepKeepADocumentInView)
{
    state.workStep = WorkStep::linking;
    Project withSolution = project();
    withSolution.solution = QByteArray("%PDF-1.4 solution");
    MarkingDocument value = document.value();
    value.project = withSolution;
    document.write(value);

    // The page in view goes: the next remaining page of the remaining selection takes its place.
    state.scanPage = at(2);
    state.selectedScanPages = {at(2), at(5)};
    actions->removeAssignmentPage(PageToRemove{PageToRemove::Scan{at(2), 1}});
    EXPECT_EQ(state.scanPage, at(5));
    EXPECT_EQ(state.selectedScanPages, QSet<PageRef>{at(5)});
    EXPECT_FALSE(state.assignmentReference);

    // No scan page left: the solution shows at its first page.
    actions->removeImportedFile(ImportedFileRemoval::studentWork());
    EXPECT_TRUE(project().scans.isEmpty());
    EXPECT_FALSE(state.scanPage);
    EXPECT_EQ(state.assignmentReference, InputKind::solution);
    EXPECT_EQ(state.solutionPage, 0);
}

// The name proposal of the selected pages: every selected page's linking sheet reads the same
// first roster name, spelled exactly; accepting gives the sheets to that pupil and selects them,
// rejecting drops the names read; neither while a recognition run goes on.
TEST_F(AssignActions, ANameProposalIsTheOneNameReadOnEverySelectedSheet)
{
    // Records the names as if recognition had read them on that page, replacing any earlier
    // reading there.
    const auto read = [](Project& p, const PageRef& page, QStringList names) {
        PageAnalysis a;
        a.suggestedNames = std::move(names);
        p.ocr.insert(page, a);
    };
    // Works on a copy of the state, so trying a selection does not disturb the fixture. An empty
    // string stands for no proposal.
    const auto proposal = [&](const Project& p, QSet<PageRef> selected) {
        WindowState s = state;
        s.selectedScanPages = std::move(selected);
        const auto student = AssignStepActions::activeStudentProposal(p, BookletSupport::linkingSheets(p), s);
        return student ? student->name : QString();
    };
    Project p = project();
    // The first name counts: Cas is proposed although Anna was read on the page too.
    read(p, at(0), {"Cas", "Anna"});
    read(p, at(4), {"Cas"});
    read(p, at(2), {"Anna"}); // Bram's set
    // The reading belongs to the sheet, not to the selected page. Selecting page 1 proposes Cas
    // from page 0, and pages 0 and 5 agree because page 4 supplies the name for set 3. A second
    // name on page 1 spoils the proposal even when page 0 alone is selected.
    const struct {
        const char* what;
        std::function<void(Project&)> edit;
        QSet<PageRef> selected;
        QString proposed;
    } cases[] = {
        {"one sheet", {}, {at(1)}, "Cas"},
        {"two sheets reading the same name", {}, {at(0), at(5)}, "Cas"},
        {"another name on the second sheet", [&](Project& q) { read(q, at(4), {"Dirk"}); }, {at(0), at(4)}, ""},
        {"a sheet reading two names", [&](Project& q) { read(q, at(1), {"Dirk"}); }, {at(0)}, ""},
        {"a sheet without a name", [&](Project& q) { q.ocr.remove(at(0)); }, {at(1)}, ""},
        {"a name in other letters", [&](Project& q) { read(q, at(0), {"cas"}); }, {at(0)}, ""},
        {"a page assigned already", {}, {at(2)}, ""},
        {"a page assigned already among others", {}, {at(0), at(2)}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy per case keeps one case's readings out of the next.
        Project q = p;
        if (c.edit)
            c.edit(q);
        EXPECT_EQ(proposal(q, c.selected), c.proposed);
    }
    WindowState shown = state;
    shown.selectedScanPages = {at(0)};
    // A reference document in view suppresses the proposal, even though a page with a usable name
    // is still selected.
    shown.assignmentReference = InputKind::exercise;
    EXPECT_FALSE(AssignStepActions::activeStudentProposal(p, BookletSupport::linkingSheets(p), shown));
    shown.assignmentReference.reset();
    shown.workStep = WorkStep::linking;
    EXPECT_FALSE(AssignStepActions::activeStudentProposal(p, BookletSupport::linkingSheets(p), shown));

    // Accepting gives both pages of the sheet to Cas in one step and selects him; not while a run goes on.
    MarkingDocument value = document.value();
    value.project = p;
    document.write(value, "lezen");
    // Counted after the readings are written, since that write is a step as well.
    const int before = undoSteps();
    state.selectedScanPages = {at(1)};
    recognition.scope = ScanRecognitionScope::names;
    EXPECT_FALSE(actions->acceptNameProposal());
    // Rejecting returns nothing, so the unchanged step count is the proof that the run blocked it.
    actions->rejectNameProposal();
    EXPECT_EQ(undoSteps(), before);
    recognition.scope.reset();
    EXPECT_TRUE(actions->acceptNameProposal());
    // Page 1 alone was selected, but the whole sheet goes to Cas.
    EXPECT_EQ(pupil(2).pages, (QList<PageRef>{at(0), at(1)}));
    EXPECT_EQ(state.studentID, pupil(2).id);
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_FALSE(actions->activeStudentProposal()) << "assigned pages propose nothing";
    EXPECT_FALSE(actions->acceptNameProposal());

    // Rejecting drops the names read on the selection's sheets, and nothing else.
    state.selectedScanPages = {at(5)};
    ASSERT_EQ(actions->activeStudentProposal()->name, "Cas") << "Cas has pages now, yet the sheet still reads him";
    actions->rejectNameProposal();
    EXPECT_EQ(undoSteps(), before + 2);
    // The name was read on page 4 while page 5 is selected: rejecting reaches all pages of the
    // sheet, and the reading on Bram's page stays.
    EXPECT_FALSE(project().ocr.value(at(4)).suggestedNames);
    EXPECT_EQ(project().ocr.value(at(2)).suggestedNames, (QList<QString>{"Anna"}));
    EXPECT_FALSE(actions->activeStudentProposal());
}
