#pragma once
// The review of one cloud grading draft: which proposed marks to keep and with which comments,
// the follow-through and its steps, or the not-attempted confirmation; the proposal drawn on the
// student's work, the model's confidence and explanation, and the score the choices give. It
// hands the validated approval to the caller and never changes the project.
#include "Zervikon/CloudSheets/CloudGradingReviewState.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLayout;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zv {

struct CloudGradingReviewCallbacks {
    // Names a page in the rows; none gives "Pagina N".
    std::function<QString(const PageRef&)> pageLabel;
    // Stores an approval; true when it was written into the project.
    std::function<bool(const CloudGradingDraft::Approval&)> onApprove;
    std::function<void()> onReject;
    std::function<void()> onDismiss;
    // Draws an approval (none: the choices cannot be approved) into the preview widget.
    std::function<void(const std::optional<CloudGradingDraft::Approval>&)> preview;
};

class CloudGradingReview : public QWidget {
    Q_OBJECT
public:
    // `preview` is the widget of the preview section (may be null); the review owns it.
    CloudGradingReview(CloudGradingDraft draft, QString studentName, CloudGradingReviewCallbacks callbacks,
                       QWidget* preview, QWidget* parent = nullptr);
    ~CloudGradingReview() override;

    // Shows another draft; a new id resets the choices.
    void setDraft(const CloudGradingDraft& draft);
    const CloudGradingReviewState& state() const { return state_; }

    // The controls, for tests.
    QCheckBox* strikeToggle(const QUuid& id) const;
    QPlainTextEdit* commentField(const QUuid& id) const;
    QCheckBox* notAttemptedToggle() const { return notAttempted_; }
    QCheckBox* followThroughToggle() const { return followThrough_; }
    QPlainTextEdit* stepsEditor() const { return steps_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* rejectButton() const { return reject_; }
    QLabel* scoreLabel() const { return score_; }
    QLabel* failureLabel() const { return failure_; }

private:
    struct StrikeRow;
    QLayout* buildFooter();
    void buildDraftContent();
    void buildStrikes(QVBoxLayout* layout);
    StrikeRow* strikeRow(const CloudGradingDraft::Strike& strike, int number);
    void buildFollowThrough(QVBoxLayout* layout);
    void refresh();

    CloudGradingReviewState state_;
    QString studentName_;
    CloudGradingReviewCallbacks callbacks_;
    QWidget* preview_;
    QLabel* subtitle_ = nullptr;
    QLabel* score_ = nullptr;
    QToolButton* previewDisclosure_ = nullptr;
    QVBoxLayout* draftLayout_ = nullptr;
    QWidget* draftContent_ = nullptr;
    QCheckBox* notAttempted_ = nullptr;
    QWidget* strikeSection_ = nullptr;
    QList<StrikeRow*> rows_;
    QWidget* followSection_ = nullptr;
    QCheckBox* followThrough_ = nullptr;
    QWidget* followEditor_ = nullptr;
    QPlainTextEdit* steps_ = nullptr;
    QLabel* stepsWarning_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* reject_ = nullptr;
    bool refreshing_ = false;
};

} // namespace zv
