#pragma once
// The geometry of the template canvas without a display: where a page's frames, titles, handles
// and score guide are drawn over a page shown W by H, what a press grabs, what a drag makes of
// the grabbed part (clamped to the page), and putting a changed logical page into a variant.
// Sizes and points are in the overlay's coordinates (origin top-left, y down); unit rectangles
// and the guide x are fractions of the page.
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace zv::ExamPaperTemplateEditing {

inline constexpr double strokeWidth = 1.2;
inline constexpr double titleSize = 11;      // points, semibold
inline constexpr double titleLift = 15;      // the title's top above the frame
inline constexpr double handleDiameter = 8;  // the drawn resize handle
inline constexpr double handleReach = 9;     // half the side of the handle's hit square
inline constexpr double frameReach = 4;      // a frame is grabbed this far outside its edges
inline constexpr double guideReach = 8;      // the guide is grabbed this far to either side
inline constexpr double guideTop = 44.0 / 297;
inline constexpr double guideBottom = 274.0 / 297;
inline constexpr double minimumGuideX = 0.01;
inline constexpr double maximumGuideX = 0.99;
inline constexpr double minimumWidth = 0.02;
inline constexpr double minimumHeight = 0.015;

// What a press grabbed: a frame (moved, or resized by its bottom-right corner) or the guide.
struct Target {
    enum class Kind { field, guide };
    Kind kind = Kind::guide;
    ExamPaperField field = ExamPaperField::name;
    bool resize = false;

    static Target frame(ExamPaperField f, bool resize) { return {Kind::field, f, resize}; }
    static Target guide() { return {}; }
    friend bool operator==(const Target&, const Target&) = default;
};

QRectF viewRect(const QRectF& unit, QSizeF size);
// The drawn segment of the score guide: from 44/297 to 274/297 of the page height.
QLineF guideLine(double guideX, QSizeF size);
// The top-left corner of a frame's title: 15 above the frame, never above the page.
QPointF titleOrigin(const QRectF& frame);
// The hit square of a frame's resize handle, 18 by 18 around its bottom-right corner.
QRectF handleSquare(const QRectF& frame);

// The part under `point` of a page shown at `size`: for each field in the order name, total,
// grade its handle, then its frame grown by 4; after all fields the guide within 8 on either
// side, at any height. None when nothing is there or the page has no area.
std::optional<Target> hit(const ExamPaperLogicalPage& page, QSizeF size, QPointF point);

// The page after dragging `target` of `snapshot` by `delta` (overlay coordinates) on a page shown
// at `size`: frames stay on the page, resizes keep their top-left corner and a least size, the
// guide stays within 0.01 and 0.99 and ignores vertical movement. A frame the snapshot lacks
// leaves it unchanged.
ExamPaperLogicalPage dragged(const ExamPaperLogicalPage& snapshot, const Target& target, QPointF delta, QSizeF size);

// The first logical page with that page index.
std::optional<ExamPaperLogicalPage> logicalPage(const ProjectExamPaper& paper, qint64 pageIndex);
// Puts `page` whole in place of the first logical page with that index; false when there is none.
bool replacePage(ProjectExamPaper& paper, qint64 pageIndex, const ExamPaperLogicalPage& page);

} // namespace zv::ExamPaperTemplateEditing
