#pragma once
// qpdf glue shared by the .cpp files of Platform/Pdf; no other file includes this header.
#include "Platform/Pdf/PdfError.h"

#include <QByteArray>

#include <exception>

class QPDFWriter;

namespace zv::pdf {

// Runs the configured writer with its output appended straight to a new QByteArray (reserving
// `sizeHint` bytes first), so the written PDF is not copied again.
QByteArray writeToByteArray(QPDFWriter& writer, qsizetype sizeHint = 0);

// The kind of a failure to open a document: locked when qpdf asks for a password, else unreadable.
PdfError::Kind openFailureKind(const std::exception& e);

} // namespace zv::pdf
