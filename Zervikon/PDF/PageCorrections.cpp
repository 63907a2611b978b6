/*
 * Turns the correction overlay of a scan page into the records the export draws: a4Page takes its
 * marks from exportMarks, which converts them one by one through exportMark.
 */
#include "Zervikon/PDF/PageCorrections.h"

namespace zv {

PDFExportMark exportMark(const ErrorMark& mark, std::optional<qint64> curlNumber)
{
    PDFExportMark m;
    m.point = QPointF(mark.x, mark.y);
    m.comment = mark.comment;
    m.commentOrigin = mark.commentOrigin;
    m.drawsStroke = mark.drawsCorrectionGlyph();
    m.kind = mark.kindOnPaper();
    m.curlNumber = curlNumber;
    return m;
}

QList<PDFExportMark> PageCorrections::exportMarks() const
{
    QList<PDFExportMark> result;
    result.reserve(marks.size());
    for (const ErrorMark& mark : marks) {
        // A mark without an entry in the map is still exported, with an empty curl number.
        const auto number = curlNumbers.constFind(mark.id);
        result.append(exportMark(mark, number == curlNumbers.constEnd() ? std::nullopt : std::optional(*number)));
    }
    return result;
}

PDFExportPage PageCorrections::a4Page(const QByteArray& data, qint64 index) const
{
    PDFExportPage page;
    page.pdfData = data;
    page.pageIndex = index;
    page.marks = exportMarks();
    page.scores.reserve(scores.size());
    // Only the score itself goes along, in the order of the labels; the question and page are left
    // out.
    for (const ScanScoreLabel& label : scores)
        page.scores.append(label.score);
    page.paperAnnotations = paperAnnotations;
    return page;
}

} // namespace zv
