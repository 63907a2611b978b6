/*
 * Turns a list of prepared pages into one PDF in two phases. The constructor numbers the objects,
 * fills in their references and computes every byte offset from lengths alone, which yields the
 * head, the tail and the total size. write() then sends head, objects and tail in that same order.
 * The offsets hold only while write() sends exactly the bytes that objectLength() counted, so a
 * change to one needs the same change to the other.
 */
#include "Platform/Pdf/PdfParts.h"

#include "Platform/Pdf/PdfError.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <cstdio>

namespace zv::pdf {

size_t qHash(const ObjectId& id, size_t seed) { return ::qHashMulti(seed, id.owner, id.number); }

namespace {

// These two objects exist once per document and are written in the head; page objects are numbered
// from 3.
constexpr int catalogNumber = 1, pageTreeNumber = 2;
// Data shorter than this goes through the writer's buffer; longer data goes to the sink as it is.
constexpr qsizetype directData = qsizetype(16) << 10;
constexpr qsizetype bufferSize = qsizetype(64) << 10;

std::string versionHeader(const std::string& version)
{
    // A binary comment after the version, so that transfers treat the file as binary.
    return "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
}

// Makes versions comparable as numbers: "1.7" gives 107 and "2.0" gives 200. Text that does not
// parse keeps the defaults and gives 100, which is below the starting "1.4".
int parseMinor(const std::string& v)
{
    int major = 1, minor = 0;
    std::sscanf(v.c_str(), "%d.%d", &major, &minor);
    return major * 100 + minor;
}

QByteArray objectStart(int number) { return QByteArray::number(number) + " 0 obj\n"; }
QByteArray reference(int number) { return QByteArray::number(number) + " 0 R"; }
const QByteArray objectEnd = QByteArrayLiteral("\nendobj\n");
const QByteArray streamStart = QByteArrayLiteral("\nstream\n");
const QByteArray streamEnd = QByteArrayLiteral("\nendstream");

const char* sliceStart(const WrittenObject& o) { return o.data.constData() + o.offset; }

} // namespace

struct PartsDocument::Layout {
    QList<std::shared_ptr<const WrittenPage>> pages;
    // `object` is a bare pointer; it stays valid because `pages` in the same layout keeps its page
    // alive.
    struct Entry {
        int number = 0;
        const WrittenObject* object = nullptr;
        QList<int> refNumbers; // one for each of the object's refs
    };
    QList<Entry> entries; // objects 3.. in number order
    QByteArray head;      // header, catalog and page tree
    QByteArray tail;      // cross-reference table and trailer
    qsizetype size = 0;

    // Must equal what writeText() emits: 20 bytes of text with references to 3 and 12 give 20 + 5
    // + 6 = 31.
    qsizetype textLength(const Entry& e) const
    {
        qsizetype n = e.object->text.size();
        for (int number : e.refNumbers)
            n += reference(number).size();
        return n;
    }
    qsizetype objectLength(const Entry& e) const
    {
        qsizetype n = objectStart(e.number).size() + textLength(e) + objectEnd.size();
        if (e.object->isStream)
            n += streamStart.size() + e.object->length + streamEnd.size();
        return n;
    }
    // Emits the text in pieces with a reference between them, so `refs` must be sorted by
    // position. For "<< /Parent  >>" with a reference to object 2 at position 11, the pieces are
    // "<< /Parent ", "2 0 R" and " >>".
    template <class Out> void writeText(const Entry& e, Out&& out) const
    {
        const WrittenObject& o = *e.object;
        qsizetype from = 0;
        for (qsizetype i = 0; i < o.refs.size(); ++i) {
            out(o.text.constData() + from, o.refs[i].first - from);
            const QByteArray ref = reference(e.refNumbers[i]);
            out(ref.constData(), ref.size());
            from = o.refs[i].first;
        }
        out(o.text.constData() + from, o.text.size() - from);
    }
};

PartsDocument::PartsDocument(QList<std::shared_ptr<const WrittenPage>> pages) : d(std::make_unique<Layout>())
{
    d->pages = std::move(pages);
    // Lives across all pages, unlike `own` below, so that a later page finds the number an earlier
    // one gave to a shared object.
    QHash<ObjectId, int> shared;
    QList<int> kids;
    int next = pageTreeNumber + 1;
    std::string version = "1.4";
    for (const auto& page : std::as_const(d->pages)) {
        // The first object becomes the page's entry in /Kids, so a page needs at least one.
        if (!page || page->objects.isEmpty())
            throw PdfError(PdfError::Kind::writeFailed, -1, "a page without objects");
        if (parseMinor(page->version) > parseMinor(version))
            version = page->version;
        // Own objects are numbered anew for every page, also when one part is used twice.
        QHash<qint64, int> own;
        // Marks where this page's entries begin; references of earlier entries are already
        // resolved.
        const qsizetype firstNew = d->entries.size();
        for (const auto& [id, object] : page->objects) {
            if (id.owner) {
                // The page that brought the object first also resolved its references, so their
                // targets had to be listed by that page or an earlier one.
                if (shared.contains(id))
                    continue;
                shared.insert(id, next);
            } else {
                // Negative numbers are refused because -1 without an owner stands for the page
                // tree.
                if (id.number < 0 || own.contains(id.number))
                    throw PdfError(PdfError::Kind::writeFailed, -1, "a page lists one of its objects twice");
                own.insert(id.number, next);
            }
            // Entry i always has number i + 3; the cross-reference table below relies on this, as
            // it lists offsets by position.
            d->entries.append({next++, object.get(), {}});
        }
        // A second pass, since an object may refer to one listed after it, or two may refer to
        // each other.
        for (qsizetype i = firstNew; i < d->entries.size(); ++i) {
            Layout::Entry& e = d->entries[i];
            for (const auto& [at, target] : e.object->refs) {
                // Zero means not found: value() returns 0 for a missing key, and no object here is
                // numbered 0.
                int number = 0;
                if (target == pageTreeId)
                    number = pageTreeNumber;
                else if (target.owner)
                    number = shared.value(target);
                else
                    number = own.value(target.number);
                if (number == 0)
                    throw PdfError(PdfError::Kind::writeFailed, -1, "a reference to an object the page lacks");
                e.refNumbers.append(number);
            }
        }
        kids.append(page->objects.front().first.owner ? shared.value(page->objects.front().first)
                                                      : own.value(page->objects.front().first.number));
    }

    QByteArray tree = "<< /Type /Pages /Kids [";
    for (qsizetype i = 0; i < kids.size(); ++i) {
        if (i > 0)
            tree += ' ';
        tree += reference(kids[i]);
    }
    tree += "] /Count " + QByteArray::number(kids.size()) + " >>";

    // Position i holds the offset of object i + 1: catalog, page tree, then the entries.
    QList<qsizetype> offsets;
    d->head = QByteArray::fromStdString(versionHeader(version));
    offsets.append(d->head.size());
    d->head += objectStart(catalogNumber) + "<< /Type /Catalog /Pages " + reference(pageTreeNumber) + " >>" + objectEnd;
    offsets.append(d->head.size());
    d->head += objectStart(pageTreeNumber) + tree + objectEnd;

    // The file identifier: a digest of the text and of the data's lengths and ends (a slice is not
    // read whole for it).
    QCryptographicHash digest(QCryptographicHash::Md5);
    digest.addData(d->head);
    // Advances by computed lengths, so stream data is measured without being copied.
    qsizetype at = d->head.size();
    for (const Layout::Entry& e : std::as_const(d->entries)) {
        offsets.append(at);
        at += d->objectLength(e);
        d->writeText(e, [&](const char* p, qsizetype n) { digest.addData(QByteArrayView(p, n)); });
        if (e.object->isStream) {
            // A stream of 200 bytes adds bytes 0 to 63 and 136 to 199; one of 40 bytes is added
            // whole, twice.
            const qsizetype ends = std::min<qsizetype>(e.object->length, 64);
            digest.addData(QByteArray::number(e.object->length));
            digest.addData(QByteArrayView(sliceStart(*e.object), ends));
            digest.addData(QByteArrayView(sliceStart(*e.object) + e.object->length - ends, ends));
        }
    }
    const QByteArray id = digest.result().toHex();

    const qsizetype xref = at;
    QByteArray& t = d->tail;
    // Each table line must be exactly 20 bytes, since readers find an object's line by
    // multiplying. The extra one is the free entry for object 0, which /Size counts too.
    t.reserve(64 + (offsets.size() + 1) * 20);
    t += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char entry[32];
    for (qsizetype offset : std::as_const(offsets)) {
        std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
        t += entry;
    }
    t += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root " + reference(catalogNumber) +
         " /ID [<" + id + "> <" + id + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    d->size = xref + t.size();
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete Layout.
PartsDocument::~PartsDocument() = default;
PartsDocument::PartsDocument(PartsDocument&&) noexcept = default;
PartsDocument& PartsDocument::operator=(PartsDocument&&) noexcept = default;

qint64 PartsDocument::pageCount() const { return d->pages.size(); }

qsizetype PartsDocument::size() const { return d->size; }

QByteArray PartsDocument::head() const { return d->head.left(16); }

void PartsDocument::write(ByteSink& sink) const
{
    QByteArray buffer;
    buffer.reserve(bufferSize);
    const auto flush = [&] {
        if (!buffer.isEmpty())
            sink.write(buffer);
        // Keeps the reserved capacity for the next round, where clear() would give it up.
        buffer.resize(0);
    };
    const auto put = [&](const char* p, qsizetype n) {
        // Whatever is buffered goes out first, so order holds. With 60 KiB waiting, a 10 KiB piece
        // flushes those 60 and starts the buffer afresh; a piece of 64 KiB or more then bypasses
        // the buffer.
        if (buffer.size() + n > bufferSize)
            flush();
        if (n >= bufferSize)
            sink.write(p, n);
        else
            buffer.append(p, n);
    };
    put(d->head.constData(), d->head.size());
    for (const Layout::Entry& e : std::as_const(d->entries)) {
        const QByteArray start = objectStart(e.number);
        put(start.constData(), start.size());
        d->writeText(e, put);
        if (e.object->isStream) {
            put(streamStart.constData(), streamStart.size());
            if (e.object->length >= directData) {
                // The dictionary and the stream keyword may still be in the buffer and have to
                // reach the sink before the data.
                flush();
                sink.write(sliceStart(*e.object), e.object->length);
            } else {
                put(sliceStart(*e.object), e.object->length);
            }
            put(streamEnd.constData(), streamEnd.size());
        }
        put(objectEnd.constData(), objectEnd.size());
    }
    put(d->tail.constData(), d->tail.size());
    // Sends the remainder; without it the end of the file, often with the whole trailer, would be
    // lost.
    flush();
}

QByteArray PartsDocument::bytes() const
{
    QByteArray out;
    // The size is known from the layout, so the array need not grow while it is filled.
    out.reserve(d->size);
    ByteArraySink sink(out);
    write(sink);
    return out;
}

} // namespace zv::pdf
