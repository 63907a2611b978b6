#pragma once
// One recognition run on a worker thread: the reference headings when the questions need them,
// the text of every pending scan page (stored text reused, new pages rendered and recognised), then
// the name pass or the question pass. The headings and each page's text go to the window as they
// are read (the report's steps); the edit puts the pages' text and the pass into the window's
// project at the end.
#include "Platform/Ocr/TextRecognition.h"
#include "Zervikon/LocalWork/LocalWorkService.h"
#include "Zervikon/Model/ModelReader.h"
#include "Zervikon/PDF/PDFSupport.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <optional>
#include <stop_token>

namespace zv::LocalRecognitionRun {

RecognitionEdit run(const RecognitionRequest& request, std::stop_token stop, const RecognitionReport& report,
                    const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());

// The text of one page: the stored text when the page has boxes, else recognised; the score-margin
// line and, for names, the exam-paper header added where missing. Throws PDFSupportError when the
// page cannot be had, the recogniser's errors, and CancellationError.
PDFPageOCR readPage(const PageRef& page, const ScanFile& scan, const std::optional<PageAnalysis>& stored,
                    bool isSheetFront, ScanRecognitionScope scope, const ModelReader& reader, std::stop_token stop,
                    const ocr::TextRecognizer& recognizer = ocr::systemTextRecognizer());
// The page's analysis with a read result stored: text, boxes (none when the reading was
// incomplete), and the header and margin line where the result has them.
PageAnalysis storedResult(const std::optional<PageAnalysis>& analysis, const PDFPageOCR& result);

// The text of the pages, several at a time, in their order; none for a page that could not be had
// or read (logged), and for the pages not read once `stop` is requested. `progress` gets the
// number of pages done so far and `read` each page read (its position in `pages`) before the stop,
// both from any reader thread but one call at a time.
QList<std::optional<PDFPageOCR>> readPageTexts(const QList<PageRef>& pages, const QHash<QUuid, ScanFile>& scans,
                                           const Project& project, const QSet<PageRef>& fronts,
                                           ScanRecognitionScope scope, const ModelReader& reader,
                                           std::stop_token stop, const ocr::TextRecognizer& recognizer,
                                           const std::function<void(qsizetype done, qsizetype total)>& progress,
                                           const std::function<void(qsizetype index, const PDFPageOCR&)>& read = {});

// "Eén onleesbare scanpagina is overgeslagen." / "Er zijn 3 onleesbare scanpagina’s overgeslagen."
QString skippedPagesMessage(qint64 skipped);

} // namespace zv::LocalRecognitionRun
