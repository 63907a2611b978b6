#pragma once
// Locating the header fields of printed exam paper on a scanned page: the name line to the right of
// "Naam", the grade box under "Cijfer" and the total box under "Ex. nr.", from the page's text lines
// by fixed label rules, or by a model reading of the top of the page checked against those rules.
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/PDFTextBox.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>
#include <stop_token>

namespace zv::ExamPaperRecognition {

// The printed labels found in the top band of a page, in text-box coordinates.
struct Labels {
    std::optional<QRectF> name;
    std::optional<QRectF> grade;
    std::optional<QRectF> total;
};
Labels labels(const QList<PDFTextBox>& boxes);

// The header placed from the printed labels; none when no field could be placed.
std::optional<ExamPaperHeader> header(const QList<PDFTextBox>& boxes);
// `header(boxes)` with only its name field; none without a name.
std::optional<ExamPaperHeader> nameHeader(const QList<PDFTextBox>& boxes);
// Whether a model should read the page's header: a sheet front, or a page with a printed grade or
// total label.
bool shouldReadImage(const QList<PDFTextBox>& boxes, bool isSheetFront);

// The label-based header, improved by `reader`'s reading of the top 22 % of `image` when a reader
// is given. A failing reader gives the label-based header; only CancellationError is thrown.
std::optional<ExamPaperHeader> read(const QImage& image, const QList<PDFTextBox>& boxes, const ModelReader& reader,
                                    std::stop_token stop = {});

// A model reply ("KIND|x|y|width|height" lines in thousandths of the header image) merged with the
// label-based header: the name is kept unless the reply places one; grade and total come only from
// the reply, each checked against fixed limits and against the label-based field.
std::optional<ExamPaperHeader> merged(const QString& response, const std::optional<ExamPaperHeader>& base);

// The part of `image` under a unit rectangle, widened to whole pixels; none when it misses the image.
std::optional<QImage> crop(const QImage& image, const QRectF& unitRect);
// The same, with the unit rectangle taken on a page of `pagePixels` whose top-left part `image` holds.
std::optional<QImage> crop(const QImage& image, QSize pagePixels, const QRectF& unitRect);
// The unit rectangle to crop for reading the name: the name field widened, within the top 22 %;
// the top quarter of the page without a name field; a null rectangle when they do not overlap.
QRectF nameCrop(const std::optional<ExamPaperHeader>& header);

// The request texts of the model reading.
QString headerInstructions();
QString headerPrompt();

} // namespace zv::ExamPaperRecognition
