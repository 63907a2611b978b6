// The sidebars of a project window opened by the app, driven by real X input: a right-click on a
// row opens its menu and leaves it open until the teacher chooses an item, and Down in the link
// step moves the list's highlight, the header and the scan together, also into the next pupil.
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/QuestionLinkEditing.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/AssignmentHeader.h"
#include "Zervikon/Workflow/GradingHeadingLabel.h"
#include "tests/support/Appearance.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/LinkStepClass.h"
#include "tests/ui/RealInputWindow.h"

#include <QScreen>
#include <QScrollBar>
#include <QUndoStack>

namespace zv::test {
namespace {

// What a right-click in place left behind once its release had been taken.
struct LeftOpen {
    bool open = false;
    QString underPointer; // the enabled item under the pointer
    QRect geometry;
    int undoSteps = 0;
    QStringList asked;
};

using XvfbRealInputMenus = RealInputWindow;

// A right-click in place on a page row, a set heading halfway down (its long menu moved up to fit
// the screen) and a pupil row at the bottom: each release falls on an item of the menu and chooses
// nothing; the menu stays open and the project unchanged. A later click on an item and a
// press-drag-release onto one do choose it.
TEST_F(XvfbRealInputMenus, ARowMenuActsOnlyOnTheItemTheTeacherChooses)
{
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");
    const Project klas = classForAssigning(folder);
    ASSERT_FALSE(klas.students.isEmpty());
    ProjectMainWindow* window = show(klas);
    ASSERT_TRUE(window);
    auto* assign = window->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    AssignListView* list = assign->list();
    QUndoStack& undo = window->document().undoStack();
    const QRect screen = window->screen()->geometry();

    const auto rowsOf = [&](AssignListRow::Kind kind) {
        QList<int> rows;
        for (int i = 0; i < list->listModel()->rowCount(); ++i)
            if (list->listModel()->row(i)->kind == kind)
                rows << i;
        return rows;
    };
    // The row scrolled to `hint`, and the global point of its middle.
    const auto pointOf = [&](int row, QAbstractItemView::ScrollHint hint) {
        const QModelIndex index = list->listModel()->index(row);
        list->scrollTo(index, hint);
        x.settle(50);
        return list->viewport()->mapToGlobal(list->visualRect(index).center());
    };
    const Student& lastPupil = klas.students.last();
    const QString pupil = klas.students.value(2).name;
    const auto pupilHasSet = [&] {
        for (const Student& s : window->document().project().students)
            if (s.name == pupil)
                return !s.pages.isEmpty();
        return false;
    };
    const auto lastPupilStatus = [&] {
        for (const Student& s : window->document().project().students)
            if (s.id == lastPupil.id)
                return s.assignmentStatus;
        return std::optional<StudentAssignmentStatus>();
    };

    struct Case {
        const char* row;
        std::function<QPoint()> point;
        QString item;                    // the item chosen by a click and by a drag
        std::function<bool()> chosen;    // whether that item acted
        bool movedUp;                    // the menu moved up to fit the screen
    };
    const QList<Case> cases{
        {"page row", [&] { return pointOf(rowsOf(AssignListRow::Kind::scanPage).value(0), QAbstractItemView::PositionAtTop); },
         QStringLiteral("Verwijder pagina"),
         [&] { return alerts.asked.size() == 1 && alerts.asked[0].startsWith(QStringLiteral("Pagina 1 verwijderen?")); }, false},
        {"set heading halfway down",
         [&] {
             const QList<int> headings = rowsOf(AssignListRow::Kind::setHeading);
             return pointOf(headings.value(headings.size() / 2), QAbstractItemView::PositionAtCenter);
         },
         pupil, [&] { return undo.index() == 1 && pupilHasSet(); }, true},
        {"pupil row at the bottom", [&] { return pointOf(rowsOf(AssignListRow::Kind::student).last(), QAbstractItemView::PositionAtBottom); },
         QStringLiteral("Inhalen"),
         [&] { return undo.index() == 1 && lastPupilStatus() == StudentAssignmentStatus::makeup; }, false},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const QPoint at = c.point();
        ASSERT_TRUE(screen.contains(at));

        // In place: the release of the opening button chooses nothing.
        LeftOpen seen;
        rightPress(at, [&](QMenu*) { x.release(Qt::RightButton); }, [&] {
            QMenu* menu = openMenu();
            seen.open = menu != nullptr;
            if (menu) {
                QAction* under = menu->actionAt(menu->mapFromGlobal(QCursor::pos()));
                seen.underPointer = under && under->isEnabled() ? under->text() : QString();
                seen.geometry = menu->geometry();
            }
            seen.undoSteps = undo.index();
            seen.asked = alerts.asked;
            x.key(Qt::Key_Escape);
        });
        EXPECT_TRUE(seen.open) << "the right-click's own release closed the menu";
        EXPECT_EQ(seen.undoSteps, 0);
        EXPECT_EQ(seen.asked, QStringList());
        EXPECT_EQ(undo.index(), 0);
        if (!seen.open) {
            while (undo.canUndo())
                undo.undo();
            alerts.asked.clear();
            continue;
        }
        EXPECT_FALSE(seen.underPointer.isEmpty()) << "the release fell on no item";
        if (c.movedUp)
            EXPECT_LT(seen.geometry.top(), at.y() - 100) << "the menu was not moved up to fit the screen";

        // A click on the item, later, while the menu is still open.
        rightPress(at, [&](QMenu*) { x.release(Qt::RightButton); }, [&] {
            if (QMenu* menu = openMenu())
                if (QAction* item = itemTitled(menu, c.item))
                    x.click(centreOf(menu, item));
        });
        EXPECT_TRUE(c.chosen()) << "a click did not choose " << c.item.toStdString();
        while (undo.canUndo())
            undo.undo();
        alerts.asked.clear();
        x.settle(50);

        // Pressed on the row, dragged onto the item and released there.
        const QPoint again = c.point();
        rightPress(again, [&](QMenu* menu) {
            if (QAction* item = itemTitled(menu, c.item)) {
                const QPoint to = centreOf(menu, item);
                for (int i = 1; i <= 8; ++i)
                    x.moveTo(again + (to - again) * i / 8);
            }
            x.release(Qt::RightButton);
        });
        EXPECT_TRUE(c.chosen()) << "a drag onto " << c.item.toStdString() << " did not choose it";
        while (undo.canUndo())
            undo.undo();
        alerts.asked.clear();
        x.settle(50);
    }
}

// The screen after a right-click in place on a set heading of the assign sidebar (its menu left
// open) and the link step after Down into the next pupil, in light and dark.
TEST_F(XvfbRealInputMenus, ShotsOfAMenuLeftOpenAndOfDownIntoTheNextPupil)
{
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        ProjectMainWindow* window = show(classForAssigning(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b")));
        ASSERT_TRUE(window);
        auto* assign = window->findChild<AssignStepPane*>();
        ASSERT_TRUE(assign);
        AssignListView* list = assign->list();
        QList<int> headings;
        for (int i = 0; i < list->listModel()->rowCount(); ++i)
            if (list->listModel()->row(i)->kind == AssignListRow::Kind::setHeading)
                headings << i;
        ASSERT_FALSE(headings.isEmpty());
        const int heading = headings[headings.size() / 2];
        const QModelIndex index = list->listModel()->index(heading);
        list->scrollTo(index, QAbstractItemView::PositionAtCenter);
        x.settle(100);
        bool open = false;
        rightPress(list->viewport()->mapToGlobal(list->visualRect(index).center()),
                   [&](QMenu*) { x.release(Qt::RightButton); },
                   [&] {
                       open = openMenu() != nullptr;
                       EXPECT_TRUE(window->screen()->grabWindow(0).save(screenshotFolder() + "/real-input-set-menu-left-open-" + look + ".png"));
                       x.key(Qt::Key_Escape);
                   });
        EXPECT_TRUE(open);

        const LinkStepClass klas = linkStepClass();
        ASSERT_FALSE(klas.project.students.isEmpty());
        window = show(klas.project);
        ASSERT_TRUE(window);
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::linking);
        x.settle(200);
        LinkStepPane* pane = nullptr;
        for (auto* p : window->findChildren<LinkStepPane*>(QStringLiteral("step-pane-linking")))
            if (p->isVisible())
                pane = p;
        ASSERT_TRUE(pane);
        const Student& first = window->document().project().students[0];
        const Student& second = window->document().project().students[1];
        const QString last = klas.project.questions.last().number;
        const QRect rect = pane->questionList()->revealedRect(LinkStepListRows::key(StudentQuestionRow{first.id, last}));
        ASSERT_FALSE(rect.isEmpty());
        x.click(pane->questionList()->viewport(), rect.center());
        ASSERT_TRUE(x.waitFor([&] { return controller.state().questionNumber == last; }));
        x.key(Qt::Key_Down);
        ASSERT_TRUE(x.waitFor([&] { return pane->headingTitle() == second.name; }));
        // The header's roll and the scan's fade run on the window's clock, once the page is drawn.
        const PageRef page = pane->shownPages().value(0);
        x.waitFor([&] { return pane->scanView()->paper(page) && !pane->scanView()->paper(page)->image().isNull(); }, 10000);
        x.settle(100);
        clock.scheduler.advance(std::chrono::milliseconds(1000));
        x.settle(100);
        EXPECT_TRUE(window->window()->grab().save(screenshotFolder() + "/real-input-link-down-next-pupil-" + look + ".png"));
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        x.settle(100);
    }
    QApplication::setPalette(previous);
}

// The link step's sidebar scrolled down by the wheel, a question chosen with a click and a pupil
// heading's menu opened with a right-click in place: closed with Escape, or with a click beside
// it, the list stays where it was and the chosen question in view. Each way in a fresh window.
TEST_F(XvfbRealInputMenus, ClosingAPupilHeadingsMenuLeavesTheLinkListWhereItWas)
{
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    struct Close {
        const char* how;
        std::function<void(QMenu*, LinkStepPane*)> close;
    };
    const QList<Close> closings{
        {"Escape", [&](QMenu*, LinkStepPane*) { x.key(Qt::Key_Escape); }},
        {"a click beside it",
         [&](QMenu* menu, LinkStepPane* pane) {
             // On the title over the scan, clear of the menu.
             QWidget* title = pane->header()->titleLine();
             const QPoint beside = title->mapToGlobal(QPoint(title->width() - 4, title->height() / 2));
             EXPECT_FALSE(menu->geometry().contains(beside));
             x.click(beside);
         }},
    };
    // Reveals of the selection and their scrolling run on the window's clock.
    const auto settled = [&] {
        for (int i = 0; i < 5; ++i) {
            clock.scheduler.advance(std::chrono::milliseconds(100));
            x.settle(50);
        }
    };
    for (const Close& c : closings) {
        SCOPED_TRACE(c.how);
        ProjectMainWindow* window = show(klas.project);
        ASSERT_TRUE(window);
        window->content()->controller().selectWorkStepNow(WorkStep::linking);
        LinkStepPane* pane = nullptr;
        ASSERT_TRUE(x.waitFor([&] {
            for (auto* p : window->findChildren<LinkStepPane*>(QStringLiteral("step-pane-linking")))
                if (p->isVisible())
                    pane = p;
            return pane != nullptr;
        }));
        LinkStepListView* list = pane->questionList();
        QScrollBar* bar = list->verticalScrollBar();
        // The first row of `kind` whose middle lies at or below `y` in the viewport.
        const auto rowBelow = [&](LinkListRow::Kind kind, int y) -> QModelIndex {
            for (; y < list->viewport()->height(); y += 4) {
                const QModelIndex index = list->indexAt(QPoint(list->viewport()->width() / 2, y));
                const LinkListRow* r = list->row(index.row());
                if (r && r->kind == kind && list->visualRect(index).center().y() >= y)
                    return index;
            }
            return {};
        };
        const auto selectedInView = [&] {
            for (int i = 0; i < int(list->rows().size()); ++i)
                if (list->rows()[i].selected)
                    return list->viewport()->rect().contains(list->visualRect(list->model()->index(i, 0)).center());
            return false;
        };

        x.moveTo(list->viewport());
        x.settle();
        x.wheel(-10);
        ASSERT_TRUE(x.waitFor([&] { return bar->value() > list->viewport()->height(); })) << "the wheel scrolled " << bar->value();
        settled();
        const QModelIndex question = rowBelow(LinkListRow::Kind::question, 40);
        ASSERT_TRUE(question.isValid());
        const QString chosen = list->row(question.row())->key;
        x.click(list->viewport(), list->visualRect(question).center());
        ASSERT_TRUE(x.waitFor([&] {
            const LinkListRow* r = list->row(list->indexOfKey(chosen));
            return r && r->selected;
        })) << "the click chose no question";
        settled();
        const QModelIndex heading = rowBelow(LinkListRow::Kind::studentHeading, list->visualRect(question).bottom());
        ASSERT_TRUE(heading.isValid()) << "no pupil heading under the chosen question";
        const int scrolled = bar->value();
        ASSERT_GT(scrolled, 0);
        ASSERT_TRUE(selectedInView());

        bool open = false;
        rightPress(list->viewport()->mapToGlobal(list->visualRect(heading).center()),
                   [&](QMenu*) { x.release(Qt::RightButton); },
                   [&] {
                       QMenu* menu = openMenu();
                       open = menu && itemTitled(menu, QStringLiteral("Koppelingen verbreken"));
                       if (menu)
                           c.close(menu, pane);
                   });
        EXPECT_TRUE(open) << "the heading's menu did not open";
        settled();
        EXPECT_EQ(bar->value(), scrolled) << "the list moved";
        EXPECT_TRUE(selectedInView()) << "the chosen question went out of sight";
        const LinkListRow* r = list->row(list->indexOfKey(chosen));
        EXPECT_TRUE(r && r->selected) << "the selection changed";
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        x.settle(100);
    }
}

using XvfbRealInputLinkKeys = RealInputWindow;

// The class of the link step with proposals on two questions of each of its first three pupils,
// and the "Alleen oranje en rode opgaven" filter on: Return on the first proposal, then Return and
// Down by real keys. After every Down the window's selection, the list's highlight, the header and
// the scan are on one question, also past the end of a pupil's block, and Return accepts the
// proposal of the highlighted row.
TEST_F(XvfbRealInputLinkKeys, DownKeepsTheListTheHeaderAndTheScanOnOneQuestionAcrossPupils)
{
    LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QStringList labels{QStringLiteral("2a"), QStringLiteral("4a")};
    QList<StudentQuestionRow> proposed;
    for (int i = 0; i < 3; ++i) {
        const Student& pupil = klas.project.students[i];
        for (const QString& label : labels) {
            const LinkStepClass::Answer answer = klas.answers.value(pupil.name).value(label);
            ASSERT_FALSE(answer.label.isEmpty()) << pupil.name.toStdString() << " " << label.toStdString();
            PageAnalysis& analysis = klas.project.ocr[answer.page];
            if (!analysis.proposedQuestionAnchors)
                analysis.proposedQuestionAnchors.emplace();
            analysis.proposedQuestionAnchors->insert(label, answer.label);
            proposed << StudentQuestionRow{pupil.id, label};
        }
    }
    ProjectMainWindow* window = show(klas.project);
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::linking);
    controller.update([](WindowState& s) { s.linkingIssuesOnly = true; });
    // The step's pane as the window shows it now.
    const auto shownPane = [&] {
        for (auto* p : window->findChildren<LinkStepPane*>(QStringLiteral("step-pane-linking")))
            if (p->isVisible())
                return p;
        return static_cast<LinkStepPane*>(nullptr);
    };
    ASSERT_TRUE(x.waitFor([&] { return shownPane() != nullptr; }));
    LinkStepPane* pane = shownPane();
    LinkStepListView* list = pane->questionList();
    ProjectDocument& document = window->document();
    QUndoStack& undo = document.undoStack();
    const auto nameOf = [&](const QUuid& id) {
        for (const Student& s : document.project().students)
            if (s.id == id)
                return s.name;
        return QString();
    };
    const auto statusOf = [&](const StudentQuestionRow& row) {
        WindowState at = controller.state();
        at.studentID = row.studentID;
        at.questionNumber = row.questionNumber;
        return QuestionLinkEditing::currentStatus(document.project(), at);
    };
    // The question rows the list shows, in order.
    const auto shownRows = [&] {
        QList<StudentQuestionRow> rows;
        for (const LinkListRow& r : list->rows())
            if (r.kind == LinkListRow::Kind::question && r.row)
                if (const auto* s = std::get_if<StudentQuestionRow>(&*r.row))
                    rows << *s;
        return rows;
    };
    const auto highlighted = [&]() -> std::optional<AssignmentQuestionRow> {
        for (const LinkListRow& r : list->rows())
            if (r.selected)
                return r.row;
        return std::nullopt;
    };
    // The window's selection, the highlight, the header and the scan are all on `row`.
    const auto agreesOn = [&](const StudentQuestionRow& row) -> ::testing::AssertionResult {
        const WindowState& s = controller.state();
        const QString name = nameOf(row.studentID);
        if (s.assignmentReference || s.studentID != row.studentID || s.questionNumber != row.questionNumber)
            return ::testing::AssertionFailure() << "window selection " << nameOf(s.studentID.value_or(QUuid())).toStdString()
                                                 << " " << s.questionNumber.value_or(QString()).toStdString();
        if (highlighted() != AssignmentQuestionRow(row))
            return ::testing::AssertionFailure() << "the list highlights another row";
        if (pane->headingTitle() != name)
            return ::testing::AssertionFailure() << "header " << pane->headingTitle().toStdString();
        const Student* owner = WindowLookups::owner(document.project(), WindowLookups::scanTargetPage(document.project(), s, {}));
        if (!owner || owner->id != row.studentID || pane->shownPages().isEmpty() ||
            !owner->pages.contains(pane->shownPages().first()))
            return ::testing::AssertionFailure() << "the scan shows " << (owner ? owner->name.toStdString() : "nobody");
        return ::testing::AssertionSuccess();
    };

    const StudentQuestionRow first = proposed.first();
    const QRect rect = list->revealedRect(LinkStepListRows::key(first));
    ASSERT_FALSE(rect.isEmpty());
    x.click(list->viewport(), rect.center());
    ASSERT_TRUE(x.waitFor([&] { return agreesOn(first); })) << agreesOn(first).message();

    int accepted = 0;
    int crossings = 0;
    StudentQuestionRow at = first;
    for (int step = 0; step < 60; ++step) {
        SCOPED_TRACE(nameOf(at.studentID).toStdString() + " " + at.questionNumber.toStdString());
        const QList<StudentQuestionRow> before = shownRows();
        const qsizetype position = before.indexOf(at);
        ASSERT_GE(position, 0) << "the row is not listed";
        if (statusOf(at) == LinkStatus::proposed) {
            const int steps = undo.index();
            x.key(Qt::Key_Return);
            ASSERT_TRUE(x.waitFor([&] { return statusOf(at) == LinkStatus::linked; })) << "Return accepted nothing";
            EXPECT_EQ(undo.index(), steps + 1);
            ++accepted;
        }
        if (position + 1 >= before.size())
            break;
        const StudentQuestionRow next = before[position + 1];
        x.key(Qt::Key_Down);
        ASSERT_TRUE(x.waitFor([&] { return agreesOn(next); })) << agreesOn(next).message();
        if (next.studentID != at.studentID)
            ++crossings;
        at = next;
    }
    EXPECT_EQ(accepted, proposed.size());
    EXPECT_GE(crossings, 2);
    for (const StudentQuestionRow& row : proposed)
        EXPECT_EQ(statusOf(row), LinkStatus::linked) << nameOf(row.studentID).toStdString() << " " << row.questionNumber.toStdString();
}

} // namespace
} // namespace zv::test
