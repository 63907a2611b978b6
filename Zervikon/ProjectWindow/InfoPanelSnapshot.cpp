/*
 * Turns project data into the finished text of the info panel, so the result holds no pointers
 * back into the project. Control enters through `of`, which resolves the ids of a request to
 * records and hands them to the builder for the requested step, or through a builder directly.
 * Overloads that take a `Project` wrap it in a `LinkingValues` and forward, while the others share
 * the values their caller already has. Grade settings and number formatting go through the helpers
 * below, so the grading and analysis views fall back to the same defaults and show a missing value
 * the same way.
 */
#include "Zervikon/ProjectWindow/InfoPanelSnapshot.h"

#include "Platform/Text/ShownText.h"

#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Model/ScanFile.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/Results/ResultsSummary.h"

#include <algorithm>

namespace zv {

namespace {

using Row = InfoPanelSnapshot::Row;
using Section = InfoPanelSnapshot::Section;

const QString infoEmDash = QStringLiteral("\u2014");

QString infoPair(qint64 a, qint64 b) { return QString::number(a) + QLatin1Char('/') + QString::number(b); }

// Only an absent value becomes a dash; a real zero is still printed as a number.
QString infoFormatted(std::optional<double> value, int digits)
{
    return value ? DisplayNumbers::fixed(*value, digits) : infoEmDash;
}

// Resolves the optional grade settings once, so that the calculation and the rows naming the
// method and norm can't disagree. Unset fields give norm 0.5, the cito method and grades that are
// not final.
struct InfoGradeSettings {
    double norm = 0.5;
    ProvisionalGradeMethod method = ProvisionalGradeMethod::cito;
    bool final = false;

    explicit InfoGradeSettings(const Project& p)
        : norm(p.provisionalNorm.value_or(0.5)), method(p.provisionalGradeMethod.value_or(ProvisionalGradeMethod::cito)),
          final(p.gradesFinalized.value_or(false))
    {
    }
    QString methodName() const
    {
        // Any method other than `standard` is shown as Cito.
        return method == ProvisionalGradeMethod::standard ? QStringLiteral("Standaard") : QStringLiteral("Cito");
    }
    QString normText() const { return DisplayNumbers::fixed(norm, 2); }
};

// No student gives no comment at all, while a student without a comment gives an entry with empty
// text. The two compare as different snapshots.
std::optional<InfoPanelSnapshot::StudentComment> infoComment(const Student* student)
{
    if (!student)
        return std::nullopt;
    return InfoPanelSnapshot::StudentComment{student->id, student->generalComment.value_or(QString())};
}

// The distinct question labels still suggested for a page by its recognition result.
qint64 infoSuggestedQuestionCount(const Project& project, const PageRef& page, const PageAnalysis& analysis)
{
    // Labels reach this set from two sources, direct anchors and text lines; as a set it counts a
    // label found by both once.
    QSet<QString> labels;
    // A rectangle counts only when clipping it to the page still yields a fragment.
    const auto exists = [&](const QRectF& rect) {
        return QuestionFragment<PageRef>{page, rect}.clippedToPage().has_value();
    };
    if (analysis.proposedQuestionAnchors)
        for (auto it = analysis.proposedQuestionAnchors->cbegin(); it != analysis.proposedQuestionAnchors->cend(); ++it)
            if (exists(it.value()))
                labels.insert(it.key());
    QMap<QString, qint64> lines = analysis.suggestedQuestionLineIndices.value_or(QMap<QString, qint64>());
    if (analysis.proposedQuestionLineIndices)
        for (auto it = analysis.proposedQuestionLineIndices->cbegin(); it != analysis.proposedQuestionLineIndices->cend(); ++it)
            lines.insert(it.key(), it.value());
    // Without boxes the count is 0, so the range check below rejects every index and
    // `analysis.boxes` is never dereferenced while empty.
    const qsizetype boxCount = analysis.boxes ? analysis.boxes->size() : 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        if (it.value() < 0 || it.value() >= boxCount)
            continue;
        // A valid line index is not enough: the label must also be located in that box, at a place
        // that exists on the page.
        const auto anchor = StudentQuestionLocations::labelAnchor(analysis.boxes->at(it.value()), it.key());
        if (anchor && exists(*anchor))
            labels.insert(it.key());
    }
    // Subtracting last removes suppressed labels whichever source added them. A page without an
    // entry yields an empty set and loses nothing.
    if (project.suppressedStudentQuestionPages)
        labels.subtract(project.suppressedStudentQuestionPages->value(page));
    return labels.size();
}

} // namespace

InfoPanelSnapshot InfoPanelSnapshot::marking(const Project& project, const Student* student, const Question* question)
{
    // The temporary lives until the call returns, which is long enough because the snapshot keeps
    // only its own values.
    return marking(LinkingValues(project), student, question);
}

InfoPanelSnapshot InfoPanelSnapshot::marking(const LinkingValues& values, const Student* student, const Question* question)
{
    const Project& project = values.project();
    InfoPanelSnapshot s;
    s.title = QStringLiteral("Zervikon");
    // Without a student the snapshot has just a title and context: no comment and no sections.
    if (!student) {
        s.context = QStringLiteral("Geen leerling");
        return s;
    }
    const InfoGradeSettings grades(project);
    // Only questions with awarded points enter the first three totals. With maxima 4, 6 and 5 and
    // awards of 3 and 5 on the first two, `awarded` is 8, `assessedMaximum` 10 and `allMaximum`
    // 15.
    qint64 assessed = 0, awarded = 0, assessedMaximum = 0, allMaximum = 0;
    for (const Question& q : project.questions) {
        allMaximum += q.maxPoints;
        if (const auto points = student->awardedPoints(q.number)) {
            ++assessed;
            awarded += *points;
            assessedMaximum += q.maxPoints;
        }
    }
    const qint64 questionCount = project.questions.size();
    // Final grades measure against every question, so unassessed ones weigh as missed points: 8 of
    // 15 in the example above. Provisional ones measure against assessed questions only, 8 of 10.
    // With nothing assessed the maximum is 0 in both cases.
    const qint64 gradeMaximum = assessed > 0 && grades.final ? allMaximum : assessedMaximum;
    const std::optional<double> grade =
        ResultsSummary::provisionalGrade(awarded, gradeMaximum, grades.norm, grades.method);

    const QList<PageRef> ordered = values.orderedPages(*student);
    const StudentQuestionRanges placement = values.ranges(*student, ordered);
    // The two counts are independent, so a question that is linked and also marked as not
    // attempted adds to both.
    qint64 linked = 0, notAttempted = 0;
    for (const Question& q : project.questions) {
        if (placement.linkedRange(q.number))
            ++linked;
        if (student->isNotAttempted(q.number))
            ++notAttempted;
    }
    qint64 markComments = 0;
    // A mark whose comment is present but empty is not counted as commented.
    for (const ErrorMark& m : student->marks)
        if (m.comment && !m.comment->isEmpty())
            ++markComments;

    s.context = question ? student->name + QStringLiteral(" \u00b7 ") + question->displayLabel() : student->name;
    s.studentComment = infoComment(student);

    // The score section starts expanded; the two detail sections below start collapsed.
    Section score{QStringLiteral("score"), QStringLiteral("Score"), {}, std::nullopt, true};
    // With nothing assessed the points row shows a dash instead of "0/0", while the question count
    // still reads like "0/3".
    score.rows << Row{QStringLiteral("Beoordeelde punten"), assessed > 0 ? infoPair(awarded, assessedMaximum) : infoEmDash}
               << Row{QStringLiteral("Beoordeelde opgaven"), infoPair(assessed, questionCount)}
               << Row{grades.final ? QStringLiteral("Cijfer") : QStringLiteral("Voorlopige score"), infoFormatted(grade, 1)}
               << Row{QStringLiteral("Normering"), grades.methodName()}
               << Row{QStringLiteral("N-term"), grades.normText()};
    // The note appears only when a grade exists that rests on part of the questions, for example 2
    // of 3.
    if (grade && assessed < questionCount)
        score.detail = QStringLiteral("Op basis van %1 van %2 opgaven.").arg(assessed).arg(questionCount);

    Section points{QStringLiteral("pointsByQuestion"), QStringLiteral("Punten per opgave"), {}, std::nullopt, false};
    // A question without score text shows an en dash before its maximum, such as "–/4", which
    // keeps it apart from a score of 0.
    for (const Question& q : project.questions)
        points.rows << Row{q.displayLabel(), student->scoreText(q.number).value_or(QStringLiteral("\u2013")) +
                                                 QLatin1Char('/') + QString::number(q.maxPoints)};

    Section details{QStringLiteral("correctionDetails"), QStringLiteral("Correctiedetails"), {}, std::nullopt, false};
    details.rows << Row{QStringLiteral("Scanpagina\u2019s"), QString::number(ordered.size())}
                 << Row{QStringLiteral("Gekoppelde opgaven"), infoPair(linked, questionCount)}
                 << Row{QStringLiteral("Niet gemaakt (N)"), QString::number(notAttempted)}
                 << Row{QStringLiteral("Correctietekens"), QString::number(student->marks.size())}
                 << Row{QStringLiteral("Opmerkingen bij correctietekens"), QString::number(markComments)};
    s.sections = {score, points, details};
    return s;
}

// Builds one of two layouts: a reference document with the progress section, or the scan, student
// and progress. The progress numbers come from the caller and are not recalculated here.
InfoPanelSnapshot InfoPanelSnapshot::linking(const Project& project, const Student* student, const ScanFile* scan,
                                             std::optional<PageRef> page, std::optional<Reference> reference,
                                             bool assigningNames, ProgressCounts progress)
{
    InfoPanelSnapshot s;
    s.title = assigningNames ? QStringLiteral("Toewijzen") : QStringLiteral("Koppelen");
    Section main{assigningNames ? QStringLiteral("assignments") : QStringLiteral("links"),
                 assigningNames ? QStringLiteral("Toewijzen") : QStringLiteral("Koppelingen"),
                 {Row{assigningNames ? QStringLiteral("Toegewezen sets") : QStringLiteral("Gekoppelde opgaven"),
                      infoPair(progress.completed, progress.total)}},
                 std::nullopt,
                 true};
    // A reference takes precedence: any scan, page or student passed along is ignored, and no
    // student comment is set.
    if (reference) {
        s.context = reference->kind;
        // The index is 0-based, so index 0 of 3 reads "1/3". A count below 1 shows a dash.
        Section ref{QStringLiteral("reference"), QStringLiteral("Referentie"),
                    {Row{QStringLiteral("Pagina"), reference->count < 1 ? infoEmDash : infoPair(reference->index + 1, reference->count)}},
                    std::nullopt, true};
        s.sections = {ref, main};
        return s;
    }
    if (scan) {
        Section sc{QStringLiteral("scan"), QStringLiteral("Scan"), {}, std::nullopt, true};
        sc.rows << Row{QStringLiteral("Bestand"), text::shownName(scan->name)}
                << Row{QStringLiteral("Scanpagina\u2019s"), QString::number(scan->pages().size())};
        const QList<QList<qint64>> groups = scan->physicalSheetGroups();
        // Without sheet groups the row is left out rather than shown as 0.
        if (!groups.isEmpty()) {
            const QSet<qint64> removed = scan->removedPageIndices.value_or(QSet<qint64>());
            qint64 kept = 0;
            // A sheet counts while at least one of its pages is kept. With groups {0,1} and {2,3}
            // and pages 0, 2 and 3 removed, the result is 1.
            for (const QList<qint64>& g : groups)
                if (std::any_of(g.cbegin(), g.cend(), [&](qint64 i) { return !removed.contains(i); }))
                    ++kept;
            sc.rows << Row{QStringLiteral("Bladen"), QString::number(kept)};
        }
        if (page) {
            sc.rows << Row{QStringLiteral("Pagina"), infoPair(page->pageIndex + 1, scan->pageCount())};
            // A page without a recognition result gets no suggestion rows, which differs from a
            // recognised page with 0 suggestions.
            if (const auto it = project.ocr.constFind(*page); it != project.ocr.cend()) {
                // The list decides whenever it is present, even if empty; the single name is
                // consulted only without a list and then counts as 1.
                const qint64 names = it->suggestedNames ? it->suggestedNames->size() : it->suggestedName ? 1 : 0;
                sc.rows << Row{QStringLiteral("Naamsuggesties"), QString::number(names)}
                        << Row{QStringLiteral("Opgavesuggesties"), QString::number(infoSuggestedQuestionCount(project, *page, *it))};
            }
        }
        s.sections << sc;
    }
    s.context = student ? student->name : QStringLiteral("Geen leerling");
    s.studentComment = infoComment(student);
    s.sections << main;
    return s;
}

InfoPanelSnapshot InfoPanelSnapshot::analysis(const Project& project, qint64 assessedCount, qint64 assessmentCount)
{
    return analysis(LinkingValues(project), assessedCount, assessmentCount);
}

// Combines the caller's assessment progress with link counts and class results computed here. The
// project is first reduced to the plain question and student records that `ResultsSummary` takes.
InfoPanelSnapshot InfoPanelSnapshot::analysis(const LinkingValues& values, qint64 assessedCount, qint64 assessmentCount)
{
    const Project& project = values.project();
    const InfoGradeSettings grades(project);
    QList<ResultsQuestion> questions;
    for (const Question& q : project.questions)
        questions << ResultsQuestion{q.number, q.maxPoints, q.category};
    QList<ResultsStudent> students;
    for (const Student& st : project.students) {
        ResultsStudent r;
        r.name = st.name;
        // Questions without awarded points get no entry, so the calculation can tell them from a
        // score of 0. The `contains` test skips a question number that already has its score.
        for (const Question& q : project.questions)
            if (!r.scores.contains(q.number))
                if (const auto points = st.awardedPoints(q.number))
                    r.scores.insert(q.number, *points);
        r.notAttempted = st.notAttempted.value_or(QSet<QString>());
        students << r;
    }
    std::optional<ResultsReport> report;
    // A failed calculation leaves `report` empty instead of ending the build, so the progress
    // section and the grade settings are still shown.
    try {
        report = ResultsSummary::calculate(questions, students, grades.norm);
    } catch (const std::exception&) {
        // Counts show 0 and averages a dash.
    }
    std::optional<double> averageGrade;
    if (report) {
        double sum = 0;
        int count = 0;
        // Students without earned points or without a grade are left out of both sum and count.
        // Grades 6 and 8 plus one ungraded student average to 7, not to a third of 14.
        for (const ResultsStudentResult& r : report->students) {
            if (!r.earnedPoints)
                continue;
            if (const auto g = ResultsSummary::provisionalGrade(*r.earnedPoints, r.maxPoints, grades.norm, grades.method)) {
                sum += *g;
                ++count;
            }
        }
        // With no graded student this avoids dividing by zero, and the empty average shows as a
        // dash.
        if (count > 0)
            averageGrade = sum / count;
    }
    const Project::LinkCounts links = studentLinkCounts(values);

    InfoPanelSnapshot s;
    s.title = QStringLiteral("Analyseren");
    Section progress{QStringLiteral("progress"), QStringLiteral("Voortgang"),
                     {Row{QStringLiteral("Beoordeelde opgaven"), infoPair(assessedCount, assessmentCount)},
                      Row{QStringLiteral("Gekoppelde scanpagina\u2019s"), infoPair(links.pages, links.totalPages)},
                      Row{QStringLiteral("Gekoppelde opgaven"), infoPair(links.questions, links.totalQuestions)}},
                     std::nullopt, true};
    // The number of students comes from the project and not from the report, so it stays right
    // when the calculation failed.
    Section results{QStringLiteral("results"), QStringLiteral("Resultaten"),
                    {Row{QStringLiteral("Volledig nagekeken"),
                         infoPair(report ? report->completeStudentCount : 0, project.students.size())},
                     Row{grades.final ? QStringLiteral("Gemiddeld cijfer") : QStringLiteral("Gemiddeld voorlopig cijfer"),
                         infoFormatted(averageGrade, 1)},
                     Row{QStringLiteral("Gemiddelde punten"), infoFormatted(report ? report->averagePoints : std::nullopt, 1)},
                     Row{QStringLiteral("Normering"), grades.methodName()},
                     Row{QStringLiteral("N-term"), grades.normText()}},
                    std::nullopt, true};
    s.sections = {progress, results};
    return s;
}

InfoPanelSnapshot InfoPanelSnapshot::of(const Project& project, const WindowLookups::InfoSnapshotRequest& request)
{
    return of(LinkingValues(project), request);
}

// Ids that are absent or match nothing become null pointers, which the builders accept. The
// pointers refer to elements of the project's lists and are used only during this call.
InfoPanelSnapshot InfoPanelSnapshot::of(const LinkingValues& values, const WindowLookups::InfoSnapshotRequest& request)
{
    const Project& project = values.project();
    using Kind = WindowLookups::InfoSnapshotRequest::Kind;
    const Student* student = nullptr;
    // The search doesn't stop at a match, so with duplicate ids the last one wins; the question
    // and scan searches below work alike.
    if (request.student)
        for (const Student& s : project.students)
            if (s.id == *request.student)
                student = &s;
    switch (request.kind) {
    case Kind::marking: {
        const Question* question = nullptr;
        if (request.question)
            for (const Question& q : project.questions)
                if (q.number == *request.question)
                    question = &q;
        return marking(values, student, question);
    }
    case Kind::linking: {
        const ScanFile* scan = nullptr;
        if (request.scan)
            for (const ScanFile& f : project.scans)
                if (f.id == *request.scan)
                    scan = &f;
        std::optional<Reference> reference;
        // Fields are filled by position: title, 0-based page, page count.
        if (request.reference)
            reference = Reference{request.reference->title, request.reference->page, request.reference->pageCount};
        return linking(project, student, scan, request.page, reference, request.assigningNames, request.progress);
    }
    case Kind::analysis: return analysis(values, request.progress.completed, request.progress.total);
    }
    // Reached only when `kind` holds none of the values handled above; the snapshot is then empty.
    return {};
}

} // namespace zv
