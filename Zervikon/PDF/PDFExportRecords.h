#pragma once
// The drawing records of one correction mark and one score label. Member-wise equality, so drawn
// pages can be cached by their content.
#include "Zervikon/Model/Records.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace zv {

struct PDFExportMark {
    QPointF point;                         // unit page coordinates
    std::optional<QString> comment;        // may hold inline math
    std::optional<QPointF> commentOrigin;  // the comment frame's top-left corner; absent: beside the mark
    bool drawsStroke = true;               // false for a note, which shows only its comment
    CorrectionMarkKind kind = CorrectionMarkKind::deduction;
    std::optional<qint64> curlNumber;      // printed beside a curl
    friend bool operator==(const PDFExportMark&, const PDFExportMark&) = default;
};

struct PDFExportScore {
    qint64 earned = 0;
    qint64 maximum = 0;
    std::optional<QRectF> anchor;          // unit; where the label attaches without origin or frame
    bool notAttempted = false;             // shows "N" for the earned points
    std::optional<QPointF> origin;         // the label's placed top-left corner, unit
    std::optional<double> marginCenterX;   // centre of the page's score column, unit width
    std::optional<double> snappedCenterX;  // the column centre the label was snapped to
    std::optional<QRectF> questionFrame;   // the question's region on this page, unit
    std::optional<ScoreComment> comment;   // drawn with this label
    bool drawsScore = true;                // false for an entry that only carries a comment
    friend bool operator==(const PDFExportScore&, const PDFExportScore&) = default;
};

} // namespace zv
