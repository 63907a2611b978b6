/*
 * Builds the form of each settings pane and binds its controls to the stores behind them. Controls
 * write as soon as the user changes them, and listen to their store's change signal to show values
 * set elsewhere. Signals are blocked while a stored value is being shown, so reading never turns
 * into writing. The buttons open separate windows that work on the shared export settings.
 */
#include "Zervikon/Settings/SettingsPanes.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Updates/ZervikonUpdater.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/ResultsView/TokenTemplateWindow.h"
#include "Zervikon/Settings/AutomaticGradingSettings.h"
#include "Zervikon/Settings/QwenModelSettingsSection.h"
#include "Zervikon/Chrome/SettingsControls.h"

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace zv {

namespace {

// A switch bound to a stored Boolean: it shows the stored value (or `fallback`), writes the key
// as soon as it is flipped, and follows changes made elsewhere. `afterWrite` runs after the write.
SettingsSwitch* preferenceSwitch(Preferences& preferences, const QString& key, bool fallback,
                                 std::function<void(bool)> afterWrite = {})
{
    auto* control = new SettingsSwitch;
    control->setObjectName(key);
    // The lambdas can outlive the preferences; the guarded pointer turns null then, and they do
    // nothing.
    const QPointer<Preferences> store(&preferences);
    const auto show = [control, store, key, fallback] {
        if (!store)
            return;
        // Without the blocker setChecked would emit toggled, which would write back the value just
        // read and run afterWrite.
        const QSignalBlocker quiet(control);
        // The fallback counts only when the key is absent; a stored false stays false. Showing the
        // fallback does not store it.
        control->setChecked(store->boolValue(key).value_or(fallback));
    };
    show();
    // The control is the connection's context, so the connection ends with the control. The value
    // is stored before afterWrite runs, so the callback can already find it there.
    QObject::connect(control, &QAbstractButton::toggled, control, [store, key, afterWrite](bool on) {
        if (!store)
            return;
        store->setValue(key, on);
        if (afterWrite)
            afterWrite(on);
    });
    // The signal carries the key that changed; other keys are ignored, so each switch refreshes
    // for its own key alone.
    QObject::connect(&preferences, &Preferences::changed, control, [show, key](const QString& changed) {
        if (changed == key)
            show();
    });
    return control;
}

// The button is made without a parent, so the caller has to place it in a form.
QPushButton* button(const QString& title, std::function<void()> action)
{
    auto* b = new QPushButton(title);
    // Inside a dialog push buttons are auto-default, and Return could then press one by accident.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [action] { action(); });
    return b;
}

// "Automatisch op updates controleren": the update controller's own setting; off and disabled
// in a build without one.
SettingsSwitch* updateSwitch()
{
    auto* control = new SettingsSwitch;
    control->setObjectName(QStringLiteral("automaticUpdateChecks"));
    const auto show = [control] {
        const QSignalBlocker quiet(control);
        // Asked for again on every refresh, as there may be no updater; the switch is then off and
        // disabled.
        ZervikonUpdater* updater = ZervikonUpdater::current();
        control->setChecked(updater && updater->automaticallyChecksForUpdates());
        // Checked and enabled are set separately: an updater that checks automatically but is not
        // available gives a switch that is on yet greyed out.
        control->setEnabled(updater && updater->isAvailable());
    };
    show();
    QObject::connect(control, &QAbstractButton::toggled, control, [](bool on) {
        if (ZervikonUpdater* updater = ZervikonUpdater::current())
            updater->setAutomaticallyChecksForUpdates(on);
    });
    // Without an updater at this moment there is nothing to listen to, and the switch keeps the
    // state that show gave it.
    if (ZervikonUpdater* updater = ZervikonUpdater::current())
        QObject::connect(updater, &ZervikonUpdater::changed, control, show);
    return control;
}

} // namespace

// The account pane takes only the account and the height callback; the other panes take the whole
// context, and the export pane also its presets.
SettingsForm* makeSettingsPane(SettingsPane pane, const SettingsPaneContext& context, QWidget* parent)
{
    switch (pane) {
    case SettingsPane::general: return GeneralSettings::create(context, parent);
    case SettingsPane::account: return AutomaticGradingSettings::create(context.account, context.reportHeight, parent);
    case SettingsPane::grading: return GradingSettings::create(context, parent);
    case SettingsPane::analysis: return AnalysisSettings::create(context, parent);
    case SettingsPane::exportOptions: return ExportSettings::create(context, ExportSettings::presets(), parent);
    }
    // Reached only by a value outside the enumeration, since each pane returns above.
    return nullptr;
}

namespace GeneralSettings {

SettingsForm* create(const SettingsPaneContext& context, QWidget* parent)
{
    auto* form = new SettingsForm(context.reportHeight, parent);
    form->setObjectName(QStringLiteral("settings-general"));
    Preferences& preferences = context.preferences;
    // The button actions run long after this call, so they hold a pointer to the settings object
    // itself and not to the context. That object has to outlive the form.
    ProjectExportSettings* projectExport = &context.projectExport;

    form->addSection(QStringLiteral("Weergave"),
                     QStringLiteral("Keer pdf-kleuren automatisch om als het bureaublad de donkere weergave gebruikt."))
        ->addRow(QStringLiteral("Slim omkeren in donkere modus"),
                 preferenceSwitch(preferences, ZervikonPreferences::autoInvertPDFInDarkModeKey,
                                  ZervikonPreferences::defaultAutoInvertPDFInDarkMode));
    // An empty title starts a new section without a heading, which gives this switch its own
    // explanation while it still reads as part of the group above.
    form->addSection({}, QStringLiteral("Schakel uit voor een zachte werkbalkkleur en een subtielere voortgangsbalk."))
        ->addRow(QStringLiteral("Verzadigde werkbalkkleuren"),
                 preferenceSwitch(preferences, ZervikonPreferences::saturatedToolbarColorsKey,
                                  ZervikonPreferences::defaultSaturatedToolbarColors));
    form->addSection({}, QStringLiteral("Speel geluid af bij zerviktekens, opgavekaders, waarschuwingen en het bereiken van "
                                        "100% voortgang."))
        ->addRow(QStringLiteral("Zervikgeluiden"), preferenceSwitch(preferences, ZervikonPreferences::gradingSoundsKey,
                                                                   ZervikonPreferences::defaultGradingSounds));

    SettingsSection* updates = form->addSection(
        QStringLiteral("Updates en gebruiksstatistieken"),
        QStringLiteral("Een updatecontrole deelt de appversie. Aanvullende statistieken zijn vrijwillig en staan standaard uit."));
    updates->addRow(QStringLiteral("Automatisch op updates controleren"), updateSwitch());
    // The reporter hears of a flip only after the key is stored. A change made elsewhere moves the
    // switch with its signals blocked, so this callback does not run for it.
    updates->addRow(QStringLiteral("Aanvullende gebruiksstatistieken delen"),
                    preferenceSwitch(preferences, UsageStatisticsReporter::enabledKey, UsageStatisticsReporter::defaultEnabled,
                                     [](bool on) { UsageStatisticsReporter::shared().setEnabled(on); }));

    SettingsSection* examPaper = form->addSection(QStringLiteral("Examenpapier"));
    // Both buttons open the same window; only the last argument tells importing from managing.
    examPaper->addRow(button(QStringLiteral("Examenpapier beheren…"),
                             [projectExport] { ExamPaperLibraryWindow::show(*projectExport, false); }));
    examPaper->addRow(button(QStringLiteral("Importeer examenpapier…"),
                             [projectExport] { ExamPaperLibraryWindow::show(*projectExport, true); }));

    form->addSection(QStringLiteral("Voettekst voor alle projecten"),
                     QStringLiteral("De pillen tonen gegevens uit het geopende project. De leerling is een voorbeeld uit de "
                                    "leerlingenlijst."))
        ->addRow(button(QStringLiteral("Voettekst bewerken…"),
                        [projectExport] { TokenTemplateWindow::show(TokenTemplateKind::footer, *projectExport); }));

    // The local model's own section comes last.
    QwenModelSettingsSection::addTo(*form, preferences);
    return form;
}

} // namespace GeneralSettings

namespace GradingSettings {

SettingsForm* create(const SettingsPaneContext& context, QWidget* parent)
{
    auto* form = new SettingsForm(context.reportHeight, parent);
    form->setObjectName(QStringLiteral("settings-grading"));
    Preferences& preferences = context.preferences;
    SettingsSection* section = form->addSection(
        {}, QStringLiteral("Opgaven zonder eigen zervikmethode volgen deze voorkeur. Nummering geldt alleen voor krullen; een "
                           "oude reeks zonder betrouwbare volgorde blijft ongenummerd totdat alle krullen zijn verwijderd."));

    auto* method = new QComboBox;
    method->setObjectName(ZervikonPreferences::gradingMethodKey);
    // Each item carries the raw value as its data, and that is what gets stored and looked up. The
    // visible labels can change without touching stored preferences.
    method->addItem(QStringLiteral("Deductief"), rawValueString(GradingMethod::deductive));
    method->addItem(QStringLiteral("Additief"), rawValueString(GradingMethod::additive));
    const QPointer<Preferences> store(&preferences);
    const auto show = [method, store] {
        if (!store)
            return;
        // A missing key is looked up as empty text; when the text names no known method, deductive
        // is shown. The fallback is not written to the store.
        const GradingMethod stored = enumFromRaw<GradingMethod>(
                                         store->stringValue(ZervikonPreferences::gradingMethodKey).value_or(QString()))
                                         .value_or(GradingMethod::deductive);
        // Keeps the combo box silent while it follows the store.
        const QSignalBlocker quiet(method);
        method->setCurrentIndex(method->findData(rawValueString(stored)));
    };
    show();
    // activated comes from the user's choice and not from setCurrentIndex, so showing a stored
    // value writes nothing. Picking the item already shown also writes, which turns a deductive
    // fallback into a stored choice.
    QObject::connect(method, &QComboBox::activated, method, [method, store](int index) {
        if (store)
            store->setValue(ZervikonPreferences::gradingMethodKey, method->itemData(index).toString());
    });
    // Follows a method set elsewhere, in the same way as the switches do.
    QObject::connect(&preferences, &Preferences::changed, method, [show](const QString& key) {
        if (key == ZervikonPreferences::gradingMethodKey)
            show();
    });
    section->addRow(QStringLiteral("Voorkeur voor zervikmethode"), method);
    // Numbering counts as off until a value is stored.
    section->addRow(QStringLiteral("Nummer zervikkrullen"),
                    preferenceSwitch(preferences, ZervikonPreferences::numberGradingCurlsKey, false));
    return form;
}

} // namespace GradingSettings

namespace AnalysisSettings {

SettingsForm* create(const SettingsPaneContext& context, QWidget* parent)
{
    auto* form = new SettingsForm(context.reportHeight, parent);
    form->setObjectName(QStringLiteral("settings-analysis"));
    // A pointer for the same reason as in the General pane: the button's action outlives this
    // call.
    ProjectExportSettings* projectExport = &context.projectExport;
    form->addSection({}, QStringLiteral("De voortgang bij Analyseren volgt het aantal bevestigde opmerkingen."))
        ->addRow(QStringLiteral("Eigen voortgang voor Analyseren"),
                 preferenceSwitch(context.preferences, ZervikonPreferences::separateAnalysisProgressKey,
                                  ZervikonPreferences::defaultSeparateAnalysisProgress));
    // Uses the same template window as the footer button of the General pane; the kind selects
    // which template is edited.
    form->addSection(QStringLiteral("Klassamenvatting voor alle projecten"),
                     QStringLiteral("De pillen tonen de actuele gegevens van het geopende project. De opmaak geldt ook bij het "
                                    "kopiëren van de samenvatting."))
        ->addRow(button(QStringLiteral("Klassamenvatting bewerken…"),
                        [projectExport] { TokenTemplateWindow::show(TokenTemplateKind::summary, *projectExport); }));
    return form;
}

} // namespace AnalysisSettings

} // namespace zv
