#pragma once
#include <QRectF>

namespace zv {

// Where a region lies on a page of a PDF: the 0-based page and unit bounds (top-left origin).
struct ReferenceLocation {
    qint64 pageIndex = 0;
    QRectF bounds;
    friend bool operator==(const ReferenceLocation&, const ReferenceLocation&) = default;
};

} // namespace zv
