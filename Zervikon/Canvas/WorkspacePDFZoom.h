#pragma once
// Live zoom state of the PDF views of one project window (UI thread only).
#include "Zervikon/Model/WorkspaceState.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

namespace zv {

class WorkspacePDFZoom {
public:
    explicit WorkspacePDFZoom(PDFWorkspaceView initial = {}, bool persistentNavigation = false);

    const PDFWorkspaceView& state() const { return state_; }
    bool persistentNavigation() const { return persistentNavigation_; }
    const std::optional<PDFWorkspaceView::Viewport>& viewport() const { return state_.viewport; }

    // Called with the new state after every recorded change.
    std::function<void(const PDFWorkspaceView&)> didChange;

    void record(const PDFWorkspaceZoom& zoom);
    // Records the view's current scale relative to its fit-to-width scale.
    void record(double scale, double relativeTo);
    void recordViewport(const std::optional<PDFWorkspaceView::Viewport>& viewport);
    // Navigation to another page or document: the zoom resets unless persistent; the viewport clears.
    void navigate();
    // The scale to apply, given the fit-to-width and fit-to-page scales.
    double scale(double width, double height) const;

private:
    void changed();
    PDFWorkspaceView state_;
    bool persistentNavigation_;
};

class WorkspacePDFZooms {
public:
    // Lowercase hex SHA-256 of the document bytes; the six latest are cached.
    QString documentIdentity(const QByteArray& data);
    // The zoom object of a view identifier, made on first use.
    WorkspacePDFZoom& zoom(const QString& identifier, const PDFWorkspaceView& initial, bool persistentNavigation);

private:
    QMap<QString, std::shared_ptr<WorkspacePDFZoom>> zooms_;
    QList<std::pair<QByteArray, QString>> documentIDs_;
};

} // namespace zv
