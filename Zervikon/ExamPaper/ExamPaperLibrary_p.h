#pragma once
// The steps of the library that its tests reach directly.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"

namespace zv::ExamPaperLibrary::detail {

// Where the application's resources of the built-in variant lie: "Generiek-examenpapier.pdf"
// (original), "Generiek-examenpapier-A4.pdf" (logical pages) and "Generiek-examenpapier.json"
// (manifest).
inline const QString builtInResourceFolder = QStringLiteral(":/ExamPaper");

// A validated variant of an original PDF: the booklet cut as its logical PDF, the page records
// and, on every logical page, the default frames and score guide.
ProjectExamPaper make(const QString& name, const QByteArray& original, const QUuid& id, qint64 revision);
// The built-in variant, made anew, with its resources looked up in `resourceFolder`.
ProjectExamPaper builtInSnapshot(const std::optional<QByteArray>& sourcePDF, const QString& resourceFolder);
// The generic sheet drawn in code: one A3 landscape page with two identical A4 halves.
QByteArray genericPDF();

} // namespace zv::ExamPaperLibrary::detail
