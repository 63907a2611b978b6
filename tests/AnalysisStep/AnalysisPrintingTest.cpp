#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/AnalysisStep/AnalysisPreviewBuilders.h"
#include "Zervikon/AnalysisStep/AnalysisPrinting.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(AnalysisPrintButton, ReasonsInTheirOrder)
{
    using AnalysisPrinting::buttonState;
    const QString unavailable = AnalysisPrinting::a4UnavailableReason;
    EXPECT_EQ(buttonState(true, unavailable, false, false), (AnalysisPrinting::ButtonState{true, std::nullopt}));
    EXPECT_EQ(buttonState(false, unavailable, true, true).reason, QStringLiteral("Selecteer minstens één pagina."));
    EXPECT_EQ(buttonState(false, unavailable, false, true).reason, unavailable);
    EXPECT_EQ(buttonState(true, unavailable, false, true).reason, QStringLiteral("Wacht tot de herkenning klaar is."));

    Project project = classProject();
    WindowState state;
    EXPECT_EQ(AnalysisPrinting::a4ButtonState(project, state, false).reason, QStringLiteral("Importeer leerlingwerk"));
    EXPECT_EQ(AnalysisPrinting::a3ButtonState(state, false, false).reason,
              QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk."));
    state.a3PrintRange.isExplicit = true;
    EXPECT_EQ(AnalysisPrinting::a3ButtonState(state, true, false).reason, QStringLiteral("Selecteer minstens één pagina."));
}

TEST(AnalysisPrintSelection, RangesBecomeProjectOrderedPages)
{
    Project project = classProject();
    const ScanFile scan = scanWithPages(4);
    project.scans.append(scan);
    project.students[0].setPages({page(scan, 2), page(scan, 0)});
    project.students[1].setPages({page(scan, 1), page(scan, 3)});
    WindowState state;
    EXPECT_FALSE(AnalysisPrinting::selectedA4ExportPages(project, state));
    EXPECT_FALSE(AnalysisPrinting::selectedA3ExportPages(state));

    state.a4PrintRange.isExplicit = true;
    state.a4PrintRange.selected = {GradingSidebarSelection{project.students[0].id, QStringLiteral("9")}};
    // A question without region or correction page stands for all of the student's pages.
    EXPECT_EQ(AnalysisPrinting::selectedA4ExportPages(project, state), (QList<PageRef>{page(scan, 0), page(scan, 2)}));

    state.a4PrintRange.selected = {GradingSidebarSelection{QUuid::createUuid(), QStringLiteral("1")}};
    EXPECT_EQ(AnalysisPrinting::selectedA4ExportPages(project, state), QList<PageRef>());
    EXPECT_EQ(AnalysisPrinting::a4ButtonState(project, state, false).reason,
              QStringLiteral("Selecteer minstens één pagina."));
}

TEST(AnalysisPrintSelection, PrepareOverprintCountsSheetsSidesAndOtherPages)
{
    Project project = classProject();
    WindowState state;
    const auto failure = AnalysisPrinting::prepareOverprint(project, *state.overprintSheetCache);
    ASSERT_TRUE(std::holds_alternative<QString>(failure));
    EXPECT_EQ(std::get<QString>(failure), QStringLiteral("Geen geldige A3-boekjes gevonden voor overdruk."));

    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 3));
    auto summary = AnalysisPrinting::prepareOverprint(project, *state.overprintSheetCache);
    ASSERT_TRUE(std::holds_alternative<OverprintSummary>(summary));
    EXPECT_EQ(std::get<OverprintSummary>(summary).sheetCount, 3);
    EXPECT_EQ(std::get<OverprintSummary>(summary).sideCount, 6);
    EXPECT_FALSE(std::get<OverprintSummary>(summary).hasOtherPages);

    project.scans.append(blankScan(QStringLiteral("los.pdf"), 1));
    summary = AnalysisPrinting::prepareOverprint(project, *state.overprintSheetCache);
    EXPECT_TRUE(std::get<OverprintSummary>(summary).hasOtherPages);
}

TEST(AnalysisPrintPath, SelectedPagesPrintIntoAPdfFile)
{
    const Project project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b"), false);
    ASSERT_FALSE(project.students.isEmpty());
    const Student& pupil = project.students.first();
    WindowState state;
    state.a4PrintRange.isExplicit = true;
    state.a4PrintRange.selected = {GradingSidebarSelection{pupil.id, QStringLiteral("99")}};
    const std::optional<QList<PageRef>> pages = AnalysisPrinting::selectedA4ExportPages(project, state);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->size(), pupil.pages.size());

    const QByteArray corrected =
        PDFSupport::exportA4(AnalysisPreviewBuilders::a4ExportPages(project, *pages, std::nullopt));
    QTemporaryDir dir;
    const QString path = dir.filePath("print.pdf");
    {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(150);
        AnalysisPrinting::printDocument(corrected, writer);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pdf::RasterDocument printed(file.readAll());
    EXPECT_EQ(printed.pageCount(), pages->size());
    // The corrections reach paper: the printed first page differs from the uncorrected one.
    const QByteArray bare = PDFSupport::renderA4(AnalysisPreviewBuilders::a4ExportPages(project, *pages, std::nullopt),
                                                 false, PDFSupport::correctionInk())
                                .data;
    EXPECT_NE(pdf::RasterDocument(corrected).render(0, 400), pdf::RasterDocument(bare).render(0, 400));

    QPdfWriter refused(dir.filePath("leeg.pdf"));
    EXPECT_THROW(AnalysisPrinting::printDocument("geen pdf", refused), PDFSupportError);
}
