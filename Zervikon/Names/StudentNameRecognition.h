#pragma once
// The handwritten name field of a scan page: its cut-outs (the field, its blue ink, a looser
// context), their text recognition as roster readings, and the transcription of a cut-out by a
// language model.
#include "Platform/Ocr/TextRecognition.h"
#include "Zervikon/Model/ExamPaperField.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/Names/StudentRosterMatching.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <stop_token>

namespace zv::StudentNameRecognition {

// The printed name line of the standard answer sheet, in unit page coordinates.
inline constexpr QRectF collegeNameField{0.363, 0.036, 0.51, 0.06};
// The top of the page every field crop stays in, and the cut-out when no field is known.
inline constexpr QRectF headerStrip{0, 0, 1, 0.23};

struct Image {
    QImage pixels;                // read first: the field crop or the header strip
    bool hasNameField = false;    // false for the header strip
    std::optional<QImage> ink;    // the blue writing of `pixels`
    std::optional<QImage> context; // a looser crop around a recognised or default field
};

// The cut-outs of a page's name field, from one rendering at 3000 pixels: the teacher's region,
// else the header's name box, else the standard name line on a sheet front, else the printed name
// line found in the header strip, else the header strip. None when the page cannot be opened, rendered or cropped. Throws only CancellationError.
std::optional<Image> image(const PageRef& page, const ScanFile& scan, const std::optional<ExamPaperHeader>& header,
                           const std::optional<QRectF>& manualRegion, bool isSheetFront, std::stop_token stop = {});
// Reading the cut-outs by text recognition: without words the crop, its ink and its context; with
// the roster's words as custom vocabulary the crop alone. Throws only CancellationError.
QList<StudentRosterMatching::Reading> recognize(const Image& image, const QStringList& words, std::stop_token stop = {},
                                                const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());
// The field above the page's printed name line: the longest rule in the header strip that is no
// full-width divider; none without one. `page` is the whole rendered page, or its top rows with
// the whole page `pageHeight` pixels high.
std::optional<QRectF> printedNameField(const QImage& page, int pageHeight = 0);
// The blue pen strokes of a crop as grey on white, cropped to them; none with too little blue.
std::optional<QImage> blueHandwriting(const QImage& image);

// --- Model transcription ---

// A language model's copy of the name on the cut-out (its ink first when there is one), as a
// reading of the given model with confidence 0.72; none when no answer is a usable name. Throws
// what the reader throws.
std::optional<StudentRosterMatching::Reading> transcribe(const Image& image, const ModelReader& reader,
                                                         std::optional<StudentRosterMatching::Model> model,
                                                         std::stop_token stop = {});
// The one name in a model answer, as written; none when the answer is not a single plain name.
std::optional<QString> literalName(const QString& answer);
// The system model's name reader ("NAME|" and the literal name); it throws LocalQuestionReadError
// where the system model cannot read images.
ModelReader appleNameReader();
QString transcriptionInstructions();
QString transcriptionPrompt(bool hasNameField);

} // namespace zv::StudentNameRecognition
