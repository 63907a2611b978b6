// qpdf 11: use std::shared_ptr throughout, without the PointerHolder compatibility layer.
#define POINTERHOLDER_TRANSITION 4
#include "Platform/Pdf/QpdfSupport_p.h"

#include <qpdf/Pipeline.hh>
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

PdfError::Kind openFailureKind(const std::exception& e)
{
    const auto* qpdf = dynamic_cast<const QPDFExc*>(&e);
    return qpdf && qpdf->getErrorCode() == qpdf_e_password ? PdfError::Kind::locked : PdfError::Kind::unreadable;
}

} // namespace zv::pdf
