#pragma once
// The window's derived values that each redraw asks for many times, kept for one revision of the
// project together with the state fields they were computed from. Asking for another revision
// drops everything; a change of the state fields a value reads computes that value again. The
// project and what the linking layers derive from it come from the document's linking values,
// which keep their own entries across revisions. UI thread only; the values equal those of
// WindowLookups.h.
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/ProjectWindow/StepReadiness.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/ProjectWindow/WindowState.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <optional>

namespace zv {

class WindowDerivedData {
public:
    QList<PageRef> orderedScanPages(const LinkingValues& linking, quint64 revision);
    QList<PageRef> gradingPages(const LinkingValues& linking, quint64 revision, const WindowState& state);
    QList<Student> orderedStudents(const LinkingValues& linking, quint64 revision, StudentSort sort);
    QList<Student> gradingWorkflowStudents(const LinkingValues& linking, quint64 revision, const WindowState& state);
    StepReadiness readiness(const LinkingValues& linking, quint64 revision);
    std::optional<WindowLookups::ReferencePlacement> referencePlacement(const LinkingValues& linking, quint64 revision,
                                                                        const WindowState& state, const Question& question,
                                                                        InputKind kind);
    ProgressCounts linkingProgress(const LinkingValues& linking, quint64 revision, const WindowState& state);
    ProgressCounts workspaceCounts(const LinkingValues& linking, quint64 revision, const WindowState& state, WorkStep step);
    bool canMarkOn(const LinkingValues& linking, quint64 revision, const WindowState& state, const PageRef& page);

    // The number of values computed since construction.
    quint64 computations() const { return computations_; }

private:
    // The state fields reference placements read.
    struct ReferenceInputs {
        QMap<QString, QList<ReferenceLocation>> exerciseSections;
        QMap<QString, QList<ReferenceLocation>> solutionSections;
        QMap<InputKind, ReferenceRequest> completed;
        bool operator==(const ReferenceInputs&) const = default;
    };
    struct Placements {
        qint64 pageCount = 0;
        // Aligned with the project's questions.
        QList<std::optional<WindowLookups::ReferencePlacement>> byQuestion;
    };
    // The state fields the step counts read besides the reference inputs.
    struct CountInputs {
        bool separateAnalysisProgress = false;
        QString discussionSearch;
        DiscussionSort discussionSort = DiscussionSort::testOrder;
        std::optional<QString> questionNumber;
        bool operator==(const CountInputs&) const = default;
    };

    void sync(quint64 revision);
    void syncReferences(const WindowState& state);
    const Placements& placements(const Project& project, const WindowState& state, InputKind kind);
    const StudentQuestionRanges& ranges(const LinkingValues& linking, const Student& student, const QList<PageRef>& pages);

    std::optional<quint64> revision_;
    std::optional<QList<PageRef>> orderedScanPages_;
    QHash<QUuid, QList<PageRef>> gradingPages_;
    QHash<QUuid, StudentQuestionRanges> ranges_;
    QMap<StudentSort, QList<Student>> orderedStudents_;
    QMap<StudentSort, QList<Student>> workflowStudents_;
    std::optional<StepReadiness> readiness_;
    std::optional<ReferenceInputs> referenceInputs_;
    QMap<InputKind, Placements> placements_;
    std::optional<ProgressCounts> linkingProgress_;
    std::optional<CountInputs> countInputs_;
    QMap<WorkStep, ProgressCounts> counts_;
    quint64 computations_ = 0;
};

} // namespace zv
