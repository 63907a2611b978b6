#include "Zervikon/App/LaunchRequests.h"

#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowSystem.h"

#include <QPointer>

namespace zv {

using namespace std::chrono_literals;

LaunchRequests::LaunchRequests(DocumentController& documents, WindowSystem& windows, Scheduler& scheduler,
                               QObject* parent)
    : QObject(parent), documents_(documents), windows_(windows), scheduler_(scheduler)
{
}

void LaunchRequests::add(const QStringList& files)
{
    queue_.append(files);
    schedule(0ms);
}

QStringList LaunchRequests::takeFiles()
{
    QStringList files;
    for (const QStringList& launch : std::as_const(queue_))
        for (const QString& file : launch)
            if (!files.contains(file))
                files.append(file);
    queue_.clear();
    pending_.cancel();
    return files;
}

void LaunchRequests::schedule(std::chrono::milliseconds delay)
{
    if (pending_.isPending())
        return;
    QPointer<LaunchRequests> self(this);
    pending_ = scheduler_.after(delay, [self] {
        if (self)
            self->handleNext();
    });
}

void LaunchRequests::raise()
{
    if (bringToFront)
        bringToFront();
}

void LaunchRequests::handleNext()
{
    if (queue_.isEmpty())
        return;
    const bool quitting = isQuitting && isQuitting();
    if (quitting || windows_.hasModalWindow() || windows_.isFilePanelVisible()) {
        // The dialog or panel in front is what the user sees; files wait until it has gone.
        const qsizetype before = queue_.size();
        queue_.removeIf([](const QStringList& files) { return files.isEmpty(); });
        if (queue_.size() != before)
            raise();
        if (queue_.isEmpty())
            return;
        // The Open panel alone gives way: the files open as if chosen in it.
        QStringList files;
        for (const QStringList& launch : std::as_const(queue_))
            files += launch;
        if (!quitting && documents_.openInsteadOfPanel(files)) {
            queue_.clear();
            return;
        }
        schedule(retryInterval);
        return;
    }
    // One launch per turn: the Open panel and the recovery questions run event loops of their own.
    const QStringList files = queue_.takeFirst();
    if (!queue_.isEmpty())
        schedule(0ms);
    if (files.isEmpty()) {
        raise();
        documents_.openDocumentWithPanel();
        return;
    }
    QPointer<DocumentController> documents(&documents_);
    for (const QString& file : files)
        documents_.openDocument(file, true, [documents, file](const DocumentController::OpenResult& r) {
            if (documents && r.error && documents->presenter())
                documents->presenter()->presentOpenError(file, *r.error);
        });
}

} // namespace zv
