// Times the results calculation of a class of 35 students over 40 questions and a consistency check
// of every answer's score against its marks, each beside a baseline measured in the same run.
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Model/Student.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zv;

namespace {

constexpr int studentCount = 35;
constexpr int questionCount = 40;
// Samples taken for each measure. It must stay above zero, since the median is read at index runs
// / 2.
constexpr int runs = 400;

// Calls work once per sample and times each call on its own, so work has to be repeatable:
// whatever it accumulates must be reset inside it or be meant to grow over all 400 calls.
template <class F> double medianMilliseconds(F&& work)
{
    std::vector<double> times;
    times.reserve(runs);
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Only the middle element has to be in its sorted place, so a full sort isn't needed. With 400
    // samples this is index 200, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

struct Class {
    QList<Question> questions;
    QList<Student> students;
};

// A graded class: deductive answers carry crosses, additive ones ticks, and the scores agree.
Class makeClass()
{
    // The fixed seed gives the same points, scores and marks on every run, which keeps timings
    // comparable. An extra draw anywhere below shifts all later ones. The ids come from createUuid
    // and still differ.
    QRandomGenerator random(4242);
    const QString categories[] = {QStringLiteral("R"), QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("I")};
    Class c;
    for (int q = 0; q < questionCount; ++q) {
        Question question;
        question.id = QUuid::createUuid();
        // Two parts per number: q = 0 gives 1a, q = 1 gives 1b, q = 39 gives 20b. The numbers must
        // be unique because scores are keyed by them.
        question.number = QString::number(q / 2 + 1) + (q % 2 ? QStringLiteral("b") : QStringLiteral("a"));
        question.maxPoints = 1 + random.bounded(6);
        question.category = categories[q % 4];
        c.questions.append(question);
    }
    const PageRef page{QUuid::createUuid(), 0};
    for (int s = 0; s < studentCount; ++s) {
        Student student;
        student.id = QUuid::createUuid();
        student.name = QStringLiteral("Leerling %1").arg(s + 1);
        student.pages = {page};
        for (const Question& q : c.questions) {
            // About one answer in 40 is not attempted and gets neither a score nor marks.
            if (random.bounded(40) == 0) {
                student.notAttempted = student.notAttempted.value_or(QSet<QString>()) << q.number;
                continue;
            }
            // The upper bound is exclusive, so the + 1 makes full marks possible.
            const qint64 score = random.bounded(int(q.maxPoints + 1));
            const bool additive = random.bounded(2) == 0;
            // One mark per point: a score of 3 out of 5 gives 3 ticks if additive, or 2 crosses if
            // deductive.
            const qint64 glyphs = additive ? score : q.maxPoints - score;
            for (qint64 g = 0; g < glyphs; ++g) {
                ErrorMark mark = ErrorMark::create(q.number, page, 0.5, 0.1 + 0.01 * double(g));
                mark.kind = additive ? CorrectionMarkKind::addition : CorrectionMarkKind::deduction;
                if (additive)
                    mark.creationOrder = quint64(g + 1);
                student.marks.append(mark);
            }
            student.scores.insert(q.number, score);
        }
        c.students.append(student);
    }
    return c;
}

} // namespace

int main()
{
    const Class c = makeClass();

    // Inputs as the results view builds them: awarded points, 0 for a question not attempted.
    QList<ResultsQuestion> questions;
    for (const Question& q : c.questions)
        questions.append({q.number, q.maxPoints, q.category});
    QList<ResultsStudent> students;
    qint64 markCount = 0;
    for (const Student& s : c.students) {
        ResultsStudent r{s.name, s.scores, s.notAttempted.value_or(QSet<QString>())};
        // The zeros go into the copy in r, so the students in c, which the consistency check
        // reads, keep no score for these questions.
        for (const QString& n : r.notAttempted)
            r.scores.insert(n, 0);
        students.append(r);
        markCount += s.marks.size();
    }

    // Volatile, so the compiler can't drop the timed work as unused.
    volatile double sink = 0;
    const double summary = medianMilliseconds([&] {
        const ResultsReport report = ResultsSummary::calculate(questions, students, 1.0);
        sink = sink + report.averagePoints.value_or(0);
    });
    // 35 x 40 = 1400 lookups per call, without any further calculation.
    const double scoreBaseline = medianMilliseconds([&] {
        qint64 sum = 0;
        for (const ResultsStudent& s : students)
            for (const ResultsQuestion& q : questions)
                sum += s.scores.value(q.number);
        sink = sink + double(sum);
    });

    qint64 inconsistent = 0;
    const double check = medianMilliseconds([&] {
        // Reset on every call, so the printed count is that of one pass and not the sum of 400.
        inconsistent = 0;
        for (const Student& s : c.students)
            for (const Question& q : c.questions)
                inconsistent += gradingInconsistencies(s, q.number, q.maxPoints).isEmpty() ? 0 : 1;
    });
    // Visits each mark once, while the check above is handed the whole student again for each of
    // the 40 questions.
    const double markBaseline = medianMilliseconds([&] {
        qint64 glyphs = 0;
        for (const Student& s : c.students)
            for (const ErrorMark& m : s.marks)
                glyphs += m.drawsCorrectionGlyph() ? 1 : 0;
        sink = sink + double(glyphs);
    });

    std::printf("ResultsSummary.calculate, %d students x %d questions: %.4f ms (target < 1 ms); "
                "baseline, one lookup of every score: %.4f ms\n",
                studentCount, questionCount, summary, scoreBaseline);
    std::printf("Consistency check of every answer (%d answers, %lld marks, %lld inconsistent): %.4f ms; "
                "baseline, one pass over every mark: %.4f ms\n",
                studentCount * questionCount, static_cast<long long>(markCount), static_cast<long long>(inconsistent),
                check, markBaseline);
    return 0;
}
