/*
 * Checks which reason a disabled print button gives, which pages a print range stands for, and how
 * overprint sheets are counted. A range that is not explicit yields no list at all, while an
 * explicit one yields a list that may be empty; the button state and the export both rest on that
 * difference. Projects are built in memory, and no window is opened.
 */
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(AnalysisPrintButton, ReasonsInTheirOrder)
{
    using AnalysisPrinting::buttonState;
    const QString unavailable = AnalysisPrinting::a4UnavailableReason;
    // The calls fix the precedence: an empty selection (third argument) beats a missing source
    // (first), which beats running recognition (fourth). With all three against it, the button
    // asks for a selection.
    EXPECT_EQ(buttonState(true, unavailable, false, false), (AnalysisPrinting::ButtonState{true, std::nullopt}));
    EXPECT_EQ(buttonState(false, unavailable, true, true).reason, QStringLiteral("Selecteer minstens één pagina."));
    EXPECT_EQ(buttonState(false, unavailable, false, true).reason, unavailable);
    EXPECT_EQ(buttonState(true, unavailable, false, true).reason, QStringLiteral("Wacht tot de herkenning klaar is."));

    Project project = classProject();
    WindowState state;
    EXPECT_EQ(AnalysisPrinting::a4ButtonState(project, state, false).reason, QStringLiteral("Importeer leerlingwerk"));
    EXPECT_EQ(AnalysisPrinting::a3ButtonState(state, false, false).reason,
              QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk."));
    // An explicit range with nothing in it counts as an empty selection, even though there are
    // sides to print.
    state.a3PrintRange.isExplicit = true;
    EXPECT_EQ(AnalysisPrinting::a3ButtonState(state, true, false).reason, QStringLiteral("Selecteer minstens één pagina."));
}

TEST(AnalysisPrintSelection, RangesBecomeProjectOrderedPages)
{
    Project project = classProject();
    const ScanFile scan = scanWithPages(4);
    project.scans.append(scan);
    // Given as 2, 0 on purpose: the export must put them back in scan order, 0 before 2.
    project.students[0].setPages({page(scan, 2), page(scan, 0)});
    project.students[1].setPages({page(scan, 1), page(scan, 3)});
    WindowState state;
    EXPECT_FALSE(AnalysisPrinting::selectedA4ExportPages(project, state));
    EXPECT_FALSE(AnalysisPrinting::selectedA3ExportPages(state));

    state.a4PrintRange.isExplicit = true;
    state.a4PrintRange.selected = {GradingSidebarSelection{project.students[0].id, QStringLiteral("9")}};
    // A question without region or correction page stands for all of the student's pages.
    EXPECT_EQ(AnalysisPrinting::selectedA4ExportPages(project, state), (QList<PageRef>{page(scan, 0), page(scan, 2)}));

    // A student the project does not know adds no pages, so the result is an empty list and not
    // the missing list that stands for no range.
    state.a4PrintRange.selected = {GradingSidebarSelection{QUuid::createUuid(), QStringLiteral("1")}};
    EXPECT_EQ(AnalysisPrinting::selectedA4ExportPages(project, state), QList<PageRef>());
    EXPECT_EQ(AnalysisPrinting::a4ButtonState(project, state, false).reason,
              QStringLiteral("Selecteer minstens één pagina."));
}

TEST(AnalysisPrintSelection, OverprintSummaryCountsSheetsSidesAndOtherPages)
{
    Project project = classProject();
    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 3));
    WorkflowFixture booklets(project);
    const OverprintSummary summary = booklets.actions->overprintSummary();
    EXPECT_EQ(summary.sheetCount, 3);
    // Each of the three sheets has two sides.
    EXPECT_EQ(summary.sideCount, 6);
    EXPECT_FALSE(summary.hasOtherPages);

    // A single loose page belongs to no A3 sheet and has to be reported beside the booklet.
    project.scans.append(blankScan(QStringLiteral("los.pdf"), 1));
    WorkflowFixture withLoosePage(project);
    EXPECT_TRUE(withLoosePage.actions->overprintSummary().hasOtherPages);
}
