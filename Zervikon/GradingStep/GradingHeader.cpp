/*
 * Resolves the window's selected student and question and derives from them what the header and
 * its score badge show. Badge events and boundary feedback are passed on only when their selection
 * equals the current one, so an effect does not play on another answer. The animation functions
 * keep no state: elapsed time becomes progress, progress becomes a pulse factor, and that factor
 * scales size and opacities.
 */
#include "Zervikon/GradingStep/GradingHeader.h"

#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/GradingStep/GradingSidebarModel.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace GradingHeader {

// With a maximum of 5, a missing student or score gives "–/5".
QString scoreLabel(const Student* student, const Question* question)
{
    if (!question)
        return QStringLiteral("–");
    const std::optional<QString> text = student ? student->scoreText(question->number) : std::nullopt;
    return text.value_or(QStringLiteral("–")) + QLatin1Char('/') + QString::number(question->maxPoints);
}

QString badgeLabel(const Project& project, const WindowState& state)
{
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);
    // Outside marking, or without a proposal for this question, the label falls through to the
    // recorded score.
    if (WindowLookups::marking(state) && student && question && student->automaticGradingProposals) {
        const auto it = student->automaticGradingProposals->constFind(question->number);
        if (it != student->automaticGradingProposals->constEnd()) {
            const QString points = it->revision.notAttempted ? QStringLiteral("N") : QString::number(it->revision.score);
            // The maximum comes from the question stored with the proposal, so score and maximum
            // belong together even if the project's question differs.
            return points + QLatin1Char('/') + QString::number(it->question.maxPoints);
        }
    }
    return scoreLabel(student, question);
}

// "7/10" gives "7"; a label without a slash, such as the lone dash, comes back whole.
QString numerator(const QString& label)
{
    const qsizetype slash = label.indexOf(QLatin1Char('/'));
    return slash < 0 ? label : label.left(slash);
}

// The student's ID is taken from the state as it stands, while the question's ID has to be found
// through the lookup.
GradingBadgeSelection selection(const Project& project, const WindowState& state)
{
    const Question* question = WindowLookups::question(project, state);
    return {state.studentID, question ? std::optional(question->id) : std::nullopt};
}

GradingBadgeSnapshot snapshot(const Project& project, const WindowState& state)
{
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);
    GradingBadgeSnapshot s;
    s.selection = selection(project, state);
    s.label = badgeLabel(project, state);
    if (student && question) {
        s.points = student->awardedPoints(question->number);
        s.notAttempted = student->isNotAttempted(question->number);
    }
    if (question)
        s.maximum = question->maxPoints;
    // Needs s.selection, which is filled in above.
    if (state.gradingBadgeEvent && state.gradingBadgeEvent->selection == s.selection)
        s.eventID = state.gradingBadgeEvent->id;
    s.method = WindowLookups::activeGradingMethod(project, state);
    return s;
}

bool studentComplete(const Project& project, const Student& student)
{
    return GradingSidebarRows::studentComplete(student, project.questions);
}

bool questionComplete(const Project& project, const WindowState& state, const Question& question)
{
    return GradingSidebarRows::questionComplete(question, WindowLookups::gradingWorkflowStudents(project, state));
}

GradingHeaderContent content(const Project& project, const WindowState& state)
{
    GradingHeaderContent c;
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);

    GradingHeadingLine studentLine, questionLine;
    studentLine.value.title = student ? student->name : GradingHeaderTexts::noStudent;
    if (student)
        studentLine.value.id = student->id.toString(QUuid::WithoutBraces);
    questionLine.value.title = question ? question->displayLabel() : GradingHeaderTexts::noQuestion;
    if (question)
        questionLine.value.id = question->id.toString(QUuid::WithoutBraces);

    // The list serves both the student's position and the question's completion, so it is fetched
    // once.
    const QList<Student> taking = WindowLookups::gradingWorkflowStudents(project, state);
    if (student && question) {
        const auto si = std::find_if(taking.cbegin(), taking.cend(), [&](const Student& s) { return s.id == student->id; });
        const auto qi = std::find_if(project.questions.cbegin(), project.questions.cend(),
                                     [&](const Question& q) { return q.number == question->number; });
        // A student outside this list, or a question outside the project, leaves both lines
        // without a position.
        if (si != taking.cend() && qi != project.questions.cend()) {
            const qint64 row = si - taking.cbegin(), col = qi - project.questions.cbegin();
            // The first coordinate follows the list that forms the sidebar's sections. For the
            // third student and first question that is {0, 2} when horizontal and {2, 0}
            // otherwise.
            const GradingHeadingPosition position =
                state.horizontal ? GradingHeadingPosition{col, row} : GradingHeadingPosition{row, col};
            studentLine.value.position = position;
            questionLine.value.position = position;
        }
    }
    studentLine.complete = student && GradingSidebarRows::studentComplete(*student, project.questions);
    questionLine.complete = question && GradingSidebarRows::questionComplete(*question, taking);

    c.selection = selection(project, state);
    c.first = state.horizontal ? questionLine : studentLine;
    c.second = state.horizontal ? studentLine : questionLine;
    // Comes after the lines are assigned, since assigning c.first would overwrite the feedback.
    if (state.gradingBoundaryFeedback && state.gradingBoundaryFeedback->selection == c.selection)
        c.first.feedback = state.gradingBoundaryFeedback;

    c.hasAnswer = student && question;
    // Guards the dereferences of both pointers below.
    if (c.hasAnswer) {
        c.limitsWarning = !gradingInconsistencies(*student, question->number, question->maxPoints).isEmpty();
        c.status = correctionStatus(*student, question->number, true);
    }
    c.badgeLabel = badgeLabel(project, state);
    if (question)
        c.maximum = question->maxPoints;
    if (state.gradingBadgeEvent && state.gradingBadgeEvent->selection == c.selection)
        c.event = state.gradingBadgeEvent;
    c.method = WindowLookups::activeGradingMethod(project, state);
    return c;
}

} // namespace GradingHeader

namespace GradingBadgeAnimation {

double duration(const std::optional<GradingScoreEffect>& effect)
{
    if (!effect)
        return 0.17;
    if (const auto* count = std::get_if<GradingScoreEffect::CountUp>(&effect->effect))
        return std::clamp(double(count->maximum) * 0.035, 0.22, 0.55);
    if (std::holds_alternative<GradingScoreEffect::Flip>(effect->effect))
        return 0.17;
    return 0.42;
}

double progress(double elapsed, const std::optional<GradingScoreEffect>& effect)
{
    // The negated test also catches NaN. Exactly 0 is the start; a negative or NaN time counts as
    // finished, so the badge rests in its end state.
    if (!(elapsed > 0))
        return elapsed == 0 ? 0 : 1;
    return std::min(1.0, elapsed / duration(effect));
}

double pulseFactor(double p)
{
    // The rise reaches 1 at p = 0.2. The fall, 2.3 × (1 - p), drops below 1 from about p = 0.57,
    // so p = 0.8 gives 0.46. The clamp cuts the plateau and keeps values outside 0...1 from going
    // negative.
    return std::clamp(std::min(5 * p, 2.3 * (1 - p)), 0.0, 1.0);
}

bool pulsesBackground(const GradingScoreEffect& effect)
{
    return std::holds_alternative<GradingScoreEffect::WhitePulse>(effect.effect) ||
           std::holds_alternative<GradingScoreEffect::ScoreLimit>(effect.effect);
}

double scale(const std::optional<GradingScoreEffect>& effect, double p, bool reduceMotion)
{
    if (!effect || reduceMotion || !std::holds_alternative<GradingScoreEffect::ScoreLimit>(effect->effect))
        return 1;
    // Peaks at 1.11 and is back at 1 when the pulse ends.
    return 1 + 0.11 * pulseFactor(p);
}

Background background(const std::optional<GradingScoreEffect>& effect, double p)
{
    if (!effect || !pulsesBackground(*effect))
        return {};
    // All opacities share this factor, so fill, shadow and stroke rise and fade together. At p =
    // 0.8 it is 0.46, which makes the white fill about 0.37.
    const double k = pulseFactor(p);
    if (std::holds_alternative<GradingScoreEffect::WhitePulse>(effect->effect))
        return {Background::Colour::white, k * 0.8, k * 0.12, k * 0.85};
    return {Background::Colour::accent, k * 0.2, 0, k * 0.85};
}

} // namespace GradingBadgeAnimation

} // namespace zv
