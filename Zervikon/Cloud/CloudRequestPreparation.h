#pragma once
// Request preparation: a project and a scope become the exact request the teacher approves, with
// the local bookkeeping that maps every sent image back to its page. Runs entirely on the machine,
// off the UI thread: every image is a crop of a locally rendered page, screened for personal data
// (recognised text, barcodes, the private top half of a page) before it may be sent.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Model/PDFTextBox.h"

#include <QList>
#include <QString>

#include <functional>
#include <stop_token>

class QImage;

namespace zv {
struct Project;
}

namespace zv::CloudAssessmentPayload {

// Reads the text lines of a bitmap (bounds in the bitmap's unit coordinates, top-left origin);
// throws PreparationError(unavailableImage) or CancellationError. Preparation may call it for
// different pieces at once from work-pool threads.
using TextReader = std::function<QList<PDFTextBox>(const QImage& bitmap)>;

// Prepares the request of `scope` over `project`, reading text with recognizeText(). Throws
// PreparationError at the first failing check, or CancellationError once `stop` is requested
// (checked before each piece and before assembly; running renders and recognitions stop too).
Prepared prepare(const Project& project, const Scope& scope, std::stop_token stop = {});
// The same with the text reader as a parameter: every text recognition (whole page, crop, review
// composite) goes through it.
Prepared prepare(const Project& project, const Scope& scope, const TextReader& inspectText,
                 std::stop_token stop = {});

// The text lines of a bitmap with the system's recogniser, up to two readings per line (best
// first, equal bounds). Throws PreparationError(unavailableImage), or CancellationError once
// `stop` is requested.
QList<PDFTextBox> recognizeText(const QImage& bitmap, std::stop_token stop = {});

// The ordering key of a source: "exam/%08d", "solution/%08d" or "work/<SCAN UUID>/%08d".
QString sourceKey(const Source& source);

} // namespace zv::CloudAssessmentPayload
