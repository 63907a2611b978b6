// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QTransform>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace zv::pdf {

struct SourceDocument::Impl {
    QByteArray bytes;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
};

namespace {

// The visible area of a page in its own user space (y up) and its display rotation.
struct PageBox {
    QRectF crop;
    int rotation = 0;
};

std::optional<QRectF> rectangleOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const auto r = box.getArrayAsRectangle();
    const double x0 = std::min(r.llx, r.urx), x1 = std::max(r.llx, r.urx);
    const double y0 = std::min(r.lly, r.ury), y1 = std::max(r.lly, r.ury);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return std::nullopt;
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

PageBox pageBox(QPDFPageObjectHelper& page)
{
    PageBox result;
    const auto media = rectangleOf(page.getMediaBox());
    const auto crop = rectangleOf(page.getCropBox());
    if (media && crop)
        result.crop = media->intersected(*crop);
    else if (media)
        result.crop = *media;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    if (rotate.isInteger()) {
        const long long r = ((rotate.getIntValue() % 360) + 360) % 360;
        result.rotation = r % 90 == 0 ? int(r) : 0;
    }
    return result;
}

QSizeF displayedSize(const PageBox& box)
{
    if (box.crop.width() <= 0 || box.crop.height() <= 0)
        return {};
    return box.rotation % 180 == 0 ? box.crop.size() : box.crop.size().transposed();
}

// Maps the page's user space onto `target` (PDF coordinates, y up) so that the visible area,
// as displayed after its rotation, fills the target exactly.
QTransform placementMatrix(const PageBox& box, const QRectF& target)
{
    const QRectF& c = box.crop;
    // User space to the unit square of the unrotated page.
    QTransform toUnit = QTransform::fromTranslate(-c.left(), -c.top()) * QTransform::fromScale(1 / c.width(), 1 / c.height());
    // The page turned clockwise for display, still in the unit square (y up).
    QTransform turn;
    switch (box.rotation) {
    case 90: turn = QTransform(0, -1, 1, 0, 0, 1); break;   // (u, v) -> (v, 1 - u)
    case 180: turn = QTransform(-1, 0, 0, -1, 1, 1); break; // (u, v) -> (1 - u, 1 - v)
    case 270: turn = QTransform(0, 1, -1, 0, 1, 0); break;  // (u, v) -> (1 - v, u)
    default: break;
    }
    const QTransform toTarget = QTransform::fromScale(target.width(), target.height()) *
                                QTransform::fromTranslate(target.left(), target.top());
    return toUnit * turn * toTarget;
}

std::string number(double v)
{
    if (!std::isfinite(v) || std::abs(v) < 5e-7)
        return "0";
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6f", v);
    std::string s(buffer);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

QPDFObjectHandle rectangleArray(double x0, double y0, double x1, double y1)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(x0, y0, x1, y1));
}

// The highest PDF version among the files whose objects end up in the output.
std::string highestVersion(const std::string& a, const std::string& b)
{
    auto parse = [](const std::string& v) {
        int major = 1, minor = 0;
        std::sscanf(v.c_str(), "%d.%d", &major, &minor);
        return std::pair{major, minor};
    };
    return parse(a) >= parse(b) ? a : b;
}

QByteArray writePdf(QPDF& pdf, qint64 pageCount, const std::string& minimumVersion, qsizetype sizeHint)
{
    return writeChecked(pdf, pageCount, [&](QPDFWriter& writer) {
        // Streams that are already encoded (scan images, the overlay's own content) are copied as
        // they are; only new, unfiltered streams get compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        writer.setMinimumPDFVersion(minimumVersion);
        // Equal input gives equal bytes: the file identifier is a digest of the content.
        writer.setDeterministicID(true);
    }, sizeHint);
}

[[noreturn]] void fail(PdfError::Kind kind, const std::exception& e) { throw PdfError(kind, -1, e.what()); }

QPDFPageObjectHelper& sourcePage(SourceDocument::Impl& source, int index)
{
    if (index < 0 || size_t(index) >= source.pages.size())
        throw PdfError(PdfError::Kind::pageUnavailable, index, "page outside the document");
    return source.pages[size_t(index)];
}

} // namespace

SourceDocument::SourceDocument(QByteArray bytes) : d(std::make_unique<Impl>())
{
    d->bytes = std::move(bytes);
    if (d->bytes.isEmpty())
        throw PdfError(PdfError::Kind::unreadable, -1, "no bytes");
    try {
        d->pdf.setSuppressWarnings(true);
        d->pdf.processMemoryFile("source", d->bytes.constData(), size_t(d->bytes.size()));
        checkStructure(d->pdf);
        QPDFPageDocumentHelper helper(d->pdf);
        helper.pushInheritedAttributesToPage();
        d->pages = helper.getAllPages();
    } catch (const std::exception& e) {
        fail(openFailureKind(e), e);
    }
}

SourceDocument::~SourceDocument() = default;

const QByteArray& SourceDocument::bytes() const { return d->bytes; }

int SourceDocument::pageCount() const { return int(d->pages.size()); }

QSizeF SourceDocument::pageSize(int index) const
{
    QPDFPageObjectHelper& page = sourcePage(*d, index);
    try {
        return displayedSize(pageBox(page));
    } catch (const std::exception& e) {
        fail(PdfError::Kind::unreadable, e);
    }
}

QByteArray compose(const QByteArray& overlay, const QList<ComposedPage>& pages, qsizetype sizeHint)
{
    try {
        QPDF out;
        out.setSuppressWarnings(true);
        out.processMemoryFile("overlay", overlay.constData(), size_t(overlay.size()));
        std::vector<QPDFPageObjectHelper> outPages = QPDFPageDocumentHelper(out).getAllPages();
        if (outPages.size() != size_t(pages.size()))
            throw PdfError(PdfError::Kind::writeFailed, -1, "overlay and page list differ in length");

        // The overlay writer's creation dates would make equal exports differ.
        out.getTrailer().removeKey("/Info");
        out.getRoot().removeKey("/Metadata");

        std::string version = out.getPDFVersion();
        int nextName = 0;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const ComposedPage& wanted = pages[i];
            QPDFObjectHandle dict = outPages[size_t(i)].getObjectHandle();
            const double width = wanted.size.width(), height = wanted.size.height();
            dict.replaceKey("/MediaBox", rectangleArray(0, 0, width, height));
            for (const char* key : {"/CropBox", "/BleedBox", "/TrimBox", "/ArtBox"})
                dict.removeKey(key);

            std::string content;
            if (wanted.whiteBackground)
                content += "q 1 g 0 0 " + number(width) + " " + number(height) + " re f Q\n";
            if (!wanted.placements.isEmpty()) {
                QPDFObjectHandle resources = dict.getKey("/Resources");
                resources = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
                dict.replaceKey("/Resources", resources);
                QPDFObjectHandle xobjects = resources.getKey("/XObject");
                xobjects = xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary();
                resources.replaceKey("/XObject", xobjects);

                for (const PagePlacement& placement : wanted.placements) {
                    SourceDocument::Impl& source = placement.source->impl();
                    QPDFPageObjectHelper& page = sourcePage(source, placement.pageIndex);
                    const PageBox box = pageBox(page);
                    if (box.crop.width() <= 0 || box.crop.height() <= 0 || placement.target.isEmpty())
                        continue;
                    QPDFObjectHandle form = page.getFormXObjectForPage(false);
                    QPDFObjectHandle formDict = form.getDict();
                    formDict.replaceKey("/BBox", rectangleArray(box.crop.left(), box.crop.top(), box.crop.right(),
                                                                box.crop.bottom()));
                    formDict.removeKey("/Matrix");
                    std::string name;
                    do
                        name = "/ZvPage" + std::to_string(nextName++);
                    while (xobjects.hasKey(name));
                    xobjects.replaceKey(name, out.copyForeignObject(form));
                    version = highestVersion(version, source.pdf.getPDFVersion());

                    // The target in PDF coordinates (y up).
                    const QRectF t(placement.target.left(), height - placement.target.bottom(), placement.target.width(),
                                   placement.target.height());
                    const QTransform m = placementMatrix(box, t);
                    content += "q " + number(t.left()) + " " + number(t.top()) + " " + number(t.width()) + " " +
                               number(t.height()) + " re W n " + number(m.m11()) + " " + number(m.m12()) + " " +
                               number(m.m21()) + " " + number(m.m22()) + " " + number(m.dx()) + " " + number(m.dy()) +
                               " cm " + name + " Do Q\n";
                }
            }
            if (!content.empty())
                outPages[size_t(i)].addPageContents(QPDFObjectHandle::newStream(&out, content), true);
        }
        return writePdf(out, pages.size(), version, sizeHint);
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        fail(PdfError::Kind::writeFailed, e);
    }
}

QByteArray copyPages(const QList<PageSelection>& selections, qsizetype sizeHint)
{
    try {
        QPDF out;
        out.setSuppressWarnings(true);
        out.emptyPDF();
        QPDFPageDocumentHelper helper(out);
        std::string version = out.getPDFVersion();
        qint64 pageCount = 0;
        for (const PageSelection& selection : selections) {
            SourceDocument::Impl& source = selection.source->impl();
            for (int index : selection.pages)
                helper.addPage(sourcePage(source, index), false);
            pageCount += selection.pages.size();
            version = highestVersion(version, source.pdf.getPDFVersion());
        }
        return writePdf(out, pageCount, version, sizeHint);
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        fail(PdfError::Kind::writeFailed, e);
    }
}

} // namespace zv::pdf
