#pragma once
// The local model's settings section as one widget: a section of the settings form with the header
// "Lokaal herkenningsmodel", the status row, the rows of the store's state (progress and cancel,
// the failure and retry, download, remove) and the switch for automatic local recognition, then
// the footer. It follows the store and the preference as they change.
#include <QAbstractButton>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace zv {

class Preferences;
class QwenModelAlertPresenter;
class QwenModelStore;
class SettingsSection;

class QwenModelSettingsWidget final : public QWidget {
    Q_OBJECT
public:
    // All three must outlive the widget.
    QwenModelSettingsWidget(QwenModelStore& store, Preferences& defaults, QwenModelAlertPresenter& presenter,
                            QWidget* parent = nullptr);

    // The controls, for tests.
    QLabel* status() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* progressText() const { return progressText_; }
    QLabel* failureMessage() const { return failure_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* downloadButton() const { return download_; }
    QPushButton* removeButton() const { return remove_; }
    QAbstractButton* automaticSwitch() const { return switch_; }

private:
    void refresh();

    QwenModelStore& store_;
    Preferences& defaults_;
    QwenModelAlertPresenter& presenter_;
    SettingsSection* section_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* progressRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progressText_ = nullptr;
    QWidget* failureRow_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* actionRow_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPushButton* download_ = nullptr;
    QPushButton* remove_ = nullptr;
    QAbstractButton* switch_ = nullptr;
    QLabel* switchLabel_ = nullptr;
    QList<QLabel*> footer_;
};

namespace QwenModelSettingsSection {
// The section over the app's store, preferences and alerts, for the General settings pane.
QWidget* make(QWidget* parent = nullptr);
} // namespace QwenModelSettingsSection

} // namespace zv
