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
    // Why an imported scan does not open, told with it.
    enum class ScanReason { none, notPDF, damaged, password };

    static PDFSupportError pageUnavailable(qint64 pageIndex) { return {Case::pageUnavailable, pageIndex, {}}; }
    static PDFSupportError invalidScan(const QString& name) { return {Case::invalidScan, 0, name}; }
    static PDFSupportError invalidPDF() { return {Case::invalidPDF, 0, {}}; }
    static PDFSupportError imageUnavailable() { return {Case::imageUnavailable, 0, {}}; }
    static PDFSupportError exportUnavailable() { return {Case::exportUnavailable, 0, {}}; }
    // invalidScan and invalidPDF of an imported document that opens only with a password: the
    // description goes on to say so.
    static PDFSupportError lockedScan(const QString& name) { return {Case::invalidScan, 0, name, true, ScanReason::password}; }
    // invalidScan of a scan being imported, with its reason (password: as lockedScan).
    static PDFSupportError refusedScan(const QString& name, ScanReason reason)
    {
        return {Case::invalidScan, 0, name, reason == ScanReason::password, reason};
    }
    ScanReason scanReason() const { return scanReason_; }
    static PDFSupportError lockedPDF() { return {Case::invalidPDF, 0, {}, true}; }
    // The case of a failure of the PDF layer: unreadable and locked documents are invalidPDF, a
    // missing page pageUnavailable, a page without an image imageUnavailable, a failed write
    // exportUnavailable.
    static PDFSupportError from(const pdf::PdfError& error);

    Case errorCase() const { return case_; }
    qint64 pageIndex() const { return pageIndex_; }
    const QString& scanName() const { return scanName_; }
    // The document needs a password to be opened.
    bool needsPassword() const { return needsPassword_; }

    // The Dutch description shown to the teacher.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const PDFSupportError& a, const PDFSupportError& b)
    {
        return a.case_ == b.case_ && a.pageIndex_ == b.pageIndex_ && a.scanName_ == b.scanName_ &&
               a.needsPassword_ == b.needsPassword_ && a.scanReason_ == b.scanReason_;
    }

private:
    PDFSupportError(Case c, qint64 page, QString name, bool needsPassword = false, ScanReason reason = ScanReason::none)
        : case_(c), pageIndex_(page), scanName_(std::move(name)), needsPassword_(needsPassword), scanReason_(reason),
          what_(description().toStdString())
    {
    }
    Case case_;
    qint64 pageIndex_;
    QString scanName_;
    bool needsPassword_;
    ScanReason scanReason_;
    std::string what_;
};

} // namespace zv
