#pragma once
// Writing a PDF from pages whose objects are already written out: each object's text with its
// references left open, a stream's data owned or a slice of the bytes it came from (shared, not
// copied). The writer numbers the objects of all pages in order, writes each object that pages
// share once, and hands the document to a sink in pieces, so that a document of hundreds of
// megabytes is never held whole. Pages made once can go into any number of later documents.
// No qpdf here: PdfComposer makes the pages.
#include "Platform/Files/ByteSink.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <string>
#include <utility>

namespace zv::pdf {

// An object of a page. With an owner: object `number` of that owner (a source document), one
// object wherever pages use it. Without: the page's own object `number` (from 0), or for -1 the
// document's page tree.
struct ObjectId {
    const void* owner = nullptr;
    qint64 number = 0;
    // (Spelt out: the composer's qpdf sources build as C++17.)
    friend bool operator==(const ObjectId& a, const ObjectId& b) { return a.owner == b.owner && a.number == b.number; }
    friend bool operator!=(const ObjectId& a, const ObjectId& b) { return !(a == b); }
};
inline constexpr ObjectId pageTreeId{nullptr, -1};
size_t qHash(const ObjectId& id, size_t seed = 0);

struct WrittenObject {
    // The object's value; at each of `refs`' positions a reference to that object goes in.
    QByteArray text;
    QList<std::pair<qsizetype, ObjectId>> refs;
    // A stream: `text` is its dictionary (with /Length), and the data follows.
    bool isStream = false;
    QByteArray data; // the data, or the bytes it is a slice of
    qsizetype offset = 0;
    qsizetype length = 0;
};

// One page: its objects in the order they are written, the page dictionary first (its /Parent a
// reference to pageTreeId).
struct WrittenPage {
    QList<std::pair<ObjectId, std::shared_ptr<const WrittenObject>>> objects;
    std::string version = "1.4"; // the highest version of the files its objects come from
    // What keeps the owners' identities unique while the part lives.
    QList<std::shared_ptr<const void>> owners;
};

// A document of pages in order, laid out once: its size is known before it is written, and
// writing it again gives the same bytes.
class PartsDocument {
public:
    explicit PartsDocument(QList<std::shared_ptr<const WrittenPage>> pages);
    ~PartsDocument();
    PartsDocument(PartsDocument&&) noexcept;
    PartsDocument& operator=(PartsDocument&&) noexcept;

    qint64 pageCount() const;
    qsizetype size() const;
    // The first bytes: the header.
    QByteArray head() const;
    void write(ByteSink& sink) const;
    QByteArray bytes() const;

private:
    struct Layout;
    std::unique_ptr<Layout> d;
};

} // namespace zv::pdf
