#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisStepPaneTest {

// Records the print and export calls.
struct RecordingActions : AnalysisPrintActions {
    QStringList calls;
    void printA4() override { calls.append("printA4"); }
    void exportPDF() override { calls.append("exportPDF"); }
    void printOverprint(const OverprintCalibration&) override { calls.append("printOverprint"); }
    void exportOverprint(OverprintScope, const OverprintCalibration&) override { calls.append("exportOverprint"); }
};

// The pane over a document of the class, with the window state it reads and writes.
struct Harness {
    explicit Harness(Project project, AnalysisWorkspaceMode mode)
        : document(documentOf(std::move(project))), context(services.contextFor(document))
    {
        state.workStep = WorkStep::analysis;
        state.analysisMode = mode;
        AnalysisStepCallbacks callbacks;
        callbacks.updateState = [this](const std::function<void(WindowState&)>& change) {
            change(state);
            if (pane)
                pane->refresh();
        };
        callbacks.printActions = &actions;
        callbacks.correctionActions = [this](const std::optional<QUuid>& owner) {
            const QString who = owner ? owner->toString() : QStringLiteral("none");
            AnalysisCorrectionActions a;
            a.moveStroke = [this, who](const QUuid& mark, QPointF) { edits.append("moveStroke " + who + " " + mark.toString()); };
            a.saveComment = [this, who](const QUuid&, const QString& text) { edits.append("saveComment " + who + " " + text); };
            return a;
        };
        pane = std::make_unique<AnalysisStepPane>(context, [this]() -> const WindowState& { return state; }, callbacks,
                                                  &cache);
        pane->resize(1000, 760);
        pane->refresh();
    }
    static MarkingDocument documentOf(Project project)
    {
        MarkingDocument value;
        value.project = std::move(project);
        return value;
    }

    WindowServices services;
    ProjectDocument document;
    ProjectWindowContext context;
    WindowState state;
    RecordingActions actions;
    QStringList edits; // the correction callbacks called, with their owner
    AnalysisPDFRenderCache cache;
    std::unique_ptr<AnalysisStepPane> pane;
};

} // namespace AnalysisStepPaneTest

using namespace AnalysisStepPaneTest;

TEST(AnalysisStepPane, DocumentModeShowsEachStudentsOwnDocumentAfterLoading)
{
    Harness h(analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false), AnalysisWorkspaceMode::document);
    AnalysisDocumentPreviewView* preview = h.pane->preview();
    EXPECT_EQ(preview->display(), AnalysisPreview::Display::loading);
    QTRY_VERIFY_WITH_TIMEOUT(preview->pagesReady(), 20000);
    const QByteArray first = preview->renderedData();
    EXPECT_EQ(h.pane->headingTitle()->text(), h.document.project().students.first().name);
    EXPECT_EQ(h.pane->headingPage()->text(), QStringLiteral("Pagina 1"));

    // A second student: loading until his own document is there, never the first one's.
    h.state.analysisStudentID = h.document.project().students[1].id;
    h.pane->refresh();
    EXPECT_EQ(preview->display(), AnalysisPreview::Display::loading);
    QTRY_VERIFY_WITH_TIMEOUT(preview->display() == AnalysisPreview::Display::viewer, 20000);
    EXPECT_NE(preview->renderedData(), first);
    const int renders = h.cache.renders();

    // A correction edit keeps the document and only redraws the layer.
    MarkingDocument changed = h.document.value();
    changed.project.students[1].marks.append(mark(changed.project.questions.first().number,
                                                  changed.project.students[1].pages.first()));
    h.document.write(changed);
    EXPECT_EQ(preview->display(), AnalysisPreview::Display::viewer);
    h.cache.waitForIdle();
    EXPECT_EQ(h.cache.renders(), renders);

    // Back to the first student: answered from the cache.
    h.state.analysisStudentID = h.document.project().students[0].id;
    h.pane->refresh();
    QTRY_VERIFY_WITH_TIMEOUT(preview->display() == AnalysisPreview::Display::viewer, 20000);
    EXPECT_EQ(preview->renderedData(), first);
    EXPECT_EQ(h.cache.renders(), renders);

    h.pane->printButton()->click();
    EXPECT_EQ(h.actions.calls, QStringList{"printA4"});
    EXPECT_EQ(h.pane->headingMenu()->menu()->actions().size(), 2);
    QStringList orders;
    for (const QAction* action : h.pane->sortButton()->menu()->actions())
        orders.append(action->text());
    EXPECT_EQ(orders, (QStringList{"Excel-volgorde", "Voornaam", "Achternaam"}));
}

TEST(AnalysisStepPane, DocumentListMarksAnA4PrintRangeOfQuestions)
{
    Harness h(analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false), AnalysisWorkspaceMode::document);
    h.pane->show();
    QListWidget* list = h.pane->list();
    const auto rowOf = [&](const QString& text, int from) {
        for (int i = from; i < list->count(); ++i)
            if (list->item(i)->text().trimmed() == text)
                return i;
        return -1;
    };
    const Student& second = h.document.project().students[1];
    const int header = rowOf(second.name, 0);
    ASSERT_GE(header, 0);
    const int first = rowOf(QStringLiteral("Opgave 1"), header), third = rowOf(QStringLiteral("Opgave 2b"), header);
    ASSERT_GT(third, first);
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualItemRect(list->item(row)).center());
    };
    click(first, Qt::NoModifier);
    EXPECT_EQ(h.state.analysisStudentID, second.id);
    EXPECT_EQ(h.state.analysisQuestionNumber, QStringLiteral("1"));
    EXPECT_FALSE(h.state.a4PrintRange.isExplicit);
    click(third, Qt::ShiftModifier);
    EXPECT_TRUE(h.state.a4PrintRange.isExplicit);
    EXPECT_EQ(h.state.a4PrintRange.selected.size(), 3);
    const std::optional<QList<PageRef>> pages = AnalysisPrinting::selectedA4ExportPages(h.document.project(), h.state);
    ASSERT_TRUE(pages);
    EXPECT_FALSE(pages->isEmpty());
    EXPECT_TRUE(h.pane->printButton()->isEnabled());
}

TEST(AnalysisStepPane, OverprintModeListsSidesAndPrintsTheOverprint)
{
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    Harness h(project, AnalysisWorkspaceMode::overprint);
    EXPECT_EQ(h.pane->list()->count(), 5) << "a header and four sides";
    EXPECT_EQ(h.pane->list()->item(1)->text().trimmed(), QStringLiteral("Pagina 1"));
    EXPECT_EQ(h.pane->headingTitle()->text(), QStringLiteral("boekje.pdf"));
    QTRY_VERIFY_WITH_TIMEOUT(h.pane->preview()->pagesReady(), 20000);
    QTRY_VERIFY(h.state.visibleOverprintPage.has_value());
    EXPECT_EQ(h.pane->headingPage()->text(), QStringLiteral("Pagina 1"));

    h.pane->printButton()->click();
    EXPECT_EQ(h.actions.calls, QStringList{"printOverprint"});

    QTest::keyClick(h.pane.get(), Qt::Key_Down);
    ASSERT_TRUE(h.state.analysisOverprintPage);
    EXPECT_EQ(h.state.analysisOverprintPage->pageIndex, 1);
    EXPECT_FALSE(h.state.a3PrintRange.isExplicit) << "keys leave the print range alone";
    QTest::keyClick(h.pane.get(), Qt::Key_Up);
    EXPECT_EQ(h.state.analysisOverprintPage->pageIndex, 0);
    const QList<QAction*> items = h.pane->headingMenu()->menu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Afdrukbare marges"));
    items[2]->trigger();
    EXPECT_TRUE(h.state.showPrintableMargins);
    EXPECT_TRUE(h.pane->headingMenu()->menu()->actions()[2]->isChecked());

    const QList<QAction*> orders = h.pane->sortButton()->menu()->actions();
    ASSERT_EQ(orders.size(), 3);
    EXPECT_EQ(orders[2]->text(), QStringLiteral("Bestandsnaam Z–A"));
    orders[2]->trigger();
    EXPECT_EQ(h.state.analysisOverprintSort, AnalysisOverprintSort::nameDescending);
    EXPECT_TRUE(h.pane->sortButton()->menu()->actions()[2]->isChecked());

    Harness none(classProject(), AnalysisWorkspaceMode::overprint);
    EXPECT_EQ(none.pane->list()->count(), 0);
    EXPECT_FALSE(none.pane->printButton()->isEnabled());
    EXPECT_EQ(none.pane->printButton()->toolTip(), QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk."));
    EXPECT_EQ(none.pane->headingTitle()->text(), QStringLiteral("Overdruk"));
    EXPECT_FALSE(none.pane->headingMenu()->isEnabled());
    EXPECT_EQ(none.pane->headingMenu()->toolTip(), QStringLiteral("Selecteer eerst een pagina."));
}

TEST(AnalysisFeedbackSidebar, EditorSavesTypedTextAndEndsOnAnotherSelection)
{
    Project project = classProject({"Sanne Bakker", "Levi Janssen"});
    const ScanFile scan = scanWithPages(2);
    project.scans.append(scan);
    project.students[0].setPages({page(scan, 0)});
    project.students[1].setPages({page(scan, 1)});
    project.students[0].generalComment = QStringLiteral("Goed gedaan");
    WindowState state;
    QList<std::pair<QString, QUuid>> saved;
    AnalysisFeedbackCallbacks callbacks;
    callbacks.save = [&](const QString& text, const QUuid& id) { saved.append({text, id}); };
    callbacks.select = [&](const std::optional<QUuid>& id) { state.feedbackStudentID = id; };
    AnalysisFeedbackSidebarView view(callbacks);
    view.display(project, state, {});
    ASSERT_EQ(view.list()->count(), 3) << "the header and two pupils";
    EXPECT_EQ(view.list()->item(1)->text(), QStringLiteral("Sanne Bakker\nGoed gedaan"));
    EXPECT_EQ(view.list()->item(2)->toolTip(), QStringLiteral("Geen opmerking"));
    EXPECT_EQ(view.contextItems(project.students[0]),
              (QStringList{"Bevestiging intrekken", "Verwijder opmerking"}));
    EXPECT_TRUE(view.contextItems(project.students[1]).isEmpty()) << "a red row has no items";
    EXPECT_FALSE(view.bottomButton()->isEnabled()) << "no graded pupil is waiting for a comment";

    const QUuid levi = project.students[1].id;
    view.beginEditing(levi, std::nullopt);
    view.editor()->setPlainText(QStringLiteral("   "));
    view.beginEditing(levi, QStringLiteral("vervangen?"));
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("   ")) << "reopening keeps the typed text";
    const auto buttons = view.findChildren<QPushButton*>();
    const auto save = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == "Bewaar"; });
    ASSERT_NE(save, buttons.end());
    (*save)->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], (std::pair<QString, QUuid>(QStringLiteral("   "), levi))) << "passed on untrimmed";
    EXPECT_FALSE(view.editing());

    view.beginEditing(levi, std::nullopt);
    state.feedbackStudentID = project.students[0].id;
    view.display(project, state, {});
    EXPECT_FALSE(view.editing()) << "another selection drops the editor without saving";
    EXPECT_EQ(saved.size(), 1);

    project.students[1].generalComment = QStringLiteral("Ook goed");
    view.display(project, state, {});
    EXPECT_FALSE(view.bottomButton()->isEnabled());
    EXPECT_EQ(view.bottomButton()->toolTip(), QStringLiteral("Alle opmerkingen bevestigd"));
}

// The window fills the list before the sidebar has its size: the selected row is brought into
// view once the list is laid out, without scrolling the heading away, and a redraw with the same
// selection leaves the teacher's own scrolling alone.
TEST(AnalysisFeedbackSidebar, RevealWaitsForTheLayoutAndFollowsSelectionChangesOnly)
{
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names.append(QStringLiteral("Leerling %1").arg(i + 1, 2, 10, QChar(u'0')));
    Project project = classProject(names);
    WindowState state;
    std::optional<QString> searched;
    AnalysisFeedbackCallbacks callbacks;
    callbacks.search = [&](const QString& text) { searched = text; };
    AnalysisFeedbackSidebarView view(callbacks);
    view.display(project, state, {});
    view.resize(300, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListWidget* list = view.list();
    auto* reveal = list->findChild<SidebarSelectionReveal*>();
    ASSERT_TRUE(reveal);
    const auto revealed = [&] { return QTest::qWaitFor([&] { return !reveal->isRunning(); }, 2000); };
    ASSERT_TRUE(revealed());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the first pupil is selected and in view";
    EXPECT_GE(list->visualItemRect(list->item(0)).top(), 0) << "the heading is not clipped";

    state.feedbackStudentID = project.students[25].id;
    view.display(project, state, {});
    ASSERT_TRUE(revealed());
    const QRect selected = list->visualItemRect(list->item(view.rowOf(project.students[25].id)));
    EXPECT_TRUE(list->viewport()->rect().contains(selected)) << "a new selection is scrolled into view";

    list->verticalScrollBar()->setValue(0);
    view.display(project, state, {});
    ASSERT_TRUE(revealed());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the same selection does not scroll again";

    QTest::keyClicks(view.searchField(), QStringLiteral("2"));
    EXPECT_EQ(searched, QStringLiteral("2"));
}

TEST(AnalysisStepPane, CorrectionLayersEditTheShownStudentOnlyAndFollowTheProject)
{
    Harness h(analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false), AnalysisWorkspaceMode::document);
    h.pane->show();
    AnalysisDocumentPreviewView* preview = h.pane->preview();
    QTRY_VERIFY_WITH_TIMEOUT(preview->pagesReady(), 20000);
    const Student first = h.document.project().students[0];
    const QList<ScanPaperView*> layers = preview->correctionLayers();
    ASSERT_EQ(layers.size(), first.pages.size()) << "one editable layer per scan page";
    for (const ScanPaperView* layer : layers) {
        EXPECT_TRUE(layer->isVisible());
        EXPECT_EQ(layer->state().mode(), PaperViewState::Mode::correctionOverlay);
    }
    const auto layerWithMarks = [&]() -> ScanPaperView* {
        for (ScanPaperView* layer : preview->correctionLayers())
            if (!layer->state().marks.isEmpty())
                return layer;
        return nullptr;
    };
    ScanPaperView* layer = layerWithMarks();
    ASSERT_TRUE(layer);
    const ErrorMark shown = layer->state().marks.first();
    ASSERT_TRUE(layer->callbacks.onMoveStroke);
    layer->callbacks.onMoveStroke(shown.id, QPointF(0.4, 0.4));
    EXPECT_EQ(h.edits, QStringList{"moveStroke " + first.id.toString() + " " + shown.id.toString()});

    // A changed comment reaches the layer without a new render.
    const QByteArray rendered = preview->renderedData();
    MarkingDocument changed = h.document.value();
    for (ErrorMark& m : changed.project.students[0].marks)
        if (m.id == shown.id)
            m.comment = QStringLiteral("Nieuwe opmerking");
    h.document.write(changed);
    ASSERT_TRUE(layerWithMarks());
    bool found = false;
    for (const ErrorMark& m : layerWithMarks()->state().marks)
        found = found || (m.id == shown.id && m.comment == QStringLiteral("Nieuwe opmerking"));
    EXPECT_TRUE(found);
    EXPECT_EQ(preview->renderedData(), rendered);

    // A gesture that ends after another student was chosen acts on nobody.
    const PaperViewCallbacks held = layerWithMarks()->callbacks;
    h.state.analysisStudentID = h.document.project().students[1].id;
    h.pane->refresh();
    held.onMoveStroke(shown.id, QPointF(0.5, 0.5));
    held.onSaveComment(shown.id, QStringLiteral("te laat"));
    EXPECT_EQ(h.edits.size(), 1);
}

TEST(AnalysisFeedbackSidebar, SortMenuOffersTheReviewFilterOnlyWhileACommentNeedsReview)
{
    Project project = classProject({"Sanne Bakker", "Levi Janssen", "Noor de Vries"});
    const ScanFile scan = scanWithPages(3);
    project.scans.append(scan);
    for (int i = 0; i < 3; ++i)
        project.students[i].setPages({page(scan, i)});
    project.students[0].generalComment = QStringLiteral("Goed gedaan");
    project.students[1].generalCommentProposal = QStringLiteral("Netjes");
    WindowState state;
    state.feedbackIssuesOnly = true;
    std::optional<StudentSort> sorted;
    int toggles = 0;
    AnalysisFeedbackCallbacks callbacks;
    callbacks.sort = [&](StudentSort order) { sorted = order; };
    callbacks.toggleIssuesOnly = [&] { ++toggles; };
    AnalysisFeedbackSidebarView view(callbacks);
    view.resize(300, 600);
    view.display(project, state, {});
    const auto menuItems = [&] {
        QList<QAction*> items;
        for (QAction* action : view.sortButton()->menu()->actions())
            if (!action->isSeparator())
                items.append(action);
        return items;
    };
    QList<QAction*> items = menuItems();
    ASSERT_EQ(items.size(), 4);
    QStringList titles;
    for (const QAction* action : items)
        titles.append(action->text());
    EXPECT_EQ(titles, (QStringList{"Excel-volgorde", "Voornaam", "Achternaam", "Alleen oranje en rode opmerkingen"}));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[3]->isEnabled());
    EXPECT_TRUE(items[3]->isChecked());
    EXPECT_EQ(view.rowOf(project.students[0].id), -1) << "a confirmed comment is filtered out";
    EXPECT_GT(view.rowOf(project.students[1].id), 0);
    items[3]->trigger();
    items[2]->trigger();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(sorted, StudentSort::surname);

    // Everyone confirmed: the filter no longer applies, is disabled with its reason, and the
    // completion badge replaces the generate button.
    project.students[1].generalComment = QStringLiteral("Netjes");
    project.students[2].generalComment = QStringLiteral("Prima");
    view.display(project, state, {});
    items = menuItems();
    EXPECT_FALSE(items[3]->isEnabled());
    EXPECT_FALSE(items[3]->isChecked());
    EXPECT_EQ(items[3]->toolTip(), QStringLiteral("Er zijn geen opmerkingen meer om te controleren."));
    EXPECT_GT(view.rowOf(project.students[0].id), 0);
    EXPECT_TRUE(AnalysisFeedback::issuesFilterNeedsSwitchingOff(project, state));
    EXPECT_FALSE(view.bottomButton()->isEnabled());
    EXPECT_EQ(view.bottomButton()->accessibleName(), QStringLiteral("Alle opmerkingen bevestigd"));
}
