// A project window opened by the app, driven by real X input: the grade step's screen for a pupil
// without pages, the View menu's step items while the caret is in the sidebar's search field, the
// keys typed after that menu closes, the caret given back after whatever took the focus for a
// while, a stray Alt and the step switches by key, the Info panel's first place and Ctrl+W on it,
// and Ctrl+W on the settings window in front.
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Chrome/TextEntry.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/DiscussionStep/DiscussionSidebar.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/LinkStep/LinkStepPanes.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/MessageBoxAlerts.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/MainWindow/ProjectInfoPanel.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/Appearance.h"
#include "tests/support/LinkStepClass.h"
#include "tests/ui/RealInputWindow.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QMenuBar>
#include <QPushButton>
#include <cstdlib>

namespace zv::test {
namespace {

using XvfbRealInputWindow = RealInputWindow;

// The class with one more pupil, who has no pages.
Project classWithAPupilWithoutPages(QUuid& pupil)
{
    Project project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false);
    Student fenna = Student::create(QStringLiteral("Fenna Kuipers"));
    pupil = fenna.id;
    project.students << fenna;
    return project;
}

GradingStepPane* gradingPane(ProjectMainWindow* window) { return dynamic_cast<GradingStepPane*>(window->content()->workspace()); }

// A real click on the pupil's row of question 1 in the grade step's sidebar.
void clickAnswer(RealXInput& x, GradingStepPane& pane, const QUuid& pupil)
{
    const int row = pane.sidebarModel().indexOf(pupil, QStringLiteral("1"));
    ASSERT_GE(row, 0);
    QListView* list = pane.sidebar()->list();
    const QModelIndex index = pane.sidebarModel().index(row);
    list->scrollTo(index);
    x.settle(50);
    x.click(list->viewport(), list->visualRect(index).center());
}

// In a fresh window of the app, the first time the grade step shows "Geen gekoppelde pagina’s"
// (the teacher clicks a pupil without pages in its sidebar), "Naar Toewijzen" stands under the
// text, centred; light and dark, each in a window of its own. The button leads to the assign step.
TEST_F(XvfbRealInputWindow, TheGradeStepsFirstScreenWithoutPagesHasItsButtonUnderTheText)
{
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QUuid pupil;
        ProjectMainWindow* window = show(classWithAPupilWithoutPages(pupil));
        ASSERT_TRUE(window);
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        x.settle(100);
        GradingStepPane* pane = gradingPane(window);
        ASSERT_TRUE(pane) << "the grade step is blocked";
        auto* screen = pane->findChild<LinkStepPlaceholder*>(QStringLiteral("grading-scan-placeholder"));
        ASSERT_TRUE(screen);
        ASSERT_FALSE(screen->isVisible()) << "not the first showing";

        clickAnswer(x, *pane, pupil);
        ASSERT_TRUE(x.waitFor([&] { return screen->isVisible(); })) << "the scan's place shows no screen";
        x.settle(100);
        EXPECT_EQ(screen->title(), QStringLiteral("Geen gekoppelde pagina’s"));
        QPushButton* button = screen->actionButton();
        ASSERT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("Naar Toewijzen"));
        // Symbol, title and description stand above it, the whole block centred in the screen.
        const auto underTheText = [&]() -> ::testing::AssertionResult {
            const QRect at = button->geometry();
            if (std::abs(at.center().x() - screen->width() / 2) > 2 || at.top() <= screen->height() / 2 ||
                at.bottom() > screen->height() / 2 + 120)
                return ::testing::AssertionFailure() << "the button stands at " << at.x() << "," << at.y() << " in "
                                                     << screen->width() << "x" << screen->height();
            return ::testing::AssertionSuccess();
        };
        EXPECT_TRUE(underTheText());
        // The header's roll to the pupil runs on the window's clock.
        clock.scheduler.advance(std::chrono::milliseconds(1000));
        x.settle(100);
        EXPECT_TRUE(underTheText()) << "once the window has settled";
        EXPECT_TRUE(window->window()->grab().save(screenshotFolder() + "/real-input-grading-without-pages-" +
                                                  (dark ? "dark" : "light") + ".png"));

        x.click(button);
        EXPECT_TRUE(x.waitFor([&] {
            clock.scheduler.advance(std::chrono::milliseconds(50)); // the step fade runs on the window's clock
            return controller.state().workStep == WorkStep::assignment;
        })) << "the button did not lead to the assign step";
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        x.settle(100);
    }
    QApplication::setPalette(previous);
}

// The caret in the grade step's sidebar search field (a real click into it): the View menu, opened
// by a click on its title, offers the five step items disabled, and a click on one leaves the step;
// Ctrl+1 does nothing either. Once the teacher has clicked an answer in the list, the items are
// enabled and a click on one switches the step.
TEST_F(XvfbRealInputWindow, TheViewMenusStepItemsAreOffWhileTheCaretIsInTheSidebarSearch)
{
    QUuid pupil;
    ProjectMainWindow* window = show(classWithAPupilWithoutPages(pupil));
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* pane = gradingPane(window);
    ASSERT_TRUE(pane) << "the grade step is blocked";
    SidebarSearchField* search = pane->sidebar()->search();
    ASSERT_TRUE(search && search->isVisible());
    AppMenus* appMenus = menus(window);
    ASSERT_TRUE(appMenus);
    QMenuBar* bar = hostOf(window)->menuBar();
    QMenu* view = nullptr;
    for (QMenu* m : appMenus->menus())
        if (m->title() == QStringLiteral("Weergave"))
            view = m;
    ASSERT_TRUE(view);
    const AppCommand steps[] = {AppCommand::stepAssignment, AppCommand::stepLinking, AppCommand::stepMarking,
                                AppCommand::stepAnalysis, AppCommand::stepDiscussion};
    // Opens the View menu with a click on its title; the titles of its enabled step items.
    const auto openView = [&]() -> std::optional<QStringList> {
        x.click(bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center()));
        if (!x.waitFor([&] { return openMenu() == view; }))
            return std::nullopt;
        x.settle(50);
        QStringList enabled;
        for (const AppCommand command : steps)
            if (QAction* a = appMenus->action(command); a && a->isVisible() && a->isEnabled())
                enabled << a->text();
        return enabled;
    };
    // Lets a chosen step take over: the step's fade runs on the window's clock.
    const auto stepAfterwards = [&] {
        for (int i = 0; i < 20; ++i) {
            clock.scheduler.advance(std::chrono::milliseconds(50));
            x.settle(10);
        }
        return controller.state().workStep;
    };

    x.click(search);
    ASSERT_TRUE(x.waitFor([&] { return search->hasFocus(); })) << "the click did not put the caret in the field";
    std::optional<QStringList> enabled = openView();
    ASSERT_TRUE(enabled) << "the View menu did not open";
    EXPECT_EQ(enabled->join(QStringLiteral(", ")).toStdString(), "") << "enabled while the caret is in the search field";
    x.click(centreOf(view, appMenus->action(AppCommand::stepAssignment)));
    x.settle(50);
    // A click on the title again closes the menu (Escape would leave the menu bar in its keyboard mode).
    if (openMenu() == view)
        x.click(bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center()));
    ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
    ASSERT_EQ(stepAfterwards(), WorkStep::marking) << "a disabled step item switched the step";
    EXPECT_TRUE(search->hasFocus()) << "the caret left the field";
    x.key(Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(stepAfterwards(), WorkStep::marking) << "Ctrl+1 switched the step while the caret is in the field";

    // The teacher leaves the field for the list.
    clickAnswer(x, *pane, pupil);
    ASSERT_TRUE(x.waitFor([&] { return !TextEntry::isTextEntry(QApplication::focusWidget()); }))
        << "the click left the caret in a text field";
    enabled = openView();
    ASSERT_TRUE(enabled) << "the View menu did not open";
    EXPECT_EQ(enabled->size(), 5) << enabled->join(QStringLiteral(", ")).toStdString();
    x.click(centreOf(view, appMenus->action(AppCommand::stepLinking)));
    ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
    EXPECT_EQ(stepAfterwards(), WorkStep::linking) << "the enabled item did not switch the step";
}

// The caret in a step's sidebar search field, the View menu opened with a click on its title and
// closed the ways a teacher closes it: the caret is back in the field, the grading letters typed
// then go into it, Ctrl+1…5 switches nothing, and the project is unchanged: no answer marked or
// reset, no link removed, no question asked. Once in every step with Escape (once and twice), and
// in the grade step, on a graded answer, also by a click beside the menu, a second click on its
// title and a chosen item; and a letter typed while Alt holds the menu bar grades nothing either.
TEST_F(XvfbRealInputWindow, LettersTypedAfterTheViewMenuClosesGoToTheSearchFieldThatHadTheCaret)
{
    // `alt`: no menu opened, the menu bar's keyboard navigation (Alt) and a letter, left with Escape.
    enum class Close { escape, escapeTwice, besideIt, titleAgain, item, alt };
    struct Case {
        WorkStep step;
        Close close;
        const char* name;
    };
    // The link and discussion steps in a class ready for them (the graded class has no exercise and
    // solution PDFs).
    const Case cases[] = {
        {WorkStep::assignment, Close::escape, "assign step, Escape"},
        {WorkStep::assignment, Close::escapeTwice, "assign step, Escape twice"},
        {WorkStep::marking, Close::escape, "grade step, Escape"},
        {WorkStep::marking, Close::escapeTwice, "grade step, Escape twice"},
        {WorkStep::marking, Close::besideIt, "grade step, a click beside the menu"},
        {WorkStep::marking, Close::titleAgain, "grade step, a click on the title again"},
        {WorkStep::marking, Close::item, "grade step, an item chosen"},
        {WorkStep::marking, Close::alt, "grade step, the menu bar's Alt navigation"},
        {WorkStep::analysis, Close::escape, "analysis step, Escape"},
        {WorkStep::analysis, Close::escapeTwice, "analysis step, Escape twice"},
        {WorkStep::linking, Close::escape, "link step, Escape"},
        {WorkStep::linking, Close::escapeTwice, "link step, Escape twice"},
        {WorkStep::discussion, Close::escape, "discussion step, Escape"},
        {WorkStep::discussion, Close::escapeTwice, "discussion step, Escape twice"},
    };
    QUuid withoutPages;
    const Project graded = classWithAPupilWithoutPages(withoutPages);
    const QUuid gradedPupil = graded.students.first().id;
    ProjectMainWindow* window = show(graded);
    ASSERT_TRUE(window);
    bool withPapers = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.step == WorkStep::linking || c.step == WorkStep::discussion) && !std::exchange(withPapers, true)) {
            const LinkStepClass linkClass = linkStepClass();
            ASSERT_FALSE(linkClass.project.students.isEmpty());
            window = show(linkClass.project);
            ASSERT_TRUE(window);
        }
        ProjectWindowController& controller = window->content()->controller();
        WindowTabHost* host = hostOf(window);
        QMenuBar* bar = host->menuBar();
        AppMenus* appMenus = menus(window);
        ASSERT_TRUE(appMenus);
        QMenu* view = nullptr;
        for (QMenu* m : appMenus->menus())
            if (m->title() == QStringLiteral("Weergave"))
                view = m;
        ASSERT_TRUE(view);
        const QPoint viewTitle = bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center());
        const QRect titles = bar->actionGeometry(bar->actions().last());
        const QPoint besideTheMenus = bar->mapToGlobal(QPoint(titles.right() + 200, titles.center().y()));
        const auto stepAfterwards = [&] {
            for (int i = 0; i < 20; ++i) {
                clock.scheduler.advance(std::chrono::milliseconds(50));
                x.settle(10);
            }
            return controller.state().workStep;
        };

        controller.selectWorkStepNow(c.step);
        x.settle(100);
        ASSERT_EQ(controller.state().workStep, c.step);
        if (c.step == WorkStep::marking) {
            GradingStepPane* pane = gradingPane(window);
            ASSERT_TRUE(pane) << "the grade step is blocked";
            pane->sidebar()->search()->clearSidebarQuery();
            x.settle(50);
            clickAnswer(x, *pane, gradedPupil);
            x.settle(50);
        }
        SidebarSearchField* search = nullptr;
        for (SidebarSearchField* f : window->findChildren<SidebarSearchField*>())
            if (f->isVisible())
                search = f;
        ASSERT_TRUE(search) << "the step's sidebar shows no search field";
        search->clearSidebarQuery();
        x.click(search);
        ASSERT_TRUE(x.waitFor([&] { return search->hasFocus(); })) << "the click did not put the caret in the field";
        x.type(QStringLiteral("Cl"));
        ASSERT_TRUE(x.waitFor([&] { return search->text() == QStringLiteral("Cl"); }));
        const quint64 revision = controller.document().revision();
        const qsizetype asked = alerts.asked.size() + alerts.presented.size();

        if (c.close == Close::alt) {
            x.key(Qt::Key_Alt);
            ASSERT_TRUE(x.waitFor([&] { return QApplication::focusWidget() == bar; })) << "Alt did not reach the menu bar";
            x.type(QStringLiteral("n"));
            x.settle(50);
        } else {
            x.click(viewTitle);
            ASSERT_TRUE(x.waitFor([&] { return openMenu() == view; })) << "the View menu did not open";
            x.settle(50);
        }
        switch (c.close) {
        case Close::alt:
        case Close::escape: x.key(Qt::Key_Escape); break;
        case Close::escapeTwice:
            x.key(Qt::Key_Escape);
            x.settle(50);
            x.key(Qt::Key_Escape);
            break;
        case Close::besideIt: x.click(besideTheMenus); break;
        case Close::titleAgain: x.click(viewTitle); break;
        case Close::item: x.click(centreOf(view, appMenus->action(AppCommand::toggleTabBar))); break;
        }
        ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
        EXPECT_TRUE(x.waitFor([&] { return search->hasFocus(); })) << "the caret did not come back to the field";
        EXPECT_EQ(bar->activeAction(), nullptr) << "the menu bar kept a title in its keyboard mode";

        // The grading letters; the second Escape emptied the field as Escape in it does.
        x.type(QStringLiteral("ncd-"));
        const QString typed = c.close == Close::escapeTwice ? QStringLiteral("ncd-") : QStringLiteral("Clncd-");
        EXPECT_TRUE(x.waitFor([&] { return search->text() == typed; }))
            << "the field reads \"" << search->text().toStdString() << "\"";
        const WorkStep other = c.step == WorkStep::assignment ? WorkStep::linking : WorkStep::assignment;
        x.key(other == WorkStep::assignment ? Qt::Key_1 : Qt::Key_2, Qt::ControlModifier);
        EXPECT_EQ(stepAfterwards(), c.step) << "Ctrl+digit switched the step while the caret is in the field";
        EXPECT_EQ(controller.document().revision(), revision) << "a key changed the project";
        EXPECT_EQ(alerts.asked.size() + alerts.presented.size(), asked) << "a key asked a question";
        if (c.close == Close::item)
            host->toggleTabBar();
        x.settle(50);
    }
}

// The caret in the comment editor of a mark on the scan (opened with a real double click on the
// mark), the View menu opened with a click on its title and closed with Escape: the caret is back
// in the editor, the grading letters go into it, and no key changes the project; Escape twice
// closes the menu and then the editor, as Escape in it does, without keeping the text.
TEST_F(XvfbRealInputWindow, LettersTypedAfterTheViewMenuClosesGoToTheCommentEditorThatHadTheCaret)
{
    QUuid withoutPages;
    const Project project = classWithAPupilWithoutPages(withoutPages);
    const Student& pupil = project.students.first();
    const QList<ErrorMark> marks = pupil.paperMarks();
    ASSERT_FALSE(marks.isEmpty()) << "the pupil's answers carry no marks";
    const ErrorMark mark = marks.first();
    ProjectMainWindow* window = show(project);
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* pane = gradingPane(window);
    ASSERT_TRUE(pane) << "the grade step is blocked";
    QMenuBar* bar = hostOf(window)->menuBar();
    QMenu* view = nullptr;
    for (QMenu* m : menus(window)->menus())
        if (m->title() == QStringLiteral("Weergave"))
            view = m;
    ASSERT_TRUE(view);
    const QPoint viewTitle = bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center());

    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "Escape twice" : "Escape");
        // The answer of the marked question, its page in view, a double click on the mark.
        const int row = pane->sidebarModel().indexOf(pupil.id, mark.questionID);
        ASSERT_GE(row, 0);
        QListView* list = pane->sidebar()->list();
        list->scrollTo(pane->sidebarModel().index(row));
        x.settle(50);
        x.click(list->viewport(), list->visualRect(pane->sidebarModel().index(row)).center());
        x.settle(200);
        auto* canvas = pane->findChild<ScanScrollView*>();
        ASSERT_TRUE(canvas);
        QPointer<ScanPaperView> paper;
        ASSERT_TRUE(x.waitFor([&] { return (paper = canvas->paper(mark.page)) && paper->isVisible(); }))
            << "the mark's page is not shown";
        const QPointF unit(mark.x, mark.y);
        const QPointF local = paper->toWidget(paper->state().viewPoint(unit));
        canvas->ensureVisible(qRound(paper->x() + local.x()), qRound(paper->y() + local.y()), 60, 60);
        x.settle(100);
        const QPoint onMark = paper->toWidget(paper->state().viewPoint(unit)).toPoint();
        // Clicks count once the page's scan is shown: it is decoded off the UI thread, slowly in
        // an unoptimised or sanitizer build.
        ASSERT_TRUE(x.waitFor([&] { return paper && paper->state().hasImage; }, 20000)) << "the page's scan is not shown";
        x.doubleClick(paper, onMark);
        // The editor open on the mark now; the page view may build it anew.
        QPointer<InlineCommentView> editor;
        const auto openEditor = [&] {
            editor = paper ? paper->commentEditor() : nullptr;
            return editor && editor->isVisible();
        };
        const auto reads = [&](const QString& text) { return openEditor() && editor->toPlainText() == text; };
        ASSERT_TRUE(x.waitFor([&] { return openEditor() && editor->hasFocus(); }))
            << "the double click opened no comment editor with the caret";
        editor->moveCursor(QTextCursor::End);
        const QString before = editor->toPlainText();
        x.type(QStringLiteral(" Cl"));
        ASSERT_TRUE(x.waitFor([&] { return reads(before + QStringLiteral(" Cl")); }))
            << "the editor reads \"" << (openEditor() ? editor->toPlainText().toStdString() : "(closed)") << "\"";
        const quint64 revision = controller.document().revision();

        x.click(viewTitle);
        ASSERT_TRUE(x.waitFor([&] { return openMenu() == view; })) << "the View menu did not open";
        x.settle(50);
        x.key(Qt::Key_Escape);
        if (twice) {
            x.settle(50);
            x.key(Qt::Key_Escape);
        }
        ASSERT_TRUE(x.waitFor([&] { return !openMenu(); }));
        // The second Escape is the editor's own: it closes the editor without keeping the text.
        if (twice) {
            EXPECT_TRUE(x.waitFor([&] { return !openEditor(); })) << "the second Escape did not reach the editor";
            x.settle(100);
            EXPECT_EQ(controller.document().revision(), revision) << "the closed editor changed the project";
            continue;
        }
        EXPECT_TRUE(x.waitFor([&] { return openEditor() && QApplication::focusWidget() == editor; }))
            << "the caret did not come back to the comment editor";
        x.type(QStringLiteral("ncd-"));
        EXPECT_TRUE(x.waitFor([&] { return reads(before + QStringLiteral(" Clncd-")); }))
            << "the editor reads \"" << (openEditor() ? editor->toPlainText().toStdString() : "(closed)") << "\"";
        x.key(Qt::Key_1, Qt::ControlModifier);
        x.settle(100);
        EXPECT_EQ(controller.state().workStep, WorkStep::marking) << "Ctrl+1 switched the step while the caret is in the editor";
        EXPECT_EQ(controller.document().revision(), revision) << "a key changed the project";
        // Escape leaves the editor without keeping the text.
        x.key(Qt::Key_Escape);
        x.settle(100);
    }
}

// The grading records of every pupil: points, marks, "niet gemaakt", methods and second corrections.
QString gradingOf(const Project& project)
{
    QStringList out;
    for (const Student& s : project.students) {
        QStringList scores;
        for (auto it = s.scores.cbegin(); it != s.scores.cend(); ++it)
            scores << it.key() + QLatin1Char('=') + QString::number(it.value());
        QStringList missing = s.notAttempted.value_or(QSet<QString>()).values();
        missing.sort();
        QStringList methods;
        for (auto it = s.questionGradingMethods.value_or(QMap<QString, GradingMethod>()).cbegin();
             it != s.questionGradingMethods.value_or(QMap<QString, GradingMethod>()).cend(); ++it)
            methods << it.key() + QLatin1Char('=') + QString::number(int(it.value()));
        out << s.name + QStringLiteral(": ") + scores.join(QLatin1Char(',')) + QStringLiteral(" | marks ") +
                   QString::number(s.marks.size()) + QStringLiteral(" | niet gemaakt ") + missing.join(QLatin1Char(',')) +
                   QStringLiteral(" | ") + methods.join(QLatin1Char(',')) + QStringLiteral(" | second ") +
                   QString::number(s.secondCorrections.value_or(QMap<QString, SecondCorrection>()).size());
    }
    return out.join(QLatin1Char('\n'));
}

// The pupils whose grading records differ.
std::string gradingChanges(const QString& before, const QString& after)
{
    const QStringList was = before.split(QLatin1Char('\n')), is = after.split(QLatin1Char('\n'));
    QStringList changed;
    for (qsizetype i = 0; i < std::max(was.size(), is.size()); ++i)
        if (was.value(i) != is.value(i))
            changed << QStringLiteral("%1 -> %2").arg(was.value(i), is.value(i));
    return changed.join(QLatin1Char('\n')).toStdString();
}

// Whatever takes the focus for a while gives the caret back to the text field or editor that had
// it, with its text, however it ends; the grading letters, digits and arrows typed right after
// the closing input (before the focus is back) go into the field, and the saved project keeps
// every grade, mark and score. From the grade step's
// search field, the Info panel's "Algemene opmerking" and a mark's comment editor: the View menu
// (opened with the mouse, closed with Escape, a click beside, the title again), a menu opened from
// the keyboard (Alt, Down, one Escape), Alt alone, the sidebar's sort/filter button (Escape, a
// click beside, an item chosen; its list is a popover inside the window) and a right press on a
// row whose alert is answered with Escape.
// Without a field (after Ctrl+4 and Ctrl+3, which put the caret in no field): Alt alone, the View
// menu and the sort button leave the keys working.
TEST_F(XvfbRealInputWindow, WhateverTakesTheFocusForAWhileGivesTheCaretBackAndNoKeyGrades)
{
    enum class From { search, linkSearch, infoComment, commentEditor, none };
    enum class Taker { viewMenu, keyboardMenu, alt, sortButton, rowRightPress, headingMenu };
    enum class Close { escape, besideIt, titleAgain, item };
    struct Case {
        From from;
        Taker taker;
        Close close;
        const char* name;
    };
    const Case cases[] = {
        {From::none, Taker::alt, Close::escape, "no field, Alt alone, Escape"},
        {From::none, Taker::viewMenu, Close::escape, "no field, the View menu, Escape"},
        {From::none, Taker::sortButton, Close::escape, "no field, the sort button, Escape"},
        {From::search, Taker::alt, Close::escape, "search field, Alt alone, Escape"},
        {From::search, Taker::keyboardMenu, Close::escape, "search field, Alt Down, one Escape"},
        {From::search, Taker::sortButton, Close::escape, "search field, the sort button, Escape"},
        {From::search, Taker::sortButton, Close::besideIt, "search field, the sort button, a click beside"},
        {From::search, Taker::sortButton, Close::item, "search field, the sort button, an item chosen"},
        {From::search, Taker::rowRightPress, Close::escape, "search field, a right press on a row, its alert's Escape"},
        {From::linkSearch, Taker::headingMenu, Close::escape, "link step's search field, a pupil heading's menu, Escape"},
        {From::commentEditor, Taker::alt, Close::escape, "comment editor, Alt alone, Escape"},
        {From::commentEditor, Taker::sortButton, Close::escape, "comment editor, the sort button, Escape"},
        {From::commentEditor, Taker::sortButton, Close::besideIt, "comment editor, the sort button's popover, a click beside"},
        {From::infoComment, Taker::viewMenu, Close::escape, "Info panel comment, the View menu, Escape"},
        {From::infoComment, Taker::viewMenu, Close::besideIt, "Info panel comment, the View menu, a click beside"},
        {From::infoComment, Taker::viewMenu, Close::titleAgain, "Info panel comment, the View menu, its title again"},
        {From::infoComment, Taker::keyboardMenu, Close::escape, "Info panel comment, the View menu, Right, one Escape"},
    };
    // The alerts as the app shows them: window-modal message boxes.
    MessageBoxAlerts boxes;
    alerts.shows = &boxes;
    // The graded class with the test and its worked solutions: the link step open too.
    QUuid withoutPages;
    Project project = classWithAPupilWithoutPages(withoutPages);
    const LinkStepClass linkClass = linkStepClass();
    project.exercise = linkClass.project.exercise;
    project.solution = linkClass.project.solution;
    const Student& pupil = project.students.first();
    const QList<ErrorMark> marks = pupil.paperMarks();
    ASSERT_FALSE(marks.isEmpty()) << "the pupil's answers carry no marks";
    const ErrorMark mark = marks.first();
    const QString graded = gradingOf(project);
    // A question a fault would ask is answered "Annuleer" and counted.
    int unexpected = 0;
    bool expectAlert = false;
    QTimer rescue;
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && !expectAlert) {
            ++unexpected;
            box->reject();
        }
    });
    rescue.start(200);
    ProjectMainWindow* window = show(project);
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* pane = gradingPane(window);
    ASSERT_TRUE(pane) << "the grade step is blocked";
    QWidget* host = window->window();
    QMenuBar* bar = hostOf(window)->menuBar();
    QMenu* view = nullptr;
    for (QMenu* m : menus(window)->menus())
        if (m->title() == QStringLiteral("Weergave"))
            view = m;
    ASSERT_TRUE(view);
    const QPoint viewTitle = bar->mapToGlobal(bar->actionGeometry(view->menuAction()).center());
    const QRect titles = bar->actionGeometry(bar->actions().last());
    const QPoint besideTheMenus = bar->mapToGlobal(QPoint(titles.right() + 200, titles.center().y()));
    SidebarSearchField* search = nullptr;
    QToolButton* sort = nullptr;
    ProjectInfoPanel& panel = window->content()->infoPanel();
    const auto sortMenuOpen = [&] { return controller.menus().actionMenu().has_value(); };
    const auto stepNow = [&] {
        for (int i = 0; i < 20; ++i) {
            clock.scheduler.advance(std::chrono::milliseconds(50));
            x.settle(10);
        }
        return controller.state().workStep;
    };
    // The answer of the marked question selected with a click on its row (the list has the focus).
    const auto selectAnswer = [&] {
        const int row = pane->sidebarModel().indexOf(pupil.id, mark.questionID);
        ASSERT_GE(row, 0);
        QListView* list = pane->sidebar()->list();
        list->scrollTo(pane->sidebarModel().index(row));
        x.settle(50);
        x.click(list->viewport(), list->visualRect(pane->sidebarModel().index(row)).center());
        x.settle(100);
    };
    QPointer<InlineCommentView> editor;
    const auto editorOpen = [&] {
        auto* canvas = pane->findChild<ScanScrollView*>();
        ScanPaperView* paper = canvas ? canvas->paper(mark.page) : nullptr;
        editor = paper ? paper->commentEditor() : nullptr;
        return editor && editor->isVisible();
    };
    // A double click on the mark opens its comment editor with the caret.
    const auto openEditor = [&]() -> QWidget* {
        auto* canvas = pane->findChild<ScanScrollView*>();
        QPointer<ScanPaperView> paper;
        if (!canvas || !x.waitFor([&] { return (paper = canvas->paper(mark.page)) && paper->isVisible(); }))
            return nullptr;
        const QPointF unit(mark.x, mark.y);
        const QPointF local = paper->toWidget(paper->state().viewPoint(unit));
        canvas->ensureVisible(qRound(paper->x() + local.x()), qRound(paper->y() + local.y()), 60, 60);
        x.settle(100);
        const QPoint onMark = paper->toWidget(paper->state().viewPoint(unit)).toPoint();
        // Clicks count once the page's scan is shown (decoded off the UI thread).
        if (!x.waitFor([&] { return paper && paper->state().hasImage; }, 20000))
            return nullptr;
        x.doubleClick(paper, onMark);
        if (!x.waitFor([&] { return editorOpen() && editor->hasFocus(); }))
            return nullptr;
        editor->moveCursor(QTextCursor::End);
        return editor;
    };
    const auto textOf = [&](QWidget* field) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            return line->text();
        if (auto* text = qobject_cast<QPlainTextEdit*>(field))
            return text->toPlainText();
        return QString();
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(x.activate(host));
        const WorkStep step = c.from == From::linkSearch ? WorkStep::linking : WorkStep::marking;
        if (controller.state().workStep != step) {
            controller.selectWorkStepNow(step);
            x.settle(100);
        }
        if (step == WorkStep::marking) {
            pane = gradingPane(window);
            ASSERT_TRUE(pane);
            search = pane->sidebar()->search();
            sort = pane->sidebar()->sortButton();
            selectAnswer();
        }
        auto* linkPane = dynamic_cast<LinkStepPane*>(window->content()->workspace());
        // The caret in the case's field, with text typed.
        QPointer<QWidget> field; // a fault may close an editor under the test
        switch (c.from) {
        case From::none:
            // Ctrl+4 and Ctrl+3 from the focused list: the caret goes into no field.
            x.key(Qt::Key_4, Qt::ControlModifier);
            ASSERT_EQ(stepNow(), WorkStep::analysis) << "Ctrl+4 did not switch the step";
            EXPECT_FALSE(TextEntry::isTextEntry(QApplication::focusWidget())) << "Ctrl+4 put the caret in a field";
            x.key(Qt::Key_3, Qt::ControlModifier);
            ASSERT_EQ(stepNow(), WorkStep::marking) << "Ctrl+3 did not switch back";
            pane = gradingPane(window);
            ASSERT_TRUE(pane);
            search = pane->sidebar()->search();
            sort = pane->sidebar()->sortButton();
            EXPECT_FALSE(TextEntry::isTextEntry(QApplication::focusWidget())) << "Ctrl+3 put the caret in a field";
            break;
        case From::linkSearch:
            ASSERT_TRUE(linkPane) << "the link step is blocked";
            search = linkPane->searchControls()->field();
            [[fallthrough]];
        case From::search:
            search->clearSidebarQuery();
            x.click(search);
            ASSERT_TRUE(x.waitFor([&] { return search->hasFocus(); }));
            x.type(QStringLiteral("Sem"));
            field = search;
            break;
        case From::infoComment: {
            if (!panel.isOpen()) {
                QWidget* info = nullptr;
                for (QWidget* control : window->content()->toolbarView()->commonControls())
                    if (control->objectName() == QStringLiteral("info"))
                        info = control;
                ASSERT_TRUE(info);
                x.click(info);
                ASSERT_TRUE(x.waitFor([&] { return panel.isOpen() && panel.commentEditor() && panel.commentEditor()->isVisible(); }))
                    << "the Info control did not open the panel with a comment";
                x.settle(100);
            }
            QPlainTextEdit* comment = panel.commentEditor();
            // Without a window manager the panel stays below the window raised before.
            ASSERT_TRUE(x.activate(comment->window()));
            x.click(comment);
            ASSERT_TRUE(x.waitFor([&] { return comment->hasFocus() && comment->window()->isActiveWindow(); }))
                << "the click did not put the caret in the comment; the focus is on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing")
                << ", the active window " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none")
                << ", the comment " << (comment->isVisible() ? "shown" : "hidden");
            comment->moveCursor(QTextCursor::End);
            x.type(QStringLiteral(" Prima"));
            field = comment;
            break;
        }
        case From::commentEditor:
            field = openEditor();
            ASSERT_TRUE(field) << "the double click opened no comment editor with the caret";
            x.type(QStringLiteral(" Goed"));
            break;
        }
        if (field)
            ASSERT_TRUE(x.waitFor([&] { return textOf(field).endsWith(QStringLiteral("Sem")) || textOf(field).endsWith(QStringLiteral("Prima")) ||
                                               textOf(field).endsWith(QStringLiteral("Goed")); }));
        const QString before = textOf(field);
        const std::optional<QUuid> student = controller.state().studentID;
        const std::optional<QString> question = controller.state().questionNumber;

        // The taker, and its end.
        switch (c.taker) {
        case Taker::viewMenu:
            x.click(viewTitle);
            ASSERT_TRUE(x.waitFor([&] { return openMenu() == view; })) << "the View menu did not open";
            x.settle(50);
            switch (c.close) {
            case Close::besideIt: x.click(besideTheMenus); break;
            case Close::titleAgain: x.click(viewTitle); break;
            default: x.key(Qt::Key_Escape); break;
            }
            break;
        case Taker::keyboardMenu:
            if (c.from == From::infoComment) {
                // The project window's View menu, then Right to its neighbour.
                x.click(viewTitle);
                ASSERT_TRUE(x.waitFor([&] { return openMenu() == view; })) << "the View menu did not open";
                x.settle(50);
                x.key(Qt::Key_Right);
                ASSERT_TRUE(x.waitFor([&] { return openMenu() && openMenu() != view; })) << "Right opened no neighbour menu";
            } else {
                x.key(Qt::Key_Alt);
                ASSERT_TRUE(x.waitFor([&] { return QApplication::focusWidget() == bar; })) << "Alt did not reach the menu bar";
                x.key(Qt::Key_Down);
                ASSERT_TRUE(x.waitFor([&] { return openMenu() != nullptr; })) << "Down opened no menu";
            }
            x.settle(50);
            x.key(Qt::Key_Escape);
            break;
        case Taker::alt:
            x.key(Qt::Key_Alt);
            ASSERT_TRUE(x.waitFor([&] { return QApplication::focusWidget() == bar; })) << "Alt did not reach the menu bar";
            if (c.from == From::commentEditor)
                EXPECT_TRUE(editorOpen()) << "Alt closed the comment editor";
            x.key(Qt::Key_Escape);
            break;
        case Taker::sortButton:
            x.click(sort);
            ASSERT_TRUE(x.waitFor(sortMenuOpen)) << "the sort button opened no menu";
            x.settle(50);
            switch (c.close) {
            case Close::besideIt: x.click(bar, QPoint(bar->width() - 20, bar->height() + 120)); break;
            case Close::item:
                x.key(Qt::Key_Down);
                x.settle(30);
                x.key(Qt::Key_Return);
                break;
            default: x.key(Qt::Key_Escape); break;
            }
            break;
        case Taker::headingMenu: {
            // A right press on the pupil's heading opens its menu.
            LinkStepListView* list = linkPane->questionList();
            QString key;
            for (const LinkListRow& r : list->rows())
                if (key.isEmpty() && r.kind == LinkListRow::Kind::studentHeading)
                    key = r.key;
            ASSERT_FALSE(key.isEmpty()) << "the link list shows no pupil's heading";
            const QRect at = list->revealedRect(key);
            ASSERT_FALSE(at.isEmpty());
            bool shown = false;
            rightPress(list->viewport()->mapToGlobal(at.center()), [&](QMenu*) {
                shown = true;
                x.release(Qt::RightButton);
                QTimer::singleShot(100, [&] { x.key(Qt::Key_Escape); });
            });
            ASSERT_TRUE(shown) << "the heading's menu did not open";
            break;
        }
        case Taker::rowRightPress: {
            // A right press on another answer's row asks "Correcties resetten?" at once.
            QListView* list = pane->sidebar()->list();
            const int row = pane->sidebarModel().indexOf(pupil.id, mark.questionID);
            const QRect at = list->visualRect(pane->sidebarModel().index(row));
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [&] {
                QWidget* box = QApplication::activeModalWidget();
                if (box && !box->isActiveWindow())
                    box->activateWindow();
                else if (box) {
                    answer.stop();
                    x.key(Qt::Key_Escape);
                }
            });
            answer.start(20);
            expectAlert = true;
            x.moveTo(list->viewport(), at.center());
            x.settle();
            x.press(Qt::RightButton);
            x.settle(30);
            x.release(Qt::RightButton);
            ASSERT_TRUE(x.waitFor([&] { return !answer.isActive(); })) << "the right press asked nothing";
            x.waitFor([] { return !QApplication::activeModalWidget(); });
            expectAlert = false;
            break;
        }
        }
        // Letters, digits and arrows typed right after the closing key, before the focus is back,
        // go into the field. After a closing click they wait until the menu has closed: a window
        // manager may hold a click back while keys go ahead.
        const auto typeKeys = [&] {
            x.type(QStringLiteral("nc1-d"));
            x.key(Qt::Key_Left);
            x.key(Qt::Key_Right);
            x.type(QStringLiteral("+"));
        };
        const bool closedByClick = c.close == Close::besideIt || c.close == Close::titleAgain;
        if (field && !closedByClick)
            typeKeys();
        ASSERT_TRUE(x.waitFor([&] { return !openMenu() && !sortMenuOpen() && !QApplication::activeModalWidget(); }))
            << "the menu or alert did not close";
        if (field && closedByClick)
            typeKeys();
        x.settle(50);

        if (field) {
            EXPECT_TRUE(x.waitFor([&] { return field && textOf(field) == before + QStringLiteral("nc1-d+"); }))
                << "the field reads \"" << (field ? textOf(field).toStdString() : "(gone)") << "\"";
            EXPECT_TRUE(x.waitFor([&] { return QApplication::focusWidget() == field; }))
                << "the caret did not come back; the focus is on "
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
            EXPECT_EQ(bar->activeAction(), nullptr) << "the menu bar kept a title in its keyboard mode";
            if (c.taker == Taker::sortButton && c.close == Close::escape && c.from == From::search)
                EXPECT_TRUE(host->grab().save(screenshotFolder() + "/real-input-caret-back-after-the-sort-menu.png"));
            if (c.from == From::infoComment && c.close == Close::titleAgain)
                EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFolder() + "/real-input-caret-back-in-the-info-comment.png"));
            EXPECT_EQ(controller.state().studentID, student) << "a key moved the selection";
            EXPECT_EQ(controller.state().questionNumber, question) << "a key moved the selection";
        } else {
            EXPECT_NE(QApplication::focusWidget(), bar) << "the menu bar kept the focus";
            EXPECT_FALSE(TextEntry::isTextEntry(QApplication::focusWidget())) << "the caret went into a field";
            // The keys act: Down moves to the next answer.
            x.key(Qt::Key_Down);
            EXPECT_TRUE(x.waitFor([&] { return controller.state().studentID != student || controller.state().questionNumber != question; }))
                << "Down did not move to the next answer";
        }
        EXPECT_EQ(gradingChanges(graded, gradingOf(controller.document().project())), "") << "a key graded";
        EXPECT_EQ(std::exchange(unexpected, 0), 0) << "a key asked a question";
        // Leave the field without keeping anything of the case.
        if (c.from == From::commentEditor && editorOpen()) {
            x.key(Qt::Key_Escape);
            x.settle(50);
        }
        if (c.from == From::search)
            search->clearSidebarQuery();
        x.settle(50);
    }

    // The saved file keeps every grade.
    ASSERT_TRUE(x.activate(host));
    x.key(Qt::Key_S, Qt::ControlModifier);
    const QString path = controller.document().filePath().value_or(QString());
    ASSERT_TRUE(x.waitFor([&] { return !controller.document().isEdited(); })) << "Ctrl+S saved nothing";
    EXPECT_EQ(gradingChanges(graded, gradingOf(MarkingDocument::fromFile(path).project)), "") << "in the saved file";
}

// A popup of another of the app's windows leaves a project window's field alone. With the caret in
// the grade step's search field (or the Info panel's "Algemene opmerking"), "Sem" typed: the
// settings window's "Voorkeur voor zervikmethode" (Escape, or Return on its item), the exam-paper
// library's row menu (Escape) and a second project window's toolbar menu (Escape, after a click
// on that window's title bar, or its activation without a window manager): the window the teacher
// works in stays active, and the letter typed right after the Escape lands in none of the first
// window's fields.
TEST_F(XvfbRealInputWindow, APopupOfAnotherWindowLeavesTheProjectWindowsFieldAlone)
{
    enum class From { search, infoComment };
    enum class Other { settingsCombo, libraryMenu, secondWindowMenu };
    const struct {
        From from;
        Other other;
        bool item;
        const char* name;
    } cases[] = {
        {From::search, Other::settingsCombo, false, "search field, the settings window's combo box, Escape"},
        {From::search, Other::settingsCombo, true, "search field, the settings window's combo box, Return"},
        {From::search, Other::libraryMenu, false, "search field, the library's row menu, Escape"},
        {From::search, Other::secondWindowMenu, false, "search field, a second window's toolbar menu, Escape"},
        {From::infoComment, Other::secondWindowMenu, false, "Info panel comment, a second window's toolbar menu, Escape"},
    };
    // Library windows earlier tests left behind hold their own services.
    ExamPaperLibraryWindow::discardForTesting();
    QUuid withoutPages;
    ProjectMainWindow* window = show(classWithAPupilWithoutPages(withoutPages));
    ASSERT_TRUE(window);
    QWidget* host = window->window();
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* pane = gradingPane(window);
    ASSERT_TRUE(pane) << "the grade step is blocked";
    ProjectInfoPanel& panel = window->content()->infoPanel();
    ProjectMainWindow* second = show(classWithAPupilWithoutPages(withoutPages));
    ASSERT_TRUE(second);
    QWidget* secondHost = second->window();
    // The second window at the top of the screen, the first at the bottom: the second one's title
    // bar and toolbar stay in view when the first is raised.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    secondHost->move(screen.topLeft());
    host->move(screen.left(), screen.bottom() - host->frameGeometry().height());
    x.settle(200);
    // The second window's own focus on its grade step's list, in no text field.
    ASSERT_TRUE(x.activate(secondHost));
    second->content()->controller().selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    GradingStepPane* secondPane = gradingPane(second);
    ASSERT_TRUE(secondPane) << "the second window's grade step is blocked";
    QListView* secondList = secondPane->sidebar()->list();
    const QModelIndex firstAnswer = secondPane->sidebarModel().index(secondPane->sidebarModel().rowCount() > 1 ? 1 : 0);
    x.click(secondList->viewport(), secondList->visualRect(firstAnswer).center());
    ASSERT_TRUE(x.waitFor([&] { return secondList->hasFocus(); })) << "the click left the second window's focus elsewhere";
    const auto textOf = [](QWidget* field) {
        if (auto* line = qobject_cast<QLineEdit*>(field))
            return line->text();
        return static_cast<QPlainTextEdit*>(field)->toPlainText();
    };
    const auto activeName = [] {
        QWidget* a = QApplication::activeWindow();
        return a ? a->metaObject()->className() + std::string(" ") + a->windowTitle().toStdString() : std::string("none");
    };
    const auto findButton = [](QWidget* top, const QString& text) -> QAbstractButton* {
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == text)
                return b;
        return nullptr;
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(x.activate(host));
        QWidget* field = nullptr;
        if (c.from == From::search) {
            SidebarSearchField* search = pane->sidebar()->search();
            search->clearSidebarQuery();
            x.click(search);
            ASSERT_TRUE(x.waitFor([&] { return search->hasFocus(); }));
            x.type(QStringLiteral("Sem"));
            field = search;
        } else {
            if (!panel.isOpen()) {
                for (QWidget* control : window->content()->toolbarView()->commonControls())
                    if (control->objectName() == QStringLiteral("info"))
                        x.click(control);
                ASSERT_TRUE(x.waitFor([&] { return panel.isOpen() && panel.commentEditor() && panel.commentEditor()->isVisible(); }))
                    << "the Info control did not open the panel with a comment";
            }
            QPlainTextEdit* comment = panel.commentEditor();
            ASSERT_TRUE(x.activate(comment->window()));
            x.click(comment);
            ASSERT_TRUE(x.waitFor([&] { return comment->hasFocus(); })) << "the click did not put the caret in the comment";
            comment->moveCursor(QTextCursor::End);
            x.type(QStringLiteral(" Sem"));
            field = comment;
        }
        ASSERT_TRUE(x.waitFor([&] { return textOf(field).endsWith(QStringLiteral("Sem")); }));
        const QString before = textOf(field);
        const quint64 revision = controller.document().revision();

        QWidget* other = nullptr;
        switch (c.other) {
        case Other::settingsCombo:
        case Other::libraryMenu: {
            x.key(Qt::Key_Comma, Qt::ControlModifier);
            ZervikonSettingsWindow* settings = nullptr;
            ASSERT_TRUE(x.waitFor([&] { return (settings = ZervikonSettingsWindow::existing()) && settings->isActiveWindow(); }, 5000))
                << "Ctrl+, did not bring the settings window to the front";
            other = settings;
            if (c.other == Other::settingsCombo) {
                settings->selectPane(SettingsPane::grading);
                x.settle(100);
                QComboBox* combo = nullptr;
                for (QComboBox* b : settings->findChildren<QComboBox*>())
                    if (b->isVisible())
                        combo = b;
                ASSERT_TRUE(combo) << "the grading pane shows no combo box";
                const int chosen = combo->currentIndex();
                x.click(combo);
                ASSERT_TRUE(x.waitFor([&] { return combo->view() && combo->view()->isVisible(); })) << "the combo box opened no list";
                x.settle(50);
                x.key(c.item ? Qt::Key_Return : Qt::Key_Escape);
                x.type(QStringLiteral("q"));
                ASSERT_TRUE(x.waitFor([&] { return !combo->view()->isVisible(); }));
                EXPECT_EQ(combo->currentIndex(), chosen);
            } else {
                settings->selectPane(SettingsPane::general);
                x.settle(100);
                QAbstractButton* manage = findButton(settings, QStringLiteral("Examenpapier beheren…"));
                ASSERT_TRUE(manage) << "the general pane shows no \"Examenpapier beheren…\"";
                x.click(manage);
                ExamPaperLibraryWindow* library = nullptr;
                ASSERT_TRUE(x.waitFor([&] { return (library = ExamPaperLibraryWindow::manager()) && library->isActiveWindow(); }, 5000))
                    << "the library did not come to the front; active: " << activeName();
                QListView* list = library->view()->list();
                ASSERT_TRUE(x.waitFor([&] { return list->model() && list->model()->rowCount() > 0; })) << "the library shows no paper";
                x.settle(100);
                other = library;
                bool shown = false;
                rightPress(list->viewport()->mapToGlobal(list->visualRect(list->model()->index(0, 0)).center()), [&](QMenu*) {
                    shown = true;
                    x.release(Qt::RightButton);
                    QTimer::singleShot(100, [&] {
                        x.key(Qt::Key_Escape);
                        x.type(QStringLiteral("q"));
                    });
                });
                ASSERT_TRUE(shown) << "the row's menu did not open";
            }
            break;
        }
        case Other::secondWindowMenu: {
            // A click on the second window's title bar; without a window manager the activation.
            const QRect frame = secondHost->frameGeometry(), inner = secondHost->geometry();
            if (x.windowManagerRunning() && inner.top() - frame.top() > 8)
                x.click(QPoint(frame.center().x(), (frame.top() + inner.top()) / 2));
            else
                ASSERT_TRUE(x.activate(secondHost));
            ASSERT_TRUE(x.waitFor([&] { return secondHost->isActiveWindow(); })) << "the second window is not active: " << activeName();
            x.settle(100);
            QToolBar* toolbar = secondHost->findChild<QToolBar*>(QStringLiteral("workspace-toolbar"));
            ASSERT_TRUE(toolbar && toolbar->isVisible());
            other = secondHost;
            bool shown = false;
            rightPress(toolbar->mapToGlobal(QPoint(toolbar->width() * 2 / 5, toolbar->height() - 4)), [&](QMenu*) {
                shown = true;
                x.release(Qt::RightButton);
                QTimer::singleShot(100, [&] {
                    x.key(Qt::Key_Escape);
                    x.type(QStringLiteral("x"));
                });
            });
            ASSERT_TRUE(shown) << "the toolbar's menu did not open";
            break;
        }
        }
        x.settle(200);
        EXPECT_TRUE(x.waitFor([&] { return !openMenu() && QApplication::activeWindow() == other; }))
            << "the window the teacher works in lost the focus to " << activeName();
        EXPECT_EQ(textOf(field), before) << "a key went into the first window's field";
        EXPECT_EQ(controller.document().revision(), revision) << "a key changed the first window's project";
        if (c.other != Other::secondWindowMenu) {
            if (ExamPaperLibraryWindow* library = ExamPaperLibraryWindow::manager())
                library->close();
            if (ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing())
                settings->close();
            x.settle(100);
        }
        if (c.from == From::search)
            pane->sidebar()->search()->clearSidebarQuery();
    }
    ExamPaperLibraryWindow::discardForTesting();
}

// Counts the left-button releases a widget receives.
class ReleaseCount final : public QObject {
public:
    ReleaseCount(QWidget* widget, int& count) : count_(count) { widget->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++count_;
        return false;
    }

private:
    int& count_;
};

// A half-typed N-term survives a button that opens a menu: "0," typed in the analysis step's
// N-term field, then the toolbar's export button or the sidebar's sort button, the menu closed
// with Escape: the field still reads "0," (also while the menu shows), the "8" typed right after
// the Escape goes into it, and Return saves 0,8 into the file.
TEST_F(XvfbRealInputWindow, AHalfTypedNormKeepsItsTextThroughAMenuButtonAndReturnSavesIt)
{
    enum class Taker { exportMenu, sortButton };
    const struct {
        Taker taker;
        const char* name;
    } cases[] = {{Taker::exportMenu, "the toolbar's export menu"}, {Taker::sortButton, "the sidebar's sort button"}};
    QUuid withoutPages;
    Project project = classWithAPupilWithoutPages(withoutPages);
    const LinkStepClass linkClass = linkStepClass();
    project.exercise = linkClass.project.exercise;
    project.solution = linkClass.project.solution;
    ProjectMainWindow* window = show(project);
    ASSERT_TRUE(window);
    QWidget* host = window->window();
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::analysis);
    x.settle(200);
    ASSERT_FALSE(controller.isBlocked()) << "the analysis step is blocked";
    const QString path = controller.document().filePath().value_or(QString());
    const auto shownIn = [](QWidget* top, auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        for (T* w : top->findChildren<T*>())
            if (w->isVisible() && w->window() == top)
                return w;
        return static_cast<T*>(nullptr);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(x.activate(host));
        WorkspaceNumberField* norm = shownIn(host, static_cast<WorkspaceNumberField*>(nullptr));
        ASSERT_TRUE(norm && norm->placeholderText() == QStringLiteral("N-term")) << "no N-term field shown";
        QWidget* button = nullptr;
        if (c.taker == Taker::exportMenu) {
            for (QWidget* control : host->findChildren<QWidget*>(QStringLiteral("export")))
                if (control->isVisible())
                    button = control;
        } else {
            button = shownIn(host, static_cast<WorkspaceSortButton*>(nullptr));
        }
        ASSERT_TRUE(button) << "the button is not shown";
        // A window manager may hold the click back while keys go ahead: the keys wait for its release.
        int released = 0;
        ReleaseCount count(norm, released);
        x.click(norm);
        ASSERT_TRUE(x.waitFor([&] { return norm->hasFocus() && released; })) << "the click did not put the caret in the field";
        // The whole text replaced, wherever the click put the cursor.
        x.key(Qt::Key_End);
        x.key(Qt::Key_Home, Qt::ShiftModifier);
        x.type(QStringLiteral("0,"));
        ASSERT_TRUE(x.waitFor([&] { return norm->text() == QStringLiteral("0,"); })) << "the field reads " << norm->text().toStdString();

        // The menu may run its own loop: Escape and the "8" right after it are sent from a timer.
        std::optional<QString> whileShown;
        QTimer menuShown;
        QObject::connect(&menuShown, &QTimer::timeout, [&] {
            if (!openMenu() && !controller.menus().actionMenu())
                return;
            menuShown.stop();
            whileShown = norm->text();
            x.key(Qt::Key_Escape);
            x.type(QStringLiteral("8"));
        });
        menuShown.start(50);
        x.click(button);
        ASSERT_TRUE(x.waitFor([&] { return whileShown.has_value(); })) << "the button opened no menu";
        EXPECT_EQ(whileShown.value_or(QString()), QStringLiteral("0,")) << "the field changed while the menu shows";
        EXPECT_TRUE(x.waitFor([&] { return !openMenu() && !controller.menus().actionMenu() && norm->text() == QStringLiteral("0,8"); }))
            << "the field reads " << norm->text().toStdString();
        EXPECT_EQ(QApplication::focusWidget(), norm) << "the caret did not come back";
        x.key(Qt::Key_Return);
        ASSERT_TRUE(x.waitFor([&] { return controller.document().project().provisionalNorm == 0.8; }))
            << "the N-term is " << controller.document().project().provisionalNorm.value_or(-1);
        x.key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(x.waitFor([&] { return !controller.document().isEdited(); })) << "Ctrl+S saved nothing";
        EXPECT_EQ(MarkingDocument::fromFile(path).project.provisionalNorm.value_or(-1), 0.8) << "in the saved file";
        // The next case starts from another value.
        x.key(Qt::Key_End);
        x.key(Qt::Key_Home, Qt::ShiftModifier);
        x.type(QStringLiteral("1"));
        x.key(Qt::Key_Return);
        ASSERT_TRUE(x.waitFor([&] { return controller.document().project().provisionalNorm == 1.0; }));
    }
}

// "Leerlingen wijzigen" for a class with pupils opens with no control focused: the letters and
// the space of "Nieuwe Leerling" press no button and open no other sheet; Tab then focuses a
// control, which shows its ring.
TEST_F(XvfbRealInputWindow, TheStudentListSheetOfAClassOpensWithNoControlFocused)
{
    ProjectMainWindow* window = show(classProject());
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    controller.selectWorkStepNow(WorkStep::assignment);
    x.settle(100);
    auto* assign = window->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    AssignListView* list = assign->list();
    const QModelIndex row = list->listModel()->index(list->listModel()->indexOfKey(QStringLiteral("editor:students")));
    ASSERT_TRUE(row.isValid());
    list->scrollTo(row);
    x.settle(50);
    x.click(list->viewport(), list->visualRect(row).center());
    QPointer<ManualAssessmentEntrySheet> sheet;
    ASSERT_TRUE(x.waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<ManualAssessmentEntrySheet*>(top); shown && shown->isVisible() && shown->isActiveWindow())
                sheet = shown;
        return bool(sheet);
    })) << "the row opened no active list sheet";
    EXPECT_EQ(sheet->title(), QStringLiteral("Leerlingen wijzigen"));
    x.settle(100);
    const auto focused = [] {
        QWidget* f = QApplication::focusWidget();
        return f ? f->metaObject()->className() + std::string(" ") + f->objectName().toStdString() +
                       (qobject_cast<QAbstractButton*>(f) ? " " + qobject_cast<QAbstractButton*>(f)->text().toStdString() : "")
                 : std::string("nothing");
    };
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(!focus || focus == sheet) << "the sheet opened with the focus on " << focused();
    EXPECT_TRUE(sheet->grab().save(screenshotFolder() + "/real-input-student-list-sheet-opened.png"));
    const auto draft = sheet->model().draft();
    x.type(QStringLiteral("Nieuwe Leerling"));
    x.settle(200);
    ASSERT_TRUE(sheet && sheet->isVisible()) << "the keys closed the sheet";
    EXPECT_EQ(QApplication::activeModalWidget(), sheet.data()) << "the keys opened another sheet";
    EXPECT_EQ(sheet->model().draft().rows.size(), draft.rows.size()) << "the keys changed the list";
    EXPECT_EQ(sheet->model().draft().designation, draft.designation) << "the keys went into a field";
    focus = QApplication::focusWidget();
    EXPECT_TRUE(!focus || focus == sheet) << "the keys put the focus on " << focused();
    x.key(Qt::Key_Tab);
    ASSERT_TRUE(x.waitFor([&] { return QApplication::focusWidget() && QApplication::focusWidget() != sheet; })) << "Tab focused no control";
    EXPECT_TRUE(sheet->testAttribute(Qt::WA_KeyboardFocusChange)) << "the control Tab focused, " << focused() << ", draws no ring";
    EXPECT_TRUE(sheet->grab().save(screenshotFolder() + "/real-input-student-list-sheet-after-tab.png"));
    x.key(Qt::Key_Escape);
    x.waitFor([&] { return !sheet || !sheet->isVisible(); });
}

// Right after the window opened, a stray Alt and Escape leave the grading keys working. A step
// switch by Ctrl+digit puts the caret in no field: from the discussion step with its list
// focused (a click on a question) Ctrl+4 leaves the analysis step's "Zoek leerling" alone, so Ctrl+5
// switches back; and so on through the other steps, each switch with the focus left where the
// switch put it.
TEST_F(XvfbRealInputWindow, AStrayAltAfterLaunchAndAStepSwitchByKeyLeaveTheKeysWorking)
{
    // The graded class with the test and its worked solutions: every step open.
    QUuid withoutPages;
    Project project = classWithAPupilWithoutPages(withoutPages);
    const LinkStepClass linkClass = linkStepClass();
    project.exercise = linkClass.project.exercise;
    project.solution = linkClass.project.solution;
    ProjectMainWindow* window = show(project);
    ASSERT_TRUE(window);
    ProjectWindowController& controller = window->content()->controller();
    const auto stepNow = [&] {
        for (int i = 0; i < 20; ++i) {
            clock.scheduler.advance(std::chrono::milliseconds(50));
            x.settle(10);
        }
        return controller.state().workStep;
    };
    // Right after the window opened, with no widget holding the focus: a stray Alt and Escape leave
    // the keys working.
    controller.selectWorkStepNow(WorkStep::marking);
    x.settle(100);
    ASSERT_FALSE(controller.isBlocked());
    QMenuBar* bar = hostOf(window)->menuBar();
    x.key(Qt::Key_Alt);
    ASSERT_TRUE(x.waitFor([&] { return QApplication::focusWidget() == bar; })) << "Alt did not reach the menu bar";
    x.key(Qt::Key_Escape);
    x.settle(50);
    EXPECT_NE(QApplication::focusWidget(), bar) << "the menu bar kept the focus";
    const auto answer = [&] { return std::pair(controller.state().studentID, controller.state().questionNumber); };
    const auto opened = answer();
    x.key(Qt::Key_Down);
    x.key(Qt::Key_Down);
    EXPECT_TRUE(x.waitFor([&] { return answer() != opened && controller.state().studentID; })) << "Down did not select an answer";

    controller.selectWorkStepNow(WorkStep::discussion);
    x.settle(100);
    auto* sidebar = window->findChild<DiscussionSidebar*>();
    ASSERT_TRUE(sidebar && !project.questions.isEmpty()) << "the discussion step is blocked";
    QWidget* row = sidebar->row(project.questions.first().number);
    ASSERT_TRUE(row && row->isVisible());
    x.click(row);
    x.settle(100);
    ASSERT_TRUE(QApplication::focusWidget() && sidebar->isAncestorOf(QApplication::focusWidget()))
        << "the click left the focus outside the list";
    const struct {
        Qt::Key key;
        WorkStep step;
    } switches[] = {{Qt::Key_4, WorkStep::analysis}, {Qt::Key_5, WorkStep::discussion}, {Qt::Key_3, WorkStep::marking},
                    {Qt::Key_4, WorkStep::analysis}, {Qt::Key_2, WorkStep::linking},   {Qt::Key_1, WorkStep::assignment},
                    {Qt::Key_5, WorkStep::discussion}};
    for (const auto& s : switches) {
        SCOPED_TRACE(std::string("Ctrl+") + char('0' + (s.key - Qt::Key_0)));
        x.key(s.key, Qt::ControlModifier);
        ASSERT_EQ(stepNow(), s.step) << "the step did not switch";
        ASSERT_FALSE(controller.isBlocked()) << "the step is blocked";
        EXPECT_FALSE(TextEntry::isTextEntry(QApplication::focusWidget()))
            << "the switch put the caret in " << QApplication::focusWidget()->metaObject()->className() << " "
            << QApplication::focusWidget()->objectName().toStdString();
    }
}

// The Info panel opened with a real click on the toolbar's Info control, in a window of 1366×768
// and in one as large as the screen: it covers none of the window's bars and controls (the Info
// control and the step header's among them). With the caret in its "Algemene opmerking", Ctrl+W
// closes the panel as its close button does and leaves the project window open. Light and dark.
TEST_F(XvfbRealInputWindow, TheInfoPanelOpensBelowTheToolbarAndCtrlWClosesIt)
{
    const QPalette previous = QApplication::palette();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        QSize size;
        bool dark;
        const char* name;
    } windows[] = {{QSize(1366, 768), false, "1366x768-light"}, {screen.size(), true, "screen-dark"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QApplication::setPalette(w.dark ? darkPalette() : lightPalette());
        QUuid withoutPages;
        Project project = classWithAPupilWithoutPages(withoutPages);
        const QUuid pupil = project.students.first().id;
        ProjectMainWindow* window = show(project);
        ASSERT_TRUE(window);
        QWidget* host = window->window();
        host->move(screen.topLeft());
        host->resize(w.size - (host->frameGeometry().size() - host->size()));
        ASSERT_TRUE(x.activate(host));
        x.settle(100);
        ProjectWindowController& controller = window->content()->controller();
        controller.selectWorkStepNow(WorkStep::marking);
        x.settle(100);
        GradingStepPane* pane = gradingPane(window);
        ASSERT_TRUE(pane) << "the grade step is blocked";
        clickAnswer(x, *pane, pupil);
        x.settle(50);
        QWidget* info = nullptr;
        for (QWidget* control : window->content()->toolbarView()->commonControls())
            if (control->objectName() == QStringLiteral("info"))
                info = control;
        ASSERT_TRUE(info && info->isVisible());
        x.click(info);
        ProjectInfoPanel& panel = window->content()->infoPanel();
        ASSERT_TRUE(x.waitFor([&] { return panel.isOpen() && panel.window() && panel.window()->isVisible(); }))
            << "the Info control did not open the panel";
        x.settle(100);
        QWidget* shown = panel.window();
        const QRect frame = shown->frameGeometry();
        // The window's bars and every control shown in it: the toolbar's buttons, the step
        // header's score, pickers and menu button above the scans, the sidebar's search field.
        QStringList covered;
        for (QWidget* control : host->findChildren<QWidget*>()) {
            if (!control->isVisible() || control->window() != host)
                continue;
            if (!qobject_cast<QMenuBar*>(control) && !qobject_cast<QToolBar*>(control) &&
                !qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
                !qobject_cast<RoundedModePicker*>(control) && !qobject_cast<ToolbarModePicker*>(control))
                continue;
            const QRect at = control->visibleRegion().boundingRect();
            if (!at.isEmpty() && frame.intersects(QRect(control->mapToGlobal(at.topLeft()), at.size())))
                covered << control->metaObject()->className() + QStringLiteral(" ") + control->objectName() +
                               QStringLiteral(" ") + (qobject_cast<QAbstractButton*>(control)
                                                          ? qobject_cast<QAbstractButton*>(control)->text()
                                                          : QString());
        }
        EXPECT_TRUE(covered.isEmpty()) << "the panel at " << frame.x() << "," << frame.y() << " covers "
                                       << covered.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(screen.contains(frame)) << "the panel sticks out of the screen";
        EXPECT_TRUE(host->frameGeometry().contains(frame)) << "the panel stands beside the window";
        QPlainTextEdit* comment = panel.commentEditor();
        ASSERT_TRUE(comment && comment->isVisible()) << "no \"Algemene opmerking\" for the selected pupil";
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(screenshotFolder() + "/real-input-info-panel-window-" + w.name + ".png"));
        EXPECT_TRUE(shown->grab().save(screenshotFolder() + "/real-input-info-panel-" + w.name + ".png"));

        x.click(comment);
        ASSERT_TRUE(x.waitFor([&] { return comment->hasFocus() && shown->isActiveWindow(); }))
            << "the click did not put the caret in the comment";
        x.key(Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(x.waitFor([&] { return !panel.isOpen() && !shown->isVisible(); })) << "Ctrl+W left the panel open";
        x.settle(100);
        EXPECT_TRUE(host->isVisible()) << "Ctrl+W closed the project window behind the panel";
        EXPECT_EQ(DocumentController::shared().documents().size(), 1);
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        x.settle(100);
    }
    QApplication::setPalette(previous);
}

// The settings window opened with Ctrl+, over a project window: Ctrl+W closes it and leaves the
// project window open; Ctrl+W on the project window then closes that.
TEST_F(XvfbRealInputWindow, CtrlWClosesTheSettingsWindowInFrontAndThenTheProjectWindow)
{
    ProjectMainWindow* window = show(classProject());
    ASSERT_TRUE(window);
    QWidget* host = window->window();
    x.key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(x.waitFor([] {
        ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
        return settings && settings->isVisible() && settings->isActiveWindow();
    }, 5000)) << "Ctrl+, did not bring the settings window to the front";
    QPointer<ZervikonSettingsWindow> settings = ZervikonSettingsWindow::existing();
    x.settle(100);

    x.key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(x.waitFor([&] { return !settings || !settings->isVisible(); }, 3000)) << "Ctrl+W left the settings window open";
    x.settle(100);
    EXPECT_TRUE(host->isVisible()) << "Ctrl+W closed the project window behind the settings";
    ASSERT_EQ(DocumentController::shared().documents().size(), 1);

    ASSERT_TRUE(x.activate(host));
    x.key(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(x.waitFor([] { return DocumentController::shared().documents().isEmpty(); }, 3000))
        << "Ctrl+W left the project window open";
}

} // namespace
} // namespace zv::test
