#pragma once
// The on-device recognition of question starts on a student's pages: the prepared page it reads.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Model/PDFTextBox.h"
#include "Zervikon/Model/PageRef.h"

#include <QImage>
#include <QList>
#include <optional>
#include <stop_token>

namespace zv::LocalQuestionRecognition {

// One scan page prepared for recognition.
struct Page {
    PageRef ref;
    QImage image;
    QList<PDFTextBox> labels;      // text boxes that can carry a question label
    QList<PDFTextBox> answerLines; // the page's recognised text lines
    std::optional<double> margin;  // x of the score-margin line
    std::optional<double> columnSplit;
    double bodyTop = 0.1;          // y where the answer body starts, below the printed header
    bool hasBodyWork = false;
};

// Prepares `page` of its scan's opened document, with the page's stored text lines and whether it
// is the front of an exam sheet. Throws CancellationError when stopped, PDFSupportError::
// pageUnavailable when the document has no such page, and the errors of rendering it.
Page prepare(const PageRef& page, const pdf::Document& document, const std::optional<QList<PDFTextBox>>& existingOCR,
             std::optional<bool> isSheetFront, std::stop_token stop = {});

} // namespace zv::LocalQuestionRecognition
