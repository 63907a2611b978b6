// Times the assign step's list after one assignment, over a class of 35 students and one scan of
// 300 pages in sets of eight, every other set with a name proposal: the project write, then the
// rebuild of the scan-set and student rows at the new revision and their application to the
// list's item model, which emits only the rows that changed. Baseline: one pass over every page
// of every set.
#include "Zervikon/AssignStep/AssignListModel.h"
#include "Zervikon/AssignStep/AssignStepActions.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "bench/Timing.h"
#include "tests/support/AssignStepFixtures.h"
#include "tests/support/Fakes.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

using namespace zv;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // new projects draw the built-in exam paper
    constexpr int students = 35, pages = 300;
    MarkingDocument value;
    value.project = test::largeClassForAssigning(students, pages);
    ProjectDocument document(value);
    test::FakeAlerts alerts;
    QObject window;
    WindowState state;
    state.workStep = WorkStep::assignment;
    AssignStepCallbacks callbacks;
    callbacks.changeState = [&](const std::function<void(WindowState&)>& edit) { edit(state); };
    AssignStepActions actions(document, alerts, &window, [&]() -> const WindowState& { return state; }, callbacks);

    AssignListMemo memo;
    AssignListModel model;
    AssignListInputs inputs;
    const auto rebuild = [&] { model.setRows(memo.list(document.project(), document.revision(), inputs).rows); };
    rebuild();
    const qsizetype rowCount = model.rowCount();

    volatile qint64 sink = 0;
    const double baseline = bench::median(21, [&](int) {
        for (const auto& set : AssignScanSets::scanSets(document.project(), StudentSort::workbook))
            for (const PageRef& p : set.pages)
                sink = sink + p.pageIndex;
    });

    // Each round gives the next free set to the next student.
    QList<double> writes, rebuilds;
    qsizetype mostRows = 0, mostChanged = 0;
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    for (int round = 0; round < 30; ++round) {
        const QList<AssignmentScanSet> sets = memo.list(document.project(), document.revision(), inputs).sets;
        const AssignmentScanSet set = sets[round];
        const QUuid student = document.project().students[round].id;
        QElapsedTimer t;
        t.start();
        actions.assignScanSet(set, student, false);
        writes.append(bench::msSince(t));
        t.restart();
        rebuild();
        rebuilds.append(bench::msSince(t));
        const auto u = model.lastUpdate();
        mostRows = std::max(mostRows, u.changed + u.inserted + u.removed + u.moved);
        mostChanged = std::max(mostChanged, u.changed);
    }
    std::sort(writes.begin(), writes.end());
    std::sort(rebuilds.begin(), rebuilds.end());
    const double write = writes[writes.size() / 2], rows = rebuilds[rebuilds.size() / 2];
    const double worst = rebuilds.last();
    qint64 assigned = 0;
    for (const Student& s : document.project().students)
        assigned += s.pages.isEmpty() ? 0 : 1;

    std::printf("assign step: %d students x %d pages in sets of 8, %lld list rows, %lld students assigned\n", students,
                pages, qint64(rowCount), assigned);
    std::printf("  %-58s %10.3f ms\n", "baseline: one pass over every page of every set", baseline);
    std::printf("  %-58s %10.3f ms (median of %lld)\n", "assignment: one project write", write, qint64(writes.size()));
    std::printf("  %-58s %10.3f ms (median), %.3f ms worst\n", "rebuild of set and student rows + model update", rows,
                worst);
    std::printf("  %-58s %10lld rows (%lld changed in place), %d resets\n", "most rows emitted by one assignment",
                qint64(mostRows), qint64(mostChanged), resets);
    std::printf("target list rebuild after one assignment: %.3f <= 10 ms\n", rows);
    std::printf("target rows emitted per assignment: %lld <= 10 rows\n", qint64(mostRows));
    std::printf("target model resets: %d <= 0 resets\n", resets);
    return 0;
}
