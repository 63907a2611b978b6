// Glyph sizes and the frames of comments, score labels, score comments and paper annotations.
#include "Zervikon/PDF/CorrectionLayout.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::PDFSupport;

namespace {

const QRectF a4(0, 0, 595.28, 841.89);

PDFExportScore score(qint64 earned, qint64 maximum)
{
    PDFExportScore s;
    s.earned = earned;
    s.maximum = maximum;
    return s;
}

} // namespace

TEST(CorrectionLayout, GlyphSizeFollowsTheExamGrid)
{
    const QRectF glyph = correctionGlyphFrame(QPointF(100, 100), a4);
    EXPECT_NEAR(glyph.height(), 22.68, 0.005);
    EXPECT_NEAR(glyph.width(), 19.96, 0.005);
    EXPECT_EQ(glyph.center(), QPointF(100, 100));
    EXPECT_NEAR(correctionGlyphFrame(QPointF(100, 100), QRectF(0, 0, 841.89, 595.28)).height(), 16.03, 0.005);

    const auto next = adjacentCorrectionGlyph(QPointF(100, 100), {QPointF(100, 100)}, a4);
    ASSERT_TRUE(next);
    EXPECT_NEAR(next->x(), 124.94, 0.01);
    EXPECT_EQ(next->y(), 100);
    // A glyph already in the way pushes the next one past it.
    const auto past = adjacentCorrectionGlyph(QPointF(100, 100), {QPointF(100, 100), QPointF(125, 100)}, a4);
    ASSERT_TRUE(past);
    EXPECT_GT(past->x(), 125 + glyph.width());
    EXPECT_FALSE(adjacentCorrectionGlyph(QPointF(580, 100), {QPointF(580, 100)}, a4));
}

TEST(CorrectionLayout, GlyphPathsFitTheirRectangles)
{
    for (CorrectionMarkKind kind : {CorrectionMarkKind::deduction, CorrectionMarkKind::addition}) {
        const QRectF rect(10, 20, 40, 30);
        const QRectF path = correctionGlyphPath(kind, rect).boundingRect();
        EXPECT_LE(path.width(), 40.5);
        EXPECT_LE(path.height(), 30.5);
        EXPECT_NEAR(correctionToolbarGlyph(kind, QRectF(0, 0, 16, 16)).boundingRect().center().x(), 8, 2.5);
    }
}

TEST(CorrectionLayout, ScoreTextKeepsEarnedWithinTheMaximum)
{
    EXPECT_EQ(scoreText(score(5, 4)), QStringLiteral("4/4"));
    EXPECT_EQ(scoreText(score(-1, 4)), QStringLiteral("0/4"));
    PDFExportScore n = score(3, 4);
    n.notAttempted = true;
    EXPECT_EQ(scoreText(n), QStringLiteral("N/4"));
}

TEST(CorrectionLayout, CommentsSitBesideTheirMarkWithinTheMargins)
{
    const TextLayout right = commentLayout(QStringLiteral("Fout"), QPointF(100, 200), std::nullopt, a4, Qt::red, 0);
    EXPECT_EQ(right.frame.left(), 110);
    EXPECT_NEAR(right.frame.center().y(), 200, 0.5);
    // A one-word comment is only as wide as its text and two points.
    EXPECT_EQ(right.frame.width(), std::ceil(right.text.naturalSize().width()) + 2);

    const TextLayout left =
        commentLayout(QStringLiteral("Dit past niet meer rechts"), QPointF(560, 200), std::nullopt, a4, Qt::red, 8);
    EXPECT_NEAR(left.frame.right(), 560 - 8 - 10, 1e-9);

    const QString longText = QStringLiteral("Een heel lange opmerking die zeker over meerdere regels verdeeld moet worden.");
    const TextLayout wrapped = commentLayout(longText, QPointF(100, 200), std::nullopt, a4, Qt::red, 0);
    EXPECT_LE(wrapped.frame.width(), 145);
    EXPECT_GT(wrapped.frame.height(), 2.5 * wrapped.text.naturalSize().height());

    // On a page narrower than the comment the frame starts 6 points from the left edge.
    const QRectF narrow(50, 0, 100, 300);
    const TextLayout squeezed = commentLayout(longText, QPointF(100, 100), std::nullopt, narrow, Qt::red, 0);
    EXPECT_EQ(squeezed.frame.left(), 56);
    EXPECT_LE(squeezed.frame.width(), 88);

    // A stored origin is the frame's top-left corner, kept 6 points inside the page.
    const TextLayout placed = commentLayout(QStringLiteral("x"), QPointF(), QPointF(0.5, 0.25), a4, Qt::red, 0);
    EXPECT_EQ(placed.frame.topLeft(), QPointF(0.5 * 595.28, 0.25 * 841.89));
    const TextLayout corner = commentLayout(QStringLiteral("x"), QPointF(), QPointF(1, 1), a4, Qt::red, 0);
    EXPECT_NEAR(corner.frame.right(), 595.28 - 6, 1e-9);
    EXPECT_NEAR(corner.frame.bottom(), 841.89 - 6, 1e-9);
}

TEST(CorrectionLayout, ConnectorMeetsTheCommentAtItsFirstLine)
{
    const QRectF frame(200, 100, 80, 40);
    const QPointF fromLeft = commentConnectorEnd(QPointF(150, 300), frame);
    EXPECT_EQ(fromLeft.x(), 200);
    const QPointF fromRight = commentConnectorEnd(QPointF(300, 50), frame);
    EXPECT_EQ(fromRight.x(), 280);
    EXPECT_GT(fromLeft.y(), 102);
    EXPECT_LT(fromLeft.y(), 112);
    // A tiny frame keeps the end inside it.
    const QPointF tiny = commentConnectorEnd(QPointF(0, 0), QRectF(10, 10, 4, 1));
    EXPECT_GE(tiny.y(), 10);
    EXPECT_LE(tiny.y(), 11);

    // A connector shorter than a point draws nothing.
    QImage image(50, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const QImage before = image;
    QPainter p(&image);
    const QRectF at(20, 20, 10, 10);
    drawCommentConnector(commentConnectorEnd(QPointF(20.2, 22), at) + QPointF(0.3, 0.3), at, p, Qt::black);
    p.end();
    EXPECT_EQ(image, before);
}

TEST(CorrectionLayout, ScoreLabelPlacement)
{
    const PDFExportScore plain = score(3, 4);
    const QSizeF size = scoreLayout(plain, a4).text.naturalSize();

    // Neither origin, frame nor anchor: centred on the score column at 0.03 of the page height.
    const QRectF fallback = scoreLayout(plain, a4).frame;
    EXPECT_NEAR(fallback.center().x(), 0.085 * 595.28, 1e-6);
    EXPECT_NEAR(fallback.top(), std::max(0.03 * 841.89 - size.height() / 2, 6.0), 1e-6);
    // ... but never closer than 6 points to the top edge.
    const QRectF shallow(0, 0, 595.28, 100);
    EXPECT_EQ(scoreLayout(plain, shallow).frame.top(), 6);

    // In a question frame: 5.5 to 11 points below its top.
    PDFExportScore framed = plain;
    framed.questionFrame = QRectF(0.1, 0.5, 0.8, 0.001);
    EXPECT_NEAR(scoreLayout(framed, a4).frame.top(), 0.5 * 841.89 + 5.5, 1e-6);
    framed.questionFrame = QRectF(0.1, 0.5, 0.8, 0.3);
    EXPECT_NEAR(scoreLayout(framed, a4).frame.top(), 0.5 * 841.89 + 11, 1e-6);

    // A wide anchor under the label puts it just below; a zero-size anchor centres it there.
    PDFExportScore anchored = plain;
    anchored.anchor = QRectF(0.05, 0.4, 0.1, 0.02);
    EXPECT_NEAR(scoreLayout(anchored, a4).frame.top(), 0.42 * 841.89 + 4, 1e-6);
    anchored.anchor = QRectF(0.09, 0.4, 0, 0);
    EXPECT_NEAR(scoreLayout(anchored, a4).frame.center().y(), 0.4 * 841.89, 1e-6);

    // A placed label: its origin, or the snapped column centre with the origin's y.
    PDFExportScore placed = plain;
    placed.origin = QPointF(0.5, 0.5);
    EXPECT_EQ(scoreLayout(placed, a4).frame.topLeft(), QPointF(0.5 * 595.28, 0.5 * 841.89));
    placed.snappedCenterX = 0.2;
    EXPECT_NEAR(scoreLayout(placed, a4).frame.center().x(), 0.2 * 595.28, 1e-6);
    placed.snappedCenterX = 1.5; // outside the page: ignored
    EXPECT_EQ(scoreLayout(placed, a4).frame.left(), 0.5 * 595.28);
}

TEST(CorrectionLayout, ScoreCommentsAndPaperAnnotations)
{
    PDFExportScore s = score(2, 3);
    s.questionFrame = QRectF(0.05, 0.5, 0.9, 0.2);
    const QRectF label = scoreLayout(s, a4).frame;
    const TextLayout comment = scoreCommentLayout({QStringLiteral("Netjes"), {}, {}, {}}, s, a4, Qt::red);
    EXPECT_EQ(comment.frame.left(), label.right() + 10);
    EXPECT_NEAR(comment.frame.center().y(), label.center().y(), 1e-6);

    ExamPaperAnnotation grade{ExamPaperAnnotationKind::grade, {}, QStringLiteral("7,5"), QRectF(0.8, 0.05, 0.1, 0.04), {}};
    const TextLayout g = paperAnnotationLayout(grade, a4, Qt::red);
    EXPECT_NEAR(g.frame.center().x(), 0.85 * 595.28, 1e-6);
    EXPECT_NEAR(g.frame.center().y(), 0.07 * 841.89, 1e-6);
    EXPECT_EQ(g.text.font().pointSizeF(), 23);
    grade.center = QPointF(0.5, 0.5);
    EXPECT_NEAR(paperAnnotationLayout(grade, a4, Qt::red).frame.center().x(), 0.5 * 595.28, 1e-6);

    const ExamPaperAnnotation footer{ExamPaperAnnotationKind::footer, {},
                                     QString(QStringLiteral("Voettekst ")).repeated(30), QRectF(0, 0.95, 1, 0.03), {}};
    const TextLayout f = paperAnnotationLayout(footer, a4, Qt::red);
    EXPECT_EQ(f.text.font().pointSizeF(), 7);
    EXPECT_LE(f.frame.width(), 595.28 - 12);
    EXPECT_GE(f.frame.left(), 6);
    EXPECT_GT(f.frame.height(), 2 * f.text.naturalSize().height()); // wrapped
}

TEST(CorrectionLayout, AligningAndSnappingScores)
{
    PDFExportScore anchor = score(1, 2);
    anchor.origin = QPointF(0.3, 0.1);
    PDFExportScore other = score(3, 3);
    other.questionFrame = QRectF(0.05, 0.5, 0.9, 0.2);
    PDFExportScore hidden = score(1, 1);
    hidden.drawsScore = false;
    const QList<ScanScoreLabel> labels{{QStringLiteral("1"), {}, anchor}, {QStringLiteral("2"), {}, other},
                                       {QStringLiteral("3"), {}, hidden}};
    const QList<ScoreAlignmentPlacement> aligned = alignedScorePlacements(labels, QStringLiteral("1"), a4);
    ASSERT_EQ(aligned.size(), 1);
    const double column = scoreLayout(anchor, a4).frame.center().x() / 595.28;
    EXPECT_NEAR(aligned[0].centerX, column, 1e-9);
    EXPECT_NEAR(aligned[0].origin.y(), scoreLayout(other, a4).frame.top() / 841.89, 1e-9);
    EXPECT_TRUE(alignedScorePlacements(labels, QStringLiteral("9"), a4).isEmpty());
    EXPECT_TRUE(alignedScorePlacements(labels, QStringLiteral("1"), QRectF()).isEmpty());

    // Without a tolerance a label always snaps; with 10 points it stays when 12 points off.
    PDFExportScore s = score(3, 4);
    s.marginCenterX = 0.1;
    const qreal tw = scoreLayout(s, a4).text.naturalSize().width();
    const QPointF off((0.1 * 595.28 - tw / 2 + 12) / 595.28, 0.4);
    const auto snapped = snapScoreToMargin(s, off, a4);
    EXPECT_NEAR(snapped.first.x(), (0.1 * 595.28 - tw / 2) / 595.28, 1e-12);
    EXPECT_EQ(snapped.first.y(), 0.4);
    EXPECT_EQ(snapped.second, 0.1);
    const auto kept = snapScoreToMargin(s, off, a4, 10);
    EXPECT_EQ(kept.first, off);
    EXPECT_FALSE(kept.second);
    EXPECT_FALSE(snapScoreToMargin(s, QPointF(std::nan(""), 0), a4).second);
}

TEST(CorrectionLayout, TextAppendedInPartsLaysOutAsAWhole)
{
    // Splits inside a word, between spaces, and between the two characters of one line break.
    const QString whole = QStringLiteral("Rekenfout  in de\r\nlaatste stap; kijk nog eens naar de eenheden");
    for (const QList<qsizetype>& cuts : QList<QList<qsizetype>>{{3, 5}, {10, 11}, {16, 17}, {17}, {1, 2, 3, 30}}) {
        CorrectionText parts(commentFont(), Qt::red, ParagraphStyle{true, false});
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            parts.appendText(whole.mid(from, cut - from));
            from = cut;
        }
        parts.appendText(whole.mid(from));
        const CorrectionText once(whole, commentFont(), Qt::red, ParagraphStyle{true, false});
        EXPECT_EQ(parts.plainText(), whole);
        EXPECT_EQ(parts.naturalSize(), once.naturalSize()) << cuts.first();
        EXPECT_EQ(parts.boundingSize(80), once.boundingSize(80)) << cuts.first();
    }
}
