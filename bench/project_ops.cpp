// Times the derived values of a project that the window asks for on every redraw, over a
// generated class of 35 students, 25 questions and 300 scan pages. Baseline: one pass that reads
// every score and mark of the class, the least work any of these counts can do. Also the
// difference a write reports, and a value read back from the per-revision store.
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Session/ProjectChange.h"
#include "Zervikon/Session/ProjectDerivedData.h"
#include "tests/support/ProjectBuilder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zv;

namespace {

// Writes to a volatile must be carried out, so the compiler cannot drop a measured computation as
// unused.
volatile qint64 sink = 0;

// Median time of one call in microseconds, over batches that each run for a few milliseconds.
template <class F> double microseconds(F&& f)
{
    using clock = std::chrono::steady_clock;
    // Doubled until a batch takes more than 5 ms, which makes the clock's own cost and resolution
    // negligible. A call of 3 us stops at 2048 per batch, about 6.1 ms, as 1024 take only 3.1 ms.
    int perBatch = 1;
    for (;;) {
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i)
            f();
        // The cap of 1 << 20 calls ends the search even for a call that takes next to no time.
        if (clock::now() - t0 > std::chrono::milliseconds(5) || perBatch >= (1 << 20))
            break;
        perBatch *= 2;
    }
    // The calls made while finding the batch size are not counted, but they warm the caches for
    // these fifteen batches.
    std::vector<double> batches;
    for (int b = 0; b < 15; ++b) {
        const auto t0 = clock::now();
        for (int i = 0; i < perBatch; ++i)
            f();
        // Gives the mean of one batch as a fractional number of microseconds, so calls far below 1
        // us don't round to zero.
        batches.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count() / perBatch);
    }
    std::sort(batches.begin(), batches.end());
    // With 15 batches this is index 7, the exact middle, so a few batches disturbed by other load
    // don't shift the result.
    return batches[batches.size() / 2];
}

} // namespace

int main()
{
    const Project project = test::generatedClass(35, 25, 300);
    // Refers into `project`, which is const and outlives every lambda that uses it.
    const Student& student = project.students[17];

    // The sum has no meaning of its own; it only forces each score and each mark's question to be
    // read.
    const double baseline = microseconds([&] {
        qint64 total = 0;
        for (const Student& s : project.students) {
            for (auto it = s.scores.cbegin(); it != s.scores.cend(); ++it)
                total += *it;
            for (const ErrorMark& m : s.marks)
                total += m.questionID.size();
        }
        sink = total;
    });

    struct Figure {
        const char* name;
        const char* target; // the figure's name in its target line
        double us;
    };
    std::vector<Figure> figures;
    // Measures at once and stores just the number, so the lambdas may capture locals by reference.
    // The names are kept as bare pointers and must be string literals or live as long.
    auto time = [&](const char* name, const char* target, auto&& f) { figures.push_back({name, target, microseconds(f)}); };

    // The placement is worked out again in every call, so its construction is counted along with
    // the 25 lookups.
    time("per-student ranges (25 questions, one student)", "student_ranges", [&] {
        const auto placement = studentQuestionPlacement(project, student, student.pages);
        qint64 n = 0;
        for (const Question& q : project.questions)
            n += placement.linkedRange(q.number).has_value();
        sink = n;
    });
    time("allPages", "all_pages", [&] { sink = project.allPages().size(); });
    time("workflowStudents", "workflow_students", [&] { sink = project.workflowStudents().size(); });
    time("participation (participatesInGrading, requiresQuestionLinking)", "participation", [&] {
        qint64 n = 0;
        for (const Student& s : project.students)
            n += s.participatesInGrading() + s.requiresQuestionLinking();
        sink = n;
    });
    time("assessmentCounts", "assessment_counts", [&] { sink = project.assessmentCounts().completed; });
    time("question isFullyGraded (all 25 questions)", "question_fully_graded", [&] {
        qint64 n = 0;
        for (const Question& q : project.questions)
            n += q.isFullyGraded(project.students);
        sink = n;
    });
    time("assignmentSetCounts", "assignment_set_counts", [&] { sink = assignmentSetCounts(project).completed; });
    time("studentLinkCounts (whole class)", "student_link_counts", [&] { sink = studentLinkCounts(project).questions; });

    // Both changed copies are made before the timing, so only the comparison is measured. Here one
    // student differs from `project`, by a single added mark.
    Project oneMark = project;
    oneMark.students[17].marks.append(test::mark(project.questions[3].number, student.pages.first()));
    // The opposite extreme: a score for the first question is written on all 35 students, and an
    // existing one is replaced.
    Project everyScore = project;
    for (Student& s : everyScore.students)
        s.scores.insert(project.questions[0].number, 1);
    time("change of a write: one mark added", "change_one_mark", [&] { sink = ProjectChange::between(project, oneMark).pages.size(); });
    time("change of a write: a score on every student", "change_every_score",
         [&] { sink = ProjectChange::between(project, everyScore).students.size(); });
    // Created once outside the lambda. The first request falls in the search for the batch size,
    // so the timed batches see only repeated requests on the same object.
    const ProjectDerivedData derived(project);
    time("studentLinkCounts from the per-revision store", "stored_student_link_counts", [&] { sink = derived.studentLinkCounts().questions; });

    std::printf("project_ops: 35 students x 25 questions x 300 pages; budget 1000 us per value\n");
    std::printf("  %-66s %9.2f us\n", "baseline: read every score and mark of the class", baseline);
    for (const Figure& f : figures)
        std::printf("  %-66s %9.2f us  (%5.1fx baseline)\n", f.name, f.us, f.us / baseline);
    // The baseline gets no target line; it serves only as the divisor in the table above.
    for (const Figure& f : figures)
        std::printf("target %s: %.2f <= 1000 us\n", f.target, f.us);
    return 0;
}
