/*
 * Measures and draws short texts that may contain formulas. Appending keeps the content twice: as
 * runs, which tell what was added, and as pieces (words, spaces, formulas, paragraph ends) whose
 * widths are measured at once. Layout works from the pieces, and sizes and drawing both go through
 * it, so a text drawn at the width it was measured with breaks at the same places. Widths come
 * from a fixed 72 dpi reference; the font is rescaled for the painter's device when drawing. Word
 * widths and shaped glyphs are cached per thread.
 */
#include "Zervikon/PDF/CorrectionText.h"

#include "Zervikon/PDF/InlineCommentMath.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <optional>

namespace zv {

namespace {

// Layout measures on a 72 dpi device, so that one font point is one layout unit.
const QPaintDevice* referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 dots per metre times 0.0254 is 72 dots per inch. The image is static, so the
        // returned pointer stays valid.
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0B) || c == QChar(0x0C);
}

// `QChar::isSpace` is also true for line breaks, which must end a paragraph and not join a run of
// spaces.
bool isSpace(QChar c) { return c.isSpace() && !isLineBreak(c); }

// The widths of words measured before, per thread and font: corrections repeat their words page
// after page (footers, totals, score labels), and each measurement shapes the text anew.
QHash<QString, qreal>& measuredWords(const QString& fontKey)
{
    thread_local QHash<QString, QHash<QString, qreal>> widths;
    return widths[fontKey];
}

qreal wordWidth(const QFont& font, std::optional<QFontMetricsF>& metrics, QHash<QString, qreal>& measured,
                const QString& word)
{
    constexpr qsizetype mostWords = 4096;
    if (const auto known = measured.constFind(word); known != measured.constEnd())
        return *known;
    // A full cache is emptied as a whole, which bounds its size per font. Widths are returned by
    // value, so clearing does not affect earlier results.
    if (measured.size() >= mostWords)
        measured.clear();
    // Made at the first unknown word; a text whose words are all known needs no metrics.
    if (!metrics)
        metrics = CorrectionText::metrics(font);
    const qreal width = metrics->horizontalAdvance(word);
    measured.insert(word, width);
    return width;
}

// The font's key, made once while the same font comes again (the key writes the whole font out).
const QString& fontKeyOf(const QFont& font)
{
    thread_local QFont last;
    thread_local QString key = last.key();
    if (!(font == last) || font.resolveMask() != last.resolveMask()) {
        last = font;
        key = font.key();
    }
    return key;
}

// The shaped glyphs of one line of text, its baseline at y 0, per thread, font, device resolution
// and text: corrections draw the same texts page after page, and drawing them as text shapes them
// every time.
const QList<QGlyphRun>& shapedLine(const QString& text, const QFont& font, QPaintDevice* device)
{
    constexpr qsizetype mostTexts = 4096;
    thread_local QHash<QString, QHash<QString, QList<QGlyphRun>>> shaped;
    // Part of the cache key, because the same font yields glyphs of another size at another
    // resolution.
    const int dpiX = device ? device->logicalDpiX() : 72, dpiY = device ? device->logicalDpiY() : 72;
    QHash<QString, QList<QGlyphRun>>& ofFont =
        shaped[fontKeyOf(font) + u'@' + QString::number(dpiX) + u'x' + QString::number(dpiY)];
    if (const auto known = ofFont.constFind(text); known != ofFont.constEnd())
        return *known;
    // Clearing or inserting ends the life of references handed out before, so a caller must finish
    // with one result before asking for the next.
    if (ofFont.size() >= mostTexts)
        ofFont.clear();
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setPosition(QPointF(0, 0));
    layout.endLayout();
    // The runs stand on the line's baseline, its ascent below the line's top.
    const qreal ascent = layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
    QList<QGlyphRun> runs = layout.glyphRuns();
    for (QGlyphRun& run : runs) {
        QList<QPointF> positions = run.positions();
        // Moves the glyphs up by the ascent, so that the point given to `drawGlyphRun` is the
        // baseline and not the line's top.
        for (QPointF& p : positions)
            p.ry() -= ascent;
        run.setPositions(positions);
    }
    return *ofFont.insert(text, std::move(runs));
}

} // namespace

// One laid-out line. A segment holds either text or a formula, and its `x` counts from the line's
// start, before any centring.
struct CorrectionText::Line {
    struct Segment {
        qreal x = 0;
        QString text;
        std::shared_ptr<const InlineMathCell> cell;
    };
    QList<Segment> segments;
    qreal width = 0;   // without trailing spaces
    qreal ascent = 0;
    qreal descent = 0;
    qreal height = 0;  // ascent + descent + leading
};

// Without a style the text does not wrap and is left-aligned.
CorrectionText::CorrectionText(QFont font, QColor ink, std::optional<ParagraphStyle> style)
    : font_(std::move(font)), ink_(std::move(ink)), style_(style)
{
}

CorrectionText::CorrectionText(const QString& text, QFont font, QColor ink, std::optional<ParagraphStyle> style)
    : CorrectionText(std::move(font), std::move(ink), style)
{
    appendText(text);
}

// Text after text extends the last run; text after a formula, or the first text, opens a new one.
// A text run is never empty, so it has left at least one piece behind for `takeLast`.
void CorrectionText::appendText(const QString& text)
{
    if (text.isEmpty())
        return;
    if (!runs_.isEmpty() && !runs_.back().math) {
        runs_.back().text += text;
        // Only the last piece of the run can join the new text ("\r" then "\n", a word going on).
        const Piece last = pieces_.takeLast();
        // With "ab" there and "cd ef" added, the last piece is split anew as "abcd ef", which
        // gives one word "abcd" instead of two pieces.
        appendPieces(last.text + text);
    } else {
        runs_.append({text, nullptr});
        appendPieces(text);
    }
}

void CorrectionText::appendMath(std::shared_ptr<const InlineMathCell> cell)
{
    if (!cell)
        return;
    // The piece comes first, as the next line moves the cell away.
    pieces_.append({Piece::math, {}, cell, cell->size.width()});
    runs_.append({QString(), std::move(cell)});
}

// Cuts the text into line breaks, runs of spaces and runs of other characters: "a  b" followed by
// a break gives word, space, word and paragraph end. A break keeps its characters, so that it can
// be split again with text added later.
void CorrectionText::appendPieces(const QString& s)
{
    std::optional<QFontMetricsF> metrics;
    // The reference points into the per-font table and must not be held across a call for another
    // font, which may move the entries.
    QHash<QString, qreal>& measured = measuredWords(fontKeyOf(font_));
    qsizetype i = 0;
    while (i < s.size()) {
        if (isLineBreak(s[i])) {
            // "\r\n" is one break.
            const qsizetype length = s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n' ? 2 : 1;
            pieces_.append({Piece::paragraphEnd, s.mid(i, length), nullptr, 0});
            i += length;
            continue;
        }
        const bool space = isSpace(s[i]);
        qsizetype j = i;
        while (j < s.size() && !isLineBreak(s[j]) && isSpace(s[j]) == space)
            ++j;
        const QString part = s.mid(i, j - i);
        pieces_.append({space ? Piece::space : Piece::word, part, nullptr, wordWidth(font_, metrics, measured, part)});
        i = j;
    }
}

QString CorrectionText::plainText() const
{
    QString s;
    // A formula counts as one object replacement character, so it keeps a place in the string.
    for (const Run& run : runs_)
        s += run.math ? QString(QChar(0xFFFC)) : run.text;
    return s;
}

bool CorrectionText::hasMath() const
{
    return std::any_of(runs_.begin(), runs_.end(), [](const Run& r) { return bool(r.math); });
}

// Qt enlarges a point size by the device's resolution over 72, and this cancels it, so that one
// point stays one painter unit: 11 points at 96 dpi become 8.25. A point size of 0 or less belongs
// to a font set in pixels, which does not scale this way.
QFont CorrectionText::deviceFont(const QFont& font, const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    const int dpi = device ? device->logicalDpiY() : 72;
    if (dpi == 72 || dpi <= 0 || font.pointSizeF() <= 0)
        return font;
    QFont f = font;
    f.setPointSizeF(font.pointSizeF() * 72.0 / dpi);
    return f;
}

QFontMetricsF CorrectionText::metrics(const QFont& font) { return QFontMetricsF(font, referenceDevice()); }

// Fills lines from the pieces in order. Spaces are held back until something follows them, and a
// cluster of words and formulas moves to a new line as a whole if it does not fit. Without
// wrapping, or at infinite width, each paragraph is one line.
QList<CorrectionText::Line> CorrectionText::layout(qreal width) const
{
    const QFontMetricsF metrics = CorrectionText::metrics(font_);
    const bool wraps = style_ && style_->wrapsByWord && std::isfinite(width);

    QList<Line> lines;
    Line line;
    bool lineHasContent = false;
    bool atParagraphStart = true;
    // Spaces not yet part of the line. When it wraps here they vanish, so they neither widen this
    // line nor indent the next.
    QString pendingSpace;
    qreal pendingWidth = 0;

    auto finishLine = [&](bool wrapped) {
        lines.append(line);
        line = Line();
        lineHasContent = false;
        // Tells the next line whether its leading spaces are an indent to keep or the remains of a
        // wrap.
        atParagraphStart = !wrapped;
        pendingSpace.clear();
        pendingWidth = 0;
    };
    auto addText = [&](const QString& text, qreal w) {
        // Neighbouring text goes into one segment, so that it is shaped and drawn in one go.
        if (!line.segments.isEmpty() && !line.segments.back().cell)
            line.segments.back().text += text;
        else
            line.segments.append({line.width, text, nullptr});
        line.width += w;
    };
    auto place = [&](const Piece& t) {
        if (!pendingSpace.isEmpty())
            addText(pendingSpace, pendingWidth);
        pendingSpace.clear();
        pendingWidth = 0;
        if (t.cell) {
            line.segments.append({line.width, {}, t.cell});
            line.width += t.width;
        } else {
            addText(t.text, t.width);
        }
        lineHasContent = true;
    };
    // Counts the held-back space too: at a width of 100, a line of 80 with a space of 3 has no
    // room for a word of 20.
    auto overflows = [&](qreal w) { return wraps && line.width + pendingWidth + w > width; };
    // A word wider than the line is broken between characters, at least one per line.
    auto placeBroken = [&](const Piece& t) {
        // Grapheme boundaries keep a letter together with its combining marks.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t.text);
        qsizetype start = 0;
        Piece piece{Piece::word, {}, nullptr, 0};
        for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
            const QString grapheme = t.text.mid(start, next - start);
            const qreal w = metrics.horizontalAdvance(grapheme);
            // The first grapheme of an empty line is taken even if it is too wide; otherwise the
            // loop would add empty lines and place nothing.
            if ((lineHasContent || !piece.text.isEmpty()) && overflows(piece.width + w)) {
                if (!piece.text.isEmpty())
                    place(piece);
                finishLine(true);
                piece = {Piece::word, {}, nullptr, 0};
            }
            piece.text += grapheme;
            piece.width += w;
            start = next;
        }
        if (!piece.text.isEmpty())
            place(piece);
    };

    for (qsizetype i = 0; i < pieces_.size();) {
        const Piece& t = pieces_[i];
        if (t.kind == Piece::paragraphEnd) {
            // Also ends a line without content, so two breaks in a row leave an empty line between
            // the texts.
            finishLine(false);
            ++i;
            continue;
        }
        if (t.kind == Piece::space) {
            // Spaces that open a wrapped line are dropped; at the start of a paragraph they stay.
            if (lineHasContent || atParagraphStart) {
                pendingSpace += t.text;
                pendingWidth += t.width;
            }
            ++i;
            continue;
        }
        // Words and formulas with no space between them move to the next line together.
        qsizetype j = i;
        qreal clusterWidth = 0;
        while (j < pieces_.size() && (pieces_[j].kind == Piece::word || pieces_[j].kind == Piece::math))
            clusterWidth += pieces_[j++].width;
        // An empty line is not ended here, since a further line would offer no more room.
        if (lineHasContent && overflows(clusterWidth))
            finishLine(true);
        for (qsizetype k = i; k < j; ++k) {
            const Piece& part = pieces_[k];
            // Reached when the cluster is too wide even for a line of its own. A word is then
            // broken, starting in the space left; a formula stays whole and sticks out if it is
            // wider than the line.
            if (overflows(part.width) && part.kind == Piece::word) {
                placeBroken(part);
            } else {
                if (lineHasContent && overflows(part.width))
                    finishLine(true);
                place(part);
            }
        }
        i = j;
    }
    // Closes the last line. A break at the very end adds no empty line after it, so "a" plus a
    // break is one line; a text without pieces still gives one.
    if (lineHasContent || !pendingSpace.isEmpty() || lines.isEmpty()) {
        if (!pendingSpace.isEmpty())
            addText(pendingSpace, pendingWidth);
        lines.append(line);
    }

    // Trailing spaces hang: a line's width ends with its last visible character.
    for (Line& l : lines) {
        if (!l.segments.isEmpty() && !l.segments.back().cell) {
            const QString& text = l.segments.back().text;
            qsizetype end = text.size();
            while (end > 0 && isSpace(text[end - 1]))
                --end;
            // Measured again without the spaces, because a segment stores no widths of its parts.
            // A line of spaces alone becomes 0 wide but keeps its height.
            if (end < text.size())
                l.width = l.segments.back().x + metrics.horizontalAdvance(text.left(end));
        }
        l.ascent = metrics.ascent();
        l.descent = metrics.descent();
        for (const Line::Segment& seg : l.segments)
            if (seg.cell) {
                // A cell's `baseline` counts from its bottom: a formula 20 high with a baseline of
                // 6 needs 14 above and 6 below. The font's own values are the minimum, so empty
                // lines have height too.
                l.ascent = std::max(l.ascent, seg.cell->size.height() - seg.cell->baseline);
                l.descent = std::max(l.descent, seg.cell->baseline);
            }
        l.height = l.ascent + l.descent + metrics.leading();
    }
    return lines;
}

// The size without wrapping; paragraph ends still start new lines.
QSizeF CorrectionText::naturalSize() const
{
    if (runs_.isEmpty())
        return {};
    qreal w = 0, h = 0;
    for (const Line& l : layout(std::numeric_limits<qreal>::infinity())) {
        w = std::max(w, l.width);
        h += l.height;
    }
    return {w, h};
}

// The result can be wider than `width`: a formula is not broken, and a text whose style does not
// wrap keeps its long lines.
QSizeF CorrectionText::boundingSize(qreal width) const
{
    if (runs_.isEmpty())
        return {};
    qreal w = 0, h = 0;
    for (const Line& l : layout(width)) {
        w = std::max(w, l.width);
        h += l.height;
    }
    return {w, h};
}

void CorrectionText::drawLines(QPainter& painter, const QList<Line>& lines, QPointF topLeft, qreal width) const
{
    painter.save();
    const QFont font = deviceFont(font_, painter);
    painter.setFont(font);
    painter.setPen(ink_);
    const bool centered = style_ && style_->centered && std::isfinite(width);
    qreal top = topLeft.y();
    for (const Line& l : lines) {
        const qreal baseline = top + l.ascent;
        // In a width of 100, a line of 60 starts 20 in. A line wider than the frame gets a
        // negative offset and sticks out equally on both sides.
        const qreal x0 = topLeft.x() + (centered ? (width - l.width) / 2 : 0);
        for (const Line::Segment& seg : l.segments) {
            if (seg.cell) {
                const QSizeF size = seg.cell->size;
                // The cell's top lies above the baseline by its height less the part below it, so
                // formula and text share one baseline.
                seg.cell->draw(painter, QRectF(QPointF(x0 + seg.x, baseline - (size.height() - seg.cell->baseline)), size));
            } else if (!seg.text.isEmpty()) {
                const QPointF origin(x0 + seg.x, baseline);
                for (const QGlyphRun& run : shapedLine(seg.text, font, painter.device()))
                    painter.drawGlyphRun(origin, run);
            }
        }
        top += l.height;
    }
    painter.restore();
}

// Of the frame, the corner and the width count. Its height is not used, and text running past the
// bottom is not clipped.
void CorrectionText::draw(QPainter& painter, const QRectF& frame) const
{
    if (runs_.isEmpty())
        return;
    drawLines(painter, layout(frame.width()), frame.topLeft(), frame.width());
}

// The infinite width turns off both wrapping and centring, even if the style asks for them.
void CorrectionText::draw(QPainter& painter, QPointF topLeft) const
{
    if (runs_.isEmpty())
        return;
    drawLines(painter, layout(std::numeric_limits<qreal>::infinity()), topLeft, std::numeric_limits<qreal>::infinity());
}

} // namespace zv
