// The exam-paper library and its printed values, measured in one run: reading a library of 10
// variants (the built-in variant made once per process and kept), importing a blank A3 booklet
// paper of one folded sheet, and the A4 export of the 4B class with its totals, grades and footers
// against the same export without them.
#include "bench/Timing.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ExamPaper/ExamPaperLibrary.h"
#include "Zervikon/Model/Project.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ClassProject.h"
#include "tests/support/ExamPaperFixtures.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace zv;

namespace {

void line(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.3f <= %.3f %s\n", name, value, limit, unit);
}

// The whole A4 export of the class scan: the overlays of every page, then the PDF.
qsizetype exportClass(const Project& project)
{
    return test::correctedA4(project, project.scans[0], QStringLiteral("Toets 5")).size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    Preferences preferences;
    Preferences::setStandardForTesting(&preferences);

    // A library of 10 imported variants of two A4 pages each.
    const QString location = test::temporaryLibraryLocation();
    for (int i = 0; i < 10; ++i)
        ExamPaperLibrary::store(ExamPaperLibrary::imported(QStringLiteral("Examenpapier %1").arg(i + 1),
                                                           test::blankA4Paper(2)),
                                false, location);
    QElapsedTimer cold;
    cold.start();
    qsizetype count = ExamPaperLibrary::variants(location).size();
    const double firstMs = bench::msSince(cold);
    const double readMs = bench::median(9, [&](int) { count = ExamPaperLibrary::variants(location).size(); });
    std::printf("library of %lld variants (with the built-in one), %.1f KB on disk\n", qlonglong(count),
                QFileInfo(location).size() / 1024.0);
    std::printf("first read (makes the built-in variant): %8.1f ms\n", firstMs);
    std::printf("later read (built-in variant kept):      %8.1f ms\n", readMs);

    // The blank import of a booklet paper: one folded A3 sheet, front and back spread.
    const QByteArray booklet = test::blankBookletPaper(1);
    qsizetype logicalPages = 0;
    const double importMs = bench::median(9, [&](int) {
        logicalPages = ExamPaperLibrary::imported(QStringLiteral("Boekje"), booklet).manifest.logicalPages.size();
    });
    std::printf("blank import of a 2-page A3 booklet (%lld logical pages): %8.1f ms\n", qlonglong(logicalPages),
                importMs);

    // The A4 export of the class, with the generic paper's totals, grades and footers and without:
    // the graded class with a marked comment on every page (the target), and the same pupils without
    // marks, whose export without them is a bare copy of the pages.
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");
    const auto ratio = [](const char* title, Project with) {
        with.examPaper = ExamPaperLibrary::builtInSnapshot();
        Project without = with;
        ProjectExportOptions bare = without.resolvedExportOptions();
        bare.setIncludesGradeFrame(false);
        bare.setIncludesTotalFrame(false);
        bare.setIncludesFooter(false);
        without.exportOptions = bare;
        exportClass(with); // warm up the fonts
        QList<double> withTimes, withoutTimes;
        qsizetype withBytes = 0, withoutBytes = 0;
        for (int r = 0; r < 7; ++r) { // interleaved, so both see the same machine
            withoutTimes.append(bench::median(1, [&](int) { withoutBytes = exportClass(without); }));
            withTimes.append(bench::median(1, [&](int) { withBytes = exportClass(with); }));
        }
        std::sort(withTimes.begin(), withTimes.end());
        std::sort(withoutTimes.begin(), withoutTimes.end());
        const double withMs = withTimes[3], withoutMs = withoutTimes[3];
        std::printf("A4 export of the %s class, %lld pages: without totals, grades and footers %8.1f ms (%.1f MB), "
                    "with them %8.1f ms (%.1f MB): %.2fx\n",
                    title, qlonglong(with.scans[0].pageCount()), withoutMs, withoutBytes / 1048576.0, withMs,
                    withBytes / 1048576.0, withMs / withoutMs);
        return withMs / withoutMs;
    };
    const Project graded = test::analysisClass(folder, false);
    const Project bare = test::classProjectFromData(folder);
    if (graded.scans.isEmpty() || bare.scans.isEmpty()) {
        std::printf("the class data is missing\n");
        return 1;
    }
    const double gradedRatio = ratio("graded", graded);
    ratio("unmarked", bare); // for comparison: no target

    line("library_read", readMs, 300, "ms");
    line("export_with_annotations_ratio", gradedRatio, 1.3, "x");
    return 0;
}
