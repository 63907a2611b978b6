// The checks of an exam-paper variant: its PDFs, its manifest against them, and the library's error.
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"

#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/ScoreMargin.h"

#include <QCryptographicHash>
#include <QSet>

#include <cmath>

namespace zv {

namespace exam_paper_record {

// Applies to every PDF that validatePDF() opens; validated() holds the original to the smaller
// maximumPDFBytes as well.
constexpr qint64 largestPDFBytes = 41943040; // 40 MiB, whatever the page limit

using Error = ExamPaperLibrary::LibraryError;

[[noreturn]] void fail(Error::Case c) { throw Error(c); }

// Compares exactly, because QRectF's own == allows small differences. A crop box in a manifest
// must therefore read back as the identical doubles.
bool sameRect(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool finiteRect(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A frame that is finite, not empty and inside the unit square, edges included.
bool usableFrame(const QRectF& frame)
{
    if (!finiteRect(frame))
        return false;
    // Normalizing turns a negative size around before the edges are tested: x 0.5 with width −0.2
    // counts as 0.3 to 0.5.
    const QRectF r = frame.normalized();
    return r.width() > 0 && r.height() > 0 && r.left() >= 0 && r.top() >= 0 && r.right() <= 1 && r.bottom() <= 1;
}

// Both limits are allowed, and NaN fails both comparisons. An upright A4 page, about 595 by 842
// points, passes.
bool sidesInRange(double side) { return side >= 100 && side <= 2000; }

// Whether the page indices are exactly 0 … count − 1, each once.
template <class Page> bool coversEveryIndex(const QList<Page>& pages, qint64 count)
{
    // With the right number of pages, none out of range and none repeated, no index can be
    // missing. For a count of 3, the order 0, 2, 1 passes and 0, 1, 1 fails.
    if (pages.size() != count)
        return false;
    QSet<qint64> seen;
    for (const Page& p : pages) {
        if (p.pageIndex < 0 || p.pageIndex >= count || seen.contains(p.pageIndex))
            return false;
        seen.insert(p.pageIndex);
    }
    return true;
}

} // namespace exam_paper_record

namespace ExamPaperLibrary {

// The constructor calls this while it fills what_, which works because case_ is declared before
// what_ and so is set first.
QString LibraryError::description() const
{
    switch (case_) {
    case Case::invalidPDF:
        return QStringLiteral("Kies een geldige, onbeveiligde pdf met maximaal 50 pagina\u2019s en 20 MB.");
    case Case::invalidTemplate: return QStringLiteral("De gegevens van het examenpapier zijn ongeldig of beschadigd.");
    case Case::unreadableLibrary:
        return QStringLiteral(
            "De bibliotheek met examenpapier kon niet worden gelezen. De bestaande bestanden zijn behouden.");
    case Case::duplicateName: return QStringLiteral("Er bestaat al een variant met deze naam. Kies een andere naam.");
    case Case::protectedVariant:
        return QStringLiteral("De ingebouwde variant blijft beschikbaar. Maak een kopie om haar te wijzigen.");
    }
    return {};
}

// The text is kept in the object, so the pointer stays valid as long as the error does.
const char* LibraryError::what() const noexcept { return what_.c_str(); }

// This id is written to library files as the standard, so another value would leave existing files
// naming an id that no variant has.
QUuid builtInID()
{
    static const QUuid id(QStringLiteral("D8954C46-F8BE-4C7F-BB17-61A61BE85EB9"));
    return id;
}

ExamPaperHeader genericFields()
{
    // The three boxes share one row, 20 to 30 mm from the top edge. From the left they are name 18
    // to 130 mm, total 138 to 163 mm and grade 172 to 192 mm, so none overlaps another.
    const double top = 20.0 / 297.0, height = 10.0 / 297.0;
    ExamPaperHeader h;
    h.name = QRectF(18.0 / 210.0, top, 112.0 / 210.0, height);
    h.grade = QRectF(172.0 / 210.0, top, 20.0 / 210.0, height);
    h.total = QRectF(138.0 / 210.0, top, 25.0 / 210.0, height);
    return h;
}

QString digest(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::unique_ptr<pdf::PdfPageEditor> validatePDF(const QByteArray& data, int maximumPages)
{
    using namespace exam_paper_record;
    // The size is tested first, so an empty or oversized input is refused before it is parsed.
    if (data.isEmpty() || data.size() > largestPDFBytes)
        fail(Error::Case::invalidPDF);
    // qpdf refuses a document that needs a password to be read.
    std::unique_ptr<pdf::PdfPageEditor> document = pdf::PdfPageEditor::open(data);
    if (!document || maximumPages < 1)
        fail(Error::Case::invalidPDF);
    const qint64 count = document->pageCount();
    if (count < 1 || count > maximumPages)
        fail(Error::Case::invalidPDF);
    for (qint64 i = 0; i < count; ++i) {
        const std::optional<pdf::PageFrame> frame = document->frame(i);
        if (!frame || !finiteRect(frame->cropBox) || !sidesInRange(frame->cropBox.width()) ||
            !sidesInRange(frame->cropBox.height()))
            fail(Error::Case::invalidPDF);
    }
    // The opened document is handed back so that the caller can read page frames without parsing
    // the bytes again.
    return document;
}

} // namespace ExamPaperLibrary

ProjectExamPaper ProjectExamPaper::validated() const
{
    using namespace exam_paper_record;
    const ExamPaperManifest& m = manifest;
    if (m.version != 1 || m.revision < 1 || m.displayName.trimmed().isEmpty())
        fail(Error::Case::invalidTemplate);
    if (originalPDF.size() > ExamPaperLibrary::maximumPDFBytes || logicalPDF.size() > largestPDFBytes)
        fail(Error::Case::invalidTemplate);
    // Ties the manifest to these exact bytes: whoever changes a PDF must renew its digest. The
    // comparison is case-sensitive, so digests must be stored in the lower case that digest()
    // gives.
    if (ExamPaperLibrary::digest(originalPDF) != m.originalPDFSHA256 ||
        ExamPaperLibrary::digest(logicalPDF) != m.logicalPDFSHA256)
        fail(Error::Case::invalidTemplate);

    // A PDF that fails here is reported as invalidPDF, while the manifest checks give
    // invalidTemplate. The logical PDF may have 100 pages because each of 50 source pages can be
    // cut into two halves.
    const std::unique_ptr<pdf::PdfPageEditor> original = ExamPaperLibrary::validatePDF(originalPDF, 50);
    const std::unique_ptr<pdf::PdfPageEditor> logical = ExamPaperLibrary::validatePDF(logicalPDF, 100);
    // The cut is worked out anew from the original and compared with the manifest below. A change
    // to the cutting rule would therefore make stored variants fail here, and with them the
    // reading of the whole library.
    const QList<BookletSupport::Part> mapping = BookletSupport::logicalPageMapping(originalPDF);

    const qint64 sourceCount = original->pageCount();
    if (!coversEveryIndex(m.sourcePages, sourceCount))
        fail(Error::Case::invalidTemplate);
    // A source page's id is the digest of the original, a colon and the page index, so the first
    // page ends in ":0".
    const QString idPrefix = m.originalPDFSHA256 + u':';
    for (const ExamPaperSourcePage& page : m.sourcePages) {
        const std::optional<pdf::PageFrame> frame = original->frame(page.pageIndex);
        if (!frame || !sameRect(frame->cropBox, page.cropBox) || frame->rotation != page.rotation ||
            page.id != idPrefix + QString::number(page.pageIndex))
            fail(Error::Case::invalidTemplate);
    }

    if (!coversEveryIndex(m.logicalPages, logical->pageCount()))
        fail(Error::Case::invalidTemplate);
    for (const ExamPaperLogicalPage& page : m.logicalPages) {
        // The logical PDF's page count was matched with the manifest but not with the cut, so the
        // index is bounded before it is used on `mapping`.
        if (page.pageIndex >= mapping.size())
            fail(Error::Case::invalidTemplate);
        const BookletSupport::Part& part = mapping[page.pageIndex];
        if (part.sourceIndex != page.sourcePageIndex || part.half != page.half)
            fail(Error::Case::invalidTemplate);
        const std::optional<pdf::PageFrame> source =
            page.sourcePageIndex < sourceCount ? original->frame(page.sourcePageIndex) : std::nullopt;
        if (!source || !sameRect(source->cropBox, page.sourceCropBox) || source->rotation != page.sourceRotation)
            fail(Error::Case::invalidTemplate);
        // A half is 0 or 1; a page that was not cut has none.
        if (page.half && *page.half != 0 && *page.half != 1)
            fail(Error::Case::invalidTemplate);
        if (!std::isfinite(page.scoreGuideX) || page.scoreGuideX < 0 || page.scoreGuideX > 1)
            fail(Error::Case::invalidTemplate);
        // A field may be absent; a frame that is present must be usable.
        for (const ExamPaperField field : allExamPaperFields)
            if (const std::optional<QRectF>& frame = page.fields[field]; frame && !usableFrame(*frame))
                fail(Error::Case::invalidTemplate);
    }
    // Returns a copy, which lets store() check and keep a variant in one step; read() calls this
    // just for the exception.
    return *this;
}

double Project::scoreMarginCenterX(const PageRef& page) const
{
    // A line found on the page itself goes before the variant's guide. It is converted by
    // ScoreMargin::centerX, whereas the guide is returned as it is.
    const auto analysis = ocr.constFind(page);
    if (analysis != ocr.constEnd() && analysis->scoreMarginLineX)
        return ScoreMargin::centerX(*analysis->scoreMarginLineX);
    // A variant read from a project file was never checked: its guide counts only when it lies on
    // the page.
    if (examPaper)
        if (const std::optional<ExamPaperLogicalPage> defaults = examPaper->pageDefaults(page.pageIndex))
            if (std::isfinite(defaults->scoreGuideX) && defaults->scoreGuideX >= 0 && defaults->scoreGuideX <= 1)
                return defaults->scoreGuideX;
    // Reached without a variant, without defaults for this page, or with a guide that is not
    // finite or lies outside 0 to 1.
    return ScoreMargin::centerX(std::nullopt);
}

} // namespace zv
