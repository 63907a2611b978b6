// The one drawing routine, painted into images at two pixels per point and probed.
#include "Zervikon/PDF/CorrectionDrawing.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "tests/support/ExportFixtures.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::PDFSupport;
using namespace zv::test;

namespace {

const QColor ink(228, 4, 119);
const QColor paper(200, 200, 200);
const QRectF page(0, 0, 595.28, 841.89);

struct Canvas {
    QImage image{1191, 1684, QImage::Format_RGB32};
    Canvas() { image.fill(paper); }
    QImage draw(const QList<PDFExportMark>& marks, const QList<PDFExportScore>& scores = {},
                const QList<ExamPaperAnnotation>& annotations = {}, bool backing = true, QRectF rect = page)
    {
        QPainter p(&image);
        p.scale(2, 2);
        drawCorrections(marks, scores, annotations, rect, p, ink, backing, Qt::white);
        return image;
    }
};

PDFExportMark mark(double x, double y, std::optional<QString> comment = std::nullopt, bool stroke = true)
{
    PDFExportMark m;
    m.point = QPointF(x, y);
    m.comment = std::move(comment);
    m.drawsStroke = stroke;
    return m;
}

QRectF around(QPointF p, qreal r = 12) { return QRectF(p - QPointF(r, r), QSizeF(2 * r, 2 * r)); }

} // namespace

TEST(CorrectionDrawing, NothingToDrawLeavesThePainterAlone)
{
    Canvas c;
    QPainter p(&c.image);
    p.translate(3, 4);
    p.setPen(Qt::green);
    drawCorrections({}, {}, {}, page, p, ink, true, Qt::white);
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(3, 4));
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    p.end();
    EXPECT_EQ(countNear(c.image, page, paper, 2, 0), 1191 * 1684);
}

TEST(CorrectionDrawing, MarksGlyphsAndComments)
{
    // A mark stored outside the page is drawn at the clamped corner.
    const QImage clamped = Canvas().draw({mark(1.2, -0.1)});
    EXPECT_GT(countNear(clamped, around(QPointF(595.28, 0)), ink), 100);

    // White space as comment: the glyph only.
    const QImage blank = Canvas().draw({mark(0.3, 0.3, QStringLiteral(" \n\t "))});
    const QRectF glyph = inkBounds(blank, ink);
    EXPECT_NEAR(glyph.center().x(), 0.3 * 595.28, 1);
    EXPECT_NEAR(glyph.center().y(), 0.3 * 841.89, 1);
    EXPECT_LT(glyph.width(), 22);
    EXPECT_EQ(countNear(blank, page, QColor(Qt::white), 2, 5), 0);

    // A note: its comment on its backing box, no glyph, no connector.
    const QImage note = Canvas().draw({mark(0.3, 0.3, QStringLiteral("Let op"), false)});
    EXPECT_EQ(countNear(note, around(QPointF(0.3 * 595.28, 0.3 * 841.89), 8), ink, 2, 60), 0);
    const QRectF box = inkBounds(note, Qt::white, 2, 5);
    ASSERT_FALSE(box.isEmpty());
    const TextLayout layout =
        commentLayout(QStringLiteral("Let op"), QPointF(0.3 * 595.28, 0.3 * 841.89), std::nullopt, page, ink, 0);
    // The backing is 6 points wider and 4 points higher than the text frame.
    EXPECT_NEAR(box.width(), layout.frame.width() + 6, 1);
    EXPECT_NEAR(box.height(), layout.frame.height() + 4, 1);
    EXPECT_NEAR(box.left(), layout.frame.left() - 3, 0.6);
    EXPECT_GT(countNear(note, layout.frame, ink, 2, 100), 10);

    // Without backing (overprint) the paper shows through the text.
    const QImage bare = Canvas().draw({mark(0.3, 0.3, QStringLiteral("Let op"))}, {}, {}, false);
    EXPECT_EQ(countNear(bare, page, QColor(Qt::white), 2, 5), 0);
    EXPECT_GT(countNear(bare, layout.frame, ink, 2, 100), 10);
}

TEST(CorrectionDrawing, CurlNumbersOnlyOnAdditions)
{
    PDFExportMark curl = mark(0.5, 0.5);
    curl.kind = CorrectionMarkKind::addition;
    curl.curlNumber = 3;
    PDFExportMark crossed = curl;
    crossed.kind = CorrectionMarkKind::deduction;
    const QRectF frame = correctionGlyphFrame(QPointF(0.5 * 595.28, 0.5 * 841.89), page);
    // The curl itself stays inside its frame: ink right of it is the number.
    const QRectF rightOfGlyph(frame.right() + 1, frame.top(), 10, frame.height() + 8);
    EXPECT_GT(countNear(Canvas().draw({curl}), rightOfGlyph, ink, 2, 80), 8);
    curl.curlNumber = 0;
    EXPECT_EQ(countNear(Canvas().draw({curl}), rightOfGlyph, ink, 2, 80), 0);
    EXPECT_EQ(countNear(Canvas().draw({crossed}), rightOfGlyph, ink, 2, 80), 0);
}

TEST(CorrectionDrawing, ScoresAnnotationsAndStacking)
{
    // An entry that draws only its comment: the comment beside where the label would be.
    PDFExportScore onlyComment;
    onlyComment.earned = 2;
    onlyComment.maximum = 3;
    onlyComment.drawsScore = false;
    onlyComment.questionFrame = QRectF(0.05, 0.5, 0.9, 0.2);
    onlyComment.comment = ScoreComment{QStringLiteral("Zie blad 2"), {}, {}, {}};
    const QImage commentOnly = Canvas().draw({}, {onlyComment});
    const QRectF label = scoreLayout(onlyComment, page, ink).frame;
    EXPECT_EQ(countNear(commentOnly, label, ink, 2, 100), 0);
    const QRectF commentFrame = scoreCommentLayout(*onlyComment.comment, onlyComment, page, ink).frame;
    EXPECT_GT(countNear(commentOnly, commentFrame, ink, 2, 100), 10);
    onlyComment.drawsScore = true;
    EXPECT_GT(countNear(Canvas().draw({}, {onlyComment}), label, ink, 2, 100), 10);

    // A later mark's comment box covers an earlier mark's glyph.
    const QPointF first(0.5 * 595.28, 0.4 * 841.89);
    const PDFExportMark under = mark(0.5, 0.4);
    const PDFExportMark over = mark(0.45, 0.4, QStringLiteral("Deze opmerking ligt over het andere kruis heen"));
    EXPECT_GT(countNear(Canvas().draw({under}), around(first, 6), ink), 20);
    EXPECT_GT(countNear(Canvas().draw({over, under}), around(first, 6), ink), 20);
    const QImage covered = Canvas().draw({under, over});
    EXPECT_GT(countNear(covered, around(first, 4), Qt::white, 2, 5), 10);

    // Elements of an offset image rectangle stay inside its own 6-point margin.
    const QRectF half(595.28, 0, 595.28, 841.89);
    Canvas wide;
    wide.image = QImage(2382, 1684, QImage::Format_RGB32);
    wide.image.fill(paper);
    ExamPaperAnnotation total{ExamPaperAnnotationKind::total, {}, QStringLiteral("17"), QRectF(0.98, 0.01, 0.02, 0.01), {}};
    const QImage drawn = wide.draw({mark(0, 0.5, QStringLiteral("Links op de rechterhelft"))}, {}, {total}, true, half);
    const QRectF all = inkBounds(drawn, ink, 2, 100);
    EXPECT_GE(all.left(), half.left() - 12); // the glyph is centred on the clamped point, half outside
    const QRectF texts = inkBounds(drawn, ink, 2, 100, QRectF(half.left() + 12, 0, half.width() - 12, half.height()));
    EXPECT_LE(texts.right(), half.right() - 6 + 0.5);
    EXPECT_GE(texts.top(), 6 - 0.5);
}

TEST(CorrectionDrawing, KeptGlyphsDrawEachFontInItsFrame)
{
    // Each text is drawn twice: the second time from the glyphs kept from the first. Every font's
    // ink sits inside the text's frame, from just below its top, and grows with the font.
    const QString text = QStringLiteral("5,4 Rekenfout");
    qreal lastHeight = 0;
    for (const QFont& font : {footerFont(), commentFont(), scoreFont(), gradeFont()}) {
        SCOPED_TRACE(font.pointSizeF());
        const CorrectionText drawn(text, font, ink);
        const QSizeF size = drawn.naturalSize();
        Canvas canvas;
        QPainter p(&canvas.image);
        p.scale(2, 2);
        const QList<QRectF> frames{QRectF(QPointF(40, 100), size), QRectF(QPointF(300, 500), size)};
        for (const QRectF& frame : frames)
            drawn.draw(p, frame.topLeft());
        p.end();
        QList<QRectF> inks;
        for (const QRectF& frame : frames) {
            const QRectF bounds = inkBounds(canvas.image, ink, 2, 100, frame.adjusted(-20, -20, 20, 20));
            ASSERT_FALSE(bounds.isEmpty());
            EXPECT_GE(bounds.left(), frame.left() - 1);
            EXPECT_LE(bounds.right(), frame.right() + 1);
            EXPECT_GE(bounds.top(), frame.top());
            EXPECT_LE(bounds.top(), frame.top() + 0.4 * size.height());
            EXPECT_LE(bounds.bottom(), frame.bottom() + 1);
            inks.append(bounds.translated(-frame.topLeft()));
        }
        EXPECT_NEAR(inks[0].top(), inks[1].top(), 0.5);
        EXPECT_NEAR(inks[0].width(), inks[1].width(), 0.5);
        EXPECT_GT(inks[0].height(), lastHeight);
        lastHeight = inks[0].height();
    }
}
