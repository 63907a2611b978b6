/*
 * Keeps the zoom and viewport of PDF views and calls didChange only when a value differs, so
 * recording the same state again causes no callback. A magnified zoom is stored as a factor of the
 * fit-to-width scale, which record derives and scale turns back into a view scale, so it carries
 * over to another view size.
 */
#include "Zervikon/Canvas/WorkspacePDFZoom.h"

#include <QCryptographicHash>
#include <cmath>

namespace zv {

WorkspacePDFZoom::WorkspacePDFZoom(PDFWorkspaceView initial, bool persistentNavigation)
    : state_(std::move(initial)), persistentNavigation_(persistentNavigation)
{
}

void WorkspacePDFZoom::changed()
{
    if (didChange)
        didChange(state_);
}

void WorkspacePDFZoom::record(const PDFWorkspaceZoom& zoom)
{
    if (zoom == state_.zoom)
        return;
    state_.zoom = zoom;
    changed();
}

void WorkspacePDFZoom::record(double scale, double relativeTo)
{
    if (!std::isfinite(scale) || !std::isfinite(relativeTo) || !(scale > 0) || !(relativeTo > 0))
        return;
    const double factor = scale / relativeTo;
    // Two finite positive values can still overflow when divided.
    if (!std::isfinite(factor))
        return;
    // Within a thousandth of 1 counts as fit to width; 1.5 relative to 1.2 is stored as 1.25,
    // which scale turns back into 1.5 for a width scale of 1.2.
    const bool fitsWidth = std::abs(factor - 1) < 0.001;
    const PDFWorkspaceZoom next = fitsWidth ? PDFWorkspaceZoom::width() : PDFWorkspaceZoom::magnified(factor);
    if (next == state_.zoom)
        return;
    state_.zoom = next;
    changed();
}

void WorkspacePDFZoom::recordViewport(const std::optional<PDFWorkspaceView::Viewport>& viewport)
{
    if (viewport == state_.viewport)
        return;
    state_.viewport = viewport;
    changed();
}

void WorkspacePDFZoom::navigate()
{
    const PDFWorkspaceZoom next = persistentNavigation_ ? state_.zoom : PDFWorkspaceZoom::width();
    if (next == state_.zoom && !state_.viewport)
        return;
    state_.zoom = next;
    state_.viewport.reset();
    changed();
}

double WorkspacePDFZoom::scale(double width, double height) const
{
    switch (state_.zoom.kind) {
    case PDFWorkspaceZoom::Kind::width: return width;
    // The smaller scale wins, so a fitted page never exceeds the width.
    case PDFWorkspaceZoom::Kind::page: return height < width ? height : width;
    case PDFWorkspaceZoom::Kind::magnified: {
        const double f = state_.zoom.factor;
        return (f > 0 && std::isfinite(f)) ? width * f : width;
    }
    }
    return width;
}

QString WorkspacePDFZooms::documentIdentity(const QByteArray& data)
{
    for (const auto& [bytes, identity] : documentIDs_)
        if (bytes == data)
            return identity;
    const QString identity = QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    documentIDs_.append({data, identity});
    // The entry added first goes, even if it was used again since, as a hit does not reorder the
    // list.
    if (documentIDs_.size() > 6)
        documentIDs_.removeFirst();
    return identity;
}

WorkspacePDFZoom& WorkspacePDFZooms::zoom(const QString& identifier, const PDFWorkspaceView& initial, bool persistentNavigation)
{
    auto it = zooms_.find(identifier);
    // An existing object keeps its state: initial and persistentNavigation count only on creation.
    // The shared pointer keeps its address fixed, so returned references survive later insertions.
    if (it == zooms_.end())
        it = zooms_.insert(identifier, std::make_shared<WorkspacePDFZoom>(initial, persistentNavigation));
    return **it;
}

} // namespace zv
