// The workflow actions on the class's own scans: the UI thread's longest stall while the A4 scan
// and the A3 booklet are imported (a watchdog timer on the UI thread), and exporting every
// pupil's corrected A4 pages, one PDF per scan file through the folder export, against qpdf
// copying the same pages (`qpdf in.pdf --pages in.pdf 1-z -- out.pdf`), both in this run.
#include "bench/Timing.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/PDFImportTarget.h"
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

using namespace zv;

namespace {

class BenchPresenter final : public WorkflowPresenter {
public:
    // Answers each alert at once with the second button (index 1), so a run does not wait for a
    // person.
    int runAlert(const WorkflowAlert&) override { return 1; }
    bool chooseImportFiles(const ImportPanelRequest&, std::function<void(QStringList)>) override { return false; }
    std::optional<QString> chooseSaveLocation(const QString&, const QString&) override { return std::nullopt; }
    // Hands out whatever folder the benchmark set last; main changes it before each export so that
    // rounds write to separate places.
    std::optional<QString> chooseExportFolder(const FolderPanelRequest&) override { return folder; }
    void printPDF(const QByteArray&, const QString&, bool, std::function<void(const QString&)>) override {}
    void playSound(GradingSoundCue) override {}
    void inspectSpreadsheet(const QString&) override {}
    QString folder;
};

// Spins the event loop until `done`, with a 1 ms timer on the UI thread; the longest gap between
// two of its ticks beyond its interval is the longest stall.
double longestStall(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // The first gap is counted from here, before the timer starts, so a block ahead of the first
    // tick shows up as well.
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer watchdog;
    watchdog.setTimerType(Qt::PreciseTimer);
    watchdog.setInterval(1);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        // The timer's own 1 ms is taken off the gap: ticks at 10.0 ms and 17.5 ms are 7.5 ms apart
        // and count as a stall of 6.5 ms.
        worst = std::max(worst, double(now - last) / 1e6 - 1.0);
        last = now;
    });
    watchdog.start();
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QCoreApplication::processEvents();
    const qint64 now = clock.nsecsElapsed();
    // The stretch since the last tick is counted too. Without it, a long block in the very handler
    // that makes `done` true could end the loop unmeasured.
    return std::max(worst, double(now - last) / 1e6 - 1.0);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the application object exists, because Qt chooses its platform plugin in that
    // constructor. A value from the environment is overwritten, so runs do not open windows.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString data = QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");
    const QStringList scans{data + "/scans-a4.pdf", data + "/scans-a3-booklet.pdf"};
    for (const QString& path : scans)
        if (!QFile::exists(path)) {
            std::printf("missing %s\n", qPrintable(path));
            return 1;
        }

    MarkingDocument value;
    ProjectDocument document(value);
    WindowState state;
    BenchPresenter presenter;
    BackgroundTasks tasks;
    // Declared after the document, state, presenter and tasks it is given, so it is destroyed
    // before them.
    WorkflowActions actions(document, state, presenter, tasks);

    // --- Import: both scans dropped at once, read, split and installed.
    QElapsedTimer importClock;
    // Started before the files are handed over, so the import time covers reading them as well as
    // splitting and installing.
    importClock.start();
    QList<DroppedItem> items;
    for (const QString& path : scans)
        items.append(DroppedItem{QUrl::fromLocalFile(path), {}, {}});
    bool delivered = false;
    QObject receiver;
    // The import has two stages: the dropped items are first turned into an outcome, which this
    // callback then passes to the actions.
    PDFImportTarget::importItems(items, true, true, &receiver, [&](PDFDropOutcome outcome) {
        delivered = true;
        actions.importDroppedPDFs(std::move(outcome), InputKind::scan);
    });
    // Both conditions are needed: the importing flag says nothing about an import that has not
    // begun, and `delivered` alone would stop the wait while the actions are still at work.
    const double stall = longestStall([&] { return delivered && !state.importingProjectPDFs; });
    const double importMs = bench::msSince(importClock);
    // Two dropped files must give two scans; timings of a partial import would mean nothing.
    if (state.failure || document.project().scans.size() != 2) {
        std::printf("import failed: %s\n", qPrintable(state.failure.value_or("no scans")));
        return 1;
    }
    // Used only in the printed report, to show how much was imported.
    qint64 pageCount = 0;
    for (const ScanFile& s : document.project().scans)
        pageCount += s.pages().size();

    // --- A graded class: one pupil per linking sheet, a mark, a comment and a score on each page.
    Project graded = document.project();
    // The single question's name "1" is the key that the marks and scores below use, so they must
    // stay the same.
    graded.questions = {Question{QUuid::createUuid(), QStringLiteral("1"), 4}};
    int n = 0;
    // `n` numbers the pupils from 1 and ends as the pupil count printed in the report.
    for (const QList<PageRef>& sheet : BookletSupport::linkingSheets(graded)) {
        Student s = Student::create(QStringLiteral("Leerling %1").arg(++n));
        s.setPages(sheet);
        for (const PageRef& page : sheet) {
            ErrorMark m = ErrorMark::create(QStringLiteral("1"), page, 0.4, 0.5);
            m.kind = CorrectionMarkKind::deduction;
            m.comment = QStringLiteral("Let op de eenheid");
            s.marks.append(m);
        }
        s.scores.insert(QStringLiteral("1"), 3);
        graded.students.append(s);
    }
    // The whole value is copied and only its project replaced, so the other parts of the document
    // keep what the import left there.
    MarkingDocument gradedValue = document.value();
    gradedValue.project = graded;
    document.write(gradedValue);

    QTemporaryDir dir;
    presenter.folder = dir.filePath("export");
    QDir().mkpath(presenter.folder);
    // Both measured alternately, seven times each, on a machine shared with other work: medians.
    QStringList sources;
    for (qsizetype i = 0; i < scans.size(); ++i) {
        sources.append(dir.filePath(QStringLiteral("in-%1.pdf").arg(i)));
        // The file object lives for one pass of the loop, and its destructor flushes and closes
        // it, so the data is complete on disk before qpdf reads it. The bytes come from the
        // imported document, outside the timed part.
        QFile f(sources.last());
        f.open(QIODevice::WriteOnly);
        f.write(document.project().scans[i].data());
    }
    QList<double> exports, copies, exportStalls;
    for (int round = 0; round < 7; ++round) {
        // A new folder each round keeps the file count below honest: files left by an earlier
        // round cannot make up for missing ones.
        presenter.folder = dir.filePath(QStringLiteral("export-%1").arg(round));
        QDir().mkpath(presenter.folder);
        QElapsedTimer exportClock;
        exportClock.start();
        actions.exportPDF();
        // The export goes on after exportPDF() returns, so this waits until no exporting task is
        // listed. The task must be listed by the time the call returns, or the wait ends at once.
        // The stall covers only this wait, while the export clock includes the call itself.
        exportStalls.append(longestStall([&] {
            return std::none_of(tasks.entries().cbegin(), tasks.entries().cend(), [](const auto& e) {
                return e.activity.kind == BackgroundTaskActivity::Kind::exporting;
            });
        }));
        exports.append(bench::msSince(exportClock));
        // One PDF per scan file is expected, hence two files for the two scans.
        if (state.failure || QDir(presenter.folder).entryList(QDir::Files).size() != 2) {
            std::printf("export failed: %s\n", qPrintable(state.failure.value_or("files missing")));
            return 1;
        }
        QElapsedTimer copyClock;
        copyClock.start();
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QProcess qpdf;
            qpdf.setStandardInputFile(QProcess::nullDevice());
            // The range 1-z selects the first through the last page, and the lone -- closes the
            // page selection before the output name. Output names repeat, so each round replaces
            // the previous copies.
            qpdf.start(QStringLiteral("qpdf"), {sources[i], QStringLiteral("--pages"), sources[i], QStringLiteral("1-z"),
                                                QStringLiteral("--"), dir.filePath(QStringLiteral("copy-%1.pdf").arg(i))});
            // Blocks this thread with no time limit; no watchdog is running here, so the wait does
            // not enter the stall figures. The time includes starting one qpdf process per file.
            qpdf.waitForFinished(-1);
            if (qpdf.exitStatus() != QProcess::NormalExit || qpdf.exitCode() != 0) {
                std::printf("qpdf failed: %s\n", qpdf.readAllStandardError().constData());
                return 1;
            }
        }
        copies.append(bench::msSince(copyClock));
    }
    // Takes the list by value, so sorting leaves the caller's order alone. Of seven values the one
    // at index 3 is returned.
    const auto median = [](QList<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double exportMs = median(exports);
    const double copyMs = median(copies);
    // The worst of all rounds rather than a median, since a single long freeze is what a user
    // would notice.
    const double exportStall = *std::max_element(exportStalls.cbegin(), exportStalls.cend());
    // Below 1 the export is faster than the copy: 60 ms against 80 ms gives 0.75, which is within
    // the 0.8 target.
    const double ratio = exportMs / copyMs;

    std::printf("import of the A4 scan and the A3 booklet (%lld pages): %8.1f ms\n", qlonglong(pageCount), importMs);
    std::printf("  longest UI-thread stall during the import:         %8.1f ms\n", stall);
    std::printf("A4 export, %d pupils, one PDF per scan file:         %8.1f ms (median of 7; longest UI stall %.1f ms)\n", n, exportMs,
                exportStall);
    std::printf("qpdf page copy of the same pages (baseline):         %8.1f ms (median of 7)\n", copyMs);
    // The targets are reported, not enforced: the exit status is 0 even when a figure is over its
    // limit, and 1 is kept for runs that could not be measured.
    std::printf("target import-ui-stall: %.1f <= 50 ms\n", stall);
    std::printf("target export-vs-qpdf-copy: %.2f <= 0.8 x\n", ratio);
    return 0;
}
