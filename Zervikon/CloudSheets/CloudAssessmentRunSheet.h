#pragma once
// The sheet that sends one cloud run for the work on show: per target the preflight page with
// every image that would leave the computer, the token estimate, the quota and the send button;
// the grading review while a draft is under review; stepping on to the next target.
#include "Zervikon/CloudSheets/CloudAssessmentRunState.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {
class CloudGradingReview;
class CloudRunImageList;

class CloudAssessmentRunSheet : public QDialog {
    Q_OBJECT
public:
    CloudAssessmentRunSheet(CloudAssessmentRun run, std::shared_ptr<CloudRun::Service> service,
                            CloudAssessmentRunCallbacks callbacks, QWidget* parent = nullptr);
    ~CloudAssessmentRunSheet() override;

    CloudAssessmentRunState& state() { return *state_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* closeButton() const { return close_; }
    CloudGradingReview* review() const;
    // The text of the state content (for tests).
    QString contentText() const;

protected:
    void done(int result) override;

private:
    void refresh();
    void rebuildContent();

    std::unique_ptr<CloudAssessmentRunState> state_;
    QVBoxLayout* pages_ = nullptr;
    QWidget* preflight_ = nullptr;
    QWidget* reviewPage_ = nullptr;
    QVBoxLayout* reviewLayout_ = nullptr;
    QPointer<CloudGradingReview> review_;
    CloudRunImageList* reviewImages_ = nullptr;
    QLabel* reviewUsage_ = nullptr;
    QLabel* targetName_ = nullptr;
    QLabel* targetCount_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* contentHost_ = nullptr;
    QLabel* usage_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* send_ = nullptr;
    QString contentKey_;
};

} // namespace zv
