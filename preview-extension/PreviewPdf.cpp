// Wraps qpdf in two halves: a reader that opens PDF bytes and answers questions about their pages,
// and a composer that builds a new PDF one page at a time. The composer collects content operators
// as text between beginPage and endPage, while the images and source pages they name go into the
// page's /XObject dictionary. Source pages are copied in as forms and placed with a matrix worked
// out from the crop box and rotation the reader reports. Drawing needs a begun page, and endPage
// must run before the page counts. At the end, write sends the result through a pipeline that
// throws once its limit would be passed.
#define POINTERHOLDER_TRANSITION 4 // qpdf: std::shared_ptr throughout
#include "preview-extension/PreviewPdf.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace zv::quicklook {

namespace {

// A number as a PDF content operand.
std::string operand(double value)
{
    // Anything that rounds to zero at five decimals is written as a plain 0. Without this,
    // -0.000001 would be printed as -0.00000 and trimmed to "-0".
    if (std::abs(value) < 0.000005)
        return "0";
    // Fixed notation is needed because PDF numbers have no exponent form.
    std::string text = QByteArray::number(value, 'f', 5).toStdString();
    // Trailing zeros go first, then a bare point: 595.28000 becomes 595.28, and 90.00000 becomes
    // "90." and then 90. The point stops the trim, so the zero of 90 itself stays.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

// Gives x, y, width and height in the order the `re` operator takes them.
std::string rectangleOperands(const QRectF& r)
{
    return operand(r.x()) + ' ' + operand(r.y()) + ' ' + operand(r.width()) + ' ' + operand(r.height());
}

// The two corners of a PDF rectangle may come in any order, so they are sorted: [612 792 0 0]
// gives x 0, y 0, width 612, height 792. The y of the result is the bottom edge, unlike Qt's usual
// downward y.
std::optional<QRectF> rectangleOf(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    const double left = std::min(r.llx, r.urx), right = std::max(r.llx, r.urx);
    const double bottom = std::min(r.lly, r.ury), top = std::max(r.lly, r.ury);
    return QRectF(left, bottom, right - left, top - bottom);
}

// False when a value is infinite or not a number, which cropBox must know before it intersects
// boxes.
bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// The output buffer: refuses the write that would take it past its maximum.
class BoundedSink : public Pipeline {
public:
    // There is no next pipeline, as this one ends the chain. The expected size is only a hint for
    // the reservation and is clamped, so a negative or too large one does no more than reserve
    // nothing or the maximum.
    BoundedSink(qint64 maximum, qint64 expected) : Pipeline("bounded output", nullptr), maximum_(maximum)
    {
        bytes_.reserve(qsizetype(std::clamp<qint64>(expected, 0, maximum)));
    }
    void write(unsigned char const* data, size_t length) override
    {
        // The length is compared with the room left, so no sum can overflow. With a maximum of 100
        // and 90 bytes held, a write of 10 passes and one of 11 throws. The flag makes the refusal
        // final: a later, smaller write that would fit is refused too.
        if (exceeded_ || qint64(length) > maximum_ - bytes_.size()) {
            exceeded_ = true;
            throw PdfError(PdfError::Kind::refused, "the PDF grew past its limit");
        }
        bytes_.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}
    // Moves the bytes out, so it is meant to be called once, after the writer is done.
    QByteArray take() { return std::move(bytes_); }

private:
    qint64 maximum_;
    QByteArray bytes_;
    bool exceeded_ = false;
};

// Width, height and colour components of a JPEG's frame header, for the frame types PDF viewers
// decode alike (baseline, extended and progressive Huffman).
struct JpegFrame {
    int width = 0;
    int height = 0;
    int components = 0;
};

// Walks the marker segments from the start of the image to the first frame header, without
// decoding anything. An empty result makes drawJpeg take its decoding path.
std::optional<JpegFrame> jpegFrame(const QByteArray& jpeg)
{
    const auto* b = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    qsizetype at = 2;
    // A step needs two marker bytes and two length bytes.
    while (at + 4 <= n) {
        if (b[at] != 0xFF)
            return std::nullopt;
        const uchar marker = b[at + 1];
        // Extra 0xFF bytes may pad the space before a marker. Moving by one lets the next 0xFF
        // serve as the marker's first byte.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const int length = (b[at + 2] << 8) | b[at + 3];
        // The length includes its own two bytes, so a smaller value is malformed.
        if (length < 2)
            return std::nullopt;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // The fields read below end at offset 9, hence the ten bytes. A length of 8 covers the
            // length itself (2), the precision (1), height (2), width (2) and component count (1).
            if (length < 8 || at + 10 > n)
                return std::nullopt;
            JpegFrame frame;
            frame.height = (b[at + 5] << 8) | b[at + 6];
            frame.width = (b[at + 7] << 8) | b[at + 8];
            frame.components = b[at + 9];
            return frame;
        }
        // 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but do not start a frame, so
        // they are skipped like other segments.
        if ((marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
            return std::nullopt; // another coding, or a scan before any frame
        // The 2 is for the marker, which the length leaves out: a segment at 2 with length 16 puts
        // the next one at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

// ---- PdfDocument

struct PdfDocument::Impl {
    // Declared before `qpdf`, so it is destroyed after it and the memory qpdf points into outlives
    // it.
    QByteArray bytes; // qpdf reads them in place
    QPDF qpdf;
    std::vector<QPDFPageObjectHelper> pages;
    // at() throws for an index out of range, so callers check the index or catch.
    QPDFObjectHandle page(qint64 index) { return pages.at(size_t(index)).getObjectHandle(); }
};

PdfDocument::PdfDocument(const QByteArray& bytes) : d(std::make_unique<Impl>())
{
    // The member is filled before qpdf sees a pointer, since that pointer must stay valid for the
    // life of the document and not just of this call.
    d->bytes = bytes;
    try {
        d->qpdf.setSuppressWarnings(true);
        d->qpdf.processMemoryFile("preview source", d->bytes.constData(), size_t(d->bytes.size()), "");
        // Listing the pages belongs inside the try block: a page tree that cannot be walked makes
        // the document unreadable here, not at a later call.
        d->pages = QPDFPageDocumentHelper(d->qpdf).getAllPages();
    } catch (const QPDFExc& e) {
        // QPDFExc is caught before its base class because only it carries the code that tells a
        // missing password from damage.
        throw PdfError(e.getErrorCode() == qpdf_e_password ? PdfError::Kind::locked : PdfError::Kind::unreadable,
                       e.what());
    } catch (const std::exception& e) {
        throw PdfError(PdfError::Kind::unreadable, e.what());
    }
}

PdfDocument::~PdfDocument() = default;

qint64 PdfDocument::pageCount() const { return qint64(d->pages.size()); }

qint64 PdfDocument::byteSize() const { return d->bytes.size(); }

bool PdfDocument::hasPage(qint64 index) const
{
    // The range is checked first, so callers may pass any index, negative ones included.
    if (index < 0 || index >= pageCount())
        return false;
    try {
        return d->page(index).isDictionary();
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<QRectF> PdfDocument::cropBox(qint64 index) const
{
    if (!hasPage(index))
        return std::nullopt;
    try {
        QPDFPageObjectHelper page = d->pages.at(size_t(index));
        const std::optional<QRectF> media = rectangleOf(page.getAttribute("/MediaBox", false));
        // Without a usable media box there is no result, even when the page has a crop box.
        if (!media)
            return std::nullopt;
        const std::optional<QRectF> crop = rectangleOf(page.getAttribute("/CropBox", false));
        if (!crop)
            return media;
        // Non-finite edges are not intersected; the crop box goes back as stored, so the caller
        // can still see what it holds.
        if (!finite(*crop) || !finite(*media))
            return crop;
        // A crop box of -10 -10 605 852 on a 595 by 842 page at the origin gives the whole page.
        // Boxes that do not overlap give an empty rectangle.
        return crop->intersected(*media);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int PdfDocument::rotation(qint64 index) const
{
    if (!hasPage(index))
        return 0;
    try {
        QPDFObjectHandle rotate = d->pages.at(size_t(index)).getAttribute("/Rotate", false);
        if (!rotate.isInteger())
            return 0;
        // The remainder keeps the sign of its operand in C++, so 360 is added and the remainder
        // taken again: -90 becomes 270, and 450 becomes 90.
        const long long degrees = ((rotate.getIntValue() % 360) + 360) % 360;
        return degrees % 90 == 0 ? int(degrees) : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// ---- PdfComposer

struct PdfComposer::Impl {
    QPDF out;
    QPDFObjectHandle page;     // the page being built
    // A handle to the same dictionary that the page's resources hold, so entries added while
    // drawing show up in the page.
    QPDFObjectHandle xobjects; // its /XObject resources
    // Content operators gathered so far; they become a stream only in endPage.
    std::string content;
    // Counts on across pages and is shared by forms and images, so no resource name is used twice
    // in the document.
    int names = 0;
    qint64 pages = 0;
};

PdfComposer::PdfComposer() : d(std::make_unique<Impl>())
{
    d->out.setSuppressWarnings(true);
    // The document must exist before objects can be made in it or copied to it.
    d->out.emptyPDF();
}

PdfComposer::~PdfComposer() = default;

void PdfComposer::beginPage(double width, double height)
{
    d->xobjects = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", d->xobjects);
    d->page = QPDFObjectHandle::newDictionary();
    d->page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    d->page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(0, 0, width, height)));
    d->page.replaceKey("/Resources", resources);
    // Sets the fill to white and fills the whole media box, so whatever is drawn later lies on
    // top.
    d->content = "1 g 0 0 " + operand(width) + ' ' + operand(height) + " re f\n";
}

// Reads box and rotation from the source, copies the page in as a form, then writes the operators
// that clip, place and paint it.
void PdfComposer::drawPage(const PdfDocument& document, qint64 index, const QRectF& target)
{
    const std::optional<QRectF> box = document.cropBox(index);
    if (!document.hasPage(index) || !box)
        throw PdfError(PdfError::Kind::noPage, "the page is not a page");
    // Read here because the form below is made with `false`, which leaves the page's rotation out
    // of it; the matrix has to supply the turn.
    const int rotation = document.rotation(index);
    QPDFObjectHandle form;
    try {
        // The page as a form XObject of the source file, showing its crop box, copied over with
        // everything it uses (shared resources are copied once).
        QPDFObjectHandle local = document.d->pages.at(size_t(index)).getFormXObjectForPage(false);
        // Replaces the form's own box, so that exactly the crop box shows. The rectangle takes two
        // corners, so width and height are added back to the origin.
        local.getDict().replaceKey("/BBox", QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(
                                                box->x(), box->y(), box->x() + box->width(), box->y() + box->height())));
        // A qpdf object belongs to one document, so it cannot be put into this one's dictionary
        // without being copied.
        form = d->out.copyForeignObject(local);
    } catch (const std::exception& e) {
        throw PdfError(PdfError::Kind::noPage, e.what());
    }
    const std::string name = "/Fx" + std::to_string(d->names++);
    d->xobjects.replaceKey(name, form);

    // The box turned by the page's rotation (clockwise, as shown), its lower left at the origin.
    // Rectangles here are in PDF space: x, y is the lower left corner.
    const double l = box->x(), b = box->y(), r = box->x() + box->width(), t = box->y() + box->height();
    // The matrix maps x to a*x + c*y + e and y to bb*x + dd*y + f. Unturned, it only moves the
    // box's lower left corner to the origin.
    double a = 1, bb = 0, c = 0, dd = 1, e = -l, f = -b;
    double shownWidth = box->width(), shownHeight = box->height();
    switch (rotation) {
    case 90:
        // For a box of 600 by 800 at the origin, (0, 0) goes to (0, 600) and (600, 800) to (800,
        // 0): the lower left corner ends up at the top left, a clockwise quarter turn. The shown
        // size becomes 800 by 600.
        a = 0, bb = -1, c = 1, dd = 0, e = -b, f = r;
        std::swap(shownWidth, shownHeight);
        break;
    case 180:
        a = -1, bb = 0, c = 0, dd = -1, e = r, f = t;
        break;
    case 270:
        // The opposite quarter turn: in the same box, (0, 0) goes to (800, 0), the lower right.
        a = 0, bb = 1, c = -1, dd = 0, e = t, f = -l;
        std::swap(shownWidth, shownHeight);
        break;
    default:
        break;
    }
    // Scaled uniformly to fit the target and centred in it.
    const double scale = std::min(target.width() / shownWidth, target.height() / shownHeight);
    // An 800 by 600 page in a 595.28 by 841.89 target gets the scale 0.7441 and a height of
    // 446.46, so it sits 197.715 above the target's lower edge and touches both sides.
    const double dx = target.x() + (target.width() - shownWidth * scale) / 2;
    const double dy = target.y() + (target.height() - shownHeight * scale) / 2;
    // The clip is set before `cm`, so it is measured in page units and not scaled. The offsets are
    // added after scaling for the same reason. The q and Q pair keeps clip and matrix from
    // reaching the next drawing.
    d->content += "q " + rectangleOperands(target) + " re W n\n" + operand(a * scale) + ' ' + operand(bb * scale) + ' ' +
                  operand(c * scale) + ' ' + operand(dd * scale) + ' ' + operand(e * scale + dx) + ' ' +
                  operand(f * scale + dy) + " cm " + name + " Do Q\n";
}

void PdfComposer::drawJpeg(const QByteArray& jpeg)
{
    // The size comes from the page in progress, so beginPage must have run.
    const QPDFObjectHandle::Rectangle media = d->page.getKey("/MediaBox").getArrayAsRectangle();
    QPDFObjectHandle image;
    const std::optional<JpegFrame> frame = jpegFrame(jpeg);
    if (frame && frame->width > 0 && frame->height > 0 && (frame->components == 1 || frame->components == 3)) {
        // The compressed bytes are stored unchanged and left to the viewer to decode, which avoids
        // a second loss of quality.
        image = d->out.newStream(jpeg.toStdString());
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(frame->width));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(frame->height));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(frame->components == 1 ? "/DeviceGray" : "/DeviceRGB"));
    } else {
        // Other JPEGs (CMYK, arithmetic coding) go in decoded, as RGB samples.
        QByteArray bytes = jpeg;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        // Only the JPEG reader is to be tried, whatever the bytes look like.
        reader.setAutoDetectImageFormat(false);
        // Converting a null image gives a null image, so the single check below also covers a
        // failed read.
        const QImage decoded = reader.read().convertToFormat(QImage::Format_RGB888);
        if (decoded.isNull())
            throw PdfError(PdfError::Kind::unreadable, "the JPEG does not decode");
        std::string samples;
        // QImage pads its lines to a multiple of four bytes while PDF samples are packed, so lines
        // are copied one by one without padding: at width 5, that is 15 of 16 bytes.
        samples.reserve(size_t(decoded.width()) * size_t(decoded.height()) * 3);
        for (int y = 0; y < decoded.height(); ++y)
            samples.append(reinterpret_cast<const char*>(decoded.constScanLine(y)), size_t(decoded.width()) * 3);
        image = d->out.newStream(samples);
        QPDFObjectHandle dict = image.getDict();
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(decoded.width()));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(decoded.height()));
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    }
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    const std::string name = "/Im" + std::to_string(d->names++);
    d->xobjects.replaceKey(name, image);
    // An image fills the unit square, so the matrix scales it to the page's width and height. It
    // is stretched to fit; keeping its proportions is up to the page size given to beginPage.
    d->content += "q " + operand(media.urx - media.llx) + " 0 0 " + operand(media.ury - media.lly) + ' ' +
                  operand(media.llx) + ' ' + operand(media.lly) + " cm " + name + " Do Q\n";
}

void PdfComposer::endPage()
{
    d->page.replaceKey("/Contents", d->out.newStream(d->content));
    // The page tree refers to its pages, so the dictionary is made an indirect object first. The
    // `false` appends it after the existing pages.
    QPDFPageDocumentHelper(d->out).addPage(QPDFPageObjectHelper(d->out.makeIndirectObject(d->page)), false);
    d->content.clear();
    ++d->pages;
}

qint64 PdfComposer::pageCount() const { return d->pages; }

QByteArray PdfComposer::write(qint64 maximumBytes, qint64 expectedBytes)
{
    // Declared before the writer, which keeps a pointer to it.
    BoundedSink sink(maximumBytes, expectedBytes);
    try {
        QPDFWriter writer(d->out);
        writer.setOutputPipeline(&sink);
        writer.write();
    } catch (const PdfError&) {
        // PdfError is itself a std::exception. Without this clause, the sink's refusal would be
        // turned into `unreadable` below.
        throw;
    } catch (const std::exception& e) {
        throw PdfError(PdfError::Kind::unreadable, e.what());
    }
    return sink.take();
}

} // namespace zv::quicklook
