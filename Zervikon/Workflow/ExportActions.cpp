// The workbook export, the corrected A4 PDFs (one per scan file) and printing them; the shared
// confirmation, one-file save and folder export of every PDF export.
#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Platform/Memory/MemoryReservation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Spreadsheet/WorkbookExport.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "Zervikon/Workflow/WorkflowActions_p.h"

#include <QFileInfo>
#include <QPointer>

namespace zv {

using namespace WorkflowInternal;

namespace {

// Writes one export file; a failure is told in Dutch, about the file.
void writeExportFile(const QString& path, const QByteArray& bytes)
{
    // The error is converted here because the path is known here. runExport shows an
    // ExportFileError with its own text, whereas a bare FileError gets a general sentence.
    try {
        files::writeAtomically(path, bytes);
    } catch (const files::FileError& e) {
        throw ExportFileError(files::writeFailureDescription(path, e.code()));
    }
}

} // namespace

// Returns true at once when the correction is complete, also when there is nothing to assess (0 of
// 0). Otherwise the user decides.
bool WorkflowActions::confirmIncompleteExport()
{
    const Project::Counts counts = project().assessmentCounts();
    if (counts.completed >= counts.total)
        return true;
    WorkflowAlert alert;
    alert.message = QStringLiteral("De correctie is nog niet voltooid");
    alert.informativeText =
        QStringLiteral("De export bevat alleen de resultaten die tot nu toe zijn ingevoerd. Wil je toch exporteren?");
    alert.buttons = {{QStringLiteral("Annuleer"), false, WorkflowAlert::Key::returnKey},
                     {QStringLiteral("Exporteer toch")}};
    // The answer is the position of the button: 0 is "Annuleer", which also has the Return key,
    // and 1 is "Exporteer toch".
    return presenter_.runAlert(alert) == 1;
}

// Runs the work on the pool and reports it as one background task. This method returns right after
// starting it. Progress, completion and failure are posted back through onUIThread, since the work
// runs on another thread. Exceptions from the work end up as a failure text for the user.
void WorkflowActions::runExport(std::function<void(const std::function<void(qsizetype, qsizetype)>&)> work,
                                qint64 workingBytes)
{
    // Shared with the worker, because the reservation must outlive this call and end with the
    // work. With 0 bytes nothing is reserved.
    auto working = std::make_shared<std::optional<memory::Reservation>>();
    if (workingBytes > 0)
        working->emplace(workingBytes);
    // The same id is used for the start, the progress and the completion, so they all concern one
    // task.
    const QUuid taskID = QUuid::createUuid();
    const QString name = WindowLookups::footerReferenceName(state_);
    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::exporting, std::nullopt, std::nullopt, false},
                  taskID, name);
    QObject* receiver = receiver_.get();
    pending_->pool.start([this, work = std::move(work), receiver, taskID, name, working] {
        std::optional<QString> failure;
        try {
            work([this, receiver, taskID, name](qsizetype done, qsizetype total) {
                // A call with 2 and 4 gives "2 van 4" and a fraction of 0.5. A total of 0 is
                // divided as 1, which avoids a division by zero.
                const QString detail = QStringLiteral("%1 van %2").arg(done).arg(total);
                const double fraction = double(done) / double(std::max<qsizetype>(total, 1));
                onUIThread(receiver, [this, taskID, name, detail, fraction] {
                    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::exporting, detail, fraction, false},
                                  taskID, name);
                });
            });
        } catch (const ExportFileError& error) {
            failure = error.description();
        } catch (const files::FileError& error) {
            failure = QStringLiteral("De export kan niet worden bewaard. Probeer het opnieuw of kies een andere plek.") +
                      files::systemReason(error.code());
        } catch (const std::exception& error) {
            failure = workflowErrorDescription(error);
        } catch (...) {
            // Catches what is not a std::exception. An exception that left the pool's function
            // would end the program.
            failure = PDFSupportError::exportUnavailable().description();
        }
        // Empties the shared optional, so the memory is given back as soon as the work is over,
        // after success and failure alike, and not only when the last copy of the pointer goes.
        working->reset();
        onUIThread(receiver, [this, taskID, failure] {
            tasks_.complete(taskID, failure ? BackgroundTaskOutcome::failed : BackgroundTaskOutcome::success);
            if (failure)
                setFailure(*failure);
        });
    });
}

// Asks for the location before anything is built, so a cancelled panel costs no rendering and
// starts no task.
void WorkflowActions::saveExport(const QString& filename, const QString& mimeType, std::function<QByteArray()> build,
                                 qint64 workingBytes)
{
    const std::optional<QString> path = presenter_.chooseSaveLocation(filename, mimeType);
    if (!path || path->isEmpty())
        return;
    runExport([path = *path, build = std::move(build)](const auto& progress) {
        // build is called inside the work and thus on the pool's thread. It must carry its own
        // data and not read the live project. If it throws, writeExportFile is not reached.
        writeExportFile(path, build());
        progress(1, 1);
    }, workingBytes);
}

void WorkflowActions::exportExcel()
{
    if (!project().canExportExcel())
        return;
    // Asked before the save panel, so that someone who declines does not have to choose a location
    // first.
    if (!confirmIncompleteExport())
        return;
    const std::optional<QString> path = presenter_.chooseSaveLocation(
        QStringLiteral("Toetspunten.xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"));
    if (!path || path->isEmpty())
        return;
    // The project as it is when the panel closed; the copy shares its buffers.
    runExport([path = *path, snapshot = project()](const auto& progress) {
        // Uses the snapshot, so edits made while the export runs do not end up in the workbook.
        writeExportFile(path, ExcelSupport::exportWorkbook(snapshot));
        progress(1, 1);
    });
}

// Prepares one item for each scan that has selected pages, in the order of the project's scans.
// Corrections and ink are gathered now; the PDF itself is made only when an item's build is
// called.
QList<PDFExportFiles::Item> WorkflowActions::a4ExportFiles() const
{
    const Project& current = project();
    // Without a selection all pages count. A selection that is present but empty gives no items.
    const QList<PageRef> selection = window_.selectedA4ExportPages().value_or(current.allPages());
    if (selection.isEmpty())
        return {};
    const QColor ink = current.resolvedExportOptions().correctionInk();
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        linking(), QSet<PageRef>(selection.cbegin(), selection.cend()), false, false,
        WindowLookups::projectReferenceName(state_));
    QHash<QUuid, QList<PageRef>> groups;
    // Within a scan the pages keep the order of the selection, and that is the order in the
    // exported file.
    for (const PageRef& page : selection)
        groups[page.scanID].append(page);
    QList<PDFExportFiles::Item> items;
    for (const ScanFile& scan : current.scans) {
        const auto group = groups.constFind(scan.id);
        if (group == groups.cend())
            continue;
        QList<PageCorrections> pages;
        QList<qint64> indices;
        for (const PageRef& page : *group) {
            pages.append(overlays.value(page));
            indices.append(page.pageIndex);
        }
        // Everything is captured by value, so build can run later on another thread without
        // touching the project. pages and indices were filled in step: position i in both
        // describes the same page.
        items.append({scan.name, [data = scan.data(), pages, indices, ink] {
                          QList<PDFExportPage> export_;
                          export_.reserve(pages.size());
                          for (qsizetype i = 0; i < pages.size(); ++i)
                              export_.append(pages[i].a4Page(data, indices[i]));
                          return PDFSupport::exportA4(export_, ink);
                      }});
        // Once used, a group is gone, so a second scan with the same id does not export the same
        // pages again. This must come after the last use of group, which points into the hash.
        groups.remove(scan.id);
    }
    return items;
}

void WorkflowActions::exportPDF()
{
    const QList<PageRef> selection = window_.selectedA4ExportPages().value_or(project().allPages());
    // Stops quietly on an empty selection, before the question about incomplete work and before
    // savePDFExports would report a failure.
    if (selection.isEmpty())
        return;
    if (!confirmIncompleteExport())
        return;
    savePDFExports(a4ExportFiles(), QStringLiteral("Nagekeken leerlingwerk.pdf"));
}

// Chooses the route by the number of items: none is reported as a failure, one goes through the
// save panel under the given name, and more go together into a folder.
void WorkflowActions::savePDFExports(const QList<PDFExportFiles::Item>& items, const QString& filename)
{
    if (items.isEmpty()) {
        setFailure(PDFSupportError::exportUnavailable().description());
        return;
    }
    // The export reads each scan's PDF and writes it anew with its corrections: some three times the
    // scans' bytes at once.
    qint64 working = 0;
    // Counts all scans of the project, also those without an item: scans of 10 MB and 20 MB give
    // 90 MB.
    for (const ScanFile& scan : project().scans)
        working += 3 * scan.data().size();
    if (items.size() == 1) {
        saveExport(filename, QStringLiteral("application/pdf"), items.first().build, working);
        return;
    }
    const std::optional<QString> folder = presenter_.chooseExportFolder(
        {QStringLiteral("Kies een map voor de pdf-export"), QStringLiteral("De app bewaart één pdf per scanbestand."),
         QStringLiteral("Exporteer")});
    if (!folder || folder->isEmpty())
        return;
    // The folder export is one task for all items together. PDFExportFiles::save receives the
    // progress callback and can report how far it is.
    runExport([items, filename, folder = *folder](const auto& progress) {
        PDFExportFiles::save(items, filename, folder, progress);
    }, working);
}

// Unlike the PDF export, this makes a single document of the selected pages, in the order of the
// selection, even when they come from several scans.
void WorkflowActions::printA4()
{
    const Project& current = project();
    const QList<PageRef> selection = window_.selectedA4ExportPages().value_or(current.allPages());
    if (selection.isEmpty() || !confirmIncompleteExport())
        return;
    const QHash<PageRef, PageCorrections> overlays = ProjectCorrectionLayers::pageCorrections(
        linking(), QSet<PageRef>(selection.cbegin(), selection.cend()), false, false,
        WindowLookups::projectReferenceName(state_));
    QHash<QUuid, QByteArray> data;
    for (const ScanFile& scan : project().scans)
        if (!data.contains(scan.id))
            data.insert(scan.id, scan.data());
    QList<PDFExportPage> pages;
    for (const PageRef& page : selection) {
        // A page whose scan is not in the project is skipped, so it does not appear in the print.
        const auto bytes = data.constFind(page.scanID);
        if (bytes == data.cend())
            continue;
        pages.append(overlays.value(page).a4Page(*bytes, page.pageIndex));
    }
    const QColor ink = project().resolvedExportOptions().correctionInk();
    const QString title = WindowLookups::footerReferenceName(state_);
    // Rendered off the UI thread; the print panel opens on it once the document is ready.
    QObject* receiver = receiver_.get();
    const QUuid taskID = QUuid::createUuid();
    tasks_.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::exporting, std::nullopt, std::nullopt, false},
                  taskID, title);
    // The worker gets copies of the pages, ink and title, so it does not read the project while
    // the user works on.
    pending_->pool.start([this, pages, ink, title, receiver, taskID] {
        std::shared_ptr<QByteArray> pdf;
        std::optional<QString> failure;
        try {
            pdf = std::make_shared<QByteArray>(PDFSupport::exportA4(pages, ink));
        } catch (const std::exception& error) {
            failure = workflowErrorDescription(error);
        }
        onUIThread(receiver, [this, pdf, failure, title, taskID, receiver] {
            // The task is removed and not completed: rendering was only the preparation, and the
            // print panel takes over from here. A failure is shown separately.
            tasks_.remove(taskID);
            // Must come before the use of pdf, which is still a null pointer when rendering
            // failed.
            if (failure) {
                setFailure(*failure);
                return;
            }
            try {
                // The callback may come after this function has returned. The guarded pointer
                // turns null once the receiver is destroyed, and a late message is then dropped
                // instead of reaching setFailure.
                presenter_.printPDF(*pdf, title, false, [this, guard = QPointer<QObject>(receiver)](const QString& text) {
                    if (guard)
                        setFailure(text);
                });
            } catch (const std::exception& error) {
                setFailure(workflowErrorDescription(error));
            }
        });
    });
}

} // namespace zv
