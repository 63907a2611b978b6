// Question placement of a generated class of 35 students, 25 questions and 300 scan pages with
// recognised text lines on every page: every student's linked and proposed ranges cold (worked
// out for a project whose analyses changed) and memoised (from linking values that hold every
// student's ranges, as the document's derived data does for an unchanged project). Baseline: one pass over
// every page's text lines that reads each line's text and box and tests the text for a leading
// question marker, the least work a placement from recognised text can do.
#include "bench/Timing.h"
#include "tests/support/PageAnalyses.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace zv;

namespace {

volatile qint64 sink = 0;

using bench::median;
using bench::msSince;

qint64 rangeCount(const ProjectQuestionRanges& ranges)
{
    qint64 n = 0;
    for (const auto& entry : ranges.students)
        n += entry.ranges.linked.size() + entry.ranges.proposed.size();
    return n;
}

} // namespace

int main()
{
    const Project project = test::placementClass(35, 25, 300);
    qint64 lines = 0;
    for (const PageAnalysis& a : project.ocr)
        lines += a.boxes ? a.boxes->size() : 0;

    constexpr int runs = 21;
    const double baseline = median(runs, [&](int) {
        qint64 n = 0;
        for (const PageAnalysis& a : project.ocr)
            for (const PDFTextBox& box : *a.boxes) {
                n += qint64(box.bounds.top() * 1000);
                if (StudentQuestionLocations::leadingMarker(box.text))
                    ++n;
            }
        sink = n;
    });

    const double bareRead = median(runs, [&](int) {
        qint64 n = 0;
        for (const PageAnalysis& a : project.ocr)
            for (const PDFTextBox& box : *a.boxes)
                n += box.text.size() + qint64(box.bounds.top() * 1000);
        sink = n;
    });

    // Cold: every run sees a copy whose analyses were changed, placed afresh.
    QList<Project> changed;
    for (int i = 0; i < runs; ++i) {
        Project copy = project;
        copy.ocr[copy.students[34].pages.back()].text = QStringLiteral("run %1").arg(i);
        changed.append(copy);
    }
    qint64 ranges = 0;
    const double cold = median(runs, [&](int i) { ranges = rangeCount(projectQuestionRanges(changed[i])); });
    changed.clear();

    const LinkingValues linking(project);
    projectQuestionRanges(linking);
    const double memoised = median(101, [&](int) { sink = projectQuestionRanges(linking).students.size(); });

    std::printf("placement: 35 students x 25 questions x 300 pages, %lld text lines, %lld linked and proposed ranges\n",
                qlonglong(lines), qlonglong(ranges));
    std::printf("  baseline: one pass over every page's text lines (text, box, leading-marker test): %.3f ms\n", baseline);
    std::printf("  (for comparison, the same pass without the marker test: %.3f ms)\n", bareRead);
    std::printf("  all students' linked and proposed ranges, cold: %.3f ms (%.1f x baseline)\n", cold, cold / baseline);
    std::printf("  all students' linked and proposed ranges, memoised: %.4f ms\n", memoised);
    std::printf("target cold: %.1f <= 20 x baseline\n", cold / baseline);
    std::printf("target memoised: %.4f <= 1 ms\n", memoised);
    return 0;
}
