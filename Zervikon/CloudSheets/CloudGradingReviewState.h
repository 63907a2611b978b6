#pragma once
// The state of the grading draft review: the strikes kept, edited comments, the follow-through
// and its steps, the not-attempted confirmation and the outcome of the last confirm; with what
// the sheet shows of it (score text, enabled controls and their reasons). No widgets.
#include "Zervikon/CloudReview/CloudGradingDraft.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

struct CloudGradingReviewState {
    CloudGradingDraft draft;
    QSet<QUuid> selected;
    QHash<QUuid, QString> comments;
    bool includesFollowThrough = false;
    QString followThroughText;
    bool notAttempted = false;
    bool approvalFailed = false;
    bool didApprove = false;
    bool showsPreview = true;

    explicit CloudGradingReviewState(CloudGradingDraft draft);
    // A draft with another id: its preselection, no edits, no outcome; the preview stays as it was.
    void showDraft(const CloudGradingDraft& next);

    QStringList steps() const;
    bool includesTriggerStrike() const;
    std::optional<CloudGradingDraft::Approval> approval() const;
    // "3/5", "N/5" while not attempted, "–" for a draft that is not reviewable.
    QString scoreText() const;

    void setSelected(const QUuid& strike, bool on);
    // Why the strike's toggle is disabled; none when it can be used.
    std::optional<QString> strikeDisabledReason(const CloudGradingDraft::Strike& strike) const;
    // The text of the strike's comment field.
    QString commentText(const CloudGradingDraft::Strike& strike) const;
    bool commentTooLong(const CloudGradingDraft::Strike& strike) const;
    std::optional<QString> followThroughDisabledReason() const;
    bool showsStepsEditor() const;
    bool stepsInvalid() const { return !CloudGradingDraft::validSteps(steps()); }
    std::optional<QString> confirmDisabledReason() const;
    // Calls onApprove once with the approval, when there is one and none was approved yet.
    void confirm(const std::function<bool(const CloudGradingDraft::Approval&)>& onApprove);

    // "Pagina N", or "Onbekende pagina" for an index out of range.
    static QString builtInPageLabel(const PageRef& page);
};

} // namespace zv
