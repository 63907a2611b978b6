#pragma once
// The state of the cloud batch dialog, in which the teacher sets up one background cloud batch for
// one mode: the selectable questions, pupils and source pages of a project copy, the selection
// with its tabs, what a batch covers, the local preparation kept ready for the selection on show
// (0.16 s after the last change, off the UI thread, tied to a revision), the quota and the
// service's capabilities, when the batch may start, and the hand-over to the batch runner.
// Lives on the UI thread; no widgets.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Cloud/CloudAssessmentClient.h"
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentResponse.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/Cloud/CloudLinkingBatchCapabilities.h"
#include "Zervikon/CloudRun/CloudBatchPacking.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"
#include "Zervikon/Model/Project.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class CloudBatchDialogState : public QObject {
    Q_OBJECT
public:
    enum class Tab { questions, students, sources };
    static inline const QList<Tab> allTabs{Tab::questions, Tab::students, Tab::sources};
    static QString rawValue(Tab tab);
    // None for any other text.
    static std::optional<Tab> tabFromRaw(const QString& raw);
    // "Opgaven", "Leerlingen", "Bronnen en pagina’s".
    static QString title(Tab tab);

    // One selectable source page: a student's scan page, an exercise page or a solution page.
    struct SourceItem {
        QString id;
        QString title;
        CloudAssessmentPayload::Source source;
        friend bool operator==(const SourceItem&, const SourceItem&) = default;
    };

    // What the batch is handed to the runner with.
    struct StartRequest {
        CloudAssessmentRun::Mode mode;
        const Project& snapshot;
        const CloudBatchPreparation& preparation;
        QString approvedDigest;
        const CloudAssessmentClient& client;
        std::optional<CloudLinkingBatchCapabilities> linkingCapabilities;
        const CloudBatchRunner::Callbacks& callbacks;
    };

    // What the dialog asks of the service, the preparation and the runner. The first three block
    // and run off the UI thread; `start` runs on it.
    struct Services {
        std::function<CloudLinkingBatchCapabilities(std::stop_token)> linkingCapabilities;
        std::function<CloudAssessmentResponse::Quota(std::stop_token)> quota;
        CloudBatchPacking::Prepare prepare;
        CloudBatchPacking::Combine combine;
        std::function<QUuid(const StartRequest&)> start;
        // The client's requests, the privacy-screened preparation and the shared batch runner.
        static Services of(const CloudAssessmentClient& client);
    };

    // Pause between the last change of the set-up and the start of its preparation.
    static constexpr std::chrono::milliseconds debounce{160};

    CloudBatchDialogState(CloudAssessmentRun::Mode mode, Project project, CloudAssessmentClient client,
                          CloudBatchRunner::Callbacks callbacks,
                          GradingMethod defaultGradingMethod = GradingMethod::deductive,
                          std::function<void()> onEnqueued = {}, std::optional<Services> services = std::nullopt,
                          Scheduler& scheduler = Scheduler::main(), QObject* parent = nullptr);
    ~CloudBatchDialogState() override;

    // --- Inputs and derived lists ---
    CloudAssessmentRun::Mode mode() const { return mode_; }
    const Project& project() const { return project_; }
    const CloudAssessmentClient& client() const { return client_; }
    // The students with scan pages who require question linking, in project order.
    const QList<Student>& pupils() const { return pupils_; }
    // Every student page of the pupils, then the exercise and the solution pages; ids unique.
    const QList<SourceItem>& sourceItems() const { return sourceItems_; }
    // The tabs the mode offers: students and sources for linking, questions and students otherwise.
    QList<Tab> offeredTabs() const;
    // The identifiers of the tab's rows: question numbers, pupil ids (as text) or source ids.
    QStringList rowIdentifiers(Tab tab) const;

    // --- The selection ---
    Tab tab() const { return tab_; }
    const QSet<QString>& selectedQuestions() const { return selectedQuestions_; }
    const QSet<QUuid>& selectedStudents() const { return selectedStudents_; }
    const QSet<QString>& selectedSources() const { return selectedSources_; }
    GradingMethod style() const { return style_; }
    bool privacyChecked() const { return privacyChecked_; }
    const QUuid& revision() const { return revision_; }
    bool initialized() const { return initialized_; }

    // The initial selection when first shown: everything selected, the default grading style, the
    // sources tab in linking mode. Nothing happens when shown again.
    void appear();
    void setTab(Tab tab);
    void setStyle(GradingMethod style);
    void setPrivacyChecked(bool checked);
    // The current tab's selection equals all of its rows (an empty list counts as all selected).
    bool allSelected() const;
    // The header button: the current tab's set becomes empty when all are selected, else full.
    void toggleSelectAll();
    // The row check boxes; every setting, even one that changes nothing, starts a new revision.
    bool isQuestionSelected(const QString& number) const { return selectedQuestions_.contains(number); }
    void setQuestionSelected(const QString& number, bool selected);
    bool isStudentSelected(const QUuid& id) const { return selectedStudents_.contains(id); }
    void setStudentSelected(const QUuid& id, bool selected);
    bool isSourceSelected(const QString& id) const { return selectedSources_.contains(id); }
    void setSourceSelected(const QString& id, bool selected);

    // Unchecks the privacy confirmation, drops the preparation and the error, and gives a new
    // revision, whose preparation starts after the pause.
    void invalidate();

    // --- What a batch covers ---
    // The selected pupils in pupil order.
    QList<Student> selectedPupils() const;
    // The source pages the current tab selects, in list order.
    QList<SourceItem> coveredSources() const;
    // The answers of the grading modes: the selected pupils with every question on the students
    // tab; otherwise every pupil with the selected questions.
    QList<CloudBatchPacking::Answer> coveredAnswers() const;

    // --- The preparation ---
    bool preparing() const { return preparing_; }
    const std::optional<CloudBatchPreparation>& preparation() const { return preparation_; }
    const std::optional<CloudAssessmentResponse::Quota>& quota() const { return quota_; }
    const std::optional<CloudLinkingBatchCapabilities>& linkingCapabilities() const { return linkingCapabilities_; }
    const std::optional<QString>& error() const { return error_; }
    // Stops the running preparation (the dialog closes).
    void cancel();

    // --- Quota, capabilities and start ---
    // Whether the service accepts this kind of batch for this project, as far as known.
    bool serverPermits() const;
    bool canStart() const;
    // The token reservation of one sub-request with `images` images in this mode.
    qint64 reservation(qint64 images) const;
    // The figures of the usage row, while a preparation and a quota are on show.
    struct Usage {
        qsizetype requests = 0;
        qint64 images = 0;
        CloudRecognitionEstimate estimate;
    };
    std::optional<Usage> usage() const;
    // Hands the approved preparation to the runner; runs `onEnqueued` and asks to close on
    // success, shows the runner's refusal and unchecks the confirmation otherwise.
    void enqueue();

Q_SIGNALS:
    void changed();
    void dismissRequested();

private:
    struct Run;
    void schedulePreparation();
    void beginRun(const std::shared_ptr<Run>& run);
    void capabilitiesArrived(const std::shared_ptr<Run>& run, std::optional<CloudLinkingBatchCapabilities> capabilities);
    void runFinished(const std::shared_ptr<Run>& run, std::optional<CloudBatchPreparation> preparation,
                     std::optional<CloudAssessmentResponse::Quota> quota, std::exception_ptr failure);
    void setSelectionOf(Tab tab, bool all);

    CloudAssessmentRun::Mode mode_;
    Project project_;
    CloudAssessmentClient client_;
    CloudBatchRunner::Callbacks callbacks_;
    GradingMethod defaultGradingMethod_;
    std::function<void()> onEnqueued_;
    Services services_;
    Scheduler& scheduler_;

    QList<Student> pupils_;
    QList<SourceItem> sourceItems_;

    Tab tab_ = Tab::questions;
    QSet<QString> selectedQuestions_;
    QSet<QUuid> selectedStudents_;
    QSet<QString> selectedSources_;
    GradingMethod style_ = GradingMethod::deductive;
    bool privacyChecked_ = false;
    QUuid revision_ = QUuid::createUuid();
    bool initialized_ = false;
    bool preparing_ = false;
    std::optional<CloudBatchPreparation> preparation_;
    std::optional<CloudAssessmentResponse::Quota> quota_;
    std::optional<CloudLinkingBatchCapabilities> linkingCapabilities_;
    std::optional<QString> error_;

    ScheduledCall pause_;
    std::shared_ptr<Run> run_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace zv
