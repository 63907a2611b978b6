#pragma once
// Dropped PDFs: each dropped item is read off the UI thread, the results of one drop are gathered
// in item order, and the receiver gets all files or the first error, once, on the UI thread.
#include "Zervikon/Workflow/ProjectImportFile.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QObject;
class QThreadPool;

namespace zv {

// One dropped item: a file URL, or PDF data another application handed over (as a file it wrote,
// or as bytes) with its suggested name.
struct DroppedItem {
    std::optional<QUrl> fileURL;
    std::optional<QString> representationPath;
    std::optional<QString> suggestedName;
    std::optional<QByteArray> data;
};

namespace PDFImportTarget {

// Reads one item: a file URL must be a local PDF; a representation is read as given.
ProjectImportFile readItem(const DroppedItem& item);

// Takes a drop; false when it is refused (disabled, no items). Several items on a single-file
// target report requiresSinglePDF at once and read nothing. `onImport` runs on the thread of
// `receiver`, and not at all once the receiver is gone.
bool importItems(const QList<DroppedItem>& items, bool allowsMultiple, bool isEnabled, QObject* receiver,
                 std::function<void(PDFDropOutcome)> onImport, QThreadPool* pool = nullptr);

} // namespace PDFImportTarget
} // namespace zv
