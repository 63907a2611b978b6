#pragma once
// The cloud batch dialog: a sheet in which the teacher chooses the questions, pupils or source
// pages of one cloud batch, sees every image that would be sent with what is left out and why,
// the token estimate against the quota, confirms that the images hold no personal data, and
// hands the batch to the background runner. Renders CloudBatchDialogState.
#include "Zervikon/CloudSheets/CloudBatchDialogState.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zv {
class CloudQuotaBar;
class RoundedModePicker;

class CloudBatchDialog : public QDialog {
    Q_OBJECT
public:
    using Tab = CloudBatchDialogState::Tab;
    using SourceItem = CloudBatchDialogState::SourceItem;

    CloudBatchDialog(CloudAssessmentRun::Mode mode, Project project, CloudAssessmentClient client,
                     CloudBatchRunner::Callbacks callbacks, GradingMethod defaultGradingMethod = GradingMethod::deductive,
                     std::function<void()> onEnqueued = {},
                     std::optional<CloudBatchDialogState::Services> services = std::nullopt, QWidget* parent = nullptr);
    ~CloudBatchDialog() override;

    CloudBatchDialogState& state() { return *state_; }

    // For tests: the controls and what the sheet shows.
    RoundedModePicker* tabPicker() const { return tabs_; }
    RoundedModePicker* stylePicker() const { return style_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* startButton() const { return start_; }
    QCheckBox* privacyCheck() const { return privacy_; }
    // The row check boxes of the tab on show, in order.
    QList<QCheckBox*> rowChecks() const;
    CloudQuotaBar* quotaBar() const;
    QToolButton* exclusionsToggle() const;
    // The visible texts of the sheet, top to bottom.
    QString shownText() const;
    // The preview images shown so far (decoded off the UI thread).
    int previewImageCount() const;

Q_SIGNALS:
    void previewsDecoded();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refresh();
    void rebuildRows();
    void rebuildPreparationArea();

    std::unique_ptr<CloudBatchDialogState> state_;
    RoundedModePicker* tabs_ = nullptr;
    RoundedModePicker* style_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* area_ = nullptr;
    QVBoxLayout* areaLayout_ = nullptr;
    QPointer<QCheckBox> privacy_;
    QLabel* providerNotice_ = nullptr;
    QLabel* notReleased_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* start_ = nullptr;
    QString rowsKey_;
    QString areaKey_;
};

} // namespace zv
