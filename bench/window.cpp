// Times what a project window derives from its state and the project on every redraw, over a
// generated class of 35 students, 25 questions and 300 scan pages with both reference documents.
// Baseline: one pass over every student's pages and scores. Each value is timed cold (the first
// ask at a new revision; the document's linking values, such as the linking groups and each
// student's question ranges, stay warm as they do in a running window for what a change leaves
// alone) and memoised (asked again at the same revision), then one project write
// (a changed copy and its undo snapshot) with the memory it costs beside a 64 MB scan.
#include "Zervikon/ProjectWindow/WindowDerivedData.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WorkspacePosition.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"

#include <QGuiApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <vector>

using namespace zv;
using namespace zv::WindowLookups;

namespace {

volatile qint64 sink = 0;

// Median time of one call in microseconds, over batches that each run for a few milliseconds.
template <class F> double microseconds(F&& f)
{
    using clock = std::chrono::steady_clock;
    int perBatch = 1;
    for (;;) {
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i)
            f();
        if (clock::now() - t0 > std::chrono::milliseconds(4) || perBatch >= (1 << 18))
            break;
        perBatch *= 2;
    }
    std::vector<double> batches;
    for (int b = 0; b < 11; ++b) {
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i)
            f();
        batches.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count() / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    return batches[batches.size() / 2];
}

// Resident memory in kB.
qint64 residentKB()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
    Project project = test::generatedClass(35, 25, 300);
    project.exercise = test::blankPdf(6);
    project.solution = test::blankPdf(4);

    WindowState state;
    state.workStep = WorkStep::marking;
    state.studentID = project.students[17].id;
    state.questionNumber = project.questions[6].number;
    for (int q = 0; q < project.questions.size(); q += 2)
        state.solutionSections.insert(project.questions[q].number, {{q % 4, QRectF(0, 0.1 * (q % 8), 1, 0.1)}});
    state.completedReferenceRequests.insert(InputKind::solution, referenceRequest(project, InputKind::solution));
    const PDFViewMap views;
    const QList<PageRef> ownPages = project.students[17].pages;

    const double baseline = microseconds([&] {
        qint64 total = 0;
        for (const Student& s : project.students) {
            total += s.pages.size();
            for (auto it = s.scores.cbegin(); it != s.scores.cend(); ++it)
                total += *it;
        }
        sink = total;
    });

    struct Figure {
        const char* name;
        double cold, memoised;
    };
    std::vector<Figure> figures;
    // What the document's derived data hands the window for an unchanged project.
    std::optional<LinkingValues> kept;
    kept.emplace(project);
    const LinkingValues& linking = *kept;
    WindowDerivedData memo;
    quint64 revision = 1;
    // Cold: a new revision for every call; memoised: the same revision again.
    auto time = [&](const char* name, auto&& ask) {
        const double cold = microseconds([&] { ask(++revision); });
        ask(++revision);
        const double memoised = microseconds([&] { ask(revision); });
        figures.push_back({name, cold, memoised});
    };
    time("orderedScanPages", [&](quint64 r) { sink = memo.orderedScanPages(linking, r).size(); });
    time("gradingPages (selected student)", [&](quint64 r) { sink = memo.gradingPages(linking, r, state).size(); });
    time("gradingWorkflowStudents (by surname)", [&](quint64 r) {
        WindowState byName = state;
        byName.studentSort = StudentSort::surname;
        sink = memo.gradingWorkflowStudents(linking, r, byName).size();
    });
    time("readiness", [&](quint64 r) { sink = memo.readiness(linking, r).assessmentCount; });
    time("referencePlacement (25 questions x 2 documents)", [&](quint64 r) {
        qint64 n = 0;
        for (const Question& q : project.questions)
            for (const InputKind kind : {InputKind::solution, InputKind::exercise})
                n += memo.referencePlacement(linking, r, state, q, kind).has_value();
        sink = n;
    });
    time("linkingProgress", [&](quint64 r) { sink = memo.linkingProgress(linking, r, state).completed; });
    time("workspaceCounts (all five steps)", [&](quint64 r) {
        qint64 n = 0;
        for (const WorkStep step : allWorkSteps)
            n += memo.workspaceCounts(linking, r, state, step).completed;
        sink = n;
    });
    time("canMarkOn (every page of the student)", [&](quint64 r) {
        qint64 n = 0;
        for (const PageRef& p : ownPages)
            n += memo.canMarkOn(linking, r, state, p);
        sink = n;
    });

    // Values read straight from the state, the project and its linking values (no memo of their own).
    struct Direct {
        const char* name;
        double us;
    };
    std::vector<Direct> direct;
    auto once = [&](const char* name, auto&& f) { direct.push_back({name, microseconds(f)}); };
    once("student + question + activeGradingMethod", [&] {
        sink = qint64(student(project, state) != nullptr) + qint64(question(project, state) != nullptr) +
               qint64(activeGradingMethod(project, state));
    });
    once("scanTargetPage + currentPage (grade step)", [&] { sink = currentPage(linking, state, views).has_value(); });
    once("canMark + canAwardMaximum + canSetNotAttempted", [&] {
        sink = canMark(linking, state, views) + canAwardMaximum(linking, state, views) + canSetNotAttempted(project, state);
    });
    once("preferredReferencePage (both documents)", [&] {
        sink = preferredReferencePage(project, state, InputKind::solution) +
               preferredReferencePage(project, state, InputKind::exercise);
    });
    once("infoSnapshot (grade step)", [&] { sink = infoSnapshot(linking, state, views).question.has_value(); });
    once("workspacePosition capture", [&] { sink = WorkspacePosition::capture(state).sort.has_value(); });

    // One write: a changed copy of the document and its undo snapshot, beside a 64 MB scan. The
    // project changes, so its linking values go.
    kept.reset();
    const qsizetype scanBytes = 64 << 20;
    project.scans.first().setData(QByteArray(scanBytes, '\x01'));
    MarkingDocument value;
    value.project = project;
    ProjectDocument document(value);
    const char* scanAddress = document.project().scans.first().data().constData();
    const int writes = 200;
    const qint64 before = residentKB();
    std::vector<double> writeTimes;
    for (int i = 0; i < writes; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        MarkingDocument copy = document.value();
        copy.project.students[i % 35].scores.insert(project.questions[i % 25].number, i % 4);
        copy.project.students[i % 35].marks.append(test::mark(project.questions[i % 25].number, copy.project.students[i % 35].pages.first()));
        document.write(copy, QStringLiteral("Score"));
        writeTimes.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const qint64 growth = residentKB() - before;
    std::sort(writeTimes.begin(), writeTimes.end());
    const double writeMs = writeTimes[writeTimes.size() / 2];
    const bool shared = document.project().scans.first().data().constData() == scanAddress;

    std::printf("window: 35 students x 25 questions x 300 pages, exercise and solution PDFs\n");
    std::printf("  %-56s %10.2f us\n", "baseline: one pass over every student's pages and scores", baseline);
    std::printf("  %-56s %10s %10s\n", "memoised per revision", "cold us", "memo us");
    for (const Figure& f : figures)
        std::printf("  %-56s %10.2f %10.3f  (memo %5.2fx baseline)\n", f.name, f.cold, f.memoised, f.memoised / baseline);
    std::printf("  %-56s %10s\n", "read directly", "us");
    for (const Direct& d : direct)
        std::printf("  %-56s %10.2f  (%5.1fx baseline)\n", d.name, d.us, d.us / baseline);
    std::printf("  %-56s %10.3f ms (median of %d)\n", "one write: changed copy + undo snapshot", writeMs, writes);
    std::printf("  memory: %d writes with %d undo steps beside a %lld MB scan grew the resident set by %lld kB "
                "(%.1f kB a write); scan bytes shared with the first value: %s\n",
                writes, document.undoStack().count(), qint64(scanBytes >> 20), growth, double(growth) / writes,
                shared ? "yes" : "no");
    for (const Figure& f : figures)
        std::printf("target %s: %.3f <= 1000 us\n", f.name, f.memoised);
    for (const Direct& d : direct)
        std::printf("target %s: %.3f <= 1000 us\n", d.name, d.us);
    std::printf("target project write: %.3f <= 5 ms\n", writeMs);
    std::printf("target memory per write: %.1f <= %lld kB\n", double(growth) / writes, qint64(scanBytes >> 10) / 64);
    return 0;
}
