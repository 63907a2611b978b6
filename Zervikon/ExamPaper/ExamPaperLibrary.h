#pragma once
// The exam-paper library: checks of a variant record and its PDFs, the teacher's store of
// variants ("bibliotheek.json" with its lock file), the import of a school's blank paper and the
// built-in generic paper. Stateless functions; every change of the store is a locked
// read-modify-write of the whole file, readers rely on its atomic replacement.
#include "Zervikon/Model/ProjectExamPaper.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace zv::pdf {
class PdfPageEditor;
}

namespace zv::ExamPaperLibrary {

// The one error of the whole library, each case with the sentence shown to the teacher.
class LibraryError : public std::exception {
public:
    enum class Case { invalidPDF, invalidTemplate, unreadableLibrary, duplicateName, protectedVariant };

    explicit LibraryError(Case c) : case_(c), what_(description().toStdString()) {}
    Case errorCase() const { return case_; }
    QString description() const;
    const char* what() const noexcept override;
    friend bool operator==(const LibraryError& a, const LibraryError& b) { return a.case_ == b.case_; }

private:
    Case case_;
    std::string what_;
};

// The largest original PDF: 20 MiB.
inline constexpr qint64 maximumPDFBytes = 20971520;
// The largest library file, read or written: 200 MiB.
inline constexpr qint64 maximumLibraryBytes = 209715200;

// The fixed id of the built-in generic variant; no stored variant may carry it.
QUuid builtInID();

// The frames every logical page of a new variant gets: the boxes the generic paper prints, in
// millimetres of an A4 page divided by its size.
ExamPaperHeader genericFields();
// The score guide of a new logical page: 186 mm of 210.
inline constexpr double genericScoreGuideX = 186.0 / 210.0;

// SHA-256 as 64 lower-case hexadecimal digits.
QString digest(const QByteArray& bytes);

// Opens and checks a PDF: not empty, at most 40 MiB, not locked, 1 to `maximumPages` pages, every
// page with a finite crop box of 100 to 2,000 points each way. Throws LibraryError::invalidPDF.
std::unique_ptr<pdf::PdfPageEditor> validatePDF(const QByteArray& data, int maximumPages = 50);

// ---- The library file

// Application data folder / "Examenpapier" / "bibliotheek.json".
QString url();

// The built-in variant followed by the stored ones in file order. Throws what reading and the
// built-in variant throw.
QList<ProjectExamPaper> variants(const std::optional<QString>& location = std::nullopt);
// The id of the standard variant as stored.
QUuid defaultID(const std::optional<QString>& location = std::nullopt);
// What a new project starts with: the stored standard variant, else the built-in one (also when
// the library cannot be read). Throws only when the built-in variant cannot be made.
ProjectExamPaper defaultSnapshot(const std::optional<QString>& location = std::nullopt);
// Adds a validated variant, or with `replacing` puts it in place of the stored one with its id
// (revision raised by one). Throws LibraryError (duplicateName, protectedVariant, a validation
// error, unreadableLibrary) or a system error; a failed change writes nothing.
void store(const ProjectExamPaper& paper, bool replacing, const std::optional<QString>& location = std::nullopt);
// Gives a stored variant the trimmed name and raises its revision.
void rename(const QUuid& id, const QString& name, const std::optional<QString>& location = std::nullopt);
// Removes a stored variant; removing the standard makes the built-in variant the standard.
void remove(const QUuid& id, const std::optional<QString>& location = std::nullopt);
// Makes the built-in variant or a stored one the standard.
void chooseDefault(const QUuid& id, const std::optional<QString>& location = std::nullopt);

// ---- Making variants

// A clean copy of a blank paper: every page upright, sized to what was visible, with its media
// box at the origin, and nothing else of the input. Throws LibraryError::invalidPDF.
QByteArray sanitizedPDF(const QByteArray& data);
// A new variant (new id, revision 1) of a blank paper, cut into logical pages with the default
// frames and score guide; not stored. Throws LibraryError or the booklet cut's PDFSupportError.
ProjectExamPaper imported(const QString& name, const QByteArray& data);
// The built-in generic variant: from the application's resources when they are there and
// consistent, else from the sheet drawn in code (or from `sourcePDF` when given). Equal every time.
ProjectExamPaper builtInSnapshot(const std::optional<QByteArray>& sourcePDF = std::nullopt);

} // namespace zv::ExamPaperLibrary
