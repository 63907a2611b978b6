/*
 * Makes PDF fixtures in three ways: written object by object as bytes, drawn with Qt's PDF writer,
 * or rewritten from existing bytes with qpdf. The byte writer gives full control over the page
 * tree and cross-references, which is how the deliberately damaged files come about. Exam pages go
 * through one drawing function for both vector pages and scan images, so the two kinds share a
 * layout. The later functions take finished PDF bytes and return changed ones: rotated, cropped,
 * encrypted, decoded, cut short or overwritten. Random data comes from fixed seeds, so results can
 * be repeated.
 */
#include "tests/support/PdfBuilder.h"

#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

// Has to be defined before the qpdf headers, which read it to choose their smart pointer
// interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zv::test {

namespace {

// A PDF written object by object; object 1 is the catalog. Objects may be written in any order
// once their numbers are reserved.
class ObjectWriter {
public:
    // Numbers start at 1, since object 0 is the head of the free list. A reserved number must be
    // written before finish(), which prints its offset; until then that is -1.
    int reserve()
    {
        offsets_.append(-1);
        return int(offsets_.size());
    }
    void write(int id, const QByteArray& body)
    {
        begin(id);
        out_ += body;
        out_ += "\nendobj\n";
    }
    // Appends the data without building the object in a temporary first: streams may be large.
    void writeStream(int id, const QByteArray& dict, const QByteArray& data)
    {
        begin(id);
        out_ += "<< " + dict + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n";
        out_ += data;
        out_ += "\nendstream\nendobj\n";
    }
    int add(const QByteArray& body)
    {
        const int id = reserve();
        write(id, body);
        return id;
    }
    int addStream(const QByteArray& dict, const QByteArray& data)
    {
        const int id = reserve();
        writeStream(id, dict, data);
        return id;
    }
    // The file: the objects, the cross-reference table and the trailer.
    QByteArray finish(std::optional<int> info = std::nullopt)
    {
        // Taken before anything of the table is added: startxref has to give the position of the
        // word "xref".
        const qsizetype xref = out_.size();
        // One more than the number of objects, because the table also counts entry 0.
        const QByteArray size = QByteArray::number(offsets_.size() + 1);
        out_ += "xref\n0 " + size + "\n0000000000 65535 f \n";
        // Each entry must be exactly 20 bytes: ten digits of offset, five of generation, the
        // letter, and a space with the line feed as the two-byte line end.
        for (qsizetype offset : offsets_)
            out_ += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out_ += "trailer\n<< /Size " + size + " /Root 1 0 R";
        if (info)
            out_ += " /Info " + QByteArray::number(*info) + " 0 R";
        out_ += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        // Moves the bytes out, so a writer can be finished once.
        return std::move(out_);
    }

private:
    void begin(int id)
    {
        offsets_[id - 1] = out_.size();
        out_ += QByteArray::number(id) + " 0 obj\n";
    }
    // The four bytes above 127 in the second line mark the file as binary, as the PDF format
    // advises.
    QByteArray out_ = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets_;
};

QByteArray ref(int id) { return QByteArray::number(id) + " 0 R"; }

// PDF reals: up to six decimals, no exponent, no trailing zeros.
QByteArray num(double v)
{
    // Values that would round to zero are caught first; a tiny negative one would otherwise come
    // out as "-0".
    if (std::abs(v) < 5e-7)
        return "0";
    // 12.5 becomes "12.500000" and then "12.5"; 72 becomes "72." and then "72". The zeros of 100
    // are kept, because the trimming stops at the point.
    QByteArray s = QByteArray::number(v, 'f', 6);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

QByteArray rect(const QRectF& r)
{
    // PDF has its origin at the bottom left, so the rectangle's top(), its smaller y, is written
    // as the lower edge.
    return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

QByteArray escaped(const QByteArray& latin1)
{
    QByteArray out;
    for (char c : latin1) {
        // A bare parenthesis or backslash would end or change a PDF string literal; "a(b" becomes
        // "a\(b".
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray imageDict(const PdfImage& image)
{
    QByteArray dict = "/Type /XObject /Subtype /Image /Width " + QByteArray::number(image.width) + " /Height " +
                      QByteArray::number(image.height) + " /ColorSpace " +
                      (image.grey ? "/DeviceGray" : "/DeviceRGB") + " /BitsPerComponent 8";
    // Without a filter the data is read as raw samples, so it has to be width times height bytes
    // for grey and three times that for RGB.
    if (image.jpeg)
        dict += " /Filter /DCTDecode";
    return dict;
}

QFont fontOfHeight(const QString& family, double pixelHeight, bool bold = false)
{
    QFont font(family);
    // setPixelSize() takes whole numbers above 0, so small heights are raised to 1. The unit is
    // the painter's: points on a vector page, pixels on a scan.
    font.setPixelSize(std::max(1, qRound(pixelHeight)));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void openInto(QPDF& q, const QByteArray& pdf)
{
    q.setSuppressWarnings(true);
    // qpdf reads from the caller's buffer without copying it, so `pdf` must outlive `q`.
    q.processMemoryFile("fixture", pdf.constData(), size_t(pdf.size()));
}

QByteArray bytesOf(QPDF& q)
{
    QPDFWriter writer(q);
    writer.setOutputMemory();
    // Derives the file ID from the content, so the same input gives the same bytes. qpdf cannot
    // combine this with encryption, which is why the encrypting functions set a static ID instead.
    writer.setDeterministicID(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // Copies the data out, as the buffer goes with the shared pointer.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// The PDF written anew, with the writer set up by `configure`.
QByteArray rewritten(const QByteArray& pdf, const std::function<void(QPDFWriter&)>& configure)
{
    QPDF q;
    openInto(q, pdf);
    QPDFWriter writer(q);
    writer.setOutputMemory();
    // Runs after the output is chosen and before write(), the point at which the settings take
    // effect.
    configure(writer);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

QPDFObjectHandle::Rectangle pdfRect(const QRectF& r)
{
    return {r.left(), r.top(), r.right(), r.bottom()};
}

QPDFObjectHandle pageAt(QPDF& q, int index)
{
    const auto pages = q.getAllPages();
    if (index < 0 || size_t(index) >= pages.size())
        throw std::out_of_range("fixture page index");
    // The handle refers to the object inside `q`, so replacing a key on it changes the document
    // that bytesOf() then writes.
    return pages[size_t(index)];
}

// A PDF of `count` pages of `pointSize`, drawn by `draw` in point units, with exact media boxes.
QByteArray vectorPdf(int count, QSizeF pointSize, const std::function<void(QPainter&, int)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope matters: the painter and the writer must be gone before `bytes` is
        // parsed, since the end of the file is written when they finish.
        QPdfWriter writer(&buffer);
        // 720 dots per inch is ten per point, which the scale of 10 below turns back into points.
        writer.setResolution(720);
        writer.setPageSize(QPageSize(pointSize, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Zervikon tests"));
        QPainter painter(&writer);
        painter.scale(10, 10); // points
        for (int i = 0; i < count; ++i) {
            // The writer opens with its first page in place, so a new one is needed just between
            // pages.
            if (i > 0)
                writer.newPage();
            draw(painter, i);
        }
    }
    // Qt rounds page sizes to whole points; give every page its exact box.
    QPDF q;
    openInto(q, bytes);
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(q).getAllPages()) {
        page.getObjectHandle().replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                                           pdfRect(QRectF(QPointF(0, 0), pointSize))));
        // Without a crop box the visible area falls back to the media box, which was made exact
        // above.
        page.getObjectHandle().removeKey("/CropBox");
    }
    return bytesOf(q);
}

// A big-endian field of a cross-reference stream row.
QByteArray xrefField(qint64 value, int width)
{
    QByteArray field(width, '\0');
    // Fills from the last byte backwards: 300 in a width of 4 gives the bytes 0, 0, 1 and 44.
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        field[i] = char(value & 0xFF);
    return field;
}

// A file whose objects 1..n (none of them a stream) lie in one object stream, listed by a
// cross-reference stream. With `chain` above 0 the cross-reference places the objects' stream in
// another object stream, that one in another, `chain` times; the last holds the objects.
QByteArray inObjectStream(const QList<QByteArray>& objects, int chain = 0)
{
    const int n = int(objects.size());
    QByteArray header, body;
    for (int i = 0; i < n; ++i) {
        // Pairs of object number and offset, counted from the start of the body. The size is read
        // before the object is appended, so the first offset is 0.
        header += QByteArray::number(i + 1) + " " + QByteArray::number(body.size()) + " ";
        body += objects[i] + "\n";
    }
    // With 3 objects and a chain of 2, the objects are said to lie in stream 4, stream 4 in 5 and
    // stream 5 in 6; 6 is the one really written and 7 the cross-reference stream. With no chain,
    // `first` and `real` are both 4.
    const int first = n + 1, real = first + chain, xrefId = real + 1;
    QByteArray out = "%PDF-1.7\n";
    const qsizetype streamAt = out.size();
    out += QByteArray::number(real) + " 0 obj\n<< /Type /ObjStm /N " + QByteArray::number(n) + " /First " +
           QByteArray::number(header.size()) + " /Length " + QByteArray::number(header.size() + body.size()) +
           " >>\nstream\n" + header + body + "\nendstream\nendobj\n";
    const qsizetype xrefAt = out.size();
    // Rows must follow in order of object number from 0, as no /Index is given. Each takes 1 + 4 +
    // 3 = 8 bytes, matching /W.
    QByteArray rows = xrefField(0, 1) + xrefField(0, 4) + xrefField(0xFFFF, 3);
    // Type 2 rows name the containing object stream and the place in it, where type 1 rows give a
    // byte offset in the file.
    for (int i = 0; i < n; ++i)
        rows += xrefField(2, 1) + xrefField(first, 4) + xrefField(i, 3);
    for (int id = first; id < real; ++id)
        rows += xrefField(2, 1) + xrefField(id + 1, 4) + xrefField(0, 3);
    rows += xrefField(1, 1) + xrefField(streamAt, 4) + xrefField(0, 3);
    // The cross-reference stream lists itself as well, with the offset noted before it was
    // written.
    rows += xrefField(1, 1) + xrefField(xrefAt, 4) + xrefField(0, 3);
    out += QByteArray::number(xrefId) + " 0 obj\n<< /Type /XRef /Size " + QByteArray::number(xrefId + 1) +
           " /W [1 4 3] /Root 1 0 R /Length " + QByteArray::number(rows.size()) + " >>\nstream\n" + rows +
           "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace

QByteArray buildPdf(const QList<PdfPage>& pages, const PdfOptions& options)
{
    ObjectWriter w;
    // Reserved first so that it becomes object 1, which finish() names as /Root.
    const int catalog = w.reserve();
    const int tree = w.reserve();
    bool anyText = false;
    for (const PdfPage& page : pages)
        anyText = anyText || !page.texts.isEmpty();
    // 0 stands for no font; reserve() never hands it out.
    const int font =
        anyText ? w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>") : 0;
    QList<int> pageIds;
    // All page numbers are reserved before any page is written, so a link can point to a later
    // page.
    for (qsizetype i = 0; i < pages.size(); ++i)
        pageIds.append(w.reserve());

    // Used for a page's own resources or, with shared resources, once for the whole tree.
    auto resources = [&](const QByteArray& xobjects) {
        QByteArray dict = "<<";
        if (font)
            dict += " /Font << /F1 " + ref(font) + " >>";
        if (!xobjects.isEmpty())
            dict += " /XObject <<" + xobjects + " >>";
        return dict + " >>";
    };

    QByteArray allXObjects;
    int imageNumber = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPage& page = pages[i];
        QByteArray content, xobjects;
        for (const PdfImage& image : page.images) {
            // The counter runs on across pages, so names stay unique when all images end up in one
            // shared dictionary.
            const QByteArray name = "/Im" + QByteArray::number(imageNumber++);
            xobjects += " " + name + " " + ref(w.addStream(imageDict(image), image.data));
            // An image without a placement fills the page.
            const QRectF at = image.placement.isEmpty() ? page.mediaBox : image.placement;
            // PDF draws an image in a unit square, so the matrix scales it to its size and moves
            // it to its lower left corner. The q and Q around it keep that matrix from affecting
            // what follows.
            content += "q " + num(at.width()) + " 0 0 " + num(at.height()) + " " + num(at.left()) + " " + num(at.top()) +
                       " cm " + name + " Do Q\n";
        }
        for (const PdfText& text : page.texts)
            content += "BT /F1 " + num(text.size) + " Tf " + num(text.at.x()) + " " + num(text.at.y()) + " Td (" +
                       escaped(text.text.toLatin1()) + ") Tj ET\n";
        content += page.content;
        const int contents = w.addStream(QByteArray(), content);

        QByteArray annots;
        if (page.linkTo)
            annots += " " + ref(w.add("<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] /Border [0 0 0] /Dest [" +
                                      ref(pageIds[*page.linkTo]) + " /Fit] >>"));
        if (!page.note.isEmpty())
            annots += " " + ref(w.add("<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (" +
                                      escaped(page.note) + ") >>"));

        QByteArray dict = "<< /Type /Page /Parent " + ref(tree) + " /MediaBox " + rect(page.mediaBox);
        if (page.cropBox)
            dict += " /CropBox " + rect(*page.cropBox);
        if (page.rotate)
            dict += " /Rotate " + QByteArray::number(page.rotate);
        // Pages then carry no /Resources of their own and take them from the tree node by
        // inheritance.
        if (options.sharedResources)
            allXObjects += xobjects;
        else
            dict += " /Resources " + resources(xobjects);
        dict += " /Contents " + ref(contents);
        if (!annots.isEmpty())
            dict += " /Annots [" + annots + " ]";
        w.write(pageIds[i], dict + " >>");
    }

    QByteArray kids;
    for (int id : pageIds)
        kids += ref(id) + " ";
    // Taken before the damage, so repeated or dangling kids leave /Count at the true number of
    // pages.
    qsizetype count = pages.size();
    switch (options.pageTree) {
    case PageTreeDamage::none: break;
    // Points to an object the file does not have, unless it holds 9999 or more.
    case PageTreeDamage::danglingFirstKid: kids.prepend("9999 0 R "); break;
    case PageTreeDamage::repeatedKids: kids = kids.repeated(8); break;
    case PageTreeDamage::selfListed: kids += ref(tree); break;
    // A negative count is the sign to leave /Count out below.
    case PageTreeDamage::noCount: count = -1; break;
    case PageTreeDamage::countTooHigh: count += 3; break;
    }
    QByteArray treeDict = "<< /Type /Pages /Kids [" + kids + "]";
    if (count >= 0)
        treeDict += " /Count " + QByteArray::number(count);
    if (options.sharedResources)
        treeDict += " /Resources " + resources(allXObjects);
    w.write(tree, treeDict + " >>");
    w.write(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    std::optional<int> info;
    // The title object may come after the catalog, as finish() gets its number and puts it in the
    // trailer.
    if (options.title)
        info = w.add("<< /Title (" + escaped(options.title->toLatin1()) + ") >>");
    return w.finish(info);
}

PdfPage a4Page(const QString& text)
{
    PdfPage p;
    if (!text.isEmpty())
        p.texts.append({QPointF(72, 720), text});
    return p;
}

PdfPage spreadPage(const QString& left, const QString& right)
{
    PdfPage p;
    p.mediaBox = QRectF(QPointF(0, 0), a3SpreadPoints);
    // The left text starts at x = 100 and the right one at 700, in PDF points from the lower left
    // corner.
    p.texts.append({QPointF(100, 700), left});
    p.texts.append({QPointF(700, 700), right});
    return p;
}

PdfPage sizedPage(double width, double height, int rotate)
{
    PdfPage p;
    p.mediaBox = QRectF(0, 0, width, height);
    p.rotate = rotate;
    return p;
}

PdfImage markerImage(const QString& marker)
{
    PdfImage image;
    // Padded with dots or cut to 12 bytes, one grey sample for each of the 12 by 1 pixels: "A1"
    // becomes "A1..........". With no filter the marker stands readable in the file.
    image.data = marker.toLatin1().leftJustified(12, '.', true);
    image.width = 12;
    image.height = 1;
    image.grey = true;
    image.jpeg = false;
    image.placement = QRectF(40, 40, 120, 10);
    return image;
}

PdfImage jpegImage(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    PdfImage image;
    image.data = jpeg;
    // Size and colour are taken from the JPEG itself, so the dictionary agrees with the data; the
    // bytes are embedded unchanged.
    image.width = reader.size().width();
    image.height = reader.size().height();
    image.grey = reader.imageFormat() == QImage::Format_Grayscale8;
    return image;
}

QByteArray blankPdf(int pages, QSizeF pointSize)
{
    PdfPage page;
    page.mediaBox = QRectF(QPointF(0, 0), pointSize);
    return buildPdf(QList<PdfPage>(pages, page));
}

QByteArray blankPages(const QList<QSizeF>& pointSizes)
{
    QList<PdfPage> pages;
    for (const QSizeF& size : pointSizes) {
        PdfPage page;
        page.mediaBox = QRectF(QPointF(0, 0), size);
        // A blue square of 5 by 5 points near the lower left corner, so these pages do have
        // content, unlike those of blankPdf().
        page.content = "0 0 1 rg 10 10 5 5 re f\n";
        pages.append(page);
    }
    return buildPdf(pages);
}

// A well-formed file whose page tree has an empty /Kids and a /Count of 0.
QByteArray zeroPages() { return buildPdf({}); }

QList<PdfPage> markedPages(const QStringList& markers)
{
    QList<PdfPage> pages;
    for (const QString& marker : markers) {
        PdfPage page;
        page.mediaBox = QRectF(0, 0, 595, 842);
        // 24 points, at a spot near the upper left of an A4 page.
        page.texts.append({QPointF(72, 720), marker, 24});
        pages.append(page);
    }
    return pages;
}

QByteArray loopingPageTree()
{
    ObjectWriter w;
    // The bodies refer to each other by fixed numbers, so the three add() calls must keep this
    // order: 1 catalog, 2 tree, 3 page.
    w.add("<< /Type /Catalog /Pages 2 0 R >>");
    // The node lists itself as its second kid, so a reader that follows kids without remembering
    // where it has been goes round without end.
    w.add("<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 2 >>");
    w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>");
    return w.finish();
}

QByteArray deepPageTree(int depth)
{
    // 1 the catalog, 2 … depth + 1 the nodes, each the only kid of the one before, then the page.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    // For a depth of 3 the nodes are 2, 3 and 4 and the page is 5. The objects must be appended in
    // that order, as inObjectStream() numbers them by position.
    const int page = depth + 2;
    // Node 2 is the root and so has no /Parent.
    for (int id = 2; id <= depth + 1; ++id)
        objects.append("<< /Type /Pages" + (id > 2 ? " /Parent " + ref(id - 1) : QByteArray()) + " /Kids [" +
                       ref(id + 1) + "] /Count 1 >>");
    objects.append("<< /Type /Page /Parent " + ref(page - 1) + " /MediaBox [0 0 595 842] /Resources << >> >>");
    return inObjectStream(objects);
}

QByteArray nestedObjectStreams(int depth)
{
    return inObjectStream({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << >> >>"},
                          depth - 1);
}

QByteArray pagesSharingContent(int pages, qsizetype contentBytes)
{
    ObjectWriter w;
    const int catalog = w.reserve(), tree = w.reserve();
    const QByteArray line = "0 0 m 10 10 l S\n";
    // The line is 16 bytes, so 1000 bytes asked for give 62 lines and 992 bytes; there is at least
    // one line. All pages point to this one stream, so the file stays small while the content read
    // page by page adds up.
    const int content = w.addStream({}, line.repeated(std::max<qsizetype>(1, contentBytes / line.size())));
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += ref(w.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595 842] /Resources << >> /Contents " +
                          ref(content) + " >>")) + " ";
    w.write(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    w.write(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return w.finish();
}

QByteArray withoutTrailerSize()
{
    // There is no cross-reference table either, so a reader has to find the objects by searching
    // for them. The two pages differ in size and can be told apart.
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>endobj\n"
           "4 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n";
}

void drawExamPage(QPainter& painter, const QRectF& area, const ExamPage& page)
{
    using L = ExamLayout;
    // Paired with restore() at the end, so the shift, pen and font do not carry over to the next
    // page or the other half of a spread.
    painter.save();
    painter.translate(area.topLeft());
    const double w = area.width();
    const double h = area.height();
    // Turns fractions of the page into the painter's units, so the same layout holds at any page
    // size and resolution.
    const auto at = [&](double x, double y) { return QPointF(x * w, y * h); };
    const double textHeight = 0.0135 * h; // about 11 points on A4
    // Line widths follow the page height too; a fixed width would grow thin on a scan of high
    // resolution.
    painter.setPen(QPen(Qt::black, 0.0012 * h));

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight * 1.2, true));
    painter.drawText(at(0.06, 0.055), page.title);

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
    painter.drawText(at(L::nameLabelX, L::nameLineY - 0.004), QStringLiteral("Naam:"));
    painter.drawLine(at(L::nameLineFromX, L::nameLineY), at(L::nameLineToX, L::nameLineY));
    if (!page.name.isEmpty()) {
        painter.setFont(fontOfHeight(QStringLiteral("DejaVu Serif"), textHeight * 1.3));
        // The name stands slightly above its line and in another typeface than the printed label.
        painter.drawText(at(L::nameLineFromX + 0.02, L::nameLineY - 0.006), page.name);
    }
    painter.setPen(QPen(Qt::black, 0.0025 * h));
    painter.drawLine(at(0.05, 0.134), at(0.95, 0.134));
    painter.setPen(QPen(Qt::black, 0.0012 * h));
    if (page.marginLine)
        painter.drawLine(at(page.marginX, L::marginTopY), at(page.marginX, L::marginBottomY));

    painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
    for (qsizetype i = 0; i < page.lines.size(); ++i) {
        const double y = L::bodyTopY + L::lineStepY * double(i);
        // Labels go with lines by position: with 3 labels and 2 lines the third label is not
        // drawn, and lines beyond the labels have none.
        if (i < page.questionLabels.size()) {
            painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight, true));
            painter.drawText(at(0.06, y), page.questionLabels[i]);
            // Back to the regular weight, or the answer text after a label would be bold.
            painter.setFont(fontOfHeight(QStringLiteral("DejaVu Sans"), textHeight));
        }
        painter.drawText(at(page.marginX + 0.03, y), page.lines[i]);
    }
    painter.restore();
}

QByteArray textPages(const QList<ExamPage>& pages, QSizeF pointSize)
{
    // `pages` and `pointSize` are captured by reference, which is fine because vectorPdf() draws
    // before it returns.
    return vectorPdf(int(pages.size()), pointSize, [&](QPainter& painter, int i) {
        drawExamPage(painter, QRectF(QPointF(0, 0), pointSize), pages[i]);
    });
}

QImage scanImage(const ExamPage& page, int dpi, QSizeF pointSize, bool noise)
{
    // A page of 595 by 842 points at 200 dpi becomes 1653 by 2339 pixels.
    const QSize pixels(qRound(pointSize.width() / 72 * dpi), qRound(pointSize.height() / 72 * dpi));
    QImage image(pixels, QImage::Format_RGB32);
    // The channels differ slightly, so the image does not count as greyscale and scannedPages()
    // stores it as colour.
    image.fill(QColor(248, 247, 243));
    {
        // The painter ends with this scope, before the pixels are changed directly below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        drawExamPage(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), page);
    }
    if (noise) {
        // A row's draws at once, each taken to -6 … 6 as bounded(13) takes one; plain arithmetic,
        // as this file builds unoptimised.
        QRandomGenerator random(4242);
        std::vector<quint32> draws(size_t(image.width()));
        const auto shifted = [](QRgb p, int shift, int d) {
            const int v = int((p >> shift) & 0xff) + d;
            return quint32(v < 0 ? 0 : v > 255 ? 255 : v) << shift;
        };
        for (int y = 0; y < image.height(); ++y) {
            random.fillRange(draws.data(), qsizetype(draws.size()));
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Scales a 32-bit draw to 0 … 12 and takes off 6: a draw of 0x80000000 gives 6 and
                // so 0. The same shift goes to all three channels, which changes brightness and
                // not colour, and the helper holds the result within 0 … 255.
                const int d = int((quint64(draws[size_t(x)]) * 13) >> 32) - 6;
                const QRgb p = line[x];
                line[x] = 0xff000000u | shifted(p, 16, d) | shifted(p, 8, d) | shifted(p, 0, d);
            }
        }
    }
    // An inch is 0.0254 metres, so 200 dpi is stored as 7874 dots per metre.
    const int dpm = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    return image;
}

QByteArray scannedPages(const QList<QImage>& images, QSizeF pointSize, int jpegQuality)
{
    QList<PdfPage> pages;
    for (const QImage& source : images) {
        const bool grey = source.isGrayscale();
        // The conversion makes the JPEG's number of channels agree with the colour space that
        // `grey` puts in the image dictionary.
        const QImage image = source.convertToFormat(grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", jpegQuality))
            throw std::runtime_error("JPEG writer unavailable");
        PdfPage page;
        page.mediaBox = QRectF(QPointF(0, 0), pointSize);
        // The empty placement makes buildPdf() stretch the scan over the whole page, whatever its
        // pixel size.
        page.images.append(PdfImage{jpeg, image.width(), image.height(), grey, true, QRectF()});
        pages.append(page);
    }
    return buildPdf(pages);
}

QByteArray spreadPages(const QList<std::pair<ExamPage, ExamPage>>& sides, bool scanned, int dpi)
{
    // Each side is drawn as a full exam page in its own half, so the layout fractions apply per
    // half and not to the spread.
    const QSizeF half(a3SpreadPoints.width() / 2, a3SpreadPoints.height());
    if (!scanned) {
        return vectorPdf(int(sides.size()), a3SpreadPoints, [&](QPainter& painter, int i) {
            drawExamPage(painter, QRectF(QPointF(0, 0), half), sides[i].first);
            drawExamPage(painter, QRectF(QPointF(half.width(), 0), half), sides[i].second);
        });
    }
    QList<QImage> images;
    for (const auto& [left, right] : sides) {
        const QImage l = scanImage(left, dpi, half, true);
        const QImage r = scanImage(right, dpi, half, true);
        // Both halves come from the same size and dpi, so the left one's height holds for the two.
        QImage spread(l.width() + r.width(), l.height(), QImage::Format_RGB32);
        QPainter painter(&spread);
        painter.drawImage(0, 0, l);
        painter.drawImage(l.width(), 0, r);
        // Ended before the image is put in the list, so that no painter is active on an image that
        // is being shared.
        painter.end();
        images.append(spread);
    }
    return scannedPages(images, a3SpreadPoints);
}

QByteArray withRotation(const QByteArray& pdf, int pageIndex, int degrees)
{
    QPDF q;
    openInto(q, pdf);
    // Sets the page's own key, which goes before any value inherited from the tree. An index
    // outside the document throws in pageAt().
    pageAt(q, pageIndex).replaceKey("/Rotate", QPDFObjectHandle::newInteger(degrees));
    return bytesOf(q);
}

QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& box)
{
    QPDF q;
    openInto(q, pdf);
    pageAt(q, pageIndex).replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(pdfRect(box)));
    return bytesOf(q);
}

QByteArray lockedPdf(const QByteArray& pdf, const QByteArray& userPassword)
{
    return rewritten(pdf, [&](QPDFWriter& writer) {
        writer.setStaticID(true);
        // Revision 6 is AES with a 256-bit key; all permissions are granted, and the metadata is
        // encrypted too.
        writer.setR6EncryptionParameters(userPassword.constData(), "eigenaar", true, true, true, true, true, true,
                                         qpdf_r3p_full, true);
    });
}

QByteArray rc4EncryptedPdf(const QByteArray& pdf)
{
    return rewritten(pdf, [&](QPDFWriter& writer) {
        writer.setStaticID(true);
        // Revision 3 is RC4 with a 128-bit key, an older scheme than the one of lockedPdf().
        writer.setR3EncryptionParametersInsecure("", "eigenaar", true, true, true, true, true, true, qpdf_r3p_full);
    });
}

QByteArray decodedPdf(const QByteArray& pdf)
{
    return rewritten(pdf, [](QPDFWriter& writer) {
        writer.setCompressStreams(false);
        // Undoes general filters such as Flate but leaves JPEG data as it is. With compression and
        // object streams off as well, tests can search the objects and page content as plain
        // bytes.
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setObjectStreamMode(qpdf_o_disable);
    });
}

QByteArray truncatedPdf(const QByteArray& pdf, double fraction)
{
    // Rounds down: half of 1001 bytes keeps 500. The end goes first, and with it the trailer and
    // usually the cross-reference table.
    return pdf.left(qsizetype(double(pdf.size()) * fraction));
}

QByteArray corruptedPdf(const QByteArray& pdf)
{
    QByteArray bytes = pdf;
    // The space in " obj" spares "endobj".
    const QByteArray tokens[] = {"xref", "startxref", " obj", "trailer", "/Root", "/Pages", "/Type"};
    for (const QByteArray& token : tokens) {
        for (qsizetype at = bytes.indexOf(token); at >= 0; at = bytes.indexOf(token, at + 1))
            for (qsizetype i = 0; i < token.size(); ++i)
                bytes[at + i] = '#';
    }
    return bytes;
}

QByteArray withDamagedStreams(const QByteArray& pdf)
{
    QByteArray bytes = pdf;
    QRandomGenerator random(77);
    for (qsizetype at = bytes.indexOf("stream"); at >= 0; at = bytes.indexOf("stream", at + 1)) {
        if (at >= 3 && bytes.mid(at - 3, 3) == "end")
            continue;
        // The data starts after the 6 letters of the keyword and its line end, which may be a line
        // feed alone or a carriage return with a line feed.
        qsizetype start = at + 6;
        if (start < bytes.size() && bytes[start] == '\r')
            ++start;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
        const qsizetype end = bytes.indexOf("endstream", start);
        if (end < 0)
            break;
        // Stops one byte short of "endstream", which spares the line feed before it. The length
        // does not change, so offsets and /Length still hold and the damage lies in the data
        // alone.
        for (qsizetype i = start; i + 1 < end; ++i)
            bytes[i] = char(random.bounded(256));
        // With the loop's at + 1 the search goes on right after the 9 letters of "endstream".
        at = end + 8;
    }
    return bytes;
}

std::optional<QString> pdfTitle(const QByteArray& pdf)
{
    QPDF q;
    openInto(q, pdf);
    QPDFObjectHandle info = q.getTrailer().getKey("/Info");
    // A missing key reads as a null object in qpdf, so a file without /Info or without a title
    // ends here. The dictionary check must come first, as /Title is looked up in it.
    if (!info.isDictionary() || !info.getKey("/Title").isString())
        return std::nullopt;
    // Decodes the PDF string, whether it is stored in PDF's own 8-bit encoding or as Unicode.
    return QString::fromStdString(info.getKey("/Title").getUTF8Value());
}

} // namespace zv::test
