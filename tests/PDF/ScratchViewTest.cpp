/*
 * Exports one scanned A4 page carrying marks, a score, a footer and a grade, then writes the PDF
 * and a raster of its first page to disk to be looked at; no expectation compares the result.
 */
#include "Zervikon/PDF/PDFExport.h"
#include "tests/support/ExportFixtures.h"
#include <QFile>
#include <gtest/gtest.h>
using namespace zv;
TEST(Scratch, View)
{
    const auto scan = fixtures::a4Scan(1);
    // The comment mixes both math delimiters, $...$ and \(...\), with plain words around them, so
    // one text exercises each form.
    PDFExportMark m; m.point = QPointF(0.4, 0.3); m.comment = QStringLiteral("Rekenfout: hier moet $\\frac{a}{b} + x^2$ staan, want \\(\\sqrt{x_1^2+y^2}\\) is de lengte van de vector.");
    PDFExportMark c; c.point = QPointF(0.3, 0.5); c.kind = CorrectionMarkKind::addition; c.curlNumber = 3;
    PDFExportMark n; n.point = QPointF(0.7, 0.7); n.comment = QStringLiteral("Goed zo! \\(\\alpha \\le \\beta\\), $\\left(\\frac{1}{2}\\right)^n$ en $\\sum_{i=1}^n i$"); n.drawsStroke=false;
    // 0.085 is the centre ScoreMargin::centerX gives when no line is found. QRectF takes width and
    // height, so the frame runs to 0.95 across and 0.45 down.
    PDFExportScore s; s.earned = 3; s.maximum = 4; s.marginCenterX = 0.085; s.questionFrame = QRectF(0.05, 0.25, 0.9, 0.2);
    s.comment = ScoreComment{QStringLiteral("Netjes gewerkt"), std::nullopt, std::nullopt, std::nullopt};
    ExamPaperAnnotation f; f.kind = ExamPaperAnnotationKind::footer; f.text = QStringLiteral("Dit is een voettekst die best wel lang kan zijn en dan netjes gecentreerd over meerdere regels loopt als het moet"); f.box = QRectF(0.1,0.95,0.8,0.03);
    ExamPaperAnnotation g; g.kind = ExamPaperAnnotationKind::grade; g.text = QStringLiteral("7,5"); g.box = QRectF(0.8,0.05,0.1,0.05);
    const QByteArray pdf = PDFSupport::exportA4({{scan.pdf, 0, {m, c, n}, {s}, {f, g}}});
    // QFile creates no missing folders, so /tmp/zvscratch has to exist beforehand.
    QFile o("/tmp/zvscratch/view.pdf"); o.open(QIODevice::WriteOnly); o.write(pdf);
    fixtures::rasterise(pdf, 0, 3).save("/tmp/zvscratch/view.png");
}
