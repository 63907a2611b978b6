/*
 * Builds test data for matching scanned pages to pupils: a project with students, a class-list
 * workbook and one scan whose pages carry written names. The names on the pages and the pupils'
 * names are separate lists, so a test can make them differ. The text stored later leaves the names
 * out, and the assignment callback changes the students' pages that the owner lookup reads.
 */
#include "tests/support/NameFixtures.h"

#include "tests/support/PdfBuilder.h"
#include "tests/support/XlsxBuilder.h"

#include <algorithm>

namespace zv::test {

QByteArray classList(const QStringList& names)
{
    XlsxSheet sheet(QStringLiteral("Toets"));
    sheet.row(QStringLiteral("A4"), {QStringLiteral("Naam")})
        .row(QStringLiteral("D4"), {QStringLiteral("1")})
        .row(QStringLiteral("D2"), {QStringLiteral("2")});
    // Pupils start at row 5, under the heading in A4. "Jan de Vries" becomes "Jan", "de", "Vries";
    // a single word leaves the other two cells empty.
    for (qsizetype i = 0; i < names.size(); ++i) {
        QStringList parts = names[i].split(u' ');
        const QString first = parts.takeFirst(), last = parts.isEmpty() ? QString() : parts.takeLast();
        sheet.row(QStringLiteral("A%1").arg(i + 5), {first, parts.join(u' '), last});
    }
    return XlsxBuilder().add(sheet).build();
}

NamedScans::NamedScans(const QStringList& written, const QStringList& pupils)
{
    for (const QString& name : pupils)
        project.students << Student::create(name);
    project.workbook = classList(pupils);
    QList<QImage> images;
    for (const QString& name : written) {
        ExamPage page;
        page.name = name;
        page.lines = {QStringLiteral("De oppervlakte is 12 cm2.")};
        images << scanImage(page, 150);
    }
    // With no written names the scan holds empty data, and no PDF is built.
    scan = ScanFile(QUuid::createUuid(), QStringLiteral("scans.pdf"), images.isEmpty() ? QByteArray() : scannedPages(images));
    project.scans << scan;
}

const Student& NamedScans::pupil(const QString& name) const
{
    // The name must be among the pupils, as the search result is dereferenced directly; with
    // duplicates the first wins.
    return *std::find_if(project.students.cbegin(), project.students.cend(),
                         [&](const Student& s) { return s.name == name; });
}

void NamedScans::storeTextWithoutNames()
{
    for (const PageRef& p : pages()) {
        PageAnalysis a;
        a.text = QStringLiteral("De oppervlakte is 12 cm2.");
        a.boxes = QList<PDFTextBox>{{a.text, 0.9f, QRectF(0.2, 0.17, 0.4, 0.02)}};
        project.ocr.insert(p, a);
    }
}

std::optional<QUuid> NamedScans::ownerOf(const PageRef& p) const
{
    for (const Student& s : project.students)
        if (s.pages.contains(p))
            return s.id;
    return std::nullopt;
}

std::function<bool(Project&, const QList<PageRef>&, const QUuid&)> pageAssignment()
{
    return [](Project& p, const QList<PageRef>& pages, const QUuid& id) {
        for (Student& s : p.students) {
            if (s.id != id)
                continue;
            QList<PageRef> owned = s.pages;
            for (const PageRef& page : pages)
                if (!owned.contains(page))
                    owned << page;
            // Pages are only appended, so equal lists mean nothing new: adding p1, p2 to p1
            // returns true, repeating it false.
            if (owned == s.pages)
                return false;
            s.setPages(owned);
            return true;
        }
        return false;
    };
}

} // namespace zv::test
