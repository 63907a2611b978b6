#pragma once
// What an analysis preview shows: the corrected A4 pages of a student, or the A3 sides of one scan
// file. Sources are compared by value (shared buffers first), which identifies a rendered document.
#include "Zervikon/PDF/PDFExport.h"

#include <QByteArray>
#include <QList>

namespace zv {

struct AnalysisPreviewSource {
    enum class Kind { a4, a3 };
    Kind kind = Kind::a4;
    QList<PDFExportPage> pages;        // a4
    QByteArray scanData;               // a3
    QList<PDFOverprintSide> sides;     // a3

    static AnalysisPreviewSource a4(QList<PDFExportPage> pages);
    static AnalysisPreviewSource a3(QByteArray scanData, QList<PDFOverprintSide> sides);

    bool isEmpty() const { return kind == Kind::a4 ? pages.isEmpty() : sides.isEmpty(); }
    // The same pages or sides with every correction removed.
    AnalysisPreviewSource backgroundOnly() const;
    // The document without corrections, in the default export ink. Throws the renderer's errors.
    ExportedPDFDocument render() const;

    friend bool operator==(const AnalysisPreviewSource& a, const AnalysisPreviewSource& b);
};

} // namespace zv
