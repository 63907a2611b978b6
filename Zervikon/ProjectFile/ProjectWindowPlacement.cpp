/*
 * Holds a document's window frame, workspace position and view map, and carries them to and from
 * ProjectWorkspaceStore under the document's path. The getters return copies made under the lock
 * of their value, and no function holds two of these locks at once. scheduleSave() queues a write
 * that reads the values when it runs; restoreLocalState() fills them from the store.
 */
#include "Zervikon/ProjectFile/ProjectWindowPlacement.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ProjectFile/ProjectWorkspaceStore.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zv {

std::shared_ptr<ProjectWindowPlacement> ProjectWindowPlacement::create()
{
    // The constructor is private, so std::make_shared cannot be used; the shared owner is what
    // makes weak_from_this() work in scheduleSave().
    return std::shared_ptr<ProjectWindowPlacement>(new ProjectWindowPlacement());
}

Preferences& ProjectWindowPlacement::preferences() const
{
    return preferences_ ? *preferences_ : Preferences::standard();
}

std::optional<QRectF> ProjectWindowPlacement::frame() const
{
    std::lock_guard lock(frameLock_);
    return storage_;
}

void ProjectWindowPlacement::setFrame(const std::optional<QRectF>& frame)
{
    std::lock_guard lock(frameLock_);
    storage_ = frame;
}

std::optional<ProjectWorkspaceResume> ProjectWindowPlacement::resume() const
{
    std::lock_guard lock(workspaceLock_);
    return workspace_;
}

PDFViewMap ProjectWindowPlacement::workspacePDFViews() const
{
    std::lock_guard lock(viewLock_);
    return pdfViews_;
}

void ProjectWindowPlacement::restore(const std::optional<ProjectWorkspaceResume>& resume,
                                     const std::optional<PDFViewMap>& pdfViews)
{
    {
        std::lock_guard lock(workspaceLock_);
        workspace_ = resume;
    }
    std::lock_guard lock(viewLock_);
    pdfViews_ = pdfViews.value_or(PDFViewMap());
}

bool ProjectWindowPlacement::remember(const ProjectWorkspaceResume& resume)
{
    std::lock_guard lock(workspaceLock_);
    if (workspace_ && *workspace_ == resume)
        return false;
    workspace_ = resume;
    return true;
}

bool ProjectWindowPlacement::remember(const PDFWorkspaceView& view, const QString& identifier)
{
    std::lock_guard lock(viewLock_);
    // A missing entry reads as the default view, so remembering the default for an unknown
    // identifier changes nothing and returns false.
    const PDFWorkspaceView old = pdfViews_.value(identifier, PDFWorkspaceView());
    if (old == view)
        return false;
    if (view == PDFWorkspaceView())
        pdfViews_.remove(identifier);
    else
        pdfViews_.insert(identifier, view);
    return true;
}

void ProjectWindowPlacement::scheduleSave(const std::optional<QString>& documentPath)
{
    // Calls made while a write is queued add nothing, yet later changes are still saved because
    // the values are read when it runs.
    if (saveScheduled_ || !documentPath || documentPath->isEmpty())
        return;
    saveScheduled_ = true;
    // The queued call does not keep the placement alive; if it is gone by then, nothing is
    // written.
    std::weak_ptr<ProjectWindowPlacement> weak = weak_from_this();
    const QString path = *documentPath;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, path] {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared before saving, so the next request can queue a new write.
            self->saveScheduled_ = false;
            ProjectWorkspaceStore::save(self->frame(), self->resume(), self->workspacePDFViews(), path, self->preferences());
        },
        Qt::QueuedConnection);
}

void ProjectWindowPlacement::restoreLocalState(const std::optional<QString>& documentPath)
{
    if (!documentPath || documentPath->isEmpty())
        return;
    if (restoredLocalPath_ == documentPath)
        return;
    // Noted before loading, so a path without stored state is not looked up again on the next call
    // either.
    restoredLocalPath_ = documentPath;
    const auto state = ProjectWorkspaceStore::load(*documentPath, preferences());
    if (!state)
        return;
    if (state->frame)
        setFrame(state->frame);
    if (state->resume) {
        std::lock_guard lock(workspaceLock_);
        workspace_ = state->resume;
    }
    // Frame and position are replaced only when stored, but the view map is replaced even by an
    // empty one.
    std::lock_guard lock(viewLock_);
    pdfViews_ = state->pdfViews;
}

} // namespace zv
