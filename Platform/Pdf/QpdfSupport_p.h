#pragma once
// qpdf glue shared by the .cpp files of Platform/Pdf; no other file includes this header.
#include "Platform/Pdf/PdfError.h"

#include <QByteArray>

#include <exception>
#include <functional>
#include <memory>

class Pipeline;
class QPDF;
class QPDFWriter;

namespace zv::pdf {

// A qpdf pipeline that appends what it is handed to `out`.
std::unique_ptr<Pipeline> byteArrayPipeline(QByteArray& out);

// Runs the configured writer with its output appended straight to a new QByteArray (reserving
// `sizeHint` bytes first), so the written PDF is not copied again.
QByteArray writeToByteArray(QPDFWriter& writer, qsizetype sizeHint = 0);

// Whether the bytes open, from memory, in qpdf and in Poppler, both with exactly `pageCount`
// pages, every one of which Poppler loads.
bool readsWithPageCount(const QByteArray& data, qint64 pageCount);

// Every rewrite of a PDF ends here: `pdf` written by a writer that `configure` sets up, handed
// back only when it reads with `pageCount` pages (readsWithPageCount). A result that does not, or
// a writer that fails, is written once more without object streams (qpdf 11.3 writes its
// cross-reference stream without /Size when a repaired trailer had none); when that one fails as
// well, throws PdfError::writeFailed.
QByteArray writeChecked(QPDF& pdf, qint64 pageCount, const std::function<void(QPDFWriter&)>& configure,
                        qsizetype sizeHint = 0);

// The kind of a failure to open a document: locked when qpdf asks for a password, else unreadable.
PdfError::Kind openFailureKind(const std::exception& e);

// Deepest page tree the layer reads (the root node is level 1). Writers make trees a few levels
// deep; qpdf walks them recursively and Poppler's walk grows with the square of their depth.
inline constexpr int maximumPageTreeDepth = 256;

// Refuses, with PdfError::unreadable, the shapes whose reading grows beyond the file's size or
// recurses as deep as the file is long, before anything reads them: an object that the
// cross-reference places in an object stream that itself lies in an object stream (qpdf follows
// such chains recursively), and a page tree deeper than maximumPageTreeDepth. Every untrusted
// document opened with qpdf passes here right after processMemoryFile.
void checkStructure(QPDF& pdf);

// qpdf's reading of `data`, vetted before Poppler is handed the same bytes: `popplerMayLoad` is
// false only when qpdf opens them and checkStructure refuses them. The reading is null when qpdf
// cannot open or check the bytes (they are left to Poppler) or refuses them; it reads `data`
// in place, so the bytes must outlive it.
std::unique_ptr<QPDF> openVetted(const QByteArray& data, bool& popplerMayLoad);
// Whether Poppler may be handed the bytes, as openVetted tells.
bool popplerMayLoad(const QByteArray& data);

} // namespace zv::pdf
