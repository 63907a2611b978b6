/*
 * Maps a run's mode to its raw text, title and work step, and turns each target into the payload
 * scope of its kind. Raw text is written and parsed through one name table, so what rawValue
 * gives, modeFromRaw reads back. A target's scope follows from the variant it holds and its own
 * flags; the run's mode plays no part in it.
 */
#include "Zervikon/Cloud/CloudAssessmentRun.h"

namespace zv {

namespace {
// Indexed by the numeric value of Mode, so the order must match the enum: entry 1 is grading. The
// loop bound in modeFromRaw must equal the number of entries.
constexpr const char* runModeNames[] = {"linking", "grading", "secondCorrector"};
} // namespace

CloudAssessmentRun::CloudAssessmentRun(Project p, Mode m, QList<Target> t, GradingMethod method)
    : id(QUuid::createUuid()), project(std::move(p)), mode(m), targets(std::move(t)), defaultGradingMethod(method)
{
}

QString CloudAssessmentRun::rawValue(Mode m) { return QString::fromLatin1(runModeNames[int(m)]); }

std::optional<CloudAssessmentRun::Mode> CloudAssessmentRun::modeFromRaw(const QString& raw)
{
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(runModeNames[i]))
            return Mode(i);
    return std::nullopt;
}

QString CloudAssessmentRun::title(Mode m)
{
    switch (m) {
    case Mode::linking: return QStringLiteral("Opgaven herkennen in de cloud");
    case Mode::grading: return QStringLiteral("Automatisch zervikon");
    case Mode::secondCorrector: return QStringLiteral("Tweede corrector");
    }
    return {};
}

WorkStep CloudAssessmentRun::step(Mode m) { return m == Mode::linking ? WorkStep::linking : WorkStep::marking; }

const QString& CloudAssessmentRun::Target::name() const
{
    // The explicit reference return type keeps the lambda from returning a copy, so the name stays
    // valid as long as the target does.
    return std::visit([](const auto& target) -> const QString& { return target.name; }, value);
}

CloudAssessmentPayload::Scope CloudAssessmentRun::Target::scope(GradingMethod defaultMethod) const
{
    namespace Cases = CloudAssessmentPayload::ScopeCase;
    if (const auto* linking = std::get_if<LinkingTarget>(&value))
        return Cases::Linking{linking->pages};
    const GradingTarget& grading = std::get<GradingTarget>(value);
    const CloudAssessmentPayload::GradeTarget target{grading.studentID, grading.question.number, defaultMethod,
                                                     defaultMethod};
    if (grading.secondCorrector)
        return Cases::Reviewing{target};
    return Cases::Grading{target};
}

} // namespace zv
