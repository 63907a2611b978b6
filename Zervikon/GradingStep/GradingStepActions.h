#pragma once
// The grading step's actions on the window: placing and removing marks, dropping a question on the
// scan, starting the badge's animations, resolving proposals and second corrections, and the cloud
// entry points. Each edit writes one changed copy of the project through the document (one undo
// step); a refused edit writes nothing. State changes go through the window's updater.
#include "Zervikon/Canvas/AssignmentLinkDrag.h"
#include "Zervikon/Grading/GradingMethodCommands.h"
#include "Zervikon/GradingStep/GradingHeader.h"
#include "Zervikon/GradingStep/GradingSound.h"
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/Model/PageRef.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScanCanvas.h"
#include "Zervikon/Workflow/ScanAssignmentDrop.h"
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QPointF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zv {
class AssignmentDragSession;
class LinkingValues;

enum class CloudAssessmentMode { linking, grading, secondCorrector };
QString cloudAssessmentModeTitle(CloudAssessmentMode mode);

namespace GradingStepTexts {
inline const QString placeMark = QStringLiteral("Markering plaatsen");
inline const QString removeMark = QStringLiteral("Markering verwijderen");
inline const QString switchMethod = QStringLiteral("Zervikmethode wijzigen");
inline const QString linkQuestion = QStringLiteral("Opgave koppelen");
inline const QString editFrame = QStringLiteral("Opgavekader wijzigen");
inline const QString applyProposals = QStringLiteral("Zervikvoorstellen overnemen");
inline const QString resolveProposal = QStringLiteral("Zervikvoorstel verwerken");
inline const QString resolveReview = QStringLiteral("Tweede correctie verwerken");
// Why cloud work cannot be used while this build has no cloud client.
inline const QString cloudUnavailable = QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
inline const QString cloudAvailableHelp = QStringLiteral("Kies leerlingen en controleer de uitsneden.");
inline const QString staleProposals =
    QStringLiteral("%1 verouderde voorstellen zijn bewaard voor controle. De overige voorstellen zijn overgenomen.");
} // namespace GradingStepTexts

// Pure lookups of the grading step.
namespace GradingStep {
const AutomaticGradingProposal* activeAutomaticProposal(const Project& project, const WindowState& state);
// The open second correction while its maximum and the answer's region are still the ones it saw.
std::optional<SecondCorrection> activeSecondCorrection(const Project& project, const WindowState& state);
std::optional<SecondCorrection> activeSecondCorrection(const LinkingValues& linking, const WindowState& state);
bool hasAnyAutomaticProposal(const Project& project);

// Applies every proposal that still fits, per student in project order and per student by
// question number as text; the copy and how many were kept as outdated.
struct ProposalApplication {
    Project project;
    int stale = 0;
};
ProposalApplication applyingAllProposals(const Project& project);

struct AutomaticGradingFigures {
    bool available = false;
    bool anyGraded = false;
    bool allGraded = false;
    CloudAssessmentMode mainMode = CloudAssessmentMode::grading;
    std::optional<QString> disabledReason;
};
AutomaticGradingFigures automaticGradingFigures(const Project& project, const WindowState& state, bool hasCloudClient);
AutomaticGradingFigures automaticGradingFigures(const LinkingValues& linking, const WindowState& state,
                                                bool hasCloudClient);
} // namespace GradingStep

// The score menu's inputs, read from the window.
struct ScoreMenuInputs {
    bool hasStudent = false;
    bool hasQuestion = false;
    bool pageShown = false;
    bool horizontal = false;
    bool hasProposal = false;
    bool hasSecondCorrection = false;
    GradingMethod method = GradingMethod::deductive;
    bool anyProposal = false;
    bool canAwardMaximum = false;
    bool canSetNotAttempted = false;
    bool canResetCorrection = false;
    bool canDuplicateComment = false;
    bool missingWork = false;
    bool notAttempted = false;
    bool canMarkShownPage = false;
};
struct ScoreMenuActions {
    std::function<void()> applyAllProposals;
    std::function<void(bool)> resolveProposal;
    std::function<void(bool)> resolveSecondCorrection;
    std::function<void()> confirmAnswer;
    std::function<void()> markNotAttempted;
    std::function<void()> resetCorrection;
    std::function<void()> duplicateComment;
    std::function<void(bool wholePage)> fit;
};
namespace ScoreMenu {
inline const QString title = QStringLiteral("Scoreacties");
inline const QString symbol = QStringLiteral("ellipsis");
inline const QString unavailableReason = QStringLiteral("Selecteer eerst een pagina.");
QList<ActionMenuItem> items(const ScoreMenuInputs& in, const ScoreMenuActions& actions);
bool enabled(const ScoreMenuInputs& in);
} // namespace ScoreMenu

// The options menu of the automatic grading button.
QList<ActionMenuItem> automaticGradingMenuItems(const GradingStep::AutomaticGradingFigures& figures, bool anyProposal,
                                                bool hasAnswer, std::function<void()> applyAll,
                                                std::function<void(CloudAssessmentMode)> startIndividual,
                                                std::function<void(CloudAssessmentMode)> openBatch);

class GradingStepActions {
public:
    using StateProvider = std::function<const WindowState&()>;
    using StateUpdater = std::function<void(const std::function<void(WindowState&)>&)>;

    GradingStepActions(const ProjectWindowContext& context, StateProvider state, StateUpdater update);
    ~GradingStepActions();

    GradingSounds& sounds() { return sounds_; }
    const Project& project() const;
    // The document's linking values of the project.
    const LinkingValues& linking() const;

    // A click on the scan: places the method's mark; at a score limit the warning and pulse.
    // The new mark's id, none when nothing was placed.
    std::optional<QUuid> placeMark(const PageRef& page, QPointF point);
    bool removeMark(const QUuid& markID);
    // A sidebar row's question released on a scan page at a unit point: the question's region
    // gains the dropped frame, the answer is selected and the placement sounds. False when the
    // drop is refused (another student's question, a page of another student).
    bool dropOnScan(const AssignmentDragItem& item, const PageRef& page, QPointF point);
    // A frame of a pupil's question placed on the scan pages, dropped or drawn: stored, the answer
    // selected and the placement sound played. False when refused.
    bool placeQuestion(const AssignmentDragItem& item, const AssignmentDropPlacement<PageRef>& placement);
    // A grip of the answer's frame dragged on the scan: the frame stored for the pupil, or the
    // question linked anew when the edit changes its pages. False when nothing changed.
    bool editQuestionFrame(const ScanAssignment::FrameEditContext& context, const QuestionFragmentEdit& edit);
    // The scan canvas's drop target for the sidebar's drags.
    ScanCanvasDrop canvasDrop();
    // The step's drag session: sidebar rows drag their answers onto the scan pages through it.
    AssignmentDragSession& dragSession() { return *dragSession_; }
    // Runs a drag of a sidebar row to its end; ignored while one runs.
    void startDrag(const AssignmentDragItem& item, const QString& title, QObject* source);
    void animateGradingScore(const GradingScoreEffect& effect, const QUuid& student, const QUuid& question);
    void reportScoreLimit();
    // A mark on a page that holds part of the question's region but outside it pulses the guide.
    void reportMarkOutsideQuestion(QPointF point, const PageRef& page);
    // After every change of the project or selection: a score change that came without an
    // animation still flips the badge; a new selection drops the pending event.
    void observeBadge();

    void applyAllAutomaticProposals();
    bool resolveAutomaticProposal(bool accept);
    bool resolveSecondCorrection(bool accept);

    // The cloud entry points. Without a cloud client no dialog is presented: the request is
    // dropped and the reason shown.
    struct CloudEntry {
        std::function<bool()> hasClient;
        std::function<void(CloudAssessmentMode)> startIndividual;
        std::function<void(CloudAssessmentMode)> openBatch;
    };
    void setCloudEntry(CloudEntry entry) { cloudEntry_ = std::move(entry); }
    bool hasCloudClient() const { return cloudEntry_.hasClient && cloudEntry_.hasClient(); }
    void openCloudBatch(CloudAssessmentMode mode);
    void startIndividualCloudAssessment(CloudAssessmentMode mode);
    // The mode whose batch dialog is shown; none while none is.
    const std::optional<CloudAssessmentMode>& cloudSelection() const { return cloudSelection_; }

private:
    // `animated`: the action started the badge's animation itself.
    bool write(const Project& changed, const QString& actionName, bool animated = false);
    void fail(const QString& message);

    ProjectWindowContext context_;
    StateProvider state_;
    StateUpdater update_;
    GradingSounds sounds_;
    std::optional<GradingBadgeSnapshot> lastSnapshot_;
    std::optional<CloudAssessmentMode> cloudSelection_;
    CloudEntry cloudEntry_;
    std::unique_ptr<AssignmentDragSession> dragSession_;
    bool writingAnimated_ = false;
};

} // namespace zv
