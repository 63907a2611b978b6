#pragma once
// Builders of small projects, records and PDFs for the model tests.
#include "Zervikon/Model/Project.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zv::test {

struct MarkedPdfOptions {
    int linkFromFirstPageTo = -1; // a link annotation on page 0 whose destination is this page
    int noteOnPage = -1;          // a text annotation carrying `noteText` on this page
    QByteArray noteText;
};

// A PDF whose page i draws the text pageMarkers[i] in an uncompressed content stream, so the
// marker can be found in the bytes.
QByteArray markedPdf(const QStringList& pageMarkers, const MarkedPdfOptions& options = {});
// A PDF of `pages` blank A4 pages, written by QPdfWriter.
QByteArray blankPdf(int pages);
// Runs the qpdf program; false when it fails.
bool runQpdf(const QStringList& arguments);
// The PDF with every stream uncompressed and no object streams, for searching its bytes.
QByteArray uncompressedPdf(const QByteArray& pdf);
// The PDF encrypted with a user password.
QByteArray lockedPdf(const QByteArray& pdf);

// A scan with `pageCount` pages whose bytes are not opened (a stand-in for a real scan).
ScanFile scanWithPages(qint64 pageCount, QUuid id = QUuid::createUuid());
PageRef page(const ScanFile& scan, qint64 index);
QList<PageRef> pages(const ScanFile& scan, std::initializer_list<qint64> indices);

Question question(const QString& label, qint64 maxPoints = 3);
Student student(const QString& name, QList<PageRef> pages = {});
ErrorMark mark(const QString& label, PageRef page = {}, std::optional<CorrectionMarkKind> kind = std::nullopt);
ErrorMark note(const QString& label, const QString& comment, PageRef page = {});

// The stored form of a project: equal projects encode to equal bytes.
QByteArray encoded(const Project& project);

// A class of `students` students over `questions` questions and `pageCount` scan pages in one
// scan; pages are dealt out evenly, every answer scored, marked and given a region.
Project generatedClass(int students, int questions, int pageCount);

} // namespace zv::test
