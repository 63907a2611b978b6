/*
 * Turns the items of a drop into files in memory. importItems starts one pool task per item; the
 * task calls readItem, catches whatever it throws and posts the result to the receiver's event
 * loop, where Batch::store puts it in the item's slot. The tasks and posted calls share ownership
 * of the batch, so it lives on after importItems returns. Filling the last slot triggers onImport.
 */
#include "Zervikon/Workflow/PDFImportTarget.h"

#include "Platform/Tasks/WorkPool.h"
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>

namespace zv::PDFImportTarget {

namespace {

// The outcome of one drop, touched on the receiver's thread only.
struct Batch {
    QList<std::optional<std::variant<ProjectImportFile, std::exception_ptr>>> files;
    qsizetype remaining = 0;
    std::function<void(PDFDropOutcome)> onImport;

    // The outcome waits for the last result, so the error reported depends on item order and not
    // on timing: if slot 2 fails first and slot 0 later, slot 0's error goes out and no file does.
    void store(qsizetype slot, std::variant<ProjectImportFile, std::exception_ptr> result)
    {
        files[slot] = std::move(result);
        if (--remaining > 0)
            return;
        QList<ProjectImportFile> read;
        for (auto& entry : files) {
            if (!entry)
                continue;
            if (auto* error = std::get_if<std::exception_ptr>(&*entry)) {
                onImport(*error);
                return;
            }
            read.append(std::move(std::get<ProjectImportFile>(*entry)));
        }
        onImport(std::move(read));
    }
};

} // namespace

ProjectImportFile readItem(const DroppedItem& item)
{
    if (item.fileURL) {
        if (!item.fileURL->isLocalFile())
            throw ProjectImportError(ProjectImportError::Case::notPDF);
        return ProjectImportFile::read(item.fileURL->toLocalFile(), std::nullopt, true, std::nullopt);
    }
    if (item.data) {
        // Exactly maximumPDFBytes still passes; one byte more is refused.
        if (item.data->size() > ProjectImportFile::maximumPDFBytes)
            throw ImportFileError(ImportFileError::Case::tooLarge);
        return {item.suggestedName.value_or(QStringLiteral("PDF.pdf")), *item.data};
    }
    if (!item.representationPath)
        throw ProjectImportError(ProjectImportError::Case::notPDF);
    // With requiresPDF false, a temporary file without a PDF extension is still read.
    return ProjectImportFile::read(*item.representationPath, item.suggestedName, false, std::nullopt);
}

bool importItems(const QList<DroppedItem>& items, bool allowsMultiple, bool isEnabled, QObject* receiver,
                 std::function<void(PDFDropOutcome)> onImport, QThreadPool* pool)
{
    if (!isEnabled || items.isEmpty())
        return false;
    if (!allowsMultiple && items.size() != 1) {
        // Runs on the caller's thread, before importItems returns; true means the drop was taken,
        // even though it ends in an error.
        onImport(std::make_exception_ptr(ProjectImportError(ProjectImportError::Case::requiresSinglePDF)));
        return true;
    }
    auto batch = std::make_shared<Batch>();
    // The slots and the count must be complete before the first task starts, because store indexes
    // the one and counts down the other.
    batch->files.resize(items.size());
    batch->remaining = items.size();
    batch->onImport = std::move(onImport);
    QPointer<QObject> target(receiver);
    QThreadPool* threads = pool ? pool : &WorkPool::shared();
    for (qsizetype slot = 0; slot < items.size(); ++slot) {
        threads->start([item = items[slot], slot, batch, target] {
            std::variant<ProjectImportFile, std::exception_ptr> result;
            try {
                result = readItem(item);
            } catch (...) {
                result = std::current_exception();
            }
            if (!target)
                return;
            QMetaObject::invokeMethod(
                target.data(), [batch, slot, result = std::move(result)]() mutable { batch->store(slot, std::move(result)); },
                Qt::QueuedConnection);
        });
    }
    return true;
}

} // namespace zv::PDFImportTarget
