/*
 * Checks imported files and puts them into a project. prepare works without the project and
 * returns its result only when every file has passed, so an error or cancellation halfway leaves
 * nothing to undo. Its result is then meant for appendScans or replaceReference, which change the
 * project in place.
 */
#include "Zervikon/Workflow/ProjectImport.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"

namespace zv::ProjectImport {

PreparedPDFImport prepare(InputKind kind, QList<ProjectImportFile> files, std::stop_token stop,
                          const std::function<void(qsizetype, qsizetype)>& progress)
{
    if (files.isEmpty())
        throw PDFSupportError::invalidPDF();
    if (kind == InputKind::scan) {
        PreparedPDFImport::Scans scans;
        scans.files.reserve(files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            // Cancellation is noticed between files; a scan already being split is finished first.
            throwIfCancelled(stop);
            ProjectImportFile& file = files[i];
            // The file's buffer goes on into the scan; release it here once the scan holds it.
            QByteArray data = std::exchange(file.contents, {});
            scans.files.append(BookletSupport::importScan(file.name, data));
            if (progress)
                progress(i + 1, files.size());
        }
        return {std::move(scans)};
    }
    // Any kind other than scan, exercise or solution is refused before a file is opened.
    if (kind != InputKind::exercise && kind != InputKind::solution)
        throw ProjectImportError(ProjectImportError::Case::notPDF);
    if (files.size() > 1)
        throw ProjectImportError(ProjectImportError::Case::requiresSinglePDF);
    throwIfCancelled(stop);
    QByteArray data = std::exchange(files.first().contents, {});
    {
        const pdf::Document document = pdf::Document::open(data);
        // Locked is tested before the page count, so a locked PDF is reported as locked and not as
        // invalid. The inner block closes the document before its bytes are moved into the result.
        if (document.isValid() && document.isLocked())
            throw PDFSupportError::lockedPDF();
        if (!document.isValid() || document.pageCount() < 1)
            throw PDFSupportError::invalidPDF();
    }
    return {PreparedPDFImport::Reference{std::move(data)}};
}

void appendScans(Project& project, const QList<ScanFile>& scans) { project.scans.append(scans); }

void replaceReference(Project& project, InputKind kind, const QByteArray& data)
{
    // Another kind returns here, before any link is cleared.
    if (kind == InputKind::exercise)
        project.exercise = data;
    else if (kind == InputKind::solution)
        project.solution = data;
    else
        return;
    for (Question& question : project.questions) {
        // Only the replaced document's links go: a new exercise PDF leaves the solution pages and
        // their suppressions alone.
        if (kind == InputKind::exercise)
            question.suppressedExercisePages.reset();
        else
            question.suppressedSolutionPages.reset();
        question.setReferencePage(std::nullopt, kind);
    }
    // Second corrections are dropped for either kind, for students with and without links to the
    // replaced pages.
    for (Student& student : project.students)
        student.secondCorrections.reset();
}

QString replacementDetail()
{
    return QStringLiteral("De bestaande pdf en de koppelingen naar zijn pagina\u2019s worden vervangen.");
}

} // namespace zv::ProjectImport
