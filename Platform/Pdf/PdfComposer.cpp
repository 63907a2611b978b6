// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/PdfComposer.h"
#include "Platform/Pdf/QpdfSupport_p.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QHash>
#include <QSet>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace zv::pdf {

// Reads the bytes in place, as processMemoryFile does, and tells where reads went while asked:
// a stream whose raw data was read as one run of the bytes is that slice of them.
class RecordingInput final : public BufferInputSource {
public:
    explicit RecordingInput(const QByteArray& bytes)
        : BufferInputSource("source",
                            new Buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.constData())),
                                       size_t(bytes.size())),
                            true)
    {
    }
    size_t read(char* buffer, size_t length) override
    {
        const qpdf_offset_t at = recording_ ? tell() : 0;
        const size_t n = BufferInputSource::read(buffer, length);
        if (recording_ && n > 0) {
            if (runStart_ < 0) {
                runStart_ = at;
            } else if (at != runStart_ + qpdf_offset_t(runLength_)) {
                broken_ = true;
            }
            runLength_ += n;
        }
        return n;
    }
    void startRecording()
    {
        recording_ = true;
        runStart_ = -1;
        runLength_ = 0;
        broken_ = false;
    }
    // The one run read since startRecording(), or none when the reads were not one run.
    std::optional<std::pair<qsizetype, qsizetype>> stopRecording()
    {
        recording_ = false;
        if (broken_)
            return std::nullopt;
        return std::pair{qsizetype(std::max<qpdf_offset_t>(runStart_, 0)), qsizetype(runLength_)};
    }

private:
    bool recording_ = false;
    bool broken_ = false;
    qpdf_offset_t runStart_ = -1;
    size_t runLength_ = 0;
};

struct SourceDocument::Impl {
    QByteArray bytes;
    std::shared_ptr<RecordingInput> input;
    QPDF pdf;
    std::vector<QPDFPageObjectHelper> pages;
    bool encrypted = false;
    // Who the written objects belong to, unique while anything holds it.
    std::shared_ptr<const char> identity = std::make_shared<const char>('s');
    // qpdf is read by one thread at a time.
    std::mutex lock;
    // Objects written so far, by object number and generation; the form of a page by its index
    // (negative numbers).
    QHash<qint64, std::shared_ptr<const WrittenObject>> written;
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

// ---- Objects written out of a source

// Deepest nesting of arrays and dictionaries written (qpdf reads no deeper).
constexpr int deepestValue = 600;
// Streams with more raw data than this are kept as slices of the source's bytes when they can be.
constexpr qsizetype smallestSlice = 4096;

qint64 objectKey(QPDFObjGen og) { return (qint64(og.getObj()) << 20) | qint64(og.getGen() & 0xFFFFF); }
qint64 formKey(int pageIndex) { return -qint64(pageIndex) - 1; }

class CountPipeline final : public Pipeline {
public:
    CountPipeline() : Pipeline("counted", nullptr) {}
    void write(unsigned char const*, size_t length) override { count += qsizetype(length); }
    void finish() override {}
    qsizetype count = 0;
};

bool isPageTreeNode(QPDFObjectHandle h)
{
    if (!h.isDictionary())
        return false;
    QPDFObjectHandle type = h.getKey("/Type");
    return type.isNameAndEquals("/Page") || type.isNameAndEquals("/Pages");
}

QByteArray nameText(const std::string& name) { return QByteArray::fromStdString(QPDFObjectHandle::newName(name).unparse()); }

// Writes values of one source into objects.
class SourceWriter {
public:
    explicit SourceWriter(SourceDocument::Impl& source) : s_(source) {}

    ObjectId idOf(qint64 key) const { return ObjectId{s_.identity.get(), key}; }

    // The value `h` into `out`: text, and a reference where it names another object (an object
    // of the page tree is written as null: pages are never copied along).
    void value(QPDFObjectHandle h, WrittenObject& out, int depth = 0)
    {
        if (depth > deepestValue)
            throw PdfError(PdfError::Kind::writeFailed, -1, "values nested too deep");
        if (h.isIndirect()) {
            if (!h.isInitialized() || h.isNull() || isPageTreeNode(h)) {
                out.text += "null";
                return;
            }
            out.refs.append({out.text.size(), idOf(objectKey(h.getObjGen()))});
            return;
        }
        switch (h.getTypeCode()) {
        case ::ot_array: {
            out.text += '[';
            const int n = h.getArrayNItems();
            for (int i = 0; i < n; ++i) {
                if (i > 0)
                    out.text += ' ';
                value(h.getArrayItem(i), out, depth + 1);
            }
            out.text += ']';
            return;
        }
        case ::ot_dictionary:
            dictionary(h, out, depth, {});
            return;
        case ::ot_boolean:
        case ::ot_integer:
        case ::ot_real:
        case ::ot_string:
        case ::ot_name:
            out.text += QByteArray::fromStdString(h.unparse());
            return;
        default:
            out.text += "null";
            return;
        }
    }

    // A dictionary, leaving out the keys in `skip`; `extra` is written before its end.
    void dictionary(QPDFObjectHandle h, WrittenObject& out, int depth, const std::set<std::string>& skip,
                    const QByteArray& extra = {})
    {
        out.text += "<<";
        for (const std::string& key : h.getKeys()) {
            if (skip.count(key))
                continue;
            out.text += nameText(key);
            out.text += ' ';
            value(h.getKey(key), out, depth + 1);
            out.text += ' ';
        }
        out.text += extra;
        out.text += ">>";
    }

    // The stream's raw data, as it lies in the file: a slice of the source's bytes when it is one
    // run of them, else a copy.
    void rawData(QPDFObjectHandle stream, WrittenObject& out)
    {
        out.isStream = true;
        if (!s_.encrypted) {
            CountPipeline counted;
            s_.input->startRecording();
            const bool piped = stream.pipeStreamData(&counted, nullptr, 0, qpdf_dl_none, true, false);
            const auto run = s_.input->stopRecording();
            if (piped && run && run->second == counted.count && counted.count >= smallestSlice &&
                run->first + run->second <= s_.bytes.size()) {
                out.data = s_.bytes;
                out.offset = run->first;
                out.length = run->second;
                return;
            }
        }
        QByteArray data;
        stream.pipeStreamData(byteArrayPipeline(data).get(), nullptr, 0, qpdf_dl_none, true, false);
        out.data = data;
        out.offset = 0;
        out.length = data.size();
    }

    std::shared_ptr<const WrittenObject> object(qint64 key)
    {
        if (auto found = s_.written.constFind(key); found != s_.written.constEnd())
            return *found;
        auto out = std::make_shared<WrittenObject>();
        QPDFObjectHandle h = s_.pdf.getObjectByID(int(key >> 20), int(key & 0xFFFFF));
        if (h.isStream()) {
            rawData(h, *out);
            dictionary(h.getDict(), *out, 0, {"/Length"}, "/Length " + QByteArray::number(out->length));
        } else {
            // Its value, written as a direct one.
            WrittenObject& o = *out;
            if (h.isArray()) {
                o.text += '[';
                for (int i = 0; i < h.getArrayNItems(); ++i) {
                    if (i > 0)
                        o.text += ' ';
                    value(h.getArrayItem(i), o, 1);
                }
                o.text += ']';
            } else if (h.isDictionary()) {
                dictionary(h, o, 0, {});
            } else if (h.isBool() || h.isInteger() || h.isReal() || h.isString() || h.isName()) {
                o.text += QByteArray::fromStdString(h.unparseResolved());
            } else {
                o.text += "null";
            }
        }
        s_.written.insert(key, out);
        return out;
    }

    // A page as a form XObject: its content (the one stream as it is, or the streams decoded and
    // joined), its resources and group, clipped to `bbox` (in its user space).
    std::shared_ptr<WrittenObject> pageForm(QPDFPageObjectHelper& page, const QRectF& bbox)
    {
        auto out = std::make_shared<WrittenObject>();
        QPDFObjectHandle dict = page.getObjectHandle();
        QPDFObjectHandle contents = dict.getKey("/Contents");
        if (contents.isStream()) {
            rawData(contents, *out);
            QPDFObjectHandle streamDict = contents.getDict();
            for (const char* key : {"/Filter", "/DecodeParms"})
                if (streamDict.hasKey(key) && !streamDict.getKey(key).isNull()) {
                    out->text += nameText(key) + ' ';
                    value(streamDict.getKey(key), *out, 1);
                    out->text += ' ';
                }
        } else {
            QByteArray joined;
            const std::unique_ptr<Pipeline> pipe = byteArrayPipeline(joined);
            if (contents.isArray())
                for (int i = 0; i < contents.getArrayNItems(); ++i) {
                    QPDFObjectHandle part = contents.getArrayItem(i);
                    if (!part.isStream())
                        continue;
                    bool filtered = false;
                    if (!part.pipeStreamData(pipe.get(), &filtered, 0, qpdf_dl_generalized, true, false) || !filtered)
                        throw PdfError(PdfError::Kind::writeFailed, -1, "a page content stream that cannot be decoded");
                    joined += '\n';
                }
            out->isStream = true;
            out->data = joined;
            out->length = joined.size();
        }
        // The text so far holds the filter entries; the rest of the dictionary goes around them.
        const WrittenObject filterPart = *out;
        out->text.clear();
        out->refs.clear();
        out->text += "<< /Type /XObject /Subtype /Form /BBox [" + QByteArray::fromStdString(number(bbox.left())) + ' ' +
                     QByteArray::fromStdString(number(bbox.top())) + ' ' + QByteArray::fromStdString(number(bbox.right())) +
                     ' ' + QByteArray::fromStdString(number(bbox.bottom())) + "] /Resources ";
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        if (resources.isNull())
            out->text += "<< >>";
        else
            value(resources, *out, 1);
        QPDFObjectHandle group = page.getAttribute("/Group", false);
        if (!group.isNull()) {
            out->text += " /Group ";
            value(group, *out, 1);
        }
        out->text += ' ';
        const qsizetype shift = out->text.size();
        out->text += filterPart.text;
        for (const auto& [at, id] : filterPart.refs)
            out->refs.append({at + shift, id});
        out->text += "/Length " + QByteArray::number(out->length) + " >>";
        return out;
    }

    // Adds `root` and every object it leads to (each once) to `part`.
    void collect(const std::shared_ptr<const WrittenObject>& root, WrittenPage& part, QSet<qint64>& listed)
    {
        QList<std::shared_ptr<const WrittenObject>> pending{root};
        while (!pending.isEmpty()) {
            const std::shared_ptr<const WrittenObject> next = pending.takeFirst();
            for (const auto& [at, id] : next->refs) {
                if (id.owner != s_.identity.get() || listed.contains(id.number))
                    continue;
                listed.insert(id.number);
                std::shared_ptr<const WrittenObject> o = object(id.number);
                part.objects.append({id, o});
                pending.append(o);
            }
        }
    }

private:
    SourceDocument::Impl& s_;
};

} // namespace

SourceDocument::SourceDocument(QByteArray bytes) : d(std::make_unique<Impl>())
{
    d->bytes = std::move(bytes);
    if (d->bytes.isEmpty())
        throw PdfError(PdfError::Kind::unreadable, -1, "no bytes");
    try {
        d->pdf.setSuppressWarnings(true);
        d->input = std::make_shared<RecordingInput>(d->bytes);
        d->pdf.processInputSource(d->input);
        checkStructure(d->pdf);
        d->encrypted = d->pdf.isEncrypted();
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
    std::lock_guard lock(d->lock);
    QPDFPageObjectHelper& page = sourcePage(*d, index);
    try {
        return displayedSize(pageBox(page));
    } catch (const std::exception& e) {
        fail(PdfError::Kind::unreadable, e);
    }
}

std::shared_ptr<const WrittenPage> composePage(const ComposedPage& wanted, const std::shared_ptr<SourceDocument>& overlay,
                                            int overlayPage)
{
    auto part = std::make_shared<WrittenPage>();
    const double width = wanted.size.width(), height = wanted.size.height();
    std::string content;
    if (wanted.whiteBackground)
        content += "q 1 g 0 0 " + number(width) + " " + number(height) + " re f Q\n";
    QByteArray xobjects;
    WrittenObject page;
    // Own objects: 0 the page, 1 its content, 2 the overlay's form.
    QList<std::pair<ObjectId, std::shared_ptr<const WrittenObject>>> sourceObjects;
    struct Listed {
        const void* owner;
        QSet<qint64> keys;
    };
    QList<Listed> listed;
    auto listedFor = [&](const void* owner) -> QSet<qint64>& {
        for (Listed& l : listed)
            if (l.owner == owner)
                return l.keys;
        listed.append(Listed{owner, {}});
        return listed.back().keys;
    };
    auto addVersion = [&](const std::string& v) { part->version = highestVersion(part->version, v); };

    page.text += "<< /Type /Page /Parent ";
    page.refs.append({page.text.size(), pageTreeId});
    page.text += " /MediaBox [0 0 " + QByteArray::fromStdString(number(width)) + ' ' +
                 QByteArray::fromStdString(number(height)) + "] /Resources << /XObject << ";

    int nextName = 0;
    try {
        for (const PagePlacement& placement : wanted.placements) {
            SourceDocument::Impl& source = placement.source->impl();
            std::lock_guard lock(source.lock);
            QPDFPageObjectHelper& shown = sourcePage(source, placement.pageIndex);
            const PageBox box = pageBox(shown);
            if (box.crop.width() <= 0 || box.crop.height() <= 0 || placement.target.isEmpty())
                continue;
            SourceWriter writer(source);
            const qint64 key = formKey(placement.pageIndex);
            std::shared_ptr<const WrittenObject> form = source.written.value(key);
            if (!form) {
                form = writer.pageForm(shown, box.crop);
                source.written.insert(key, form);
            }
            const ObjectId formId = writer.idOf(key);
            QSet<qint64>& seen = listedFor(source.identity.get());
            if (!seen.contains(key)) {
                seen.insert(key);
                sourceObjects.append({formId, form});
                WrittenPage collected;
                writer.collect(form, collected, seen);
                sourceObjects.append(collected.objects);
                part->owners.append(source.identity);
            }
            addVersion(source.pdf.getPDFVersion());

            const QByteArray name = "/ZvPage" + QByteArray::number(nextName++);
            page.text += name + ' ';
            page.refs.append({page.text.size(), formId});
            page.text += ' ';
            // The target in PDF coordinates (y up).
            const QRectF t(placement.target.left(), height - placement.target.bottom(), placement.target.width(),
                           placement.target.height());
            const QTransform m = placementMatrix(box, t);
            content += "q " + number(t.left()) + " " + number(t.top()) + " " + number(t.width()) + " " +
                       number(t.height()) + " re W n " + number(m.m11()) + " " + number(m.m12()) + " " +
                       number(m.m21()) + " " + number(m.m22()) + " " + number(m.dx()) + " " + number(m.dy()) + " cm " +
                       name.toStdString() + " Do Q\n";
        }

        std::shared_ptr<WrittenObject> overlayForm;
        if (overlay) {
            SourceDocument::Impl& source = overlay->impl();
            std::lock_guard lock(source.lock);
            QPDFPageObjectHelper& overlaySource = sourcePage(source, overlayPage);
            const PageBox box = pageBox(overlaySource);
            // Its own user space is the page's: clipped to the page and to its own media box.
            const QRectF bbox(0, 0, std::max(width, box.crop.right()), std::max(height, box.crop.bottom()));
            SourceWriter writer(source);
            overlayForm = writer.pageForm(overlaySource, bbox);
            WrittenPage collected;
            writer.collect(overlayForm, collected, listedFor(source.identity.get()));
            sourceObjects.append(collected.objects);
            part->owners.append(source.identity);
            addVersion(source.pdf.getPDFVersion());
            page.text += "/ZvOverlay ";
            page.refs.append({page.text.size(), ObjectId{nullptr, 2}});
            page.text += ' ';
            content += "/ZvOverlay Do\n";
        }

        page.text += ">> >> /Contents ";
        page.refs.append({page.text.size(), ObjectId{nullptr, 1}});
        page.text += " >>";

        auto contentObject = std::make_shared<WrittenObject>();
        contentObject->isStream = true;
        contentObject->data = QByteArray::fromStdString(content);
        contentObject->length = contentObject->data.size();
        contentObject->text = "<< /Length " + QByteArray::number(contentObject->length) + " >>";

        part->objects.append({ObjectId{nullptr, 0}, std::make_shared<const WrittenObject>(std::move(page))});
        part->objects.append({ObjectId{nullptr, 1}, contentObject});
        if (overlayForm)
            part->objects.append({ObjectId{nullptr, 2}, overlayForm});
        part->objects.append(sourceObjects);
    } catch (const PdfError&) {
        throw;
    } catch (const std::exception& e) {
        fail(PdfError::Kind::writeFailed, e);
    }
    return part;
}

QByteArray compose(const QByteArray& overlay, const QList<ComposedPage>& pages)
{
    std::shared_ptr<SourceDocument> overlaySource;
    try {
        overlaySource = std::make_shared<SourceDocument>(overlay);
    } catch (const PdfError& e) {
        throw PdfError(PdfError::Kind::writeFailed, -1, e.what());
    }
    if (overlaySource->pageCount() != pages.size())
        throw PdfError(PdfError::Kind::writeFailed, -1, "overlay and page list differ in length");
    QList<std::shared_ptr<const WrittenPage>> parts;
    parts.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        parts.append(composePage(pages[i], overlaySource, int(i)));
    return PartsDocument(std::move(parts)).bytes();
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
