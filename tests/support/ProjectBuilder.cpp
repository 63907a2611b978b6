#include "tests/support/ProjectBuilder.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace zv::test {

QByteArray markedPdf(const QStringList& pageMarkers, const MarkedPdfOptions& options)
{
    const int n = int(pageMarkers.size());
    // Objects: 1 catalog, 2 pages, 3 font, then per page: page, contents; then annotations.
    QList<QByteArray> objects(3);
    auto pageObject = [](int i) { return 4 + 2 * i; };
    const int firstAnnotation = 4 + 2 * n;
    const int linkObject = options.linkFromFirstPageTo >= 0 ? firstAnnotation : -1;
    const int noteObject = options.noteOnPage >= 0 ? firstAnnotation + (linkObject >= 0 ? 1 : 0) : -1;

    QByteArray kids;
    for (int i = 0; i < n; ++i)
        kids += QByteArray::number(pageObject(i)) + " 0 R ";
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    for (int i = 0; i < n; ++i) {
        QByteArray annots;
        if (i == 0 && linkObject >= 0)
            annots += QByteArray::number(linkObject) + " 0 R ";
        if (i == options.noteOnPage)
            annots += QByteArray::number(noteObject) + " 0 R ";
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + QByteArray::number(pageObject(i) + 1) + " 0 R";
        if (!annots.isEmpty())
            page += " /Annots [" + annots + "]";
        objects.append(page + " >>");
        const QByteArray content = "BT /F1 24 Tf 72 720 Td (" + pageMarkers[i].toLatin1() + ") Tj ET";
        objects.append("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    if (linkObject >= 0)
        objects.append("<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] /Border [0 0 0] /Dest [" +
                       QByteArray::number(pageObject(options.linkFromFirstPageTo)) + " 0 R /Fit] >>");
    if (noteObject >= 0)
        objects.append("<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (" + options.noteText + ") >>");

    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray blankPdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 1; i < pages; ++i)
            writer.newPage();
    }
    return bytes;
}

bool runQpdf(const QStringList& arguments)
{
    QProcess qpdf;
    qpdf.setStandardInputFile(QProcess::nullDevice());
    qpdf.start(QStringLiteral("qpdf"), arguments);
    if (!qpdf.waitForFinished(30000))
        return false;
    // Exit code 3 means success with warnings.
    return qpdf.exitStatus() == QProcess::NormalExit && (qpdf.exitCode() == 0 || qpdf.exitCode() == 3);
}

namespace {
QByteArray throughQpdf(const QByteArray& pdf, const QStringList& options)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf")), out = dir.filePath(QStringLiteral("out.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    if (!runQpdf(QStringList(options) << in << out))
        return {};
    QFile r(out);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}
} // namespace

QByteArray uncompressedPdf(const QByteArray& pdf)
{
    return throughQpdf(pdf, {QStringLiteral("--stream-data=uncompress"), QStringLiteral("--object-streams=disable")});
}

QByteArray lockedPdf(const QByteArray& pdf)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.pdf")), out = dir.filePath(QStringLiteral("out.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    if (!runQpdf({QStringLiteral("--encrypt"), QStringLiteral("secret"), QStringLiteral("owner"), QStringLiteral("256"),
                  QStringLiteral("--"), in, out}))
        return {};
    QFile r(out);
    return r.open(QIODevice::ReadOnly) ? r.readAll() : QByteArray();
}

ScanFile scanWithPages(qint64 pageCount, QUuid id)
{
    return ScanFile(id, QStringLiteral("scan.pdf"), QByteArray("not opened"), std::nullopt, std::nullopt, std::nullopt,
                    pageCount);
}

PageRef page(const ScanFile& scan, qint64 index) { return PageRef{scan.id, index}; }

QList<PageRef> pages(const ScanFile& scan, std::initializer_list<qint64> indices)
{
    QList<PageRef> result;
    for (qint64 i : indices)
        result.append(PageRef{scan.id, i});
    return result;
}

Question question(const QString& label, qint64 maxPoints)
{
    Question q;
    q.id = QUuid::createUuid();
    q.number = label;
    q.maxPoints = maxPoints;
    return q;
}

Student student(const QString& name, QList<PageRef> pages)
{
    Student s = Student::create(name);
    s.pages = std::move(pages);
    return s;
}

ErrorMark mark(const QString& label, PageRef page, std::optional<CorrectionMarkKind> kind)
{
    ErrorMark m = ErrorMark::create(label, page, 0.5, 0.5);
    m.kind = kind;
    return m;
}

ErrorMark note(const QString& label, const QString& comment, PageRef page)
{
    ErrorMark m = ErrorMark::create(label, page, 0.3, 0.3);
    m.noteOnly = true;
    m.comment = comment;
    return m;
}

QByteArray encoded(const Project& project) { return encodeJson(project); }

Project generatedClass(int studentCount, int questionCount, int pageCount)
{
    Project p;
    const ScanFile scan = scanWithPages(pageCount);
    p.scans.append(scan);
    for (int q = 0; q < questionCount; ++q)
        p.questions.append(question(QString::number(q / 2 + 1) + (q % 2 ? u'b' : u'a'), 4));
    const int perStudent = std::max(1, pageCount / std::max(1, studentCount));
    QList<QList<PageRef>> sets;
    for (int s = 0; s < studentCount; ++s) {
        QList<PageRef> own;
        for (int i = s * perStudent; i < (s + 1) * perStudent && i < pageCount; ++i)
            own.append(PageRef{scan.id, i});
        sets.append(own);
        Student st = student(QStringLiteral("Leerling %1").arg(s + 1), own);
        st.questionBoundaryOverrides.emplace();
        for (int q = 0; q < questionCount; ++q) {
            const QString label = p.questions[q].number;
            if (own.isEmpty())
                break;
            const PageRef on = own[q % own.size()];
            const double top = 0.03 * (q % 25);
            QuestionBoundaryOverride o;
            o.parts = QList<ScanFragment>{ScanFragment{on, QRectF(0.05, top, 0.9, 0.03)}};
            st.questionBoundaryOverrides->insert(label, o);
            if ((q + s) % 7 == 0) {
                st.notAttempted = st.notAttempted.value_or(QSet<QString>());
                st.notAttempted->insert(label);
            } else {
                st.scores.insert(label, 4 - (q % 3));
                st.marks.append(mark(label, on, CorrectionMarkKind::deduction));
            }
        }
        p.students.append(st);
    }
    p.manualLinkingSets = sets;
    return p;
}

} // namespace zv::test
