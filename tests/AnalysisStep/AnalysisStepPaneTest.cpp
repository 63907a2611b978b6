// The analysis step's document and overprint modes in a project window of the class: previews that
// load per pupil and draw like the exports, zoom that stays, corrections edited and dragged between
// pages in the preview, print ranges that reach the export, and the overprint keys over the
// sidebar's rows. The comment list of the statistics mode as a view of its own.
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Canvas/WorkspacePDFZoom.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/ResultsView/ResultsView.h"
#include "tests/support/Appearance.h"
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "Zervikon/Workflow/WidgetWorkflowPresenter.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/AnalysisWindow.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/ThemedMenus.h"
#include "tests/support/MessageBoxAnswers.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/ScratchMount.h"

#include <QContextMenuEvent>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUndoStack>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisStepPaneTest {

// The class is read from the shared test data, whose directory the build supplies as a string
// literal joined to the file name. With `booklet` set the fixture is asked for the A3 variant that
// the overprint tests need.
Project analysisKlas(bool booklet = false)
{
    return analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), booklet);
}

// Ink of a colour, apart from the grey of paper and pencil and the blue of pens.
bool isGreen(QRgb c) { return qGreen(c) > 90 && qGreen(c) > qRed(c) + 50 && qGreen(c) > qBlue(c) + 50; }
// Full magenta (255, 0, 255) passes, since 0 + 80 < 255. A grey such as (200, 200, 200) fails
// because 280 is not below 200, and a blue pen fails on its low red.
bool isMagenta(QRgb c) { return qRed(c) > 150 && qBlue(c) > 50 && qGreen(c) + 80 < qRed(c); }

// The area is clipped to the image first, so a region that sticks out adds nothing and no pixel
// outside the image is read. The loops include right() and bottom(), which in a QRect are the last
// pixels inside.
int countPixels(const QImage& image, const QRect& area, bool (*test)(QRgb))
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}

// Of the green pixels of `a` in `area`, the share with a green pixel of `b` within `reach` pixels.
double greenAgreement(const QImage& a, const QImage& b, const QRect& area, int reach)
{
    // Measures one direction only: green that `b` has and `a` lacks does not lower the result.
    // Callers that want the same drawing have to ask twice, with the images swapped.
    int inA = 0, matched = 0;
    const QRect r = area.intersected(a.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!isGreen(a.pixel(x, y)))
                continue;
            ++inA;
            // The search covers a square of 2 * reach + 1 pixels a side, so a reach of 3 looks at
            // up to 49 pixels and stops at the first match. Neighbours may lie outside `b`, hence
            // the bounds check before reading.
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; ++dy)
                for (int dx = -reach; dx <= reach && !found; ++dx)
                    found = b.rect().contains(x + dx, y + dy) && isGreen(b.pixel(x + dx, y + dy));
            matched += found ? 1 : 0;
        }
    // Without green in `a` the share is 0 and not 1, so a region where nothing was drawn fails a
    // minimum instead of passing it. 18 matches among 20 pixels give 0.9.
    return inA == 0 ? 0 : double(matched) / inA;
}

// What the viewer shows of page `index`, corrections included, at its size on screen.
QImage shownPage(ReferencePDFView* viewer, qint64 index)
{
    // The frame is in viewport coordinates and is cut to what is visible. A page scrolled partly
    // out of view therefore gives a smaller image, in which unit coordinates no longer fit.
    const QRect frame = viewer->pageFrame(index).toAlignedRect().intersected(viewer->viewport()->rect());
    return viewer->viewport()->grab(frame).toImage().convertToFormat(QImage::Format_RGB32);
}

// A unit rectangle of a page mapped into an image of that page.
QRect onImage(const QRectF& unit, const QSize& size)
{
    // toAlignedRect rounds outwards, so ink on the border stays inside. In an image 1001 pixels
    // wide, x = 0.1 with width 0.05 runs from 100.1 to 150.15 and becomes the pixels 100 to 150.
    return QRectF(unit.x() * size.width(), unit.y() * size.height(), unit.width() * size.width(),
                  unit.height() * size.height())
        .toAlignedRect();
}

// The heading menu item titled `title`.
void chooseHeadingItem(AnalysisStepPane* pane, const QString& title)
{
    // Does nothing when no item has the title, so callers have to check the effect of the choice
    // themselves.
    for (QAction* action : pane->headingMenu()->menu()->actions())
        if (action->text() == title) {
            action->trigger(); // the menu is made anew meanwhile
            return;
        }
}

// The sign of `steps` gives the direction and its size the number of notches. Qt counts 120 for
// one notch of a common mouse wheel. The notches go out as separate events, so a zoom factor per
// notch multiplies: five notches in at 1.1 make about 1.61.
void ctrlWheel(QWidget* viewport, int steps)
{
    const QPointF at = QRectF(viewport->rect()).center();
    for (int i = 0; i < std::abs(steps); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
}

// The sides the overprint sidebar lists, in its order.
QList<AnalysisOverprintPage> listedSides(AnalysisStepPane* pane)
{
    QList<AnalysisOverprintPage> sides;
    for (int i = 0; i < pane->list()->count(); ++i) {
        // Rows of sides carry a pair of scan id and page index under this role. A header has no
        // such pair and is skipped, so the result can be shorter than the list.
        const QList<QVariant> key = pane->list()->item(i)->data(Qt::UserRole + 1).toList();
        if (key.size() == 2)
            sides.append({key[0].toUuid(), key[1].toLongLong()});
    }
    return sides;
}

// The analysis step opens once an answer is graded: the first pupil's, on the first scan's first page.
Project withOneAssessedAnswer(Project project)
{
    // The project is taken by value, so the caller's copy stays as it was. It must have a student,
    // a question and a scan, since the first of each is used unchecked.
    project.students[0].setPages({PageRef{project.scans.first().id, 0}});
    project.students[0].scores.insert(project.questions.first().number, 1);
    return project;
}

} // namespace AnalysisStepPaneTest

using namespace AnalysisStepPaneTest;

TEST(AnalysisStepWindow, DocumentModeShowsEachStudentsOwnDocumentAfterLoading)
{
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document);
    ASSERT_TRUE(w.pane());
    AnalysisDocumentPreviewView* preview = w.preview();
    ASSERT_TRUE(w.waitForPreview());
    // The bytes serve as the identity of the document: later comparisons tell by them whether
    // another pupil's work or the same document is shown.
    const QByteArray first = preview->renderedData();
    EXPECT_EQ(w.pane()->headingTitle()->text(), w.project().students.first().name);
    EXPECT_EQ(w.pane()->headingPage()->text(), QStringLiteral("Pagina 1"));
    // This cache is shared by the whole process and may hold renders of other windows. The counts
    // below are therefore compared with an earlier reading and not with fixed numbers.
    AnalysisPDFRenderCache& cache = AnalysisPDFRenderCache::shared();

    // A second student, chosen in the list: loading until his own document is there.
    const Student second = w.project().students[1];
    // Each pupil has a row with this question title, so the search for it starts at the row of the
    // pupil's name. Without that start the first pupil's row would be found.
    w.clickRow(w.row(QStringLiteral("Opgave 1"), w.row(second.name)));
    ASSERT_EQ(w.state().analysisStudentID, second.id);
    EXPECT_EQ(preview->display(), AnalysisPreview::Display::loading) << "never the first student's document";
    ASSERT_TRUE(w.waitForPreview());
    EXPECT_NE(preview->renderedData(), first);
    const int renders = cache.renders();

    // A correction edit keeps the document and only redraws the layer.
    MarkingDocument changed = w.document.value();
    // The mark goes on a page of the pupil being shown, so the open preview has to take it up.
    changed.project.students[1].marks.append(mark(changed.project.questions.first().number, second.pages.first()));
    w.document.write(changed);
    EXPECT_EQ(preview->display(), AnalysisPreview::Display::viewer);
    // A render started in the background has to end before the counts are compared, or it would go
    // unnoticed.
    cache.waitForIdle();
    EXPECT_EQ(cache.renders(), renders);

    // Back to the first student: answered from the cache.
    w.clickRow(w.row(QStringLiteral("Opgave 1"), w.row(w.project().students[0].name)));
    ASSERT_TRUE(w.waitForPreview());
    EXPECT_EQ(preview->renderedData(), first);
    // The first pupil's document must still be cached, so returning to him adds nothing to the
    // count taken after the second pupil's render.
    EXPECT_EQ(cache.renders(), renders);

    EXPECT_EQ(w.pane()->headingMenu()->menu()->actions().size(), 2);
    QStringList orders;
    for (const QAction* action : w.pane()->sortButton()->menu()->actions())
        orders.append(action->text());
    EXPECT_EQ(orders, (QStringList{"Excel-volgorde", "Voornaam", "Achternaam"}));

    // A pupil marked missing has no document to show.
    changed = w.document.value();
    // The pages are removed as well as the status set, so there is nothing left to draw and the
    // placeholder has to give the reason.
    changed.project.students[2].setPages({});
    changed.project.students[2].assignmentStatus = StudentAssignmentStatus::missing;
    w.document.write(changed);
    w.clickRow(w.row(w.project().students[2].name));
    EXPECT_EQ(preview->placeholderText(), QStringLiteral("Toets ontbreekt"));
    // Asks whether the label would show if the pane did, which does not depend on the window being
    // on screen.
    EXPECT_FALSE(w.pane()->headingPage()->isVisibleTo(w.pane()));
}

// The print range of the sidebar is what the A4 export writes, in project page order.
TEST(AnalysisStepWindow, TheSidebarsPrintRangeIsWhatTheExportWrites)
{
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document);
    const Student& second = w.project().students[1];
    // Start for the row searches below; question titles repeat under each pupil.
    const int header = w.row(second.name);
    ASSERT_GE(header, 0);
    const int first = w.row(QStringLiteral("Opgave 1"), header), third = w.row(QStringLiteral("Opgave 2b"), header);
    ASSERT_GT(third, first);
    w.clickRow(first);
    EXPECT_EQ(w.state().analysisStudentID, second.id);
    EXPECT_EQ(w.state().analysisQuestionNumber, QStringLiteral("1"));
    EXPECT_FALSE(w.state().a4PrintRange.isExplicit);
    // The plain click before it is the anchor. Shift takes the rows from there to here, so 1, 2a
    // and 2b make the three selected entries.
    w.clickRow(third, Qt::ShiftModifier);
    EXPECT_TRUE(w.state().a4PrintRange.isExplicit);
    EXPECT_EQ(w.state().a4PrintRange.selected.size(), 3);
    EXPECT_TRUE(w.pane()->printButton()->isEnabled());

    const std::optional<QList<PageRef>> pages = AnalysisPrinting::selectedA4ExportPages(w.project(), w.state());
    // Dereferenced below, so it must hold a list: no value would mean that no range is set.
    ASSERT_TRUE(pages && !pages->isEmpty());
    const QList<QByteArray> files = w.a4Export();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(pdf::RasterDocument(files.first()).pageCount(), pages->size())
        << "only the pages of the marked rows, not the class";
    // Guards the count above, which would also match if the range were ignored and the pupil's
    // pages happened to be the whole project.
    EXPECT_LT(pages->size(), w.project().allPages().size());

    // Ctrl-click takes one row out and keeps the range; a plain click ends it, and the export
    // writes the whole class again.
    const int middle = w.row(QStringLiteral("Opgave 2a"), header);
    ASSERT_TRUE(middle > first && middle < third);
    w.clickRow(middle, Qt::ControlModifier);
    EXPECT_TRUE(w.state().a4PrintRange.isExplicit);
    EXPECT_EQ(w.state().a4PrintRange.selected.size(), 2);
    EXPECT_FALSE(w.state().a4PrintRange.selected.contains(GradingSidebarSelection{second.id, QStringLiteral("2a")}));
    w.clickRow(middle);
    EXPECT_FALSE(w.state().a4PrintRange.isExplicit);
    EXPECT_FALSE(AnalysisPrinting::selectedA4ExportPages(w.project(), w.state()));
    // Read after the plain click ended the range, so more pages than the marked rows had must come
    // out.
    EXPECT_GT(pdf::RasterDocument(w.a4Export().first()).pageCount(), pages->size());
}

// The overprint sidebar's range: Shift-click marks the listed sides from the one clicked before,
// and the A3 export then prints only those sides.
TEST(AnalysisStepWindow, TheOverprintSidebarsRangeIsWhatTheA3ExportPrints)
{
    // Two sheets give four sides, listed as Pagina 1 to 4 under one header. That makes Pagina 2
    // and Pagina 3 the entries 1 and 2 of the list of sides.
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::overprint);
    ASSERT_TRUE(w.waitForPreview());
    const QList<AnalysisOverprintPage> sides = listedSides(w.pane());
    ASSERT_EQ(sides.size(), 4);
    const int first = w.row(QStringLiteral("Pagina 2")), last = w.row(QStringLiteral("Pagina 3"));
    ASSERT_GT(last, first);
    w.clickRow(first);
    EXPECT_FALSE(w.state().a3PrintRange.isExplicit);
    // Counted while no range is set and used only in the message of the last check. The export
    // item makes its PDF when build() is called.
    const int everySide = pdf::RasterDocument(w.actions().overprintExportFiles(OverprintScope::batch, {}).first().build()).pageCount();
    w.clickRow(last, Qt::ShiftModifier);
    EXPECT_TRUE(w.state().a3PrintRange.isExplicit);
    EXPECT_EQ(w.state().a3PrintRange.selected, (QSet<AnalysisOverprintPage>{sides[1], sides[2]}));
    // Asked for again after the Shift-click, because the item obtained before it was made without
    // the range.
    const QList<PDFExportFiles::Item> printed = w.actions().overprintExportFiles(OverprintScope::batch, {});
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(pdf::RasterDocument(printed.first().build()).pageCount(), 2) << "the two marked sides of " << everySide;
}

TEST(AnalysisStepWindow, OverprintModeListsSidesAndShowsItsEmptyState)
{
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    {
        // The window lives in its own block, so it is gone before the second one opens with a
        // class that has no booklet.
        AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::overprint);
        EXPECT_EQ(w.pane()->list()->count(), 5) << "a header and four sides";
        EXPECT_EQ(w.pane()->list()->item(1)->text().trimmed(), QStringLiteral("Pagina 1"));
        EXPECT_EQ(w.pane()->headingTitle()->text(), QStringLiteral("boekje.pdf"));
        ASSERT_TRUE(w.waitForPreview());
        // The preview tells the side it opened at, which the sidebar then highlights.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.state().visibleOverprintPage.has_value(); }, 5000));
        EXPECT_EQ(w.pane()->headingPage()->text(), QStringLiteral("Pagina 1"));
        EXPECT_TRUE(w.pane()->printButton()->isEnabled());

        const QList<QAction*> items = w.pane()->headingMenu()->menu()->actions();
        ASSERT_EQ(items.size(), 3);
        EXPECT_EQ(items[2]->text(), QStringLiteral("Afdrukbare marges"));
        items[2]->trigger();
        EXPECT_TRUE(w.state().showPrintableMargins);
        // The menu is read again after the trigger and not through `items`, because choosing an
        // entry can rebuild it and leave the old actions behind.
        EXPECT_TRUE(w.pane()->headingMenu()->menu()->actions()[2]->isChecked());

        const QList<QAction*> orders = w.pane()->sortButton()->menu()->actions();
        ASSERT_EQ(orders.size(), 3);
        EXPECT_EQ(orders[2]->text(), QStringLiteral("Bestandsnaam Z–A"));
        orders[2]->trigger();
        EXPECT_EQ(w.state().analysisOverprintSort, AnalysisOverprintSort::nameDescending);
        // Read anew for the same reason: the sort menu may have been rebuilt by the choice.
        EXPECT_TRUE(w.pane()->sortButton()->menu()->actions()[2]->isChecked());
    }

    // Without A3 scans the list, the print button, the heading and the preview each have to show
    // an empty state, with the reason in the tooltip or placeholder.
    AnalysisWindow none(analysisKlas(), AnalysisWorkspaceMode::overprint);
    EXPECT_EQ(none.pane()->list()->count(), 0);
    EXPECT_FALSE(none.pane()->printButton()->isEnabled());
    EXPECT_EQ(none.pane()->printButton()->toolTip(), QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk."));
    EXPECT_EQ(none.pane()->headingTitle()->text(), QStringLiteral("Overdruk"));
    EXPECT_FALSE(none.pane()->headingMenu()->isEnabled());
    EXPECT_EQ(none.pane()->headingMenu()->toolTip(), QStringLiteral("Selecteer eerst een pagina."));
    EXPECT_EQ(none.preview()->placeholderText(),
              QStringLiteral("Geen A3-bladen\nImporteer dubbelzijdige A3-scans om de overdruk te bekijken."));
}

TEST(AnalysisStepWindow, CorrectionLayersEditTheShownStudentOnlyAndFollowTheProject)
{
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document);
    ASSERT_TRUE(w.waitForPreview());
    const Student first = w.project().students[0];
    // Searches the current layers at each call, since a change to the project may replace them or
    // their marks. Returns null when no layer carries a mark, so callers assert on it first.
    const auto layerWithMarks = [&]() -> ScanPaperView* {
        for (ScanPaperView* layer : w.preview()->correctionLayers())
            if (!layer->state().marks.isEmpty())
                return layer;
        return nullptr;
    };
    ScanPaperView* layer = layerWithMarks();
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isVisible());
    EXPECT_EQ(layer->state().mode(), PaperViewState::Mode::correctionOverlay);
    const ErrorMark shown = layer->state().marks.first();
    // Looks the mark up by id in the project it is given, so one helper reads the state before and
    // after an edit. A mark that has gone comes back as a default one.
    const auto markOf = [&](const Project& p) {
        for (const ErrorMark& m : p.students[0].marks)
            if (m.id == shown.id)
                return m;
        return ErrorMark{};
    };
    // The callback is called directly, in place of a mouse drag, and calling an empty
    // std::function would throw.
    ASSERT_TRUE(layer->callbacks.onMoveStroke);
    const int undo = w.document.undoStack().count();
    layer->callbacks.onMoveStroke(shown.id, QPointF(0.4, 0.45));
    EXPECT_EQ(QPointF(markOf(w.project()).x, markOf(w.project()).y), QPointF(0.4, 0.45));
    EXPECT_EQ(w.document.undoStack().count(), undo + 1) << "one undoable edit";

    // A changed comment reaches the layer without a new render.
    const QByteArray rendered = w.preview()->renderedData();
    MarkingDocument changed = w.document.value();
    // Only the comment changes. The layer draws it, so the rendered background must stay the same
    // bytes.
    for (ErrorMark& m : changed.project.students[0].marks)
        if (m.id == shown.id)
            m.comment = QStringLiteral("Nieuwe opmerking");
    w.document.write(changed);
    ASSERT_TRUE(layerWithMarks());
    bool found = false;
    for (const ErrorMark& m : layerWithMarks()->state().marks)
        found = found || (m.id == shown.id && m.comment == QStringLiteral("Nieuwe opmerking"));
    EXPECT_TRUE(found);
    EXPECT_EQ(w.preview()->renderedData(), rendered);

    // A gesture that ends after another student was chosen acts on nobody.
    const PaperViewCallbacks held = layerWithMarks()->callbacks;
    w.clickRow(w.row(w.project().students[1].name));
    ASSERT_EQ(w.state().analysisStudentID, w.project().students[1].id);
    // `held` was copied while the first pupil was shown. His mark still exists in the project, so
    // only the check on the shown pupil keeps these two calls from moving it to (0.5, 0.5) and
    // replacing its comment.
    held.onMoveStroke(shown.id, QPointF(0.5, 0.5));
    held.onSaveComment(shown.id, QStringLiteral("te laat"));
    EXPECT_EQ(QPointF(markOf(w.project()).x, markOf(w.project()).y), QPointF(0.4, 0.45));
    EXPECT_EQ(markOf(w.project()).comment, QStringLiteral("Nieuwe opmerking"));
}

namespace AnalysisStepPaneTest {

// One place to compare ink in: `what` names it in failure messages, and `unit` gives its rectangle
// as shares of the page, so it fits images of different sizes.
struct InkRegion {
    QString what;
    QRectF unit; // on the rendered page
};

// Compares the preview's page `index` (as the viewer shows it) with the export's page `exported`
// in every region: both draw green ink there, in the same places; the preview draws no magenta.
void compareWithExport(AnalysisWindow& w, qint64 index, const QByteArray& exportPDF, int exported,
                       const QList<InkRegion>& regions)
{
    SCOPED_TRACE(("page " + QString::number(index)).toStdString());
    const QImage shown = shownPage(w.viewer(), index);
    ASSERT_FALSE(shown.isNull());
    // The grab holds only what the viewport shows, so a cut page would shift the regions. The
    // margin of one pixel allows for page frames that do not lie on whole pixels.
    ASSERT_TRUE(QRectF(w.viewer()->viewport()->rect()).adjusted(-1, -1, 1, 1).contains(w.viewer()->pageFrame(index)))
        << "the page is whole in view";
    // The export is drawn at about the size on screen and then stretched to exactly that size. A
    // unit region then covers the same pixels in both images, and the reach of the comparison
    // means the same distance.
    const QImage paper = pdf::RasterDocument(exportPDF)
                             .render(exported, std::max(shown.width(), shown.height()))
                             .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(countPixels(shown, shown.rect(), isMagenta), 0) << "no magenta ink in the preview";
    for (const InkRegion& region : regions) {
        SCOPED_TRACE(region.what.toStdString());
        const QRect area = onImage(region.unit, shown.size());
        const int inPreview = countPixels(shown, area, isGreen), inExport = countPixels(paper, area, isGreen);
        // Both counts must be above zero before agreement says anything; they also tell which of
        // the two drawings lacks the ink.
        EXPECT_GT(inPreview, 0);
        EXPECT_GT(inExport, 0);
        // Asked both ways, because one direction passes when the other image has extra ink. A
        // reach of 3 pixels absorbs differences in smoothing and scaling between the screen and
        // the rendered PDF.
        const double previewInExport = greenAgreement(shown, paper, area, 3);
        const double exportInPreview = greenAgreement(paper, shown, area, 3);
        std::printf("[ink] %s: %d preview, %d export green pixels; %.2f / %.2f agree\n", qPrintable(region.what),
                    inPreview, inExport, previewInExport, exportInPreview);
        EXPECT_GE(previewInExport, 0.9);
        EXPECT_GE(exportInPreview, 0.9);
    }
}

// Maps a rectangle given in shares of the scan image to shares of the page that holds the image.
// With an image at (0.1, 0.1) of size 0.8 by 0.8, a box at (0.5, 0.5) of size 0.05 lands at (0.5,
// 0.5) with size 0.04.
QRectF within(const QRectF& image, const QRectF& unit)
{
    return QRectF(image.x() + unit.x() * image.width(), image.y() + unit.y() * image.height(),
                  unit.width() * image.width(), unit.height() * image.height());
}

// Makes a square round the centre of each mark: with size 0.05, a mark at x = 0.4 covers 0.375 to
// 0.425 of the image. Marks that draw no glyph are left out, since a region without ink would fail
// the comparison.
QList<InkRegion> markRegions(const PageCorrections& corrections, const QRectF& image, double size)
{
    QList<InkRegion> regions;
    for (const ErrorMark& m : corrections.marks)
        if (m.drawsCorrectionGlyph())
            regions.append({QStringLiteral("mark %1").arg(m.questionID),
                            within(image, QRectF(m.x - size / 2, m.y - size / 2, size, size))});
    return regions;
}

// Opens the preview's pages whole ("Toon hele pagina") and checks that it and its correction
// layers have the project's green ink.
void showWholePagesInGreen(AnalysisWindow& w)
{
    // Waits twice: the first document must be there before the menu item is chosen, and the layers
    // are checked only after the new page size has settled.
    ASSERT_TRUE(w.waitForPreview());
    chooseHeadingItem(w.pane(), QStringLiteral("Toon hele pagina"));
    ASSERT_TRUE(w.waitForPreview());
    EXPECT_EQ(w.preview()->preview().correctionInk, QColor(0, 160, 0));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(w.preview()->correctionLayers().isEmpty());
    for (const ScanPaperView* layer : w.preview()->correctionLayers())
        EXPECT_EQ(layer->state().guideInk, QColor(0, 160, 0));
}

} // namespace AnalysisStepPaneTest

// The preview draws the corrections as the exports print them: in the project's correction colour,
// with the provisional grade on the A4 pages, on the same places.
TEST(AnalysisStepWindow, PreviewsDrawInTheProjectsInkWithTheGradeAsTheExportsDo)
{
    // Hexadecimal 00A000 is (0, 160, 0), the colour the helper above expects; the two have to
    // change together. It also passes the test for green ink, while the default colour counts as
    // magenta.
    const ProjectExportOptions green(QStringLiteral("00A000"), ExamPaperFooterLanguage::dutch);
    Project project = analysisKlas();
    ASSERT_FALSE(project.students.isEmpty());
    project.exportOptions = green;
    const Student pupil = project.students.first();
    {
        AnalysisWindow w(project, AnalysisWorkspaceMode::document);
        // An ASSERT inside a helper leaves only that helper. This wrapper ends the test as well,
        // so nothing below works with a preview that did not open.
        ASSERT_NO_FATAL_FAILURE(showWholePagesInGreen(w));
        const AnalysisDocumentPreview& preview = w.preview()->preview();

        // The export of this pupil's pages, through the print range of the sidebar.
        w.controller().update([&](WindowState& s) {
            // Marking each question of the pupil brings in the pages of his answers and leaves out
            // those of his classmates.
            s.a4PrintRange.isExplicit = true;
            for (const Question& q : w.project().questions)
                s.a4PrintRange.selected.insert(GradingSidebarSelection{pupil.id, q.number});
        });
        // Dereferenced without a check because the range was made explicit just above.
        const QList<PageRef> exported = *AnalysisPrinting::selectedA4ExportPages(w.project(), w.state());
        const QList<QByteArray> files = w.a4Export();
        ASSERT_FALSE(files.isEmpty());

        int grades = 0;
        for (qint64 i = 0; i < preview.correctionPages.size(); ++i) {
            const PageRef page = preview.correctionPages[i];
            if (page.scanID != w.project().scans.first().id || !exported.contains(page))
                continue; // the first export file holds the A4 scans
            // The corrections are taken from the preview's own data, so the regions lie where the
            // preview believes its marks and labels are; the export has to agree with that.
            const PageCorrections corrections = preview.pageCorrections.value(page);
            QList<ExamPaperAnnotation> gradeLabels;
            for (const ExamPaperAnnotation& a : corrections.paperAnnotations)
                if (a.kind == ExamPaperAnnotationKind::grade)
                    gradeLabels.append(a);
            grades += gradeLabels.size();
            // A page without marks and without a grade has no region where ink could be demanded.
            if (corrections.marks.isEmpty() && gradeLabels.isEmpty())
                continue;
            // The viewer is grabbed as it stands on screen, so the page has to be brought into
            // view and settled first.
            w.viewer()->goToPage(i);
            ASSERT_TRUE(w.waitForPreview());
            // Marks and label boxes are placed relative to the scan image, and these bounds give
            // the place of that image on the rendered page.
            const QRectF image = w.preview()->renderedDocument()->imageBounds.value(i);
            QList<InkRegion> regions = markRegions(corrections, image, 0.05);
            for (const ExamPaperAnnotation& grade : gradeLabels)
                regions.append({QStringLiteral("grade ") + grade.text, within(image, grade.box)});
            // The page number in the export file is the position among the exported pages of the
            // same scan, because an export file holds the pages of one scan. The preview's index
            // counts the pupil's pages and can differ.
            QList<PageRef> inFirstFile;
            for (const PageRef& p : exported)
                if (p.scanID == page.scanID)
                    inFirstFile.append(p);
            compareWithExport(w, i, files.first(), int(inFirstFile.indexOf(page)), regions);
        }
        // Counted over the pages visited, so a grade repeated on a second page would make 2 and a
        // missing one 0.
        EXPECT_EQ(grades, 1) << "the provisional grade, once, as on the exported pages";
    }

    // The A3 overprint of the booklet: the first side as the test sheet prints it.
    project = analysisKlas(true);
    // The project was replaced by the booklet class, so the green has to be set again.
    project.exportOptions = green;
    AnalysisWindow w(project, AnalysisWorkspaceMode::overprint);
    ASSERT_NO_FATAL_FAILURE(showWholePagesInGreen(w));
    const AnalysisDocumentPreview& preview = w.preview()->preview();
    const QList<PDFExportFiles::Item> sheets = w.actions().overprintExportFiles(OverprintScope::testSheet, {});
    ASSERT_EQ(sheets.size(), 1);
    QList<InkRegion> regions;
    const PDFOverprintSide& side = preview.source.sides.first();
    // Each half has its own scan page or none. Its marks are placed with the image bounds of that
    // half, moved by the side's offset, which is where the sheet prints them.
    for (const bool right : {false, true}) {
        const PDFOverprintHalf& half = right ? side.right : side.left;
        if (half.scanPageIndex)
            regions += markRegions(preview.pageCorrections.value(PageRef{*preview.overprintScanID, *half.scanPageIndex}),
                                   PDFSupport::a3OverprintImageBounds(right, side.offsetMM), 0.05);
    }
    ASSERT_FALSE(regions.isEmpty()) << "the first sheet carries marks";
    // Page 0 of the viewer and page 0 of the test sheet are both the first side, the one the
    // regions were made for.
    compareWithExport(w, 0, sheets.first().build(), 0, regions);
}

// Ctrl+wheel zooms the preview of either mode; the zoom stays when the arrow keys step on to the
// next pupil, is stored in the window placement under the mode's pane, and comes back when the
// step's pane is made anew.
TEST(AnalysisStepWindow, ZoomStaysForTheNextPupilReachedByArrowKeyInEitherMode)
{
    // `pane` is the key under which the mode's zoom is stored, so each mode is checked against its
    // own entry.
    struct Case {
        AnalysisWorkspaceMode mode;
        const char* pane;
    };
    for (const Case& c : {Case{AnalysisWorkspaceMode::document, "analysis.document"},
                          Case{AnalysisWorkspaceMode::overprint, "analysis.overprint"}}) {
        SCOPED_TRACE(c.pane);
        const bool overprint = c.mode == AnalysisWorkspaceMode::overprint;
        AnalysisWindow w(analysisKlas(overprint), c.mode, QSize(1280, 900));
        ASSERT_TRUE(w.waitForPreview());
        // The pupil whose work is shown: the document's, or the owner of the overprint side.
        const auto shownPupil = [&]() -> QUuid {
            if (!overprint)
                return w.state().analysisStudentID.value_or(QUuid());
            // The owner is the student whose pages include the scan page of one of the halves, the
            // left one tried first. Without a chosen side the first one counts. A side that
            // belongs to nobody gives a null id, which the check after the first key press
            // catches.
            const AnalysisDocumentPreview& preview = w.preview()->preview();
            const qint64 side = w.state().analysisOverprintPage ? w.state().analysisOverprintPage->pageIndex : 0;
            const PDFOverprintSide& shown = preview.source.sides.value(side);
            for (const std::optional<qint64>& index : {shown.left.scanPageIndex, shown.right.scanPageIndex})
                for (const Student& s : w.project().students)
                    if (index && preview.overprintScanID && s.pages.contains(PageRef{*preview.overprintScanID, *index}))
                        return s.id;
            return QUuid();
        };
        // Measured against the scale that fits the page's width, so the number can be compared
        // between documents with other page sizes. The viewer is asked for at each call, so the
        // reading is also right once the pane has been made anew.
        const auto magnification = [&] { return w.viewer()->scale() / w.viewer()->widthFitScale(); };
        const double fitted = magnification();
        ctrlWheel(w.viewer()->viewport(), 5);
        const double zoomed = magnification();
        // Five notches of 1.1 multiply to 1.61051.
        EXPECT_NEAR(zoomed / fitted, std::pow(1.1, 5), 0.01);
        // Read from the document and not from the viewer, which shows that the zoom was written
        // down where a new pane can find it.
        const PDFWorkspaceView remembered =
            w.document.value().windowPlacement()->workspacePDFViews().value(QString::fromLatin1(c.pane));
        EXPECT_EQ(remembered.zoom.kind, PDFWorkspaceZoom::Kind::magnified);
        EXPECT_NEAR(remembered.zoom.factor, zoomed, 0.01);

        const QByteArray shownFirst = w.preview()->renderedData();
        w.key(Qt::Key_Down);
        const QUuid first = shownPupil();
        ASSERT_FALSE(first.isNull());
        // One press may only reach the next answer or the next side of the same pupil, so the key
        // is repeated until the owner changes. The limit of 20 ends the loop if that does not
        // happen, and the assertion after it reports it.
        for (int press = 0; press < 20 && shownPupil() == first; ++press)
            w.key(Qt::Key_Down);
        ASSERT_NE(shownPupil(), first) << "the arrows reach the next pupil";
        ASSERT_TRUE(w.waitForPreview());
        // The overprint of two pupils in one booklet is the same document, so there the page
        // reached is compared. In document mode the bytes have to differ.
        if (overprint)
            EXPECT_EQ(w.viewer()->currentPage(), w.state().analysisOverprintPage->pageIndex) << "at the pupil's side";
        else
            EXPECT_NE(w.preview()->renderedData(), shownFirst) << "the pupil's own document";
        EXPECT_NEAR(magnification(), zoomed, 0.01) << "the next pupil at the same zoom";

        w.controller().selectWorkStepNow(WorkStep::marking);
        w.controller().selectWorkStepNow(WorkStep::analysis);
        ASSERT_TRUE(w.waitForPreview());
        EXPECT_NEAR(magnification(), zoomed, 0.01) << "the step's pane made anew";
    }
}

namespace AnalysisStepPaneTest {

// Drags with the mouse from `grip` on `source` to `drop` on `target`, in ten steps.
void dragBetweenPapers(ScanPaperView* source, QPointF grip, ScanPaperView* target, QPointF drop)
{
    // While the button is held, Qt sends the moves to the widget that was pressed. The drop point
    // is therefore expressed in the coordinates of `source`, by way of the screen, and may lie
    // outside its rectangle.
    const QPointF to = source->mapFromGlobal(target->mapToGlobal(drop.toPoint()));
    // Ten moves pass the distance at which a drag begins and cross the gap between the pages as a
    // hand would. From (10, 10) to (10, 210) each step is 20 pixels.
    QTest::mousePress(source, Qt::LeftButton, {}, grip.toPoint());
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(source, (grip + (to - grip) * step / 10.0).toPoint());
    QTest::mouseRelease(source, Qt::LeftButton, {}, to.toPoint());
}

} // namespace AnalysisStepPaneTest

// A score, its comment and a mark's comment, each dragged with the mouse from the first page of
// the preview onto the second: stored on the second page, and the A4 export prints it there.
TEST(AnalysisStepWindow, AScoreItsCommentAndAMarksCommentDraggedToPageTwoPrintThere)
{
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document, QSize(1280, 900));
    ASSERT_TRUE(w.waitForPreview());
    ReferencePDFView* viewer = w.viewer();
    // Both pages in view.
    ctrlWheel(viewer->viewport(), -10);
    // Puts the top of the second page halfway down the viewport. With that top at 700, a viewport
    // 800 high and the scroll bar at 0, the new value is 300 and the page starts at 400.
    viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->value() + int(viewer->pageFrame(1).top()) -
                                          viewer->viewport()->height() / 2);
    ASSERT_TRUE(w.waitForPreview());
    // A layer belongs to the page whose frame contains its centre; both are in viewport
    // coordinates. Either pointer stays null when its page has no layer.
    const auto papers = [&] {
        std::pair<ScanPaperView*, ScanPaperView*> found{nullptr, nullptr};
        for (ScanPaperView* paper : w.preview()->correctionLayers()) {
            const QPointF centre = paper->geometry().center();
            if (viewer->pageFrame(0).contains(centre))
                found.first = paper;
            if (viewer->pageFrame(1).contains(centre))
                found.second = paper;
        }
        return found;
    };
    auto [source, target] = papers();
    ASSERT_TRUE(source && target);
    ASSERT_FALSE(source->state().scores.isEmpty()) << "a score label on the first page";
    ASSERT_FALSE(source->state().marks.isEmpty()) << "a marked comment on the first page";
    // The ids are copied out of the layer's state, which changes with each drop, so that the same
    // items can be found again in later rounds.
    const QString question = source->state().scores.first().questionID;
    const QUuid mark = source->state().marks.first().id;
    const QUuid pupil = w.project().students[0].id;
    {
        MarkingDocument commented = w.document.value();
        // Gives the score a comment, so that there is one to drag in the second round.
        commented.project.students[0].scoreComments = QMap<QString, ScoreComment>{{question, {QStringLiteral("Netjes")}}};
        w.document.write(commented);
    }
    ASSERT_TRUE(w.waitForPreview());
    const AnalysisDocumentPreview& preview = w.preview()->preview();
    ASSERT_GE(preview.correctionPages.size(), 2);
    const PageRef to = preview.correctionPages[1];

    // The export of all the pupil's answers, and where an origin on the second page prints.
    w.controller().update([&](WindowState& s) {
        s.a4PrintRange.isExplicit = true;
        for (const Question& q : w.project().questions)
            s.a4PrintRange.selected.insert(GradingSidebarSelection{pupil, q.number});
    });
    const QList<PageRef> exported = *AnalysisPrinting::selectedA4ExportPages(w.project(), w.state());
    ASSERT_TRUE(exported.contains(to));
    // Exports and renders anew at each call, so it shows the project as it stands after the latest
    // drop.
    const auto printedPageTwo = [&] {
        return pdf::RasterDocument(w.a4Export().first()).render(int(exported.indexOf(to)), 1400);
    };
    // The page may already hold magenta, so later counts are compared with this picture and not
    // with zero.
    const QImage before = printedPageTwo();
    const QRectF image = w.preview()->renderedDocument()->imageBounds.value(1);
    // The origin is relative to the scan image and is mapped through the image bounds to the page.
    // The patch of 0.06 by 0.03 of the page starts at that origin and so covers the beginning of
    // what was dropped.
    const auto printedAt = [&](QPointF origin) {
        return onImage(QRectF(image.x() + origin.x() * image.width(), image.y() + origin.y() * image.height(), 0.06,
                              0.03),
                       before.size());
    };

    using Kind = ScanAnnotationTransferTarget::Kind;
    struct Case {
        Kind kind;
        const char* what;
        // The three heights 0.2, 0.45 and 0.7 lie far apart, so an item dropped earlier does not
        // fill the patch of a later one.
        double dropHeight; // on the second page, as a share of its height
    };
    for (const Case& c : {Case{Kind::markComment, "a mark's comment", 0.2}, Case{Kind::scoreComment, "a score's comment", 0.45},
                          Case{Kind::score, "a score", 0.7}}) {
        SCOPED_TRACE(c.what);
        // Looked up in each round, because the previous drop changed the project and the layers
        // may have been replaced.
        std::tie(source, target) = papers();
        ASSERT_TRUE(source && target);
        const PaperViewState& shown = source->state();
        std::optional<QRectF> label;
        if (c.kind == Kind::markComment) {
            // The grip has to lie on the item itself. A comment is taken by the frame of its note,
            // while the score is taken by the frame of its label.
            for (const ErrorMark& m : shown.marks)
                if (m.id == mark)
                    if (const auto note = PaperView::note(shown, m))
                        label = note->frame;
        } else {
            for (const ScanScoreLabel& score : shown.scores)
                if (score.questionID == question && c.kind == Kind::score)
                    label = PDFSupport::scoreLayout(score.score, shown.bounds()).frame;
                else if (score.questionID == question)
                    if (const auto note = PaperView::note(shown, score))
                        label = note->frame;
        }
        ASSERT_TRUE(label) << "shown on the first page";
        // The centre of the label is in the layer's page coordinates and is converted to widget
        // pixels, which the mouse events use.
        dragBetweenPapers(source, source->toWidget(label->center()), target,
                          QPointF(target->width() * 0.3, target->height() * c.dropHeight));
        ASSERT_TRUE(w.waitForPreview());

        const Student& moved = w.project().students[0];
        // Each kind is stored elsewhere: the mark holds the page and origin of its own comment, a
        // score comment holds its own, and a score has an entry in the placements. Both stay empty
        // when nothing was stored, and the checks below then fail.
        std::optional<PageRef> page;
        std::optional<QPointF> origin;
        if (c.kind == Kind::markComment) {
            for (const ErrorMark& m : moved.marks)
                if (m.id == mark) {
                    page = m.commentPage;
                    origin = m.commentOrigin;
                }
        } else if (c.kind == Kind::scoreComment) {
            page = moved.scoreComments->value(question).page;
            origin = moved.scoreComments->value(question).origin;
        } else if (moved.scorePlacements && moved.scorePlacements->contains(question)) {
            page = moved.scorePlacements->value(question).page;
            origin = moved.scorePlacements->value(question).origin;
        }
        EXPECT_EQ(page, to);
        ASSERT_TRUE(origin);
        const QRect at = printedAt(*origin);
        // At least 11 magenta pixels more than before are asked for, so a stray pixel from
        // smoothing does not pass as print.
        EXPECT_GT(countPixels(printedPageTwo(), at, isMagenta), countPixels(before, at, isMagenta) + 10)
            << "printed on page 2 where it was dropped";
    }
}

// In the document mode the arrows walk the pupils in the order chosen from the sidebar's sort menu:
// Up to its first pupil, then Down through every answer, and the preview shows the pupil reached.
TEST(AnalysisStepWindow, DocumentArrowsWalkThePupilsInTheSortChosenInTheSidebar)
{
    // The names are chosen so that the three orders differ. By surname it is Bakker, Claes,
    // Visser, by first name Anna, Levi, Sanne, and the project itself keeps the order given here.
    Project project = classProject({"Sanne Bakker", "Anna Visser", "Levi Claes"}, {"1", "2"});
    const ScanFile scan = blankScan(QStringLiteral("a4.pdf"), 3);
    project.scans.append(scan);
    // Each pupil has a page of his own, by which the last check recognises his document, and one
    // graded answer.
    for (int i = 0; i < 3; ++i) {
        project.students[i].setPages({page(scan, i)});
        project.students[i].scores.insert(QStringLiteral("1"), 1);
    }
    AnalysisWindow w(project, AnalysisWorkspaceMode::document);
    ASSERT_TRUE(w.waitForPreview());
    const QStringList names{"Sanne Bakker", "Anna Visser", "Levi Claes"};
    // The list also holds question rows, so only texts that are a pupil's name are kept, without
    // the spaces around them.
    const auto listedPupils = [&] {
        QStringList listed;
        for (int i = 0; i < w.pane()->list()->count(); ++i)
            if (names.contains(w.pane()->list()->item(i)->text().trimmed()))
                listed << w.pane()->list()->item(i)->text().trimmed();
        return listed;
    };
    struct Case {
        const char* sort;
        QStringList order;
    };
    for (const Case& c : {Case{"Voornaam", {"Anna Visser", "Levi Claes", "Sanne Bakker"}},
                          Case{"Achternaam", {"Sanne Bakker", "Levi Claes", "Anna Visser"}},
                          Case{"Excel-volgorde", names}}) {
        SCOPED_TRACE(c.sort);
        // The choice rebuilds the menu, so nothing of it is read after the trigger.
        for (QAction* order : w.pane()->sortButton()->menu()->actions())
            if (order->text() == QString::fromUtf8(c.sort)) {
                // Leaves the loop right after the trigger, since the remaining actions may be gone
                // by then.
                order->trigger();
                break;
            }
        ASSERT_EQ(listedPupils(), c.order);

        // Three pupils with two questions each have six answers, so six presses reach the top from
        // anywhere in the list.
        for (int press = 0; press < 6; ++press)
            w.key(Qt::Key_Up);
        // The heading is noted only when it changes, so the two answers of one pupil count once
        // and the result can be compared with the list of names.
        QStringList visited{w.pane()->headingTitle()->text()};
        for (int press = 0; press < 6; ++press) {
            w.key(Qt::Key_Down);
            if (visited.last() != w.pane()->headingTitle()->text())
                visited << w.pane()->headingTitle()->text();
        }
        EXPECT_EQ(visited, c.order) << "Up to the first pupil of the list, Down through all answers";
        ASSERT_TRUE(w.waitForPreview());
        // Sorting reorders the list and not the project, so the student is found by his place in
        // the original names.
        const Student& last = w.project().students[int(names.indexOf(c.order.last()))];
        EXPECT_EQ(w.state().analysisStudentID, last.id);
        EXPECT_EQ(w.preview()->preview().correctionPages, last.pages) << "the preview shows the last pupil";
    }
}

namespace AnalysisStepPaneTest {

// Pixels of `image` within a small distance of `ink`.
int inkPixels(const QImage& image, const QColor& ink)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Adds up the differences of the three channels. For ink (0, 160, 0), a pixel (20,
            // 170, 20) differs by 50 and counts, while (30, 180, 30) differs by 80 and does not.
            n += std::abs(qRed(c) - ink.red()) + std::abs(qGreen(c) - ink.green()) + std::abs(qBlue(c) - ink.blue()) < 60;
        }
    return n;
}

} // namespace AnalysisStepPaneTest

// The correction colour chosen as the teacher chooses it, with a swatch of the settings window's
// export pane while the project window is in front: the open preview draws in it at once.
TEST(AnalysisStepWindow, ASwatchOfTheSettingsRedrawsTheOpenPreviewInItsColour)
{
    MemoryKeychain keychain;
    ZervikonAccount account;
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document);
    // The window as the app shows it, a tab of a window of its own, and that window in front.
    auto* host = new WindowTabHost;
    host->addTab(&w.window);
    // The host holds a pointer to a window that belongs to `w`. Declared after `w`, the guard runs
    // first and takes the tab out before the window is destroyed.
    const auto untab = qScopeGuard([&] { host->removeTab(&w.window); });
    host->resize(1280, 820);
    host->show();
    // Names the project window as the one in front. The export settings take the active project
    // from the session, and the refresh after it makes them read it again.
    w.services.windows.key = &w.window;
    ProjectExportSettings& projectExport = w.services.session.exportSettings();
    projectExport.refresh();
    ASSERT_TRUE(projectExport.selection()) << "the project window is the active project";
    ASSERT_TRUE(w.waitForPreview());
    const QColor green = CollegeColors::green();
    const QImage before = shownPage(w.viewer(), 0);
    // Without magenta at the start, the later check for none would prove nothing.
    ASSERT_GT(countPixels(before, before.rect(), isMagenta), 0) << "the default ink first";

    ZervikonSettingsWindow& settings = ZervikonSettingsWindow::show(account, projectExport, SettingsPane::exportOptions);
    // Also runs before the account and the project window go, both of which the settings window
    // was opened with.
    const auto closeSettings = qScopeGuard([&] { settings.close(); });
    SettingsSwatch* swatch = nullptr;
    // The swatches are told apart by their tooltip, within the group that holds them, so the
    // colour name has to match exactly.
    for (SettingsSwatch* s : settings.content()->findChild<QWidget*>("swatches")->findChildren<SettingsSwatch*>())
        if (s->toolTip() == QStringLiteral("Groen"))
            swatch = s;
    ASSERT_TRUE(swatch && swatch->isEnabled());
    swatch->click();
    // The click has to reach the project itself. Only then does the new colour count as a choice
    // of the project that the preview and the exports can take up.
    ASSERT_TRUE(w.project().exportOptions);
    EXPECT_EQ(w.project().resolvedExportOptions().correctionInk(), green);

    ASSERT_TRUE(w.waitForPreview());
    EXPECT_EQ(w.preview()->preview().correctionInk, green);
    ASSERT_FALSE(w.preview()->correctionLayers().isEmpty());
    for (const ScanPaperView* layer : w.preview()->correctionLayers())
        EXPECT_EQ(layer->state().guideInk, green);
    // Grabbed after the second wait, so the picture shows the page with the layers redrawn.
    const QImage after = shownPage(w.viewer(), 0);
    EXPECT_EQ(countPixels(after, after.rect(), isMagenta), 0) << "no magenta left on the page";
    // The scan may hold pixels near this green already, so the count is compared with the earlier
    // picture, and 50 more are required.
    EXPECT_GT(inkPixels(after, green), inkPixels(before, green) + 50) << "the marks in the new colour";
}

// In the overprint mode the arrows visit the sides in the order of the sidebar: its sort and its
// search, across files.
TEST(AnalysisStepWindow, OverprintArrowsVisitTheSidesInTheSidebarsOrder)
{
    // One sheet each, so two sides per file. The numbers 2 and 10 tell a numeric order from a
    // plain text order: under Z–A, plain text would put Boekje 2 before Boekje 10.
    Project project = classProject();
    for (const QString& name : {QStringLiteral("Apart.pdf"), QStringLiteral("Boekje 2.pdf"), QStringLiteral("Boekje 10.pdf")})
        project.scans.append(bookletScan(name, 1));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::overprint);
    ASSERT_TRUE(w.waitForPreview());
    w.controller().update([](WindowState& s) {
        // The sort and the search are set together. The search is in lower case and still has to
        // find both booklets, while it hides Apart.pdf, the file the window opened with.
        s.analysisOverprintSort = AnalysisOverprintSort::nameDescending;
        s.analysisOverprintSearch = QStringLiteral("boekje");
    });
    const QList<AnalysisOverprintPage> listed = listedSides(w.pane());
    ASSERT_EQ(listed.size(), 4) << "two booklets of two sides each";
    EXPECT_EQ(listed.first().scanID, w.project().scans[2].id) << "Boekje 10 first under Z–A";

    QList<AnalysisOverprintPage> visited;
    // One press more than there are rows: the first goes from the hidden file to the top of the
    // list, the next three go down, and the fifth has nowhere to go.
    for (int i = 0; i < 5; ++i) {
        w.key(Qt::Key_Down);
        ASSERT_TRUE(w.state().analysisOverprintPage);
        visited.append(*w.state().analysisOverprintPage);
        ASSERT_TRUE(w.waitForPreview());
    }
    EXPECT_EQ(visited.mid(0, 4), listed) << "from the hidden first file into the list, then down its rows";
    EXPECT_EQ(visited[4], listed.last()) << "the last row stays";
    w.key(Qt::Key_Up);
    // One step up from the last of four rows, index 3, is index 2.
    EXPECT_EQ(w.state().analysisOverprintPage, listed[2]);
    EXPECT_FALSE(w.state().a3PrintRange.isExplicit) << "keys leave the print range alone";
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
    // The callbacks only note what they are given and leave the project alone. Each later change
    // in the list therefore comes from the test's own edits followed by display().
    callbacks.save = [&](const QString& text, const QUuid& id) { saved.append({text, id}); };
    callbacks.select = [&](const std::optional<QUuid>& id) { state.feedbackStudentID = id; };
    AnalysisFeedbackSidebarView view(callbacks);
    view.display(project, state, {});
    ASSERT_EQ(view.list()->count(), 3) << "the header and two pupils";
    EXPECT_EQ(view.list()->item(1)->text(), QStringLiteral("Sanne Bakker\nGoed gedaan"));
    EXPECT_EQ(view.list()->item(2)->toolTip(), QStringLiteral("Geen opmerking"));
    // The first pupil has a confirmed comment, so it can be withdrawn or removed. The second has
    // none and gets an empty menu.
    EXPECT_EQ(view.contextItems(project.students[0]),
              (QStringList{"Bevestiging intrekken", "Verwijder opmerking"}));
    EXPECT_TRUE(view.contextItems(project.students[1]).isEmpty()) << "a red row has no items";
    EXPECT_FALSE(view.bottomButton()->isEnabled()) << "no graded pupil is waiting for a comment";

    const QUuid levi = project.students[1].id;
    view.beginEditing(levi, std::nullopt);
    // Spaces only, to show that text without visible characters is neither trimmed nor taken for
    // an untouched editor.
    view.editor()->setPlainText(QStringLiteral("   "));
    // The suggested text must not replace what was typed, because the editor is already open for
    // this pupil.
    view.beginEditing(levi, QStringLiteral("vervangen?"));
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("   ")) << "reopening keeps the typed text";
    const auto buttons = view.findChildren<QPushButton*>();
    // The button is found by its label, so it must exist under exactly this text while the editor
    // is open.
    const auto save = std::find_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->text() == "Bewaar"; });
    ASSERT_NE(save, buttons.end());
    (*save)->click();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0], (std::pair<QString, QUuid>(QStringLiteral("   "), levi))) << "passed on untrimmed";
    EXPECT_FALSE(view.editing());

    // Opened again for a pupil who is then no longer selected. display() compares the selection
    // with the pupil being edited and closes the editor, without a call to save.
    view.beginEditing(levi, std::nullopt);
    state.feedbackStudentID = project.students[0].id;
    view.display(project, state, {});
    EXPECT_FALSE(view.editing()) << "another selection drops the editor without saving";
    EXPECT_EQ(saved.size(), 1);

    // Both pupils now have a confirmed comment, so the disabled button has another reason than at
    // the start and the tooltip has to give it.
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
    // Numbers are padded to two digits, Leerling 01 to Leerling 30, so their order as text is also
    // their order in the project.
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
    // The list was filled before it got this size, as in the real window. Scrolling at once would
    // work with row positions that the layout still changes.
    view.resize(300, 420);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QListWidget* list = view.list();
    auto* reveal = list->findChild<SidebarSelectionReveal*>();
    ASSERT_TRUE(reveal);
    // Revealing happens after the layout and takes time, so each check of the scroll position
    // waits until it has ended, for two seconds at most.
    const auto revealed = [&] { return QTest::qWaitFor([&] { return !reveal->isRunning(); }, 2000); };
    ASSERT_TRUE(revealed());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the first pupil is selected and in view";
    EXPECT_GE(list->visualItemRect(list->item(0)).top(), 0) << "the heading is not clipped";

    // Pupil 26 of 30 lies well below what fits in a height of 420 pixels, so the list has to
    // scroll to show the row.
    state.feedbackStudentID = project.students[25].id;
    view.display(project, state, {});
    ASSERT_TRUE(revealed());
    const QRect selected = list->visualItemRect(list->item(view.rowOf(project.students[25].id)));
    EXPECT_TRUE(list->viewport()->rect().contains(selected)) << "a new selection is scrolled into view";

    // Stands for the teacher scrolling back. The next display() has the same selection, so the
    // position has to stay at 0 even though the selected row is out of view.
    list->verticalScrollBar()->setValue(0);
    view.display(project, state, {});
    ASSERT_TRUE(revealed());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0) << "the same selection does not scroll again";

    // Typing calls the search callback with the text; the test leaves the state unchanged, so no
    // filtering is expected here.
    QTest::keyClicks(view.searchField(), QStringLiteral("2"));
    EXPECT_EQ(searched, QStringLiteral("2"));
}

TEST(AnalysisFeedbackSidebar, SortMenuOffersTheReviewFilterOnlyWhileACommentNeedsReview)
{
    Project project = classProject({"Sanne Bakker", "Levi Janssen", "Noor de Vries"});
    const ScanFile scan = scanWithPages(3);
    project.scans.append(scan);
    for (int i = 0; i < 3; ++i)
        project.students[i].setPages({page(scan, i)});
    // The three pupils stand for the three states: a confirmed comment, a proposal that waits for
    // review, and no comment at all.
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
    // Collects the entries again after each display(), which can rebuild the menu. With separators
    // dropped, indexes 0 to 2 are the orders and 3 is the filter.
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
    // A pupil who is filtered out has row -1. Row 0 is the heading, so a listed pupil has a row
    // above 0.
    EXPECT_EQ(view.rowOf(project.students[0].id), -1) << "a confirmed comment is filtered out";
    EXPECT_GT(view.rowOf(project.students[1].id), 0);
    // The callbacks only record the choices. The state keeps its filter and its order until the
    // test changes them.
    items[3]->trigger();
    items[2]->trigger();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(sorted, StudentSort::surname);

    // Everyone confirmed: the filter no longer applies, is disabled with its reason, and the
    // completion badge replaces the generate button.
    project.students[1].generalComment = QStringLiteral("Netjes");
    // The last two pupils get their comments, while the filter in the state stays on. The view has
    // to ignore it and list the first pupil again, and issuesFilterNeedsSwitchingOff reports that
    // the stored flag is out of date.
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

// ---- The statistics page, printing and the paper annotations, in the window ------------------

namespace AnalysisStepPaneTest {

// The save panel of the window's exports, answered with a path.
struct SavePanel final : WorkflowFilePanels {
    // Returned for each save question, so a test sets it before it triggers the export. `asked`
    // collects the file names that were suggested, which also counts the questions.
    QString path;
    QStringList asked;
    std::optional<QStringList> chooseImportFiles(const ImportPanelRequest&) override { return std::nullopt; }
    std::optional<QString> chooseSaveLocation(const QString& filename, const QString&) override
    {
        asked << filename;
        return path;
    }
    // The folder chosen for an export of several files; none: the panel is cancelled.
    std::optional<QString> folder;
    QStringList foldersAsked;
    std::optional<QString> chooseExportFolder(const FolderPanelRequest& request) override
    {
        // Notes the question even when no folder is set, so a test can tell a cancelled panel from
        // one that was not opened.
        foldersAsked << request.title;
        return folder;
    }
};

// Prints into a file in place of the system's print panel, noting the job; the windows use it
// while it lives.
struct FilePrintPanel final : PrintPanel {
    // The presenter keeps one panel for the whole process. The object registers itself while it
    // lives and clears the entry at its end, so two of them must not overlap.
    FilePrintPanel() { WidgetWorkflowPresenter::setPrintPanelForTesting(this); }
    ~FilePrintPanel() override { WidgetWorkflowPresenter::setPrintPanelForTesting(nullptr); }
    QString path;
    int shown = 0;
    QString title;
    QPageLayout layout;
    // The panel's other choices, as it leaves them on the printer.
    std::function<void(QPrinter&)> choose;
    void present(const std::shared_ptr<QPrinter>& printer, QWidget*, int, std::function<void(bool)> done) override
    {
        // The title and the layout are noted before anything is changed, so they are what the
        // window prepared. The file and the extra choices have to be on the printer before
        // done(true), which accepts the print.
        ++shown;
        title = printer->docName();
        layout = printer->pageLayout();
        printer->setOutputFileName(path);
        if (choose)
            choose(*printer);
        done(true);
    }
};

// The pages of a printed PDF, drawn small.
QList<QImage> printedPages(const QByteArray& pdf)
{
    QList<QImage> pages;
    const int count = pdf::RasterDocument(pdf).pageCount();
    // A scale of 0.4 is enough to tell pages apart, and the common pixel format lets images be
    // compared directly.
    for (int i = 0; i < count; ++i)
        pages << rasterise(pdf, i, 0.4).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// Pixels of a clear colour (not grey) on the pages of a printed PDF.
int colouredPixels(const QByteArray& pdf)
{
    int n = 0;
    const int count = pdf::RasterDocument(pdf).pageCount();
    for (int i = 0; i < count; ++i) {
        const QImage page = rasterise(pdf, i, 1).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = QColor::fromRgb(page.pixel(x, y));
                // Saturation and value run to 255. Cream paper (250, 245, 235) has a saturation of
                // 15 and does not count. A nearly black (10, 2, 2) reaches 204 but is excluded by
                // its value of 10.
                n += c.hsvSaturation() > 80 && c.value() > 40;
            }
    }
    return n;
}

QByteArray fileBytes(const QString& path)
{
    // A file that is missing or cannot be opened gives no bytes, so waiting loops can ask for its
    // first characters before it exists.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace AnalysisStepPaneTest

// The analysis step's menus in the window draw themed rows in its tint and leave clicks to the
// menu: the comment list's right-click menu and sort popup, and the pupils' sort popup.
TEST(AnalysisStepWindow, ItsMenusHaveThemedRows)
{
    Project project = analysisKlas();
    // A comment is needed because the right-click menu has entries only for a pupil who has
    // something to confirm, withdraw or remove.
    project.students[0].generalComment = QStringLiteral("Goed gedaan");
    AnalysisWindow w(project, AnalysisWorkspaceMode::statistics);
    auto* comments = w.window.findChild<AnalysisFeedbackSidebarView*>();
    ASSERT_TRUE(comments && comments->isVisible());
    const int commented = comments->rowOf(project.students[0].id);
    ASSERT_GE(commented, 0);
    const QColor tint = controlTint(WorkStep::analysis);
    struct Case {
        const char* menu;
        AnalysisWorkspaceMode mode;
        std::function<void()> open;
        MenuRowsLook look;
    };
    const QList<Case> cases{
        {"a comment's menu", AnalysisWorkspaceMode::statistics,
         [&] {
             // The event goes to the viewport, which receives the list's mouse input, with the
             // position given both within the viewport and on the screen.
             QWidget* on = comments->list()->viewport();
             const QPoint at = comments->list()->visualItemRect(comments->list()->item(commented)).center();
             QContextMenuEvent click(QContextMenuEvent::Mouse, at, on->mapToGlobal(at));
             QApplication::sendEvent(on, &click);
         },
         {tint, false, false}},
        {"the comments' sort popup", AnalysisWorkspaceMode::statistics,
         [&] { QTest::mouseClick(comments->sortButton(), Qt::LeftButton); }, {tint, true, false}},
        {"the pupils' sort popup", AnalysisWorkspaceMode::document,
         [&] { QTest::mouseClick(w.pane()->sortButton(), Qt::LeftButton); }, {tint, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        // Each case needs the widget of its own mode on screen, so the mode is set and the pending
        // events are handled before the menu is opened.
        w.controller().update([&](WindowState& s) { s.analysisMode = c.mode; });
        QCoreApplication::processEvents();
        // Starts with a text that is not empty, so a menu that did not open fails here too and is
        // not taken for one without faults.
        QString fault = QStringLiteral("not looked at");
        EXPECT_TRUE(withOpenMenu(c.open, [&](QMenu& menu) { fault = themedRowsFault(menu, c.look); }));
        EXPECT_EQ(fault.toStdString(), "");
    }
}

TEST(AnalysisStepWindow, TheStatisticsPageSetsTheNormFinalisesExportsAndCopiesTheSummary)
{
    Project project = analysisKlas();
    // With one answer open, both finalising and exporting have to ask first, which the later steps
    // rely on.
    project.students[0].scores.remove(project.questions.first().number); // one answer still to grade
    AnalysisWindow w(project, AnalysisWorkspaceMode::statistics);
    auto* page = w.window.findChild<ResultsView*>("analysis-statistics");
    ASSERT_TRUE(page && page->isVisible());
    QUndoStack& undo = w.document.undoStack();
    const int steps = undo.count();

    // The N-term typed into its field, in Dutch.
    auto* norm = page->findChild<WorkspaceNumberField*>("results-nterm");
    norm->setFocus();
    norm->selectAll();
    // The field shows a decimal comma; typed as 0,8 it must reach the project as the number 0.8.
    // Return ends the entry.
    QTest::keyClick(norm, Qt::Key_Backspace);
    QTest::keyClicks(norm, "0,8");
    QTest::keyClick(norm, Qt::Key_Return);
    EXPECT_EQ(w.project().provisionalNorm, 0.8);
    // Typing is only required to add at least one undo step. The exact counts start from here.
    const int typed = undo.count();
    EXPECT_GT(typed, steps);

    // "Standaard-norm" clicked.
    auto* method = page->findChild<QWidget*>("results-method");
    // The picker has two halves, and three quarters of the width is the middle of the right one.
    QTest::mouseClick(method, Qt::LeftButton, {}, QPoint(method->width() * 3 / 4, method->height() / 2));
    EXPECT_EQ(w.project().provisionalGradeMethod, ProvisionalGradeMethod::standard);
    EXPECT_EQ(undo.count(), typed + 1);
    // With the comment list beside it the arrows walk that list; without it the focused picker
    // takes them: left is Cito, right standard.
    method->setFocus();
    QTest::keyClick(method, Qt::Key_Right);
    EXPECT_TRUE(w.state().feedbackStudentID.has_value()) << "the next pupil of the comment list";
    // Moves back in the comment list. The grade method staying as it was shows that the picker did
    // not see either key.
    QTest::keyClick(method, Qt::Key_Left);
    EXPECT_EQ(w.project().provisionalGradeMethod, ProvisionalGradeMethod::standard);
    w.controller().update([](WindowState& s) { s.sidebarVisible = false; });
    // The focus is given again because hiding the sidebar can move it.
    method->setFocus();
    QTest::keyClick(method, Qt::Key_Left);
    EXPECT_EQ(w.project().provisionalGradeMethod, ProvisionalGradeMethod::cito);
    QTest::keyClick(method, Qt::Key_Right);
    EXPECT_EQ(w.project().provisionalGradeMethod, ProvisionalGradeMethod::standard);

    // "Cijfers vastleggen" with an answer to grade: the window asks first.
    auto* status = page->findChild<QAbstractButton*>("results-status");
    ASSERT_EQ(status->text(), "Cijfers vastleggen");
    // The answer has to be ready before the click, since the question is put while the click is
    // handled.
    w.services.alerts.answer = true;
    status->click();
    ASSERT_EQ(w.services.alerts.asked.size(), 1);
    EXPECT_TRUE(w.services.alerts.asked[0].startsWith("De correctie is nog niet voltooid|")) << w.services.alerts.asked[0].toStdString();
    EXPECT_EQ(w.project().gradesFinalized, true);
    EXPECT_EQ(status->text(), "Cijfers voorlopig maken");
    // The four steps since the typed norm are standard by mouse, Cito by key, standard by key, and
    // finalising.
    EXPECT_EQ(undo.count(), typed + 4) << "each choice is one undo step of the window's document";

    // The page's export button: the window's workbook export behind its own question and panel.
    SavePanel panel;
    QTemporaryDir folder;
    panel.path = folder.filePath("Toetspunten.xlsx");
    // The panel is asked while the click is handled and can be taken out right after it. Only the
    // writing goes on, which the wait below covers.
    WidgetWorkflowPresenter::setFilePanelsForTesting(&panel);
    const auto answering = answerNextMessageBox("Exporteer toch");
    page->findChild<QAbstractButton*>("results-export")->click();
    WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr);
    EXPECT_EQ(panel.asked, QStringList{"Toetspunten.xlsx"});
    // A workbook is a zip archive, and these begin with the letters PK.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(panel.path).startsWith("PK"); }, 20000));

    // A click on the class summary puts its text on the clipboard; the confirmation goes after 1.6 s.
    auto* summary = page->findChild<QWidget*>("results-summary");
    const QString text = page->findChild<QLabel*>("results-summary-text")->text();
    ASSERT_FALSE(text.isEmpty());
    // Emptied first, so text left from earlier cannot pass for a copy.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(summary, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_TRUE(page->showsCopied());
    // The window's test clock is moved on, so the confirmation ends without real waiting.
    w.services.clock.advance(std::chrono::milliseconds(1600));
    EXPECT_FALSE(page->showsCopied());
}

// The statistics page's explanatory lines stay in the secondary ink of the appearance in use, also
// after a switch between light and dark.
TEST(AnalysisStepWindow, TheStatisticsPagesSecondaryLinesFollowTheAppearance)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette original = QApplication::palette();
    QApplication::setPalette(lightPalette());
    {
        AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::statistics);
        auto* page = w.window.findChild<ResultsView*>("analysis-statistics");
        ASSERT_TRUE(page);
        QLabel* lead = nullptr;
        // The label is recognised by how its text begins.
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("Bekijk de resultaten van de klas")))
                lead = label;
        ASSERT_TRUE(lead);
        // The way back to light is included, because a label could follow the first change and
        // then keep the dark ink.
        for (const bool dark : {false, true, false}) {
            QApplication::setPalette(dark ? darkPalette() : lightPalette());
            // The change of palette reaches the widgets through events, which have to be handled
            // before the colours are read.
            QCoreApplication::processEvents();
            const QColor ink = lead->palette().color(QPalette::WindowText);
            const QColor page = lead->parentWidget()->palette().color(QPalette::Window);
            // The secondary ink is the text colour at 55 per cent opacity. rgb() leaves the
            // opacity out, so the contrast is that of the underlying colour: black on white would
            // give 255.
            EXPECT_NEAR(ink.alphaF(), 0.55, 0.01);
            EXPECT_GT(std::abs(qGray(ink.rgb()) - qGray(page.rgb())), 120) << (dark ? "dark" : "light");
        }
    }
    QApplication::setPalette(original);
}

TEST(AnalysisStepWindow, ThePrintButtonSendsTheModesPagesToThePrintPanel)
{
    // Declared before the window, so it is still registered while the window closes.
    FilePrintPanel panel;
    QTemporaryDir folder;
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::document);
    ASSERT_TRUE(w.waitForPreview());

    // The document mode: the A4 pages the export would write, portrait A4, titled as the footers.
    panel.path = folder.filePath("a4.pdf");
    // The expected number of pages comes from the export itself, so the print is held to what the
    // same state would write to a file.
    const int a4Pages = pdf::RasterDocument(w.a4Export().first()).pageCount();
    ASSERT_TRUE(w.pane()->printButton()->isEnabled());
    auto answering = answerNextMessageBox("Exporteer toch");
    w.pane()->printButton()->click();
    // Both conditions are needed: the panel is answered first and the file is written afterwards.
    // %PDF is how a PDF file begins.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.shown == 1 && fileBytes(panel.path).startsWith("%PDF"); }, 20000));
    EXPECT_EQ(panel.title, "Naamloos");
    EXPECT_EQ(panel.layout.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(panel.layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(pdf::RasterDocument(fileBytes(panel.path)).pageCount(), a4Pages);

    // The overprint mode: its sheets, landscape A3.
    w.controller().update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::overprint; });
    ASSERT_TRUE(w.waitForPreview());
    // A file of its own, so the A4 print cannot satisfy the wait for this one.
    panel.path = folder.filePath("a3.pdf");
    ASSERT_TRUE(w.pane()->printButton()->isEnabled());
    // The earlier answer was used by the first print, and a new one has to be ready before the
    // next click.
    answering = answerNextMessageBox("Exporteer toch");
    w.pane()->printButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.shown == 2 && fileBytes(panel.path).startsWith("%PDF"); }, 20000));
    EXPECT_EQ(panel.layout.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(panel.layout.pageSize().id(), QPageSize::A3);
    const pdf::RasterDocument printed(fileBytes(panel.path));
    EXPECT_EQ(printed.pageCount(), 4) << "two sheets, both sides";
    // The page itself must be wide, beside the layout that was set on the printer.
    EXPECT_GT(printed.pageSize(0).width(), printed.pageSize(0).height());
}

// The print panel's page range and order, through the print button of both modes: a print of pages
// 2 to 3, last page first, holds exactly those pages of the whole print in that order; and the
// shared settings' grey reaches a print to a file.
TEST(AnalysisStepWindow, APrintHoldsThePagesAskedInTheOrderAskedAndInGrey)
{
    FilePrintPanel panel;
    QTemporaryDir folder;
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::document);
    QPrinter& shared = NativePDFPrinter::sharedPrintSettings();
    // These settings are shared by all prints of the process, so the colour mode is put back at
    // the end.
    const QPrinter::ColorMode colour = shared.colorMode();
    int shown = 0;
    // Prints once under the given name and returns the pages. The file is read only when the panel
    // has been shown once more and no job is running, since a file still being written would give
    // too few pages. An empty `choose` clears the choices of the print before.
    const auto print = [&](const QString& name, std::function<void(QPrinter&)> choose) {
        panel.path = folder.filePath(name);
        panel.choose = std::move(choose);
        auto answering = answerNextMessageBox("Exporteer toch");
        w.pane()->printButton()->click();
        ++shown;
        EXPECT_TRUE(QTest::qWaitFor([&] { return panel.shown == shown && NativePDFPrinter::runningJobs() == 0; }, 30000));
        return printedPages(fileBytes(panel.path));
    };
    // Returns a function that keeps its own copies of the three values, because it is called
    // later, from the panel. The order is set in both cases, so no earlier choice remains.
    const auto range = [](int from, int to, bool reverse) {
        return [=](QPrinter& p) {
            p.setPrintRange(QPrinter::PageRange);
            p.setFromTo(from, to);
            p.setPageOrder(reverse ? QPrinter::LastPageFirst : QPrinter::FirstPageFirst);
        };
    };
    for (const auto mode : {AnalysisWorkspaceMode::document, AnalysisWorkspaceMode::overprint}) {
        SCOPED_TRACE(mode == AnalysisWorkspaceMode::overprint ? "A3 overprint" : "A4");
        w.controller().update([mode](WindowState& s) { s.analysisMode = mode; });
        ASSERT_TRUE(w.waitForPreview());
        ASSERT_TRUE(w.pane()->printButton()->isEnabled());
        // The second mode starts after the grey print of the first, so colour is set again.
        shared.setColorMode(QPrinter::Color);
        const QList<QImage> whole = print("heel.pdf", {});
        // Pages 2 and 3 then have neighbours on both sides that must be left out.
        ASSERT_GE(whole.size(), 4);
        ASSERT_NE(whole[1], whole[2]) << "pages that tell the order";

        // Printers count from 1 and the list from 0: pages 2 to 3 are whole[1] and whole[2], and
        // reversed they arrive as whole[2], whole[1].
        const QList<QImage> asked = print("2-3.pdf", range(2, 3, true));
        ASSERT_EQ(asked.size(), 2);
        EXPECT_TRUE(asked[0] == whole[2] && asked[1] == whole[1]) << "page 3, then page 2";

        // The shared settings' grey reaches the print; in colour the corrections show their ink.
        EXPECT_GT(colouredPixels(fileBytes(folder.filePath("heel.pdf"))), 0);
        shared.setColorMode(QPrinter::GrayScale);
        const QList<QImage> grey = print("grijs.pdf", {});
        EXPECT_EQ(grey.size(), whole.size());
        // `panel.path` still names the grey file, as that was the last print. The colour found in
        // the first file shows that zero here is not merely an empty page.
        EXPECT_EQ(colouredPixels(fileBytes(panel.path)), 0);
    }
    shared.setColorMode(colour);
}

// A print to a PDF file on a full disk, of the A3 overprint and of the A4 pages, over a PDF that
// was there: the window says so in Dutch, the old PDF keeps its bytes and nothing is left beside it.
TEST(AnalysisStepWindow, APrintToAFullDiskIsToldAndLeavesTheOldPDF)
{
    // 4 << 20 is 4194304 bytes, or 4 MiB: room for the first PDF, and soon filled. Where a mount
    // of its own is not possible, the test is skipped.
    ScratchMount disk(ScratchMount::Kind::tmpfs, 4 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    FilePrintPanel panel;
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::overprint);
    // Answers the window's alerts at once, so that the failure message does not hold up the test.
    w.services.alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    const QString old = disk.path() + "/oud.pdf";
    ASSERT_TRUE(w.waitForPreview());
    // The good PDF is made and stored while there is still room; its bytes are the measure for
    // both rounds.
    const QByteArray good = w.a4Export().first();
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(good) == good.size());
    }
    disk.fill();
    // Taken after the disk was filled, with hidden files included, so a temporary file left beside
    // the PDF would show as a difference.
    const QStringList before = QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    int shown = 0;
    for (const auto mode : {AnalysisWorkspaceMode::overprint, AnalysisWorkspaceMode::document}) {
        SCOPED_TRACE(mode == AnalysisWorkspaceMode::overprint ? "A3 overprint" : "A4");
        w.controller().update([mode](WindowState& s) { s.analysisMode = mode; });
        ASSERT_TRUE(w.waitForPreview());
        ASSERT_TRUE(w.pane()->printButton()->isEnabled());
        panel.path = old;
        // Cleared in each round, or the message of the first mode would end the wait of the
        // second.
        w.services.alerts.presented.clear();
        auto answering = answerNextMessageBox("Exporteer toch");
        w.pane()->printButton()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.shown == shown + 1 && !w.services.alerts.presented.isEmpty(); }, 20000));
        ++shown;
        // The messages are joined, so a second alert would also break the comparison.
        EXPECT_EQ(w.services.alerts.presented.join(" / ").toStdString(),
                  "Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “oud.pdf” te bewaren.");
        // The print goes to the path of the old file, so its bytes stay only if nothing is written
        // over it before the new PDF is complete.
        EXPECT_EQ(fileBytes(old), good);
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}

TEST(AnalysisStepWindow, AGradeDraggedInThePreviewIsStoredAndPrintedThere)
{
    AnalysisWindow w(analysisKlas(), AnalysisWorkspaceMode::document, QSize(1280, 900));
    ASSERT_TRUE(w.waitForPreview());
    const Student pupil = w.project().students[0];
    ScanPaperView* layer = nullptr;
    ExamPaperAnnotation grade;
    // Takes the first layer that carries a grade and copies the annotation, whose old box is
    // needed after the drag has changed the state.
    for (ScanPaperView* paper : w.preview()->correctionLayers())
        for (const ExamPaperAnnotation& a : paper->state().paperAnnotations)
            if (a.kind == ExamPaperAnnotationKind::grade && !layer) {
                layer = paper;
                grade = a;
            }
    ASSERT_TRUE(layer) << "the pupil's first page carries the grade";
    const QRectF page = layer->state().bounds();
    // The layout gives the frame in which the label is drawn. Its centre, turned into widget
    // pixels, is a point where the mouse surely takes hold of the grade.
    const QPointF grip = layer->toWidget(PDFSupport::paperAnnotationLayout(grade, page, Qt::black).frame.center());
    // Down and to the left by a tenth of the page.
    const QPointF drop = grip + QPointF(-0.1 * layer->width(), 0.1 * layer->height());
    const int undo = w.document.undoStack().count();
    QTest::mousePress(layer, Qt::LeftButton, {}, grip.toPoint());
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(layer, (grip + (drop - grip) * step / 10.0).toPoint());
    QTest::mouseRelease(layer, Qt::LeftButton, {}, drop.toPoint());

    const Student& moved = w.project().students[0];
    ASSERT_TRUE(moved.examPaperAnnotationCenters);
    // Centres are stored by page and then by kind, so moving the grade must not add an entry for
    // the total.
    const auto centers = moved.examPaperAnnotationCenters->value(grade.page);
    ASSERT_TRUE(centers.contains(ExamPaperAnnotationKind::grade));
    const QPointF center = centers.value(ExamPaperAnnotationKind::grade);
    // The margin allows for mouse positions rounded to whole pixels.
    EXPECT_NEAR(center.x(), grade.box.center().x() - 0.1, 0.02);
    EXPECT_NEAR(center.y(), grade.box.center().y() + 0.1, 0.02);
    EXPECT_FALSE(centers.contains(ExamPaperAnnotationKind::total)) << "the total stays in its frame";
    // Ten moves and a release still make one undo step, so a single undo takes the drag back.
    EXPECT_EQ(w.document.undoStack().count(), undo + 1);

    // The A4 export prints the grade at the new centre and no longer in its frame.
    w.controller().update([&](WindowState& s) {
        // One question of the pupil is enough here, as long as its page is the one that carries
        // the grade; the check on the index below confirms that.
        s.a4PrintRange.isExplicit = true;
        s.a4PrintRange.selected = {GradingSidebarSelection{pupil.id, w.project().questions.first().number}};
    });
    const QList<PageRef> exported = *AnalysisPrinting::selectedA4ExportPages(w.project(), w.state());
    const int index = int(exported.indexOf(grade.page));
    ASSERT_GE(index, 0);
    const QImage printed = pdf::RasterDocument(w.a4Export().first()).render(index, 1400);
    const QRectF image = w.preview()->renderedDocument()->imageBounds.value(index);
    // Takes a patch of 0.06 by 0.04 of the scan image round the point, and maps it through the
    // image bounds to the printed page. For (0.5, 0.5) it runs from 0.47 to 0.53 across and from
    // 0.48 to 0.52 down.
    const auto onPrinted = [&](QPointF unit) {
        return onImage(QRectF(image.x() + (unit.x() - 0.03) * image.width(), image.y() + (unit.y() - 0.02) * image.height(),
                              0.06 * image.width(), 0.04 * image.height()),
                       printed.size());
    };
    // Magenta at the new centre and none at the old one show together that the grade was moved and
    // not printed twice.
    EXPECT_GT(countPixels(printed, onPrinted(center), isMagenta), 20) << "the grade at its new place";
    EXPECT_EQ(countPixels(printed, onPrinted(grade.box.center()), isMagenta), 0) << "nothing left in the frame";
}

// The sidebar's "Print- en exportopties" → "Exporteer als pdf…" writes what the mode's list marks:
// the A3 sides Shift-clicked in the overprint list, and in the document mode the work of each scan
// file as a PDF of its own in the folder chosen.
TEST(AnalysisStepWindow, TheSidebarsExportItemWritesTheSidesMarkedByClicksAndAFilePerScan)
{
    // Two files of different length: the overprint range stays within the first, while the
    // document export has work from both and has to write two PDFs.
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 2));
    project.scans.append(bookletScan(QStringLiteral("inhaal.pdf"), 1));
    AnalysisWindow w(withOneAssessedAnswer(project), AnalysisWorkspaceMode::overprint);
    ASSERT_TRUE(w.waitForPreview());
    const int second = w.row(QStringLiteral("Pagina 2")), third = w.row(QStringLiteral("Pagina 3"));
    ASSERT_GT(second, 0);
    ASSERT_GT(third, second);
    // The plain click sets the anchor and the Shift-click extends from it, so two sides are
    // marked.
    w.clickRow(second);
    w.clickRow(third, Qt::ShiftModifier);
    ASSERT_TRUE(w.state().a3PrintRange.isExplicit);
    EXPECT_EQ(w.state().a3PrintRange.selected.size(), 2);

    QToolButton* options = nullptr;
    // The options button is found by its accessible name, which sets it apart from the pane's
    // other tool buttons.
    for (QToolButton* b : w.pane()->findChildren<QToolButton*>())
        if (b->accessibleName() == AnalysisPrinting::optionsTitle)
            options = b;
    ASSERT_TRUE(options && options->isEnabled() && options->menu());
    EXPECT_TRUE(ThemedMenuRows::isThemed(options->menu())) << "the options menu draws the workspace's rows";
    // Looked up at each use, because the menu may be filled anew when the mode changes. Null means
    // that the entry is missing.
    const auto exportItem = [&]() -> QAction* {
        for (QAction* action : options->menu()->actions())
            if (action->text() == AnalysisPrinting::exportItemTitle)
                return action;
        return nullptr;
    };
    ASSERT_TRUE(exportItem());
    SavePanel panel;
    QTemporaryDir folder;
    panel.path = folder.filePath("overdruk.pdf");
    WidgetWorkflowPresenter::setFilePanelsForTesting(&panel);
    auto answering = answerNextMessageBox("Exporteer toch");
    exportItem()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileBytes(panel.path).startsWith("%PDF"); }, 20000));
    EXPECT_EQ(pdf::RasterDocument(fileBytes(panel.path)).pageCount(), 2) << "the two marked sides of one file";
    // The sides come from one file, so the save panel is enough and no folder is asked.
    EXPECT_TRUE(panel.foldersAsked.isEmpty());

    // The document mode: two scan files, so a folder is asked and each gets its PDF.
    w.controller().update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::document; });
    ASSERT_TRUE(w.waitForPreview());
    QTemporaryDir exports;
    // Must be set before the trigger: without a folder the panel counts as cancelled, and nothing
    // would be written.
    panel.folder = exports.path();
    answering = answerNextMessageBox("Exporteer toch");
    exportItem()->trigger();
    WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr);
    EXPECT_EQ(panel.foldersAsked, QStringList{"Kies een map voor de pdf-export"});
    const QDir out(exports.path());
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.entryList(QDir::Files).size() == 2; }, 20000));
    // Both files can be there a moment before the export has tidied up; the short wait lets the
    // remaining events run before the folder is checked.
    QTest::qWait(50);
    EXPECT_EQ(out.entryList(QDir::Files, QDir::Name),
              (QStringList{QString::fromUtf8("Nagekeken leerlingwerk – boekje.pdf"),
                           QString::fromUtf8("Nagekeken leerlingwerk – inhaal.pdf")}));
    // Hidden directories are listed too, since a working folder might have a name that begins with
    // a dot.
    EXPECT_TRUE(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty()) << "no staging folder is left";
    const QList<QByteArray> expected = w.a4Export();
    ASSERT_EQ(expected.size(), 2);
    // Sorted by name, boekje.pdf comes before inhaal.pdf, which is also the order of the scans in
    // the project, so both sides of the comparison speak of the same file.
    EXPECT_EQ(pdf::RasterDocument(fileBytes(out.filePath(out.entryList(QDir::Files, QDir::Name)[0]))).pageCount(),
              pdf::RasterDocument(expected[0]).pageCount());
}
