#pragma once
// Fixtures of cloud request preparation: barcodes drawn with ZXing's writer, scan pages that show
// them or incompressible noise, a small class in four-page booklets with linked answer frames and
// reference PDFs, the shared class with every answer framed as its truth file draws it, and text
// readers answered by the test.
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "Zervikon/Model/Project.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>

namespace zv::test {

// A QR code (or another format ZXing writes: "Code128", "DataMatrix", "EAN13" …) of `text`,
// black on white, `size` pixels wide (one-dimensional codes a third as high).
QImage barcodeImage(const QString& text, int size, const QString& format = QStringLiteral("QRCode"));
// An A4 scan image at 150 dpi, off-white, with `code` drawn into the unit rectangle `at`.
QImage scanWithCode(const QImage& code, const QRectF& at);
// An A4 scan image at 150 dpi of random colour noise (fixed seed), which no PNG compresses.
QImage noiseScan(int seed);

// The booklet class: `pupils` pupils, pupil i holding pages 4i … 4i+3 of one scan, a confirmed
// four-page sheet (its first page the sheet's front). Questions "1" (3 points), "2a" (4), "2b" (2)
// and "3" (5), each pupil's frames linked by boundary overrides: "1" in the front's lower half,
// "2a" at the top and "2b" lower on page 2, "3" over pages 3 and 4. A solution PDF of 2 pages and
// an exercise PDF of 2 pages with every question framed on it. Scan pages are blank unless
// `scanImages` gives images (by page index) to scan instead.
struct BookletClass {
    Project project;
    PageRef page(int pupil, int sheetPage) const;
    const Student& pupil(int i) const { return project.students[i]; }
};
BookletClass bookletClass(int pupils = 2, const QMap<int, QImage>& scanImages = {});
// Frames of the booklet class, in unit page coordinates.
inline const QRectF frameOf1{0.08, 0.55, 0.84, 0.3};
inline const QRectF frameOf2a{0.08, 0.05, 0.84, 0.3};
inline const QRectF frameOf2b{0.08, 0.6, 0.84, 0.3};
inline const QRectF frameOf3a{0.08, 0.6, 0.84, 0.35};
inline const QRectF frameOf3b{0.08, 0.05, 0.84, 0.4};

// The shared class's graded pupils with their pages of the A4 scans, every answer framed by the
// band the truth file gives it and every printed name field recorded as the page's exam header;
// empty when the class data cannot be read.
Project framedClassProject(const QString& folder);

// The shared class of the cloud roads: framedClassProject as a synthetic trial fixture, every
// question framed on the test and the worked solutions as the truth file draws them, what a pupil
// did not attempt marked as missing work, with
// Chloë de Bruijn's 4a and 4b (framed in the lower half of her first sheet) and Sem Bakker's 1
// (framed under his printed name) not graded yet, and the teacher's cross on Eva Öztürk's 6
// (lower half of her second sheet, 2 of 3 points) commented "Goed zo, Eva!"; empty when the class
// data cannot be read.
Project cloudRoadClass(const QString& folder);
// The pupil's work as before any linking or grading: no frames, scores, marks or notes.
void unlinkPupil(Project& project, const QString& name);
// No question framed on the test or the worked solutions.
void unframeReferences(Project& project);

// A text reader that answers every bitmap from `lines` and counts its calls; thread-safe.
struct ScriptedTextReader {
    std::function<QList<PDFTextBox>(const QImage&)> lines = [](const QImage&) { return QList<PDFTextBox>{}; };
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    CloudAssessmentPayload::TextReader reader() const;
};

} // namespace zv::test
