/*
 * Makes blank papers through the PDF builder, hands out library paths that do not exist yet, and
 * runs a scan through the project's correction layers to an A4 PDF. The corrected export asks for
 * the corrections of the whole scan at once, then draws page by page in scan order. Error probing
 * turns a thrown library error into a value that a test can compare.
 */
#include "tests/support/ExamPaperFixtures.h"

#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PageCorrections.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "tests/support/PdfBuilder.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace zv::test {

QByteArray blankA4Paper(int pages)
{
    QList<PdfPage> list;
    for (int i = 0; i < pages; ++i)
        list.append(a4Page(QStringLiteral("Antwoordblad %1").arg(i + 1)));
    return buildPdf(list);
}

QByteArray blankBookletPaper(int sheets)
{
    // Two entries per sheet, front before back: 2 sheets give 4 spreads.
    QList<std::pair<ExamPage, ExamPage>> sides;
    for (int s = 0; s < sheets; ++s) {
        ExamPage page;
        page.title = QStringLiteral("Veenhorst College – examenpapier");
        sides.append({page, page}); // front: pages 4 and 1
        sides.append({page, page}); // back: pages 2 and 3
    }
    return spreadPages(sides, false);
}

QString temporaryLibraryLocation()
{
    // QTemporaryDir deletes its folder when destroyed, so the static list keeps them until the
    // process exits.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    return folders.back()->filePath(QStringLiteral("Examenpapier/bibliotheek.json"));
}

std::optional<ExamPaperLibrary::LibraryError::Case> libraryErrorOf(const std::function<void()>& run)
{
    try {
        // Exceptions of another type pass through to the caller.
        run();
    } catch (const ExamPaperLibrary::LibraryError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

QByteArray correctedA4(const Project& project, const ScanFile& scan, const QString& referenceName)
{
    const QList<PageRef> pages = scan.pages();
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        project, QSet<PageRef>(pages.cbegin(), pages.cend()), false, false, referenceName);
    QList<PDFExportPage> export_;
    for (const PageRef& page : pages)
        export_.append(overlays.value(page).a4Page(scan.data(), page.pageIndex));
    return PDFSupport::exportA4(export_);
}

} // namespace zv::test
