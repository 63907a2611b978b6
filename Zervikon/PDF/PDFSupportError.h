#pragma once
#include <QString>
#include <exception>
#include <string>

namespace zv::pdf {
class PdfError;
}

namespace zv {

// The error of PDF handling: rendering, exports, imports, page removal and booklet migration.
class PDFSupportError : public std::exception {
public:
    enum class Case { pageUnavailable, invalidScan, invalidPDF, imageUnavailable, exportUnavailable };

    static PDFSupportError pageUnavailable(qint64 pageIndex) { return {Case::pageUnavailable, pageIndex, {}}; }
    static PDFSupportError invalidScan(const QString& name) { return {Case::invalidScan, 0, name}; }
    static PDFSupportError invalidPDF() { return {Case::invalidPDF, 0, {}}; }
    static PDFSupportError imageUnavailable() { return {Case::imageUnavailable, 0, {}}; }
    static PDFSupportError exportUnavailable() { return {Case::exportUnavailable, 0, {}}; }
    // The case of a failure of the PDF layer: unreadable and locked documents are invalidPDF, a
    // missing page pageUnavailable, a page without an image imageUnavailable, a failed write
    // exportUnavailable.
    static PDFSupportError from(const pdf::PdfError& error);

    Case errorCase() const { return case_; }
    qint64 pageIndex() const { return pageIndex_; }
    const QString& scanName() const { return scanName_; }

    // The Dutch description shown to the teacher.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const PDFSupportError& a, const PDFSupportError& b)
    {
        return a.case_ == b.case_ && a.pageIndex_ == b.pageIndex_ && a.scanName_ == b.scanName_;
    }

private:
    PDFSupportError(Case c, qint64 page, QString name)
        : case_(c), pageIndex_(page), scanName_(std::move(name)), what_(description().toStdString())
    {
    }
    Case case_;
    qint64 pageIndex_;
    QString scanName_;
    std::string what_;
};

} // namespace zv
