// Making variants: the clean rewrite and cut of a school's blank paper, and the built-in generic
// paper drawn in code.
#include "Zervikon/ExamPaper/ExamPaperLibrary_p.h"

#include "Platform/Pdf/PdfPageEditor.h"
#include "Platform/Pdf/PdfRewrite.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/ScanFile.h"

#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <mutex>

namespace zv::ExamPaperLibrary {

namespace exam_paper_import {

using Error = LibraryError;

// None means the file could not be opened. An empty file gives an empty array, which callers take
// as present.
std::optional<QByteArray> readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// The generic sheet's measures are millimetres; x from the left edge of a half, y from the page's
// bottom edge.
constexpr double pointsPerMillimetre = 72.0 / 25.4;
// The A3 sheet is two A4 halves of 210 mm side by side.
constexpr double sheetWidthMM = 420, sheetHeightMM = 297, halfWidthMM = 210;

// The painter of a PDF page flips y about the page height it was given (whole points).
struct SheetPainter {
    // Turns millimetres measured from the bottom into painter units measured from the top, with
    // halfOffsetMM choosing the left (0) or right (210) half.
    QPainter& painter;
    double flipHeight;
    double halfOffsetMM;

    QRectF rect(double x, double y, double width, double height) const
    {
        // QRectF wants the top edge, hence y + height. The name frame at y 267, height 10, has its
        // top at 277 mm, or 785.2 points; on a page 842 points high it lands 56.8 points from the
        // top.
        return QRectF((halfOffsetMM + x) * pointsPerMillimetre, flipHeight - (y + height) * pointsPerMillimetre,
                      width * pointsPerMillimetre, height * pointsPerMillimetre);
    }
    QPointF point(double x, double y) const
    {
        return QPointF((halfOffsetMM + x) * pointsPerMillimetre, flipHeight - y * pointsPerMillimetre);
    }
};

// A fixed family, so that every machine embeds the same glyphs.
QFont sheetFont(double points, QFont::Weight weight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

// Draws one half; the offset in the SheetPainter alone decides which, so both halves come out the
// same.
void drawHalf(const SheetPainter& sheet)
{
    QPainter& p = sheet.painter;
    const QColor darkGray = QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
    const QColor gray = QColor::fromRgbF(0.5, 0.5, 0.5);
    const QColor lineGray = QColor::fromRgbF(0.82, 0.82, 0.82);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(darkGray, 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawRect(sheet.rect(18, 267, 112, 10));  // name
    p.drawRect(sheet.rect(138, 267, 25, 10));  // total
    p.drawRect(sheet.rect(172, 267, 20, 10));  // grade

    // Without clipping, a label stays whole even when its line is taller than the rectangle. The
    // small labels start at y 277, the top edge of the frames (267 + 10).
    const int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    p.setFont(sheetFont(12, QFont::DemiBold));
    p.setPen(darkGray);
    p.drawText(sheet.rect(18, 283, 156, 5), textFlags, QStringLiteral("Examenpapier"));
    p.setFont(sheetFont(7, QFont::Normal));
    p.setPen(gray);
    p.drawText(sheet.rect(18, 277, 112, 4), textFlags, QStringLiteral("Naam"));
    p.drawText(sheet.rect(138, 277, 112, 4), textFlags, QStringLiteral("Totaalscore"));
    p.drawText(sheet.rect(172, 277, 112, 4), textFlags, QStringLiteral("Cijfer"));

    p.setPen(QPen(lineGray, 0.25, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // Writing lines every 8 mm from 44 to 268 mm below the top, 29 in all; the next would be at
    // 276, past the limit of 274.
    for (double below = 44; below <= 274; below += 8)
        p.drawLine(sheet.point(18, sheetHeightMM - below), sheet.point(174, sheetHeightMM - below));
}

} // namespace exam_paper_import

namespace detail {

QByteArray genericPDF()
{
    using namespace exam_paper_import;
    // The inner block ends the painter, the writer and the buffer before the bytes in drawn are
    // read; a PDF is complete only once its writer has finished.
    QByteArray drawn;
    {
        QBuffer buffer(&drawn);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one painter unit is one point, which the millimetre conversion in
        // SheetPainter relies on.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF()));
        QPainter painter(&writer);
        // Painting on an inactive painter would do nothing, so a failed start is reported here
        // instead of passing on an unfinished document.
        if (!painter.isActive())
            throw Error(Error::Case::invalidPDF);
        const double flipHeight = writer.pageLayout().fullRectPoints().height();
        painter.save();
        for (const double offset : {0.0, halfWidthMM})
            drawHalf(SheetPainter{painter, flipHeight, offset});
        painter.restore();
        painter.end();
    }
    // The page layout works in whole points, so the exact size is given here: 420 by 297 mm is
    // about 1190.55 by 841.89 points.
    const std::optional<QByteArray> clean = pdf::reproducibleCopy(
        drawn, QSizeF(sheetWidthMM * pointsPerMillimetre, sheetHeightMM * pointsPerMillimetre));
    if (!clean)
        throw Error(Error::Case::invalidPDF);
    return *clean;
}

// Cuts the original into logical pages and describes both in a manifest. The digests are taken
// over the very bytes that go into the result, so original and cut must not be changed afterwards.
ProjectExamPaper make(const QString& name, const QByteArray& original, const QUuid& id, qint64 revision)
{
    const std::unique_ptr<pdf::PdfPageEditor> document = validatePDF(original, 50);
    const ScanFile cut = BookletSupport::importScan(name, original);
    const QList<BookletSupport::Part> mapping = BookletSupport::logicalPageMapping(original);
    const QString originalDigest = digest(original);

    ExamPaperManifest m;
    m.version = 1;
    m.variantID = id;
    m.displayName = name;
    m.revision = revision;
    m.originalPDFSHA256 = originalDigest;
    m.logicalPDFSHA256 = digest(cut.data());
    for (qint64 i = 0; i < document->pageCount(); ++i) {
        const pdf::PageFrame frame = document->frame(i).value(); // every page has one, as checked
        // The id joins the digest of the original with the page index, so it changes as soon as
        // the file does.
        m.sourcePages.append({originalDigest + u':' + QString::number(i), i, frame.cropBox, frame.rotation});
    }
    for (qint64 k = 0; k < mapping.size(); ++k) {
        const BookletSupport::Part& part = mapping[k];
        // A mapping entry that points outside the source pages would read past the list below, so
        // the whole variant is refused.
        if (part.sourceIndex < 0 || part.sourceIndex >= m.sourcePages.size())
            throw LibraryError(LibraryError::Case::invalidTemplate);
        const ExamPaperSourcePage& source = m.sourcePages[part.sourceIndex];
        // A part without a half keeps that empty in the manifest. Every logical page starts with
        // the generic fields and score guide, whatever paper was given.
        m.logicalPages.append({k, part.sourceIndex, part.half.has_value() ? std::optional<qint64>(*part.half) : std::nullopt,
                               source.cropBox, source.rotation, genericFields(), genericScoreGuideX});
    }
    return ProjectExamPaper{original, cut.data(), m}.validated();
}

// Tries three sources in turn: the given PDF, the resource files, the drawing in code. A given PDF
// skips the resources altogether.
ProjectExamPaper builtInSnapshot(const std::optional<QByteArray>& sourcePDF, const QString& resourceFolder)
{
    using namespace exam_paper_import;
    std::optional<QByteArray> original = sourcePDF;
    if (!original) {
        original = readResource(resourceFolder + QStringLiteral("/Generiek-examenpapier.pdf"));
        if (original) {
            // Resources that do not fit together are passed over: the original is cut anew.
            try {
                const std::optional<QByteArray> logical =
                    readResource(resourceFolder + QStringLiteral("/Generiek-examenpapier-A4.pdf"));
                const std::optional<QByteArray> json =
                    readResource(resourceFolder + QStringLiteral("/Generiek-examenpapier.json"));
                // The ready-made cut is used only when both files are there, the manifest carries
                // the built-in id and validation succeeds. Any other outcome goes on to make with
                // the original already read.
                if (logical && json) {
                    const ExamPaperManifest manifest = decodeJson<ExamPaperManifest>(*json);
                    if (manifest.variantID == builtInID())
                        return ProjectExamPaper{*original, *logical, manifest}.validated();
                }
            } catch (const std::exception&) {
            }
        }
    }
    if (!original)
        original = genericPDF();
    // The fixed id and revision keep this the same variant whichever source it came from.
    return make(QStringLiteral("Generiek examenpapier"), *original, builtInID(), 1);
}

} // namespace detail

QByteArray sanitizedPDF(const QByteArray& data)
{
    // The size is tested before the PDF is opened, so an oversized file costs no parsing.
    if (data.size() > maximumPDFBytes)
        throw LibraryError(LibraryError::Case::invalidPDF);
    const std::unique_ptr<pdf::PdfPageEditor> document = validatePDF(data, 50);
    // PdfError is turned into LibraryError, so a failed rewrite reaches the caller as an invalid
    // PDF like the size check above.
    try {
        return document->writeUpright();
    } catch (const pdf::PdfError&) {
        throw LibraryError(LibraryError::Case::invalidPDF);
    }
}

ProjectExamPaper imported(const QString& name, const QByteArray& data)
{
    // The rewritten bytes, not the given ones, become the stored original and the base of its
    // digest. Each import gets a new id, so importing one file twice makes two variants.
    return detail::make(name, sanitizedPDF(data), QUuid::createUuid(), 1);
}

ProjectExamPaper builtInSnapshot(const std::optional<QByteArray>& sourcePDF)
{
    // A given PDF bypasses the stored snapshot, neither reading nor replacing it.
    if (sourcePDF)
        return detail::builtInSnapshot(sourcePDF, detail::builtInResourceFolder);
    // Made once per run: the resources and the drawing do not change while the app runs, and
    // every library read lists the built-in variant.
    static std::mutex mutex;
    static std::optional<ProjectExamPaper> made;
    // The lock is held while the snapshot is made, so a second thread waits for it instead of
    // making its own. If making throws, made stays empty and the next call tries again.
    const std::lock_guard<std::mutex> lock(mutex);
    if (!made)
        made = detail::builtInSnapshot(std::nullopt, detail::builtInResourceFolder);
    return *made;
}

} // namespace zv::ExamPaperLibrary
