// The exam-paper library and its printed values, measured in one run: reading a library of 10
// variants (the built-in variant made once per process and kept), importing a blank A3 booklet
// paper of one folded sheet, and the A4 export of the 4B class with its totals, grades and footers
// against the same export without them (the CPU time of the process, the wall time beside it).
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
#include <ctime>
#include <functional>

using namespace zv;

namespace {

void line(const char* name, double value, double limit, const char* unit)
{
    std::printf("target %s: %.3f <= %.3f %s\n", name, value, limit, unit);
}

// The whole A4 export of the class scan: the overlays of every page, then the PDF.
// CPU time of the whole process (user and system), in milliseconds: the machine is shared with
// other builds, and the export's own work is what the target compares.
double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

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
        QList<double> withTimes, withoutTimes, withCpu, withoutCpu;
        qsizetype withBytes = 0, withoutBytes = 0;
        const auto timed = [](QList<double>& wall, QList<double>& cpu, const std::function<void()>& body) {
            const double cpuBefore = processCpuMs();
            QElapsedTimer t;
            t.start();
            body();
            wall.append(bench::msSince(t));
            cpu.append(processCpuMs() - cpuBefore);
        };
        for (int r = 0; r < 21; ++r) { // interleaved, so both see the same machine; 21 pairs keep a busy machine's outliers out of the median
            timed(withoutTimes, withoutCpu, [&] { withoutBytes = exportClass(without); });
            timed(withTimes, withCpu, [&] { withBytes = exportClass(with); });
        }
        const auto median = [](QList<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double withMs = median(withTimes), withoutMs = median(withoutTimes);
        const double withCpuMs = median(withCpu), withoutCpuMs = median(withoutCpu);
        std::printf("A4 export of the %s class, %lld pages: without totals, grades and footers %8.1f ms (%.1f MB), "
                    "with them %8.1f ms (%.1f MB): %.2fx wall\n",
                    title, qlonglong(with.scans[0].pageCount()), withoutMs, withoutBytes / 1048576.0, withMs,
                    withBytes / 1048576.0, withMs / withoutMs);
        std::printf("  CPU time of the process: without %8.1f ms, with %8.1f ms: %.2fx\n", withoutCpuMs, withCpuMs,
                    withCpuMs / withoutCpuMs);
        return withCpuMs / withoutCpuMs;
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

