// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/QpdfSupport_p.h"

#include "Platform/Pdf/PdfDocument.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zv::pdf {

namespace {

// Holds only a reference, so the array must outlive the pipeline. It is the end of its chain, as
// the null next pipeline says.
class ByteArrayPipeline final : public Pipeline {
public:
    explicit ByteArrayPipeline(QByteArray& out) : Pipeline("QByteArray", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t length) override
    {
        out_.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    // Nothing is buffered: each write has already reached the array, so there is nothing to flush.
    void finish() override {}

private:
    QByteArray& out_;
};

} // namespace

std::unique_ptr<Pipeline> byteArrayPipeline(QByteArray& out) { return std::make_unique<ByteArrayPipeline>(out); }

QByteArray writeToByteArray(QPDFWriter& writer, qsizetype sizeHint)
{
    QByteArray out;
    if (sizeHint > 0)
        out.reserve(sizeHint);
    ByteArrayPipeline pipeline(out);
    // The writer keeps a pointer to this local pipeline, so it must not write again once this
    // function has returned.
    writer.setOutputPipeline(&pipeline);
    writer.write();
    return out;
}

// qpdf goes first and any exception of its reading counts as a failed check; Poppler sees the
// bytes only when qpdf found the right number of pages, each a dictionary. With `pageCount` 3, a
// file in which qpdf finds 2 pages is turned down before Poppler opens it.
bool readsWithPageCount(const QByteArray& data, qint64 pageCount)
{
    try {
        QPDF reread;
        reread.setSuppressWarnings(true);
        reread.processMemoryFile("written", data.constData(), size_t(data.size()));
        std::vector<QPDFObjectHandle> pages = reread.getAllPages();
        if (qint64(pages.size()) != pageCount)
            return false;
        for (QPDFObjectHandle& page : pages)
            if (!page.isDictionary())
                return false;
    } catch (const std::exception&) {
        return false;
    }
    const Document shown = Document::open(data);
    if (!shown.isValid() || shown.isLocked() || shown.pageCount() != pageCount)
        return false;
    // A matching count does not show that a page can be loaded, so each one is loaded, which makes
    // the check's cost grow with the page count.
    for (int i = 0; i < pageCount; ++i)
        if (!shown.page(i))
            return false;
    return true;
}

// Each attempt makes a new QPDFWriter, so `configure` may run twice and must give the same setup
// both times. When both attempts fail, the error carries the text of the second only.
QByteArray writeChecked(QPDF& pdf, qint64 pageCount, const std::function<void(QPDFWriter&)>& configure,
                        qsizetype sizeHint)
{
    std::string failure;
    for (const bool withoutObjectStreams : {false, true}) {
        try {
            QPDFWriter writer(pdf);
            configure(writer);
            // Set after `configure`, so that it overrides any object stream mode chosen there.
            if (withoutObjectStreams)
                writer.setObjectStreamMode(qpdf_o_disable);
            QByteArray out = writeToByteArray(writer, sizeHint);
            if (readsWithPageCount(out, pageCount))
                return out;
            failure = "the written PDF does not read back with " + std::to_string(pageCount) + " pages";
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    throw PdfError(PdfError::Kind::writeFailed, -1, failure);
}

void checkStructure(QPDF& pdf)
{
    // Object streams inside object streams, read from the cross-reference alone.
    const std::map<QPDFObjGen, QPDFXRefEntry> xref = pdf.getXRefTable();
    for (const auto& [og, entry] : xref) {
        if (entry.getType() != 2)
            continue;
        // Entries of type 2 lie in an object stream, and such streams have generation 0. If object
        // 12 lies in stream 7 and the entry of 7 is itself of type 2, the file is refused; finding
        // one such link is enough to stop a chain of any length.
        const auto stream = xref.find(QPDFObjGen(entry.getObjStreamNumber(), 0));
        if (stream != xref.end() && stream->second.getType() == 2)
            throw PdfError(PdfError::Kind::unreadable, -1, "an object stream inside an object stream");
    }
    // The page tree's depth, walked with a stack of its own; each node is entered once.
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isDictionary())
        return;
    std::set<QPDFObjGen> entered;
    // Each pair is a node on the current path and the index of its next kid, so the stack's size
    // is the level of the node on top.
    std::vector<std::pair<QPDFObjectHandle, int>> nodes{{root, 0}};
    if (root.isIndirect())
        entered.insert(root.getObjGen());
    while (!nodes.empty()) {
        // Both values are copies: the advanced index has to be written back to the stack, and the
        // emplace_back below may move the stack's elements without harming `node`.
        auto [node, next] = nodes.back();
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray() || next >= kids.getArrayNItems()) {
            nodes.pop_back();
            continue;
        }
        nodes.back().second = next + 1;
        QPDFObjectHandle kid = kids.getArrayItem(next);
        // qpdf descends into every kid with /Kids, Poppler into those not typed /Page.
        if (!kid.isDictionary() || !kid.getKey("/Kids").isArray())
            continue;
        // Stops a kid that points back to an ancestor from being walked for ever. Direct objects
        // have no number to remember and pass this test.
        if (kid.isIndirect() && !entered.insert(kid.getObjGen()).second)
            continue;
        // With 256 nodes on the stack the kid would be level 257, so it is refused. Kids without a
        // /Kids array were skipped above and do not count as a level.
        if (nodes.size() >= size_t(maximumPageTreeDepth))
            throw PdfError(PdfError::Kind::unreadable, -1,
                           "a page tree deeper than " + std::to_string(maximumPageTreeDepth) + " levels");
        nodes.emplace_back(kid, 0);
    }
}

std::unique_ptr<QPDF> openVetted(const QByteArray& data, bool& popplerMayLoad)
{
    popplerMayLoad = true;
    auto pdf = std::make_unique<QPDF>();
    try {
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile("document", data.constData(), size_t(data.size()));
    } catch (const std::exception&) {
        return nullptr;
    }
    try {
        checkStructure(*pdf);
    } catch (const PdfError&) {
        // The only place that clears the flag: other exceptions here, like a failed parse above,
        // return null with it still true.
        popplerMayLoad = false;
        return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return pdf;
}

bool popplerMayLoad(const QByteArray& data)
{
    bool mayLoad = true;
    openVetted(data, mayLoad);
    return mayLoad;
}

PdfError::Kind openFailureKind(const std::exception& e)
{
    // The cast gives null for exceptions that are not qpdf's own, which therefore count as
    // unreadable.
    const auto* qpdf = dynamic_cast<const QPDFExc*>(&e);
    return qpdf && qpdf->getErrorCode() == qpdf_e_password ? PdfError::Kind::locked : PdfError::Kind::unreadable;
}

} // namespace zv::pdf
