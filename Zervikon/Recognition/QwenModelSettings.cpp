/*
 * Turns the store's state and the stored preference into a value that a widget can draw, leaving
 * the optional fields empty where the state has nothing to show. Building the rows changes neither
 * the store nor the preferences. The result is a snapshot, so the switch handler asks the store
 * again before it writes, and removal goes through a modal question first.
 */
#include "Zervikon/Recognition/QwenModelSettings.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelStore.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zv::QwenModelSettingsSection {

namespace {

using Kind = QwenModelStore::State::Kind;

// The switch has no default, so a compiler that checks enum switches can point out a new state.
// The empty text after it serves only values outside the enum.
QString statusText(const QwenModelStore& store)
{
    switch (store.state().kind) {
    case Kind::downloading:
        return store.isCancelling() ? QStringLiteral("Download wordt gestopt\u2026") : QStringLiteral("Bezig met downloaden");
    case Kind::failed: return QStringLiteral("Actie mislukt");
    case Kind::unavailable: return QStringLiteral("Niet beschikbaar op deze computer");
    case Kind::notInstalled: return QStringLiteral("Niet ge\u00efnstalleerd");
    case Kind::installed: return QStringLiteral("Ge\u00efnstalleerd");
    }
    return {};
}

// Shared by the installed state and by a failure that leaves an installed folder. While the model
// is in use the button stays visible but disabled, with the reason added.
Control removeButton(const QwenModelStore& store)
{
    Control c;
    c.title = QStringLiteral("Verwijder Qwen\u2026");
    c.help = QStringLiteral("Verwijder de gedownloade modelbestanden.");
    if (store.isInUse()) {
        c.enabled = false;
        c.reason = QStringLiteral("Qwen is bezig met een herkenningstaak.");
    }
    return c;
}

QString percent(double fraction)
{
    const QLocale locale;
    // Rounds down, so 100 appears only at a full 1.0: 0.994 gives 99.4 and shows as 99. The clamp
    // keeps a fraction outside 0 to 1 from showing as a negative number or more than 100.
    return locale.toString(int(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0))) + locale.percent();
}

} // namespace

Rows rows(const QwenModelStore& store, const Preferences& defaults)
{
    Rows r;
    r.header = QStringLiteral("Lokaal herkenningsmodel");
    r.statusLabel = QStringLiteral("Qwen");
    r.status = statusText(store);
    const QwenModelStore::State& state = store.state();
    switch (state.kind) {
    case Kind::downloading: {
        // The fraction is passed on as the store gives it; only the text below is clamped.
        r.progress = state.progress;
        r.progressText = percent(state.progress);
        r.progressAccessibleName = QStringLiteral("Qwen downloaden");
        Control cancel{QStringLiteral("Annuleer download")};
        // A cancelled download still has the downloading state until it has stopped, so the
        // progress stays and the button is disabled against a second click.
        if (store.isCancelling()) {
            cancel.enabled = false;
            cancel.reason = QStringLiteral("Download wordt gestopt\u2026");
        }
        r.cancelDownload = cancel;
        break;
    }
    case Kind::failed:
        r.failureMessage = state.message;
        // At most one of the two buttons appears, and retry goes first. With no download possible
        // and no installed folder, only the message is left.
        if (store.canStartDownload())
            r.retry = Control{QStringLiteral("Probeer opnieuw")};
        else if (store.installedDirectory())
            r.remove = removeButton(store);
        break;
    case Kind::unavailable: break;
    case Kind::notInstalled: {
        Control download{QStringLiteral("Download Qwen")};
        if (!store.canStartDownload()) {
            download.enabled = false;
            download.reason = QStringLiteral("Qwen staat al op deze computer.");
        }
        r.download = download;
        break;
    }
    case Kind::installed: r.remove = removeButton(store); break;
    }
    const bool ready = store.isReady();
    r.automatic.title = QStringLiteral("Start lokale herkenning automatisch");
    if (!ready) {
        r.automatic.enabled = false;
        r.automatic.reason = QStringLiteral("Installeer eerst Qwen.");
    }
    // The switch shows off while the model is not ready, but the stored choice is left alone. A
    // stored true therefore shows as on again once the model is ready.
    r.automaticOn = ready && defaults.boolValue(ZervikonPreferences::automaticLocalRecognitionKey).value_or(false);
    r.footer = {QStringLiteral("Qwen neemt ongeveer %1 in en helpt bij naam- en opgaveherkenning op deze computer. Je "
                               "leerlingwerk blijft lokaal.")
                    .arg(QwenModelPrompts::downloadSize()),
                QStringLiteral("Start namen herkennen, opgaven herkennen en opmerkingen genereren op de achtergrond "
                               "zodra de benodigde gegevens klaarstaan.")};
    return r;
}

void setStartsAutomatically(const QwenModelStore& store, Preferences& defaults, bool on)
{
    // Only switching on depends on the model; switching off is stored in any state.
    if (on && !store.isReady())
        return;
    defaults.setValue(ZervikonPreferences::automaticLocalRecognitionKey, on);
}

void confirmRemoval(QwenModelStore& store, QwenModelAlertPresenter& presenter)
{
    // Index 1 is "Verwijder Qwen" in the order removalConfirmation() appends its buttons, so the
    // two must change together. Index 0 or no choice keeps the model.
    if (presenter.runModal(QwenModelPrompts::removalConfirmation()) == 1)
        store.removeModel();
}

} // namespace zv::QwenModelSettingsSection
