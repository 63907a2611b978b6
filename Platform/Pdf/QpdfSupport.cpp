// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/QpdfSupport_p.h"

#include "Platform/Pdf/PdfDocument.h"

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

namespace zv::pdf {

namespace {

class ByteArrayPipeline final : public Pipeline {
public:
    explicit ByteArrayPipeline(QByteArray& out) : Pipeline("QByteArray", nullptr), out_(out) {}
    void write(unsigned char const* data, size_t length) override
    {
        out_.append(reinterpret_cast<const char*>(data), qsizetype(length));
    }
    void finish() override {}

private:
    QByteArray& out_;
};

} // namespace

QByteArray writeToByteArray(QPDFWriter& writer, qsizetype sizeHint)
{
    QByteArray out;
    if (sizeHint > 0)
        out.reserve(sizeHint);
    ByteArrayPipeline pipeline(out);
    writer.setOutputPipeline(&pipeline);
    writer.write();
    return out;
}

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
    for (int i = 0; i < pageCount; ++i)
        if (!shown.page(i))
            return false;
    return true;
}

QByteArray writeChecked(QPDF& pdf, qint64 pageCount, const std::function<void(QPDFWriter&)>& configure,
                        qsizetype sizeHint)
{
    std::string failure;
    for (const bool withoutObjectStreams : {false, true}) {
        try {
            QPDFWriter writer(pdf);
            configure(writer);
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

PdfError::Kind openFailureKind(const std::exception& e)
{
    const auto* qpdf = dynamic_cast<const QPDFExc*>(&e);
    return qpdf && qpdf->getErrorCode() == qpdf_e_password ? PdfError::Kind::locked : PdfError::Kind::unreadable;
}

} // namespace zv::pdf
