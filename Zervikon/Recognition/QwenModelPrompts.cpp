/*
 * Builds the model alerts as plain values with Dutch texts and runs the offer to download. Callers
 * act on the index that a presenter returns, so the order in which buttons are appended decides
 * what a click does. The overloads without store or preferences arguments fill in the shared store
 * and the standard preferences, then leave the work to the others.
 */
#include "Zervikon/Recognition/QwenModelPrompts.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Recognition/QwenModelStore.h"

#include <QLocale>

namespace zv::QwenModelPrompts {

namespace {

// Not owned: nothing here deletes it, so the object must outlive its registration or be replaced
// with null first.
QwenModelAlertPresenter* appPresenter = nullptr;

using Button = QwenModelAlert::Button;

// The positional values are title, role, isDefault and isEscape, so such a button answers to
// Escape but not to Return.
Button escapeButton(const QString& title) { return {title, Button::Role::cancel, false, true}; }

} // namespace

// The locale is fixed to Dutch, so the decimal comma appears whatever the system language is:
// 3105282933 bytes read "3,11 GB".
QString downloadSize()
{
    // Decimal units with two decimals, as the platform's file sizes read.
    return QLocale(QLocale::Dutch, QLocale::Netherlands)
        .formattedDataSize(QwenModelStore::modelSize, 2, QLocale::DataSizeSIFormat);
}

QwenModelAlert downloadAlert()
{
    QwenModelAlert alert;
    alert.title = QStringLiteral("Qwen downloaden?");
    alert.message = QStringLiteral("Zervikon downloadt %1 aan modelbestanden. Qwen helpt daarna bij naam- en "
                                   "opgaveherkenning op deze computer. Je leerlingwerk blijft lokaal. Volg de voortgang bij "
                                   "Instellingen \u203a Algemeen.")
                        .arg(downloadSize());
    // Stays at index 0, which offerOnFirstLaunch takes as consent. No button here answers to
    // Escape; the functions that extend this alert append one.
    alert.buttons.append({QStringLiteral("Download Qwen"), Button::Role::normal, true, false});
    return alert;
}

QwenModelAlert firstLaunchOffer()
{
    QwenModelAlert alert = downloadAlert();
    alert.buttons.append(escapeButton(QStringLiteral("Later")));
    return alert;
}

QwenModelAlert recognitionChoiceAlert(bool waitingForDownload)
{
    QwenModelAlert alert;
    if (waitingForDownload) {
        alert.title = QStringLiteral("Qwen wordt gedownload");
        alert.message = QStringLiteral("Je kunt wachten tot het model klaar is of alvast herkennen zonder Qwen.");
        alert.buttons.append({QStringLiteral("Wacht op download"), Button::Role::normal, true, false});
    } else {
        alert = downloadAlert();
    }
    // Both branches leave exactly one button, so this one has index 1 and "Annuleer" index 2 in
    // either case.
    alert.buttons.append({QStringLiteral("Herken zonder Qwen")});
    alert.buttons.append(escapeButton(QStringLiteral("Annuleer")));
    return alert;
}

QwenModelAlert removalConfirmation()
{
    QwenModelAlert alert;
    alert.title = QStringLiteral("Verwijder Qwen van deze computer?");
    alert.message = QStringLiteral("Je kunt het model later opnieuw downloaden.");
    // Return keeps the model: only a click removes it.
    alert.buttons.append({QStringLiteral("Annuleer"), Button::Role::cancel, true, true});
    alert.buttons.append({QStringLiteral("Verwijder Qwen"), Button::Role::destructive});
    return alert;
}

void setPresenter(QwenModelAlertPresenter* presenter) { appPresenter = presenter; }
QwenModelAlertPresenter* presenter() { return appPresenter; }

bool needsFirstLaunchOffer() { return needsFirstLaunchOffer(QwenModelStore::shared(), Preferences::standard()); }

bool needsFirstLaunchOffer(const QwenModelStore& store, const Preferences& defaults)
{
    if (store.state().kind == QwenModelStore::State::Kind::unavailable)
        return false;
    // An absent key counts as not yet offered. canStartDownload() plays no part, so this can be
    // true although offerOnFirstLaunch would show nothing.
    return !defaults.boolValue(QLatin1String(offeredKey)).value_or(false);
}

void offerOnFirstLaunch()
{
    // Without a presenter the key is not written either, so the offer stays due.
    if (appPresenter)
        offerOnFirstLaunch(QwenModelStore::shared(), Preferences::standard(), *appPresenter);
}

void offerOnFirstLaunch(QwenModelStore& store, Preferences& defaults, QwenModelAlertPresenter& presenter)
{
    if (store.state().kind == QwenModelStore::State::Kind::unavailable)
        return;
    if (defaults.boolValue(QLatin1String(offeredKey)).value_or(false))
        return;
    // Written before the alert runs, so a second call while it is open returns above. It also
    // precedes the next test: a store that cannot start a download now uses up the offer.
    defaults.setValue(QLatin1String(offeredKey), true);
    if (!store.canStartDownload())
        return;
    // An empty result never equals 0, so an alert that went away without a choice starts nothing,
    // just like "Later" at index 1.
    if (presenter.runModal(firstLaunchOffer()) == 0)
        store.startDownload();
}

} // namespace zv::QwenModelPrompts
