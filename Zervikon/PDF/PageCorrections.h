#pragma once
#include "Zervikon/PDF/ScanScoreLabel.h"
#include "Zervikon/PDF/ExamPaperAnnotation.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/PDF/PDFExport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QUuid>

namespace zv {

// The correction overlay of one scan page.
struct PageCorrections {
    QList<ErrorMark> marks;
    QList<ScanScoreLabel> scores;
    QList<ExamPaperAnnotation> paperAnnotations;
    QMap<QUuid, qint64> curlNumbers; // mark id -> curl number

    // The marks as drawn, with their curl numbers.
    QList<PDFExportMark> exportMarks() const;
    // Page `index` of the scan PDF `data` with this overlay, for the A4 export.
    PDFExportPage a4Page(const QByteArray& data, qint64 index) const;

    friend bool operator==(const PageCorrections&, const PageCorrections&) = default;
};

// A mark as drawn.
PDFExportMark exportMark(const ErrorMark& mark, std::optional<qint64> curlNumber = std::nullopt);

} // namespace zv
