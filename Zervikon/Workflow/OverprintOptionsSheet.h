#pragma once
// The A3 overprint's options sheet: what the overprint holds, the four calibration offsets and the
// test-sheet and batch exports. Renders OverprintOptionsContent; edits write straight into the
// window's calibration.
#include "Zervikon/Workflow/WorkflowActions.h"

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace zv {

class OverprintOptionsSheet final : public QDialog {
public:
    OverprintOptionsSheet(OverprintCalibration& calibration, const OverprintSummary& summary,
                          std::function<void()> cancel, std::function<void(OverprintScope)> exportScope,
                          QWidget* parent = nullptr);
    ~OverprintOptionsSheet() override;

    // The field of one offset: 0 frontX, 1 frontY, 2 backX, 3 backY.
    QLineEdit* offsetField(int index) const { return fields_[index]; }
    QPushButton* testSheetButton() const { return testSheet_; }
    QPushButton* batchButton() const { return batch_; }

    // The value as the field shows it: 0 to 2 fraction digits in the sheet's locale (Dutch).
    static QString formatted(double value, const QLocale& locale);

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    double& value(int index);
    void refreshButtons();
    void showValues();
    void tintSecondaryTexts();

    OverprintCalibration& calibration_;
    OverprintSummary summary_;
    QLineEdit* fields_[4] = {};
    QPushButton* testSheet_ = nullptr;
    QPushButton* batch_ = nullptr;
    std::function<void()> cancel_;
};

} // namespace zv
