#pragma once
// The labels a pupil wrote in the margin beside the printed margin line, found as pieces of ink and
// read one by one: the printed rules and lines are taken out of the margin first, and each piece is
// read against the labels the questions allow.
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/PDFTextBox.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>

#include <stop_token>

namespace zv::LocalQuestionRecognition {

// The margin of a page cut out in grey, with its printed lines whitened, and the pieces of writing
// in it.
struct MarginInk {
    QImage image;          // 8-bit grey, the printed rules and vertical lines painted over
    QRectF bounds;         // the unit rectangle of the page that `image` shows
    QList<QRect> pieces;   // pixel rectangles of `image` holding writing, top to bottom
};

// The writing in `zone` (unit rectangle) of the full render. Empty pieces when the zone holds none
// or cannot be cut.
MarginInk marginInk(const QImage& fullRender, const QRectF& zone);

// The readings of one piece of the margin, as boxes in unit page coordinates sharing the piece's
// bounds: the labels of `questions` the piece reads as, best first, each with its lead over the
// other labels as confidence; a piece that reads as none, or only weakly, as every label with
// confidence 0.5. Empty only for a piece outside `ink`. Throws CancellationError.
QList<PDFTextBox> readMarginPiece(const MarginInk& ink, const QRect& piece, const QList<QString>& questions,
                                  std::stop_token stop = {});

} // namespace zv::LocalQuestionRecognition
