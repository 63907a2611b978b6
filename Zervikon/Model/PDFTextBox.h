#pragma once
#include "Zervikon/Model/Coding.h"

#include <QRectF>
#include <QString>

namespace zv {

// One recognised text line: text, confidence (0...1; 1 for a PDF text-layer line) and its box in
// unit page coordinates (top-left origin of the crop box, y downwards).
struct PDFTextBox {
    QString text;
    float confidence = 0;
    QRectF bounds;
    friend bool operator==(const PDFTextBox&, const PDFTextBox&) = default;
};

ZV_DECLARE_CODEC(PDFTextBox);

} // namespace zv
