#pragma once
// What the local model's settings section shows for the store's state, and what its controls do.
// The widget renders these rows; every reason is given only while its control cannot act.
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

class Preferences;
class QwenModelAlertPresenter;
class QwenModelStore;

namespace QwenModelSettingsSection {

struct Control {
    QString title;
    bool enabled = true;
    std::optional<QString> reason; // why it cannot act; none while enabled
    std::optional<QString> help;   // the tooltip while it can act
    friend bool operator==(const Control&, const Control&) = default;
};

struct Rows {
    QString header;      // "Lokaal herkenningsmodel"
    QString statusLabel; // "Qwen"
    QString status;      // "Geïnstalleerd", "Bezig met downloaden", …
    // While downloading: the progress (0 to 1), its percentage text and the cancel button.
    std::optional<double> progress;
    QString progressText;
    QString progressAccessibleName; // "Qwen downloaden"
    std::optional<Control> cancelDownload;
    // After a failure: the store's message, then the retry or the remove button.
    std::optional<QString> failureMessage;
    std::optional<Control> retry;
    std::optional<Control> download;
    std::optional<Control> remove;
    Control automatic; // "Start lokale herkenning automatisch"
    bool automaticOn = false;
    QStringList footer;
    friend bool operator==(const Rows&, const Rows&) = default;
};

// The rows for the store as it is now and the stored preference (absent reads false).
Rows rows(const QwenModelStore& store, const Preferences& defaults);

// The switch: stores the choice, except that switching on does nothing while the model is not
// ready at that moment.
void setStartsAutomatically(const QwenModelStore& store, Preferences& defaults, bool on);
// Asks "Verwijder Qwen van deze computer?" and removes the model when "Verwijder Qwen" is chosen.
void confirmRemoval(QwenModelStore& store, QwenModelAlertPresenter& presenter);

} // namespace QwenModelSettingsSection
} // namespace zv
