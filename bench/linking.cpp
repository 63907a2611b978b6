// Linking sheets and page sets of a generated project of 35 students and 300 scan pages, worked
// out afresh against kept by the document's per-revision derived data, and the import of a 100-spread booklet
// PDF against a plain page-for-page qpdf copy of the same file, with the import's peak memory.
#include "bench/Timing.h"
#include "tests/support/PdfBuilder.h"
#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Session/ProjectDerivedData.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>

using namespace zv;

namespace {

// A PDF of pages of the given size, each with one image stream of `imageBytes` bytes and a line of text.
QByteArray pdfOf(int pages, double width, double height, qsizetype imageBytes, quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<test::PdfPage> list;
    for (int i = 0; i < pages; ++i) {
        test::PdfPage page;
        page.mediaBox = QRectF(0, 0, width, height);
        if (imageBytes > 0) {
            QByteArray image(imageBytes, Qt::Uninitialized);
            rng.fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
            page.images.append(test::PdfImage{image, 3307, 2339, true, true, QRectF()});
        }
        page.texts.append({QPointF(40, 40), QStringLiteral("Blad %1").arg(i + 1), 10});
        list.append(page);
    }
    return test::buildPdf(list);
}

// 25 pupils wrote in booklets of two folded A3 sheets (200 logical pages), 10 on five A4 sheets
// each (100 pages, some with continuation headings); every page has an analysis.
Project generatedProject()
{
    Project p;
    ScanFile booklets(QUuid::createUuid(), QStringLiteral("boekjes.pdf"), pdfOf(200, 595.28, 841.89, 0, 1));
    QList<QList<qint64>> groups;
    for (qint64 g = 0; g < 50; ++g)
        groups.append({4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3});
    booklets.bookletPageGroups = groups;
    ScanFile sheets(QUuid::createUuid(), QStringLiteral("a4.pdf"), pdfOf(100, 595.28, 841.89, 0, 2));
    p.scans = {booklets, sheets};

    for (int i = 0; i < 35; ++i) {
        Student s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Leerling %1").arg(i + 1);
        if (i < 25) {
            for (qint64 k = 0; k < 8; ++k)
                s.pages.append(PageRef{booklets.id, 8 * i + k});
        } else {
            for (qint64 k = 0; k < 10; ++k)
                s.pages.append(PageRef{sheets.id, 10 * (i - 25) + k});
        }
        p.students.append(s);
    }
    for (const ScanFile& scan : p.scans)
        for (qint64 i = 0; i < scan.pageCount(); ++i) {
            PageAnalysis a;
            a.text = i % 10 == 0 ? QStringLiteral("Naam: leerling\nOpgave 1\n3x + 4 = 10") : QStringLiteral("Opgave %1\nuitwerking").arg(i % 7);
            if (scan.id == sheets.id && i % 10 == 3)
                a.text = QStringLiteral("\nVervolg vraag 2\nx = 2");
            p.ocr.insert(PageRef{scan.id, i}, a);
        }
    p.manualLinkingSets = QList<QList<PageRef>>{{PageRef{sheets.id, 0}, PageRef{sheets.id, 1}}};
    p.ungroupedLinkingPages = QSet<PageRef>{PageRef{sheets.id, 55}};
    p.linkingSetOrder = QList<PageRef>{PageRef{sheets.id, 20}, PageRef{booklets.id, 0}};
    p.linkingPageOrder = QList<PageRef>{PageRef{booklets.id, 3}, PageRef{booklets.id, 0}};
    return p;
}

using bench::median;
using bench::msSince;

qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper

    // --- Booklet import first, while the process is small.
    const QByteArray booklet = pdfOf(100, 1190.56, 841.89, 250 * 1024, 7);
    const double inputMb = double(booklet.size()) / (1024 * 1024);
    malloc_trim(0);
    const qint64 rssBefore = statusKb("VmRSS:");
    const bool peakReset = resetPeak();
    QElapsedTimer t;
    t.start();
    ScanFile imported = BookletSupport::importScan(QStringLiteral("boekje.pdf"), booklet);
    const double importMs = msSince(t);
    const qint64 peak = statusKb("VmHWM:");
    const double copyMs = median(3, [&](int) {
        const auto editor = pdf::PdfPageEditor::open(booklet);
        const QByteArray copy = editor->writeBlanking({});
        Q_UNUSED(copy);
    });
    std::printf("booklet import: 100 spreads (%.1f MB) -> %lld A4 pages (%.1f MB) in %.0f ms (target < 2000 ms); "
                "baseline qpdf page-for-page copy of the same file: %.0f ms\n",
                inputMb, qlonglong(imported.pageCount()), double(imported.data().size()) / (1024 * 1024), importMs, copyMs);
    if (peakReset && peak > 0 && rssBefore > 0) {
        const double extraMb = double(peak - rssBefore) / 1024;
        std::printf("booklet import memory: peak %.1f MB above the process with the input loaded, = %.2f x the input; "
                    "with the input itself %.2f x the input (target < 3x)\n",
                    extraMb, extraMb / inputMb, (extraMb + inputMb) / inputMb);
    } else {
        std::printf("booklet import memory: not measurable here (/proc/self/clear_refs unavailable)\n");
    }
    imported = ScanFile();

    // --- Linking sheets and page sets.
    const Project project = generatedProject();
    constexpr int runs = 50;
    // Cold: every run works the values out for a project whose analyses were changed.
    QList<Project> changed;
    for (int i = 0; i < runs; ++i) {
        Project copy = project;
        copy.ocr[PageRef{copy.scans[1].id, 99}].text = QStringLiteral("run %1").arg(i);
        changed.append(copy);
    }
    qsizetype sheetCount = 0, setCount = 0;
    const double sheetsCold = median(runs, [&](int i) { sheetCount = BookletSupport::linkingSheets(changed[i]).size(); });
    // Memoised: asked again of the derived data within one revision.
    const ProjectDerivedData derived(project);
    derived.linkingSheets();
    const double sheetsWarm = median(runs, [&](int) { sheetCount = derived.linkingSheets().size(); });

    for (Project& copy : changed)
        copy.ocr[PageRef{copy.scans[1].id, 98}].text = QStringLiteral("again");
    const double groupsCold = median(runs, [&](int i) { setCount = ManualLinkingSets::groups(changed[i]).size(); });
    derived.linkingGroups();
    const double groupsWarm = median(runs, [&](int) { setCount = derived.linkingGroups().size(); });

    std::printf("linkingSheets (35 students, 300 pages, %lld sheets): cold %.3f ms, memoised %.4f ms (target < 1 ms)\n",
                qlonglong(sheetCount), sheetsCold, sheetsWarm);
    std::printf("groups (%lld sets): cold %.3f ms, memoised %.4f ms (target < 1 ms)\n", qlonglong(setCount), groupsCold,
                groupsWarm);
    std::printf("target linkingSheets memoised: %.4f <= 1 ms\n", sheetsWarm);
    std::printf("target groups memoised: %.4f <= 1 ms\n", groupsWarm);
    return 0;
}
