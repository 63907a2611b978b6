#pragma once
// The local model's modal alerts: the download offer made once after the first launch, the
// choice when a recognition run starts while the model is missing or still downloading, and the
// confirmation before the model is removed. The alerts are values; a presenter shows them
// application-modal (the widget layer's, or a test's that answers).
#include <QList>
#include <QString>

#include <optional>

namespace zv {

class Preferences;
class QwenModelStore;

struct QwenModelAlert {
    struct Button {
        enum class Role { normal, cancel, destructive };
        QString title;
        Role role = Role::normal;
        bool isDefault = false; // Return
        bool isEscape = false;  // Escape
        friend bool operator==(const Button&, const Button&) = default;
    };
    QString title;
    QString message;
    QList<Button> buttons;
    friend bool operator==(const QwenModelAlert&, const QwenModelAlert&) = default;
};

class QwenModelAlertPresenter {
public:
    virtual ~QwenModelAlertPresenter() = default;
    // Runs the alert modally on the UI thread; the index of the chosen button, none when it went
    // away without one.
    virtual std::optional<int> runModal(const QwenModelAlert& alert) = 0;
};

namespace QwenModelPrompts {

// The user default that records the first-launch offer; written once, never cleared.
inline constexpr char offeredKey[] = "HasOfferedManagedQwenDownload";

// The model's size as the alerts show it ("3,11 GB").
QString downloadSize();
// "Qwen downloaden?" with the first button "Download Qwen" (Return).
QwenModelAlert downloadAlert();
// The first-launch offer: the download alert with "Later" (Escape).
QwenModelAlert firstLaunchOffer();
// The run-start choice: waiting for a running download or downloading first, then "Herken zonder
// Qwen" and "Annuleer" (Escape).
QwenModelAlert recognitionChoiceAlert(bool waitingForDownload);
// "Verwijder Qwen van deze computer?" with "Annuleer" and the destructive "Verwijder Qwen".
QwenModelAlert removalConfirmation();

// The presenter of the app (set at launch by the widget layer); null: no alert can be shown.
void setPresenter(QwenModelAlertPresenter* presenter);
QwenModelAlertPresenter* presenter();

// False while the store is unavailable; otherwise true until the offer has been made.
bool needsFirstLaunchOffer();
bool needsFirstLaunchOffer(const QwenModelStore& store, const Preferences& defaults);
// Makes the offer at most once: nothing while the store is unavailable; otherwise it records the
// offer, and shows it only when a download can start ("Download Qwen" starts it).
void offerOnFirstLaunch();
void offerOnFirstLaunch(QwenModelStore& store, Preferences& defaults, QwenModelAlertPresenter& presenter);

} // namespace QwenModelPrompts
} // namespace zv
