#pragma once
// A PDF written object by object, for fixtures and benchmarks that need exact or very large files.
#include <QByteArray>
#include <QList>

namespace zv::test {

class HandWrittenPdf {
public:
    // Appends the next object (numbered from 1; object 1 must be the catalog).
    void object(const QByteArray& body)
    {
        offsets_.append(pdf_.size());
        pdf_ += QByteArray::number(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
    }
    // The file: the objects, the cross-reference table and the trailer.
    QByteArray finish() const
    {
        QByteArray pdf = pdf_;
        const qsizetype xref = pdf.size();
        pdf += "xref\n0 " + QByteArray::number(offsets_.size() + 1) + "\n0000000000 65535 f \n";
        for (qsizetype off : offsets_)
            pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(offsets_.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    }

private:
    QByteArray pdf_ = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    QList<qsizetype> offsets_;
};

} // namespace zv::test
