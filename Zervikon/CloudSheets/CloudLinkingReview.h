#pragma once
// The sheet in which the teacher reviews the question-frame proposals stored in the project:
// where each lies, its frame over the page, whether its sources are unchanged and whether it
// overlaps a confirmed frame; the teacher picks the question of each, ticks and takes over, or
// removes proposals. Works on a project copy and hands its decisions to the window.
#include "Zervikon/CloudSheets/CloudLinkingReviewState.h"
#include "Zervikon/Model/Project.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class QLayout;

namespace zv {
class CloudLinkingFramePreview;

struct CloudLinkingReviewCallbacks {
    // Takes over the proposals with the mapping; true when the window applied them.
    std::function<bool(const QSet<QUuid>&, const QHash<QUuid, QString>&)> onApply;
    // Removes the proposals.
    std::function<void(const QSet<QUuid>&)> onReject;
    // A confirmation with a destructive button (title, message, button); true when confirmed.
    std::function<bool(const QString&, const QString&, const QString&)> confirm;
};

class CloudLinkingReview : public QDialog {
    Q_OBJECT
public:
    CloudLinkingReview(Project project, CloudLinkingReviewCallbacks callbacks, QWidget* parent = nullptr);
    ~CloudLinkingReview() override;

    void setCallbacks(CloudLinkingReviewCallbacks callbacks) { callbacks_ = std::move(callbacks); }
    const CloudLinkingReviewState& state() const { return state_; }
    bool isClassified() const { return classified_; }
    CloudLinkingFramePreview* preview() const { return preview_; }

    // The controls, for tests.
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* applyButton() const { return apply_; }
    QCheckBox* toggle(const QUuid& id) const;
    QPushButton* rowButton(const QUuid& id) const;
    QComboBox* questionPicker() const { return picker_; }

Q_SIGNALS:
    // The background checks are in.
    void classified();

private:
    struct Row;
    QWidget* buildEmptyNotice();
    QWidget* buildProposalColumn(const QList<CloudFrameProposal>& list);
    QWidget* buildDetail();
    QLayout* buildFooter();
    void startClassification();
    void refresh();
    void refreshDetail();
    void removeProposals();
    void takeOver();
    const QList<CloudFrameProposal>& proposals() const;

    Project project_;
    CloudLinkingReviewCallbacks callbacks_;
    CloudLinkingReviewState state_;
    bool classified_ = false;
    quint64 classificationKey_ = 0;
    QList<Row*> rows_;
    QPushButton* selectAll_ = nullptr;
    QPushButton* remove_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* issue_ = nullptr;
    QWidget* detail_ = nullptr;
    QLabel* detailTitle_ = nullptr;
    QComboBox* picker_ = nullptr;
    QWidget* needsReview_ = nullptr;
    QLabel* stale_ = nullptr;
    QLabel* overlap_ = nullptr;
    CloudLinkingFramePreview* preview_ = nullptr;
    bool refreshing_ = false;
};

} // namespace zv
