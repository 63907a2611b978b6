#pragma once
// Question guides on a scan page: the frame of a unit region, its label, its four grips and the
// handle under a point, and how a guide is drawn. Sizes written as N / scale stay N screen points
// at every zoom (`scale` is the page's display magnification, at least 0.1).
#include "Zervikon/Model/QuestionRegions.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>

#include <array>
#include <optional>

class QPainter;

namespace zv {

struct QuestionGuidePart {
    qint64 index = 0; // among all parts of the question's region
    qint64 count = 1;
    // "deel 1/3"
    QString label() const;
    friend bool operator==(const QuestionGuidePart&, const QuestionGuidePart&) = default;
};

struct QuestionPageGuide {
    QuestionGuidePart part;
    QRectF region; // unit page coordinates
    friend bool operator==(const QuestionPageGuide& a, const QuestionPageGuide& b)
    {
        return a.part == b.part && a.region == b.region;
    }
};

// A laid-out guide label: a bold title and an optional light detail on one line.
struct QuestionGuideTitle {
    QString title;
    QString detail;
    QFont titleFont;
    QFont detailFont;
    QColor ink;
    QRectF inkBounds;  // glyph bounds relative to the text origin on the baseline
    qreal left = 0;    // x of the label's left edge
    qreal centerY = 0; // y of its vertical centre

    // The area that takes the pointer and carries the backing plate.
    QRectF area(qreal scale) const;
    void draw(QPainter& painter) const;
};

struct QuestionGuideGrip {
    QuestionBoundaryEdge edge;
    QRectF rect;
};

namespace QuestionGuideAppearance {

inline constexpr qreal opacity = 0.58;

// The guide frame of `region` on a page with `bounds`: inside the page with a margin of up to six
// screen points, sliding sideways to keep its width; none when it would be empty.
std::optional<QRectF> frame(const QRectF& region, const QRectF& bounds, qreal scale);
// The guide's line: ink at 0.58, 1.15 points wide, dashed 5 on 4 off.
QPen stroke(qreal scale, bool dashed, const QColor& ink);
// Grips on the top, bottom, left and right edges, in that order.
std::array<QuestionGuideGrip, 4> grips(const QRectF& frame, qreal scale);
// The label of a guide frame on the page `bounds`; none without a title or without glyphs.
std::optional<QuestionGuideTitle> label(const std::optional<QString>& title, const std::optional<QString>& detail,
                                        const QRectF& frame, const QRectF& bounds, qreal scale, const QColor& ink);
// The grip (resize) or the label (move) under a point.
std::optional<QuestionGuideHandle> handle(QPointF point, const QRectF& frame,
                                          const std::optional<QuestionGuideTitle>& title, qreal scale);
// The outline, with a gap for a label that sits on the top edge.
QPainterPath outline(const QRectF& frame, const std::optional<QuestionGuideTitle>& title, qreal scale);
// One guide: outline, label (on a plate of the paper colour when off the edge) and grips.
void drawGuide(QPainter& painter, const QRectF& frame, const std::optional<QuestionGuideTitle>& title, qreal scale,
               bool dashed, bool hasHandles, const QColor& ink, const QColor& paper);

} // namespace QuestionGuideAppearance

// A dashed line joining the guide frames of two consecutive parts of a question.
struct QuestionConnection {
    QPointF start;
    QPointF end;
    static QuestionConnection between(const QRectF& a, const QRectF& b);
    friend bool operator==(const QuestionConnection&, const QuestionConnection&) = default;
};

// The lines between consecutive frames: n frames give n - 1 lines.
QList<QuestionConnection> questionConnections(const QList<QRectF>& frames);
void drawQuestionConnections(QPainter& painter, const QList<QuestionConnection>& connections, qreal scale,
                             const QColor& ink);

} // namespace zv
