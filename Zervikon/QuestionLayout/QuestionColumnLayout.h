#pragma once
// Whether a page is written in two reading columns, where they meet (the column split: the x at
// which the right column begins), and the reading order of boxes: the left column top to bottom,
// then the right one.
#include <QList>
#include <QRectF>
#include <optional>

namespace zv::QuestionColumnLayout {

// The split of a page whose label boxes stand in two narrow bands side by side; none for fewer
// than four boxes with a centre on the page, or when no cut qualifies.
std::optional<double> split(const QList<QRectF>& boxes);

// 1 when there is a split and the box's centre x is at or right of it, else 0.
inline int lane(const QRectF& box, std::optional<double> split)
{
    return split && box.center().x() >= *split ? 1 : 0;
}

// The reading-order key of a box: its lane plus its centre y.
inline double position(const QRectF& box, std::optional<double> split)
{
    return lane(box, split) + box.center().y();
}

} // namespace zv::QuestionColumnLayout
