#define POINTERHOLDER_TRANSITION 4 // qpdf: use std::shared_ptr throughout

#include "Platform/Pdf/PdfPageEditor.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zv::pdf {

namespace {

QPDFObjectHandle::Rectangle normalized(const QPDFObjectHandle::Rectangle& r)
{
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

bool isUsable(const QPDFObjectHandle::Rectangle& r)
{
    return std::isfinite(r.llx) && std::isfinite(r.lly) && std::isfinite(r.urx) && std::isfinite(r.ury) &&
           r.urx > r.llx && r.ury > r.lly;
}

std::string number(double v)
{
    if (std::abs(v) < 5e-7)
        v = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    // Trim trailing zeros; PDF reals take no exponent.
    std::string s(buf);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

QPDFObjectHandle rectangleArray(double llx, double lly, double urx, double ury)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));
}

[[noreturn]] void fail(PdfError::Kind kind, qint64 pageIndex = -1)
{
    const bool page = kind == PdfError::Kind::pageUnavailable;
    throw PdfError(kind, pageIndex, page ? "PDF page unavailable" : "PDF could not be written");
}

// A new, empty document to build the output in.
std::shared_ptr<QPDF> emptyOutput()
{
    try {
        std::shared_ptr<QPDF> out = QPDF::create();
        out->setSuppressWarnings(true);
        out->emptyPDF();
        return out;
    } catch (const std::exception&) {
        fail(PdfError::Kind::writeFailed);
    }
}

QByteArray writeDocument(QPDF& out, qint64 pageCount, qsizetype expectedSize)
{
    return writeChecked(out, pageCount, [](QPDFWriter& writer) {
        // Streams pass through as they are (scanned JPEGs are not touched); new ones are compressed.
        writer.setDecodeLevel(qpdf_dl_none);
        writer.setCompressStreams(true);
        writer.setDeterministicID(true);
    }, expectedSize + expectedSize / 8 + 64 * 1024);
}

// Bytes of content a stream counts for when the rewrite reads it: its length, and at least a
// little for each stream, so that thousands of empty ones count too.
qint64 contentCost(QPDFObjectHandle contents)
{
    static constexpr qint64 leastPerStream = 64;
    auto streamCost = [](QPDFObjectHandle stream) {
        if (!stream.isStream())
            return qint64(0);
        QPDFObjectHandle length = stream.getDict().getKey("/Length");
        return std::max(leastPerStream, length.isInteger() ? qint64(length.getIntValue()) : qint64(0));
    };
    if (!contents.isArray())
        return streamCost(contents);
    qint64 cost = 0;
    for (int i = 0, n = contents.getArrayNItems(); i < n; ++i)
        cost += streamCost(contents.getArrayItem(i));
    return cost;
}

// The page's content as a form XObject over its visible box, without the page's own matrix.
QPDFObjectHandle pageForm(QPDFPageObjectHelper& source, const PageFrame& shown)
{
    QPDFObjectHandle fo = source.getFormXObjectForPage(false);
    const QRectF c = shown.cropBox;
    fo.getDict().replaceKey("/BBox", rectangleArray(c.left(), c.top(), c.right(), c.bottom()));
    fo.getDict().removeKey("/Matrix");
    return fo;
}

// The "cm" operands that map page space through the page's rotation about its visible box onto
// the rectangle (0, 0, width, height), moved left by `shift`.
std::string placement(const PageFrame& shown, double width, double height, double shift)
{
    const QRectF c = shown.cropBox;
    const double x0 = c.left(), y0 = c.top(), x1 = c.right(), y1 = c.bottom();
    const double sx = width / shown.shownWidth();
    const double sy = height / shown.shownHeight();
    double a = 0, b = 0, cc = 0, dd = 0, e = 0, f = 0;
    switch (shown.rotation) {
    case 90: b = -sy; cc = sx; e = -sx * y0 - shift; f = sy * x1; break;
    case 180: a = -sx; dd = -sy; e = sx * x1 - shift; f = sy * y1; break;
    case 270: b = sy; cc = -sx; e = sx * y1 - shift; f = -sy * x0; break;
    default: a = sx; dd = sy; e = -sx * x0 - shift; f = -sy * y0; break;
    }
    return number(a) + " " + number(b) + " " + number(cc) + " " + number(dd) + " " + number(e) + " " + number(f);
}

// A page of `out` that draws the form /Fx with `content` on a media box of the given size.
QPDFObjectHandle formPage(QPDF& out, QPDFObjectHandle form, double width, double height, const std::string& content)
{
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Fx", form);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", rectangleArray(0, 0, width, height));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&out, content));
    return out.makeIndirectObject(page);
}

} // namespace

struct PdfPageEditor::Impl {
    QByteArray data; // shared with the caller; qpdf reads from it lazily
    std::shared_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    size_t fileObjects = 0; // objects in the file's cross-reference, before qpdf added any

    // A rewrite's work stays within the file's size. qpdf lists a page once for every time the
    // page tree names it, so a tree that names one page thousands of times would be written (and
    // read back) as thousands of pages: no rewrite starts from more pages than the file holds
    // objects. Blanking reads the content of every kept page, however many pages share it: at
    // most the file's size and a megabyte.
    void checkWork(qint64 contentRead) const
    {
        if (pages.size() > fileObjects)
            throw PdfError(PdfError::Kind::writeFailed, -1, "the page tree lists pages more often than the file holds objects");
        if (contentRead > data.size() + (qint64(1) << 20))
            throw PdfError(PdfError::Kind::writeFailed, -1, "the pages share more content than the file holds");
    }
};

PdfPageEditor::PdfPageEditor(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
PdfPageEditor::~PdfPageEditor() = default;

std::unique_ptr<PdfPageEditor> PdfPageEditor::open(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->data = data;
    try {
        impl->pdf = QPDF::create();
        impl->pdf->setSuppressWarnings(true);
        // Throws for damaged files beyond repair and for files that need a password.
        impl->pdf->processMemoryFile("scan.pdf", impl->data.constData(), size_t(impl->data.size()));
        checkStructure(*impl->pdf);
        impl->fileObjects = impl->pdf->getXRefTable().size();
        impl->pages = QPDFPageDocumentHelper(*impl->pdf).getAllPages();
    } catch (const std::exception&) {
        return nullptr;
    }
    return std::unique_ptr<PdfPageEditor>(new PdfPageEditor(std::move(impl)));
}

qint64 PdfPageEditor::pageCount() const { return qint64(d->pages.size()); }

std::optional<PageFrame> PdfPageEditor::frame(qint64 index) const
{
    if (index < 0 || index >= pageCount())
        return std::nullopt;
    try {
        QPDFPageObjectHelper page = d->pages[size_t(index)];
        QPDFObjectHandle mediaBox = page.getMediaBox(false);
        if (!mediaBox.isRectangle())
            return std::nullopt;
        const auto media = normalized(mediaBox.getArrayAsRectangle());
        if (!isUsable(media))
            return std::nullopt;
        auto visible = media;
        QPDFObjectHandle cropBox = page.getCropBox(false, false);
        if (cropBox.isRectangle()) {
            const auto crop = normalized(cropBox.getArrayAsRectangle());
            const QPDFObjectHandle::Rectangle clipped{std::max(crop.llx, media.llx), std::max(crop.lly, media.lly),
                                                      std::min(crop.urx, media.urx), std::min(crop.ury, media.ury)};
            if (isUsable(clipped))
                visible = clipped;
        }
        int rotation = 0;
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            const long long r = rotate.getIntValue() % 360;
            const int angle = int(r < 0 ? r + 360 : r);
            rotation = angle % 90 == 0 ? angle : 0;
        }
        return PageFrame{QRectF(visible.llx, visible.lly, visible.urx - visible.llx, visible.ury - visible.lly), rotation};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QByteArray PdfPageEditor::writeParts(const QList<PagePart>& parts) const
{
    d->checkWork(0);
    const std::shared_ptr<QPDF> out = emptyOutput();
    QPDFPageDocumentHelper destination(*out);
    std::map<qint64, QPDFObjectHandle> forms; // source index -> form XObject in `out`

    for (const PagePart& part : parts) {
        const qint64 index = part.sourceIndex;
        if (index < 0 || index >= pageCount())
            fail(PdfError::Kind::pageUnavailable, index);
        try {
            QPDFPageObjectHelper source = d->pages[size_t(index)];
            if (!part.half) {
                destination.addPage(source, false);
                continue;
            }
            const auto shown = frame(index);
            if (!shown)
                fail(PdfError::Kind::pageUnavailable, index);
            auto form = forms.find(index);
            if (form == forms.end())
                form = forms.emplace(index, out->copyForeignObject(pageForm(source, *shown))).first;

            // Filled exactly so that unit coordinates of the spread map onto its halves; the page
            // then shows the half at x = half × A4 width.
            const std::string content = "q 0 0 " + number(a4Width) + " " + number(a4Height) + " re W n " +
                                        placement(*shown, 2 * a4Width, a4Height, *part.half * a4Width) +
                                        " cm /Fx Do Q\n";

            destination.addPage(QPDFPageObjectHelper(formPage(*out, form->second, a4Width, a4Height, content)), false);
        } catch (const PdfError&) {
            throw;
        } catch (const std::exception&) {
            fail(PdfError::Kind::pageUnavailable, index);
        }
    }
    try {
        return writeDocument(*out, parts.size(), d->data.size());
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception&) {
        fail(PdfError::Kind::writeFailed);
    }
}

QByteArray PdfPageEditor::writeUpright() const
{
    d->checkWork(0);
    const std::shared_ptr<QPDF> out = emptyOutput();
    QPDFPageDocumentHelper destination(*out);
    for (qint64 index = 0; index < pageCount(); ++index) {
        try {
            const auto shown = frame(index);
            if (!shown)
                fail(PdfError::Kind::pageUnavailable, index);
            QPDFPageObjectHelper source = d->pages[size_t(index)];
            const double width = shown->shownWidth(), height = shown->shownHeight();
            const std::string content = "q 0 0 " + number(width) + " " + number(height) + " re W n " +
                                        placement(*shown, width, height, 0) + " cm /Fx Do Q\n";
            const QPDFObjectHandle form = out->copyForeignObject(pageForm(source, *shown));
            destination.addPage(QPDFPageObjectHelper(formPage(*out, form, width, height, content)), false);
        } catch (const PdfError&) {
            throw;
        } catch (const std::exception&) {
            fail(PdfError::Kind::pageUnavailable, index);
        }
    }
    try {
        return writeDocument(*out, pageCount(), d->data.size());
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception&) {
        fail(PdfError::Kind::writeFailed);
    }
}

QByteArray PdfPageEditor::writeBlanking(const QSet<qint64>& blanked) const
{
    qint64 content = 0;
    try {
        for (qint64 n = 0; n < pageCount(); ++n)
            if (!blanked.contains(n))
                content += contentCost(d->pages[size_t(n)].getObjectHandle().getKey("/Contents"));
    } catch (const std::exception&) {
        fail(PdfError::Kind::writeFailed);
    }
    d->checkWork(content);
    const std::shared_ptr<QPDF> out = emptyOutput();
    // The document information travels as a direct copy; a damaged one is left behind.
    try {
        QPDFObjectHandle info = d->pdf->getTrailer().getKey("/Info");
        if (info.isDictionary())
            out->getTrailer().replaceKey("/Info", out->makeIndirectObject(QPDFObjectHandle::parse(info.unparseResolved())));
    } catch (const std::exception&) {
    }

    QPDFPageDocumentHelper destination(*out);
    for (qint64 n = 0; n < pageCount(); ++n) {
        try {
            if (blanked.contains(n)) {
                QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
                page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
                page.replaceKey("/MediaBox", rectangleArray(0, 0, a4Width, a4Height));
                page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
                page.replaceKey("/Contents", QPDFObjectHandle::newStream(out.get(), std::string()));
                destination.addPage(QPDFPageObjectHelper(out->makeIndirectObject(page)), false);
            } else {
                destination.addPage(d->pages[size_t(n)], false);
            }
        } catch (const std::exception&) {
            fail(PdfError::Kind::pageUnavailable, n);
        }
    }
    // Copied pages may share one resource dictionary (inherited from the page tree) that names
    // the images of every page. Give each page its own dictionaries and keep only what its
    // content uses, so the resources of blanked pages are no longer referenced and not written.
    try {
        for (QPDFPageObjectHelper& page : destination.getAllPages()) {
            QPDFObjectHandle resources = page.getAttribute("/Resources", false);
            if (!resources.isDictionary())
                continue;
            QPDFObjectHandle own = resources.shallowCopy();
            for (const auto& key : own.getKeys()) {
                QPDFObjectHandle sub = own.getKey(key);
                if (sub.isDictionary())
                    own.replaceKey(key, sub.shallowCopy());
            }
            page.getObjectHandle().replaceKey("/Resources", own);
            page.removeUnreferencedResources();
        }
        return writeDocument(*out, pageCount(), d->data.size());
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception&) {
        fail(PdfError::Kind::writeFailed);
    }
}

} // namespace zv::pdf
