#pragma once
// Painting one page view in its three modes, through the correction drawing of the exports. The
// painter maps view coordinates (`state.bounds()`) onto the device; nothing is kept between draws.
#include "Zervikon/Canvas/PaperView.h"

#include <functional>

class QPainter;

namespace zv::PaperViewPainting {

// The marks of the page as drawn: live positions, trimmed comments, the edited one left out.
QList<PDFExportMark> drawnMarks(const PaperViewState& state);
// 1 for the marks of the active question, 0.65 for all others.
qreal markAlpha(const PaperViewState& state, const ErrorMark& mark);

// Canvas mode: paper, page image (`drawImage`, called only when `state.hasImage`), header boxes,
// placement frame, snap line, the corrections, review marks in orange and the guides on top.
// Overlay mode: snap line, corrections and guides. Guide-only mode: the guides.
void paint(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks,
           const std::function<void(QPainter&, const QRectF&)>& drawImage);

// The parts `PaperViewLayers` caches apart: the elements (header boxes, placement frame,
// corrections, review marks; all of them, all but the live one, or the live one alone), the snap
// line and the guides.
enum class PaintedElements { all, allButLive, liveOnly };
void paintElements(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks,
                   PaintedElements which, const std::optional<PaperAnnotation>& live);
void paintSnapGuide(QPainter& painter, const PaperViewState& state);

void paintGuides(QPainter& painter, const PaperViewState& state, const PaperViewCallbacks& callbacks);

} // namespace zv::PaperViewPainting
