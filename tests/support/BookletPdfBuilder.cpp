// Builds small PDF files as byte strings, object by object, and has qpdf re-encode or read them.
// Writer keeps object bodies in a list whose positions give the object numbers, and finish lays
// them out with the cross-reference table. Numbers are reserved before bodies exist because the
// pages and the page tree refer to each other. lockedPdf and decodedPdf share rewrite and differ
// only in the writer settings they pass. The macro has to stand above the qpdf headers, which read
// it to use std::shared_ptr instead of their older pointer class.
#define POINTERHOLDER_TRANSITION 4

#include "tests/support/BookletPdfBuilder.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <stdexcept>

namespace zv::fixtures {

namespace {

QByteArray num(double v) { return QByteArray::number(v, 'f', 2); }

QByteArray rect(const QRectF& r)
{
    return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

// Unescaped, a parenthesis or backslash could end the PDF string early or change it, so a(b
// becomes a\(b.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

class Writer {
public:
    // The number is the list's size after the append, so the first object is 1; entry 0 of the
    // cross-reference table heads the free list. A reserved body stays empty until set fills it,
    // which must happen before finish.
    int reserve()
    {
        objects_.append(QByteArray());
        return int(objects_.size());
    }
    void set(int id, const QByteArray& body) { objects_[id - 1] = body; }
    int add(const QByteArray& body)
    {
        const int id = reserve();
        set(id, body);
        return id;
    }
    static QByteArray stream(const QByteArray& dict, const QByteArray& data)
    {
        return "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    }
    QByteArray finish(int root, std::optional<int> info)
    {
        QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
        QList<qsizetype> offsets;
        for (qsizetype i = 0; i < objects_.size(); ++i) {
            // The offset is taken before the object's own header is added; the two opening lines
            // take 15 bytes, so object 1 is entered as 0000000015.
            offsets.append(out.size());
            out += QByteArray::number(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        out += "xref\n0 " + QByteArray::number(objects_.size() + 1) + "\n0000000000 65535 f \n";
        // Readers find an entry by its position, so each must be exactly 20 bytes: ten digits and
        // ten more characters, counting the space before the newline.
        for (qsizetype o : offsets)
            out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
        out += "trailer\n<< /Size " + QByteArray::number(objects_.size() + 1) + " /Root " + QByteArray::number(root) + " 0 R";
        if (info)
            out += " /Info " + QByteArray::number(*info) + " 0 R";
        out += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    QList<QByteArray> objects_;
};

// qpdf reads the caller's bytes without copying them, so pdf has to stay alive until write is
// done. The result is copied out before its buffer goes. Input that qpdf cannot parse ends in an
// exception.
QByteArray rewrite(const QByteArray& pdf, const std::function<void(QPDFWriter&)>& configure)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("fixture.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFWriter w(q);
    w.setOutputMemory();
    configure(w);
    w.write();
    auto buffer = w.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

} // namespace

QByteArray bookletPdf(const QList<BookletPage>& pages, const BookletPdfOptions& options)
{
    Writer w;
    const int catalog = w.reserve();
    const int tree = w.reserve();
    const int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");

    QList<int> images;
    for (const BookletPage& page : pages) {
        // A page without an image still takes a place, as 0, so that images stays indexed by page.
        if (page.imageMarker.isEmpty()) {
            images.append(0);
            continue;
        }
        // Padded or cut to exactly 12 bytes, since the image declares 12 x 1 pixels of 8-bit grey:
        // AB becomes AB and ten dots.
        const QByteArray data = page.imageMarker.toLatin1().leftJustified(12, '.', true);
        images.append(w.add(Writer::stream("/Type /XObject /Subtype /Image /Width 12 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", data)));
    }
    auto resourcesFor = [&](const QList<int>& imageIds) {
        QByteArray xobjects;
        for (qsizetype i = 0; i < imageIds.size(); ++i)
            if (imageIds[i])
                xobjects += " /Im" + QByteArray::number(i) + " " + QByteArray::number(imageIds[i]) + " 0 R";
        return "<< /Font << /F1 " + QByteArray::number(font) + " 0 R >> /XObject <<" + xobjects + " >> >>";
    };

    QList<int> kids;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const BookletPage& page = pages[i];
        QByteArray content;
        if (images[i])
            content += "q 120 0 0 10 40 40 cm /Im" + QByteArray::number(i) + " Do Q\n";
        for (const auto& [at, text] : page.texts)
            content += "BT /F1 12 Tf " + num(at.x()) + " " + num(at.y()) + " Td (" + escaped(text) + ") Tj ET\n";
        const int contents = w.add(Writer::stream("", content));
        QByteArray dict = "<< /Type /Page /Parent " + QByteArray::number(tree) + " 0 R /MediaBox " + rect(page.mediaBox);
        if (page.cropBox)
            dict += " /CropBox " + rect(*page.cropBox);
        if (page.rotate)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        // The zeros push the page's image to index i, so the third page's resources name it /Im2,
        // the name its content stream draws. With shared resources the same names come from the
        // whole list on the page tree.
        if (!options.sharedResources)
            dict += " /Resources " + resourcesFor(QList<int>(i, 0) << images[i]);
        dict += " /Contents " + QByteArray::number(contents) + " 0 R >>";
        kids.append(w.add(dict));
    }
    QByteArray kidRefs;
    for (int k : kids)
        kidRefs += QByteArray::number(k) + " 0 R ";
    QByteArray treeDict = "<< /Type /Pages /Kids [" + kidRefs + "] /Count " + QByteArray::number(kids.size());
    if (options.sharedResources)
        treeDict += " /Resources " + resourcesFor(images);
    w.set(tree, treeDict + " >>");
    w.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    std::optional<int> info;
    if (options.title)
        info = w.add("<< /Title (" + escaped(*options.title) + ") >>");
    return w.finish(catalog, info);
}

BookletPage a4Page(const QString& text)
{
    BookletPage p;
    if (!text.isEmpty())
        p.texts.append({QPointF(72, 720), text});
    return p;
}

BookletPage spreadPage(const QString& left, const QString& right)
{
    BookletPage p;
    p.mediaBox = QRectF(0, 0, 1190.56, 841.89);
    p.texts.append({QPointF(100, 700), left});
    p.texts.append({QPointF(700, 700), right});
    return p;
}

BookletPage sizedPage(double width, double height, int rotate)
{
    BookletPage p;
    p.mediaBox = QRectF(0, 0, width, height);
    p.rotate = rotate;
    return p;
}

QByteArray emptyPagesPdf()
{
    Writer w;
    const int catalog = w.reserve();
    const int tree = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
    w.set(catalog, "<< /Type /Catalog /Pages " + QByteArray::number(tree) + " 0 R >>");
    return w.finish(catalog, std::nullopt);
}

QByteArray lockedPdf(const QByteArray& pdf)
{
    return rewrite(pdf, [](QPDFWriter& w) {
        w.setR6EncryptionParameters("geheim", "eigenaar", true, true, true, true, true, true, qpdf_r3p_full, true);
    });
}

QByteArray decodedPdf(const QByteArray& pdf)
{
    return rewrite(pdf, [](QPDFWriter& w) {
        w.setCompressStreams(false);
        // The generalized level undoes general filters such as Flate but leaves image codecs such
        // as DCT encoded. Without object streams the dictionaries stay readable as plain bytes
        // too.
        w.setDecodeLevel(qpdf_dl_generalized);
        w.setObjectStreamMode(qpdf_o_disable);
    });
}

std::optional<QString> pdfTitle(const QByteArray& pdf)
{
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("fixture.pdf", pdf.constData(), size_t(pdf.size()));
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    // A missing key comes back as a null object, so a PDF without /Info or /Title fails these type
    // tests and needs no separate check.
    if (!info.isDictionary() || !info.getKey("/Title").isString())
        return std::nullopt;
    return QString::fromStdString(info.getKey("/Title").getUTF8Value());
}

} // namespace zv::fixtures
