#pragma once
// A document's window frame, workspace position and PDF view states. The UI thread writes them;
// the save path may read them on another thread, so each value sits behind its own lock.
#include "Zervikon/Model/WorkspaceState.h"

#include <QRectF>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace zv {
class Preferences;

class ProjectWindowPlacement : public std::enable_shared_from_this<ProjectWindowPlacement> {
public:
    static std::shared_ptr<ProjectWindowPlacement> create();

    std::optional<QRectF> frame() const;
    void setFrame(const std::optional<QRectF>& frame);
    std::optional<ProjectWorkspaceResume> resume() const;
    PDFViewMap workspacePDFViews() const;

    // Replaces the workspace position and the view map (absent map: empty). Used by the reader.
    void restore(const std::optional<ProjectWorkspaceResume>& resume, const std::optional<PDFViewMap>& pdfViews);
    // Stores a position; true when it differs from the stored one.
    bool remember(const ProjectWorkspaceResume& resume);
    // Stores one view's state (the default view removes the entry); true when the map changed.
    bool remember(const PDFWorkspaceView& view, const QString& identifier);

    // UI thread: one write of the local state for the document's file per turn of the event loop.
    // `documentPath` is the document's file path, absent while untitled (nothing is written then).
    void scheduleSave(const std::optional<QString>& documentPath);
    // UI thread: applies the local state stored for a file path, once per path.
    void restoreLocalState(const std::optional<QString>& documentPath);

    // The preferences the local state lives in (the standard store unless set).
    void setPreferences(Preferences* preferences) { preferences_ = preferences; }

private:
    ProjectWindowPlacement() = default;
    Preferences& preferences() const;

    mutable std::mutex frameLock_;
    std::optional<QRectF> storage_;
    mutable std::mutex workspaceLock_;
    std::optional<ProjectWorkspaceResume> workspace_;
    mutable std::mutex viewLock_;
    PDFViewMap pdfViews_;

    bool saveScheduled_ = false;
    std::optional<QString> restoredLocalPath_;
    Preferences* preferences_ = nullptr;
};

} // namespace zv
