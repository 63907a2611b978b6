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

// The readings of one piece of the margin, as boxes in unit page coordinates: each label of
// `questions` that the piece reads as, best first, with the share of the readings that agree as
// confidence. Empty when no label reads. Throws CancellationError.
QList<PDFTextBox> readMarginPiece(const MarginInk& ink, const QRect& piece, const QList<QString>& questions,
                                  std::stop_token stop = {});

} // namespace zv::LocalQuestionRecognition
