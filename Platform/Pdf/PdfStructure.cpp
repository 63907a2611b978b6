#include "Platform/Pdf/PdfStructure.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#define POINTERHOLDER_TRANSITION 4 // std::shared_ptr only
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <vector>

namespace zv::pdf {

struct Structure::Impl {
    QByteArray data; // qpdf reads from these bytes for the document's lifetime
    QPDF qpdf;
    // Documents pages were copied from: qpdf reads their stream data when writing.
    std::vector<std::shared_ptr<Impl>> sources;

    Impl()
    {
        auto logger = QPDFLogger::create();
        logger->setInfo(logger->discard());
        logger->setWarn(logger->discard());
        logger->setError(logger->discard());
        qpdf.setLogger(logger);
        qpdf.setSuppressWarnings(true);
    }
};

namespace {

using Kind = PdfError::Kind;

template <class F> auto guarded(Kind kind, int pageIndex, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        throw PdfError(kind, pageIndex, e.what());
    } catch (...) {
        throw PdfError(kind, pageIndex, "unknown failure");
    }
}

std::optional<QRectF> rectangle(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const double values[] = {r.llx, r.lly, r.urx, r.ury};
    for (double v : values)
        if (!std::isfinite(v))
            return std::nullopt;
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

QPDFObjectHandle pageObject(QPDF& qpdf, int index)
{
    const std::vector<QPDFObjectHandle>& pages = qpdf.getAllPages();
    if (index < 0 || size_t(index) >= pages.size())
        throw PdfError(Kind::pageUnavailable, index, "no such page");
    return pages[size_t(index)];
}

} // namespace

QSizeF PageGeometry::displaySize() const
{
    return rotation % 180 == 0 ? cropBox.size() : cropBox.size().transposed();
}

Structure::Structure() : d(std::make_shared<Impl>())
{
    d->qpdf.emptyPDF();
}

Structure::Structure(std::shared_ptr<Impl> impl) : d(std::move(impl)) {}
Structure::Structure(Structure&&) noexcept = default;
Structure& Structure::operator=(Structure&&) noexcept = default;
Structure::~Structure() = default;

Structure Structure::open(const QByteArray& data)
{
    auto impl = std::make_shared<Impl>();
    impl->data = data;
    try {
        impl->qpdf.processMemoryFile("document", impl->data.constData(), size_t(impl->data.size()));
        checkStructure(impl->qpdf);
        // Reading the page tree here turns a damaged one into an error now, not on first use.
        (void)impl->qpdf.getAllPages();
    } catch (const std::exception& e) {
        throw PdfError(openFailureKind(e), -1, e.what());
    } catch (...) {
        throw PdfError(Kind::unreadable, -1, "unknown failure");
    }
    return Structure(std::move(impl));
}

int Structure::pageCount() const
{
    return guarded(Kind::unreadable, -1, [&] { return int(d->qpdf.getAllPages().size()); });
}

PageGeometry Structure::geometry(int index) const
{
    return guarded(Kind::pageUnavailable, index, [&] {
        QPDFPageObjectHelper page(pageObject(d->qpdf, index));
        PageGeometry g;
        // A page without a usable media box is read as US Letter, as readers do.
        g.mediaBox = rectangle(page.getMediaBox()).value_or(QRectF(0, 0, 612, 792));
        g.cropBox = rectangle(page.getAttribute("/CropBox", false)).value_or(g.mediaBox);
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        if (rotate.isInteger()) {
            const long long r = ((rotate.getIntValue() % 360) + 360) % 360;
            g.rotation = r % 90 == 0 ? int(r) : 0;
        }
        return g;
    });
}

void Structure::appendCopy(const Structure& source, int index)
{
    guarded(Kind::pageUnavailable, index, [&] {
        QPDFPageObjectHelper page(pageObject(source.d->qpdf, index));
        QPDFPageDocumentHelper pages(d->qpdf);
        if (source.d == d)
            pages.addPage(page.shallowCopyPage(), false);
        else {
            pages.addPage(page, false);
            d->sources.push_back(source.d);
        }
    });
}

void Structure::appendBlank(const QRectF& mediaBox)
{
    guarded(Kind::writeFailed, -1, [&] {
        QPDF& q = d->qpdf;
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                         mediaBox.left(), mediaBox.top(), mediaBox.right(), mediaBox.bottom())));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", q.newStream(std::string()));
        QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(q.makeIndirectObject(page)), false);
    });
}

void Structure::remove(int index)
{
    guarded(Kind::pageUnavailable, index, [&] { d->qpdf.removePage(pageObject(d->qpdf, index)); });
}

void Structure::copyDocumentInfo(const Structure& source)
{
    if (source.d == d)
        return;
    guarded(Kind::writeFailed, -1, [&] {
        QPDFObjectHandle info = source.d->qpdf.getTrailer().getKey("/Info");
        if (!info.isDictionary())
            return;
        QPDFObjectHandle copy;
        if (info.isIndirect()) {
            copy = d->qpdf.copyForeignObject(info);
            d->sources.push_back(source.d);
        } else {
            copy = QPDFObjectHandle::newDictionary();
            for (const std::string& key : info.getKeys()) {
                QPDFObjectHandle value = info.getKey(key);
                if (value.isString() || value.isName() || value.isNumber() || value.isBool())
                    copy.replaceKey(key, value.unsafeShallowCopy());
            }
            copy = d->qpdf.makeIndirectObject(copy);
        }
        d->qpdf.getTrailer().replaceKey("/Info", copy);
    });
}

QByteArray Structure::save() const
{
    return guarded(Kind::writeFailed, -1, [&] {
        return writeChecked(d->qpdf, qint64(d->qpdf.getAllPages().size()),
                            [](QPDFWriter& writer) { writer.setDeterministicID(true); });
    });
}

} // namespace zv::pdf
