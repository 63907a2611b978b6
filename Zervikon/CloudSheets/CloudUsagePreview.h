#pragma once
// The usage preview: what a cloud job over the project would involve, without sending anything:
// its scope, the estimated tokens against the available quota, and what data would leave the
// computer. A recognition variant (which can lead on through `onPrepare`) and a grading variant
// (only to look at), chosen by the dataset. Every figure comes from one estimate.
#include "Zervikon/CloudSheets/CloudUsageDatasets.h"

#include <QDialog>

#include <functional>
#include <variant>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zv {
class CloudQuotaBar;
class RoundedModePicker;

class CloudUsagePreview : public QDialog {
    Q_OBJECT
public:
    struct Dataset {
        std::variant<CloudRecognitionDataset, CloudGradingDataset> value;
        bool isGrading() const { return std::holds_alternative<CloudGradingDataset>(value); }
        bool offersSelection() const;
        CloudRecognitionEstimate estimate(bool forSelection, qint64 availableQuota) const;
    };

    CloudUsagePreview(Dataset dataset, qint64 availableQuota, std::function<void(bool)> onPrepare = {},
                      QWidget* parent = nullptr);

    bool selectedPagesOnly() const { return selectedPagesOnly_; }
    void setSelectedPagesOnly(bool selectedOnly);
    CloudRecognitionEstimate estimate() const;

    // For tests and the window: the picker (none without a selection to offer), the buttons and
    // the shown texts in order.
    RoundedModePicker* picker() const { return picker_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* closeButton() const { return close_; }
    CloudQuotaBar* quotaBar() const { return bar_; }
    QString shownText() const;

private:
    void refresh();

    Dataset dataset_;
    qint64 availableQuota_ = 0;
    std::function<void(bool)> onPrepare_;
    bool selectedPagesOnly_ = false;

    RoundedModePicker* picker_ = nullptr;
    QWidget* counts_ = nullptr;
    QWidget* budget_ = nullptr;
    QVBoxLayout* budgetLayout_ = nullptr;
    CloudQuotaBar* bar_ = nullptr;
    QLabel* noAnswers_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* start_ = nullptr;
};

} // namespace zv
