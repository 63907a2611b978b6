#pragma once
// The text of a comment, score label or paper annotation as it is drawn: runs of plain text and
// inline formulas in one font and ink, laid out in lines (wrapped by word when the paragraph style
// asks for it). Measuring and drawing use the same line layout, in points, whatever the device.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

class QPainter;

namespace zv {

class InlineMathCell;

struct ParagraphStyle {
    bool wrapsByWord = false;
    bool centered = false;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

class CorrectionText {
public:
    struct Run {
        QString text;                                // plain text; empty for a formula
        std::shared_ptr<const InlineMathCell> math;  // a formula drawn as one character
    };

    CorrectionText() = default;
    CorrectionText(QFont font, QColor ink, std::optional<ParagraphStyle> style = std::nullopt);
    CorrectionText(const QString& text, QFont font, QColor ink, std::optional<ParagraphStyle> style = std::nullopt);

    void appendText(const QString& text);
    void appendMath(std::shared_ptr<const InlineMathCell> cell);

    const QList<Run>& runs() const { return runs_; }
    const QFont& font() const { return font_; }
    const QColor& ink() const { return ink_; }
    const std::optional<ParagraphStyle>& paragraphStyle() const { return style_; }
    // The text with every formula as U+FFFC.
    QString plainText() const;
    bool hasMath() const;

    // The size on one line per paragraph, without wrapping.
    QSizeF naturalSize() const;
    // The bounding size when laid out for `width` with unlimited height: wraps by word when the
    // paragraph style says so, with each line's height including the font's leading.
    QSizeF boundingSize(qreal width) const;
    // Draws the text laid out for the frame's width, its first line at the frame's top.
    void draw(QPainter& painter, const QRectF& frame) const;
    // Draws the text unwrapped with the top-left corner of its first line at `topLeft`.
    void draw(QPainter& painter, QPointF topLeft) const;

    // The font as set for drawing on the painter's device, so that it measures in points there
    // exactly as the layout does.
    static QFont deviceFont(const QFont& font, const QPainter& painter);
    // The font's metrics in points, as the layout measures.
    static QFontMetricsF metrics(const QFont& font);

private:
    struct Line;
    // One unit of the line breaker, measured once when its text is appended: a word, a run of
    // spaces, a formula or a paragraph end (its text the line break).
    struct Piece {
        enum Kind { word, space, math, paragraphEnd } kind = word;
        QString text;
        std::shared_ptr<const InlineMathCell> cell;
        qreal width = 0;
    };
    void appendPieces(const QString& text);
    QList<Line> layout(qreal width) const;
    void drawLines(QPainter& painter, const QList<Line>& lines, QPointF topLeft, qreal width) const;

    QList<Run> runs_;
    QList<Piece> pieces_;
    QFont font_;
    QColor ink_;
    std::optional<ParagraphStyle> style_;
};

} // namespace zv
