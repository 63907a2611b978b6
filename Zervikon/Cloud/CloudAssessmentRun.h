#pragma once
// One cloud run the teacher asked for: its kind, its targets, the project as it was then (the
// snapshot every writer of cloud results compares with) and the window's default grading method.
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Model/WorkStep.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

namespace zv {

struct CloudAssessmentRun {
    enum class Mode { linking, grading, secondCorrector };

    struct LinkingTarget {
        QString name;
        QSet<PageRef> pages;
        friend bool operator==(const LinkingTarget&, const LinkingTarget&) = default;
    };
    struct GradingTarget {
        QUuid studentID;
        QString name;
        Question question;
        bool secondCorrector = false;
    };
    struct Target {
        std::variant<LinkingTarget, GradingTarget> value;

        // The title shown for the target (the student's name).
        const QString& name() const;
        // The preparation scope: a linking scope over the pages, or a grading (reviewing, for a
        // second corrector) scope whose default and chosen method are both `defaultMethod`.
        CloudAssessmentPayload::Scope scope(GradingMethod defaultMethod) const;
    };

    QUuid id;
    Project project;
    Mode mode = Mode::linking;
    QList<Target> targets;
    GradingMethod defaultGradingMethod = GradingMethod::deductive;

    // A run under a new random identifier.
    CloudAssessmentRun(Project project, Mode mode, QList<Target> targets, GradingMethod defaultGradingMethod);

    static QString rawValue(Mode mode);
    // None for any other text (case-sensitive).
    static std::optional<Mode> modeFromRaw(const QString& raw);
    // "Opgaven herkennen in de cloud", "Automatisch zervikon", "Tweede corrector".
    static QString title(Mode mode);
    // The work step whose colour and placement the run's controls use.
    static WorkStep step(Mode mode);
};

} // namespace zv
