// The pane "Projectinstellingen": the export options of the project in the active project window,
// written into that project's document as one undoable edit per change.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/ExamPaperLibraryWindow/ExamPaperLibraryWindow.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Settings/SettingsPanes.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>

namespace zv {

namespace ExportSettings {

// The order of this list is the order of the swatches in the pane. create() receives its presets
// as a parameter, so the pane itself does not call this function.
QList<Preset> presets()
{
    return {{QStringLiteral("Lichtblauw"), CollegeColors::logoLightBlue()},
            {QStringLiteral("Donkerblauw"), CollegeColors::logoDarkBlue()},
            {QStringLiteral("Paars"), CollegeColors::purple()},
            {QStringLiteral("Magenta"), CollegeColors::magenta()},
            {QStringLiteral("Groen"), CollegeColors::green()}};
}

namespace {

// The pane's controls and how they follow the active project.
class ExportSettingsPane final : public QObject {
public:
    // The pane is a child object of the form, so it lives as long as the form and the reference
    // form_ stays valid. build() has to come before refresh(), because refresh() uses the control
    // pointers without checking them and they are null until build() has run.
    ExportSettingsPane(SettingsForm& form, ProjectExportSettings& projectExport, const QList<Preset>& presets)
        : QObject(&form), form_(form), projectExport_(&projectExport)
    {
        build(presets);
        connect(&projectExport, &ProjectExportSettings::selectionChanged, this, &ExportSettingsPane::refresh);
        form.installEventFilter(this);
        refresh();
    }

    // Copies the current selection into every control, one way: nothing here writes to the
    // project. It can run at any moment and as often as needed. Once the settings object is gone
    // the controls keep what they last showed.
    void refresh()
    {
        if (!projectExport_)
            return;
        const auto& selection = projectExport_->selection();
        // Without a selection the controls show default options. They are disabled at the same
        // time, so these defaults cannot be edited into a project by hand.
        const ProjectExportOptions options = selection ? selection->options : ProjectExportOptions();
        activeProject_->setText(selection ? selection->title : QString());
        activeRow_->setVisible(selection.has_value());
        noProjectRow_->setVisible(!selection);
        for (SettingsSection* section : projectSections_)
            section->setControlsEnabled(selection.has_value());

        // The swatches are matched on their "hex" text, which came from the same colorHex() that
        // produces the stored colour, so a plain text comparison is enough. A colour picked in the
        // well that equals no preset leaves every swatch unselected.
        colorWell_->setColor(options.correctionInk());
        for (SettingsSwatch* swatch : swatches_)
            swatch->setSelected(swatch->property("hex").toString() == options.correctionColor);
        {
            // The index is looked up by the enum value stored with each entry, not by position, so
            // the entries can be reordered freely. The signals stay blocked while the box is only
            // following the project.
            const QSignalBlocker quiet(language_);
            language_->setCurrentIndex(language_->findData(int(options.footerLanguage)));
        }
        for (const auto& [control, includes] : {std::pair{gradeFrame_, options.includesGradeFrame()},
                                                std::pair{totalFrame_, options.includesTotalFrame()},
                                                std::pair{footer_, options.includesFooter()}}) {
            // setChecked() emits toggled when the state changes, and toggled is connected to
            // write(). Without the blocker, switching from a project with the footer on to one
            // with it off would write an explicit value into the second project, an edit that
            // nobody made.
            const QSignalBlocker quiet(control);
            control->setChecked(includes);
        }
        // The optional keeps "no paper" apart from "a paper with an empty name": the first hides
        // the row, the second leaves it visible with empty text. The project snapshot is requested
        // only when there is a selection.
        std::optional<QString> paper;
        if (selection)
            if (const auto project = projectExport_->projectSnapshot(); project && project->examPaper)
                paper = project->examPaper->manifest.displayName;
        examPaper_->setText(paper.value_or(QString()));
        examPaperRow_->setVisible(paper.has_value());
    }

protected:
    // The exam paper is not part of the selection: the pane looks again whenever it is shown or
    // its window comes forward.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first showing is when the form's window becomes known, so the filter on that window
        // is installed here and not in the constructor. If the form has moved to another window by
        // a later showing, the filter moves along, so the old window no longer triggers a refresh.
        if (watched == &form_ && event->type() == QEvent::Show) {
            if (QWidget* window = form_.window(); window && window != watchedWindow_) {
                if (watchedWindow_)
                    watchedWindow_->removeEventFilter(this);
                watchedWindow_ = window;
                window->installEventFilter(this);
            }
            refresh();
        } else if (watched == watchedWindow_ && event->type() == QEvent::WindowActivate) {
            refresh();
        }
        // The filter only observes: returning false lets the form and the window handle the event
        // as usual.
        return false;
    }

private:
    // The route by which the colour, language and visibility controls change the project. The
    // member pointer selects the option, so a new control needs no setter of its own. Nothing is
    // written once the settings object has been destroyed.
    template <class T> void write(T ProjectExportOptions::*field, const T& value)
    {
        if (projectExport_)
            projectExport_->binding(field).set(value);
    }

    // Creates the rows once and connects each control to write(). The controls stay without
    // project values here; refresh() fills them in afterwards.
    void build(const QList<Preset>& presets)
    {
        // This section is left out of projectSections_, so it stays enabled without a project. It
        // then has to show the hint to open one.
        SettingsSection* scope = form_.addSection(QStringLiteral("Deze instellingen gelden per project"));
        activeProject_ = new QLabel;
        activeProject_->setTextFormat(Qt::PlainText);
        activeProject_->setObjectName(QStringLiteral("activeProject"));
        activeRow_ = scope->addRow(QStringLiteral("Actief project"), activeProject_);
        noProject_ = new SettingsSecondaryLabel(QStringLiteral("Open een project om deze instellingen te wijzigen."));
        noProject_->setWordWrap(true);
        noProjectRow_ = scope->addRow(noProject_);
        noProjectRow_->setObjectName(QStringLiteral("noProjectRow"));

        SettingsSection* pdf = form_.addSection(
            QStringLiteral("Pdf-export"),
            QStringLiteral("Kies de kleur voor correctietekens, scores en opmerkingen in geëxporteerde pdf’s."));
        colorWell_ = new SettingsColorWell;
        colorWell_->setObjectName(QStringLiteral("correctionColor"));
        connect(colorWell_, &SettingsColorWell::colorPicked, this, [this](const QColor& color) {
            // A colour without an sRGB form changes nothing.
            if (const auto hex = ProjectExportOptions::colorHex(color))
                write(&ProjectExportOptions::correctionColor, *hex);
        });
        pdf->addRow(QStringLiteral("Correctiekleur"), colorWell_);
        auto* swatchRow = new QWidget;
        swatchRow->setObjectName(QStringLiteral("swatches"));
        auto* swatchLayout = new QHBoxLayout(swatchRow);
        swatchLayout->setContentsMargins(0, 0, 0, 0);
        swatchLayout->setSpacing(7);
        for (const Preset& preset : presets) {
            // A preset without a hex form gets no swatch, since there would be no value to store
            // or to compare with.
            const auto hex = ProjectExportOptions::colorHex(preset.color);
            if (!hex)
                continue;
            auto* swatch = new SettingsSwatch(preset.title, preset.color, swatchRow);
            swatch->setProperty("hex", *hex);
            connect(swatch, &QAbstractButton::clicked, this,
                    [this, value = *hex] { write(&ProjectExportOptions::correctionColor, value); });
            swatchLayout->addWidget(swatch, 0, Qt::AlignVCenter);
            swatches_.append(swatch);
        }
        pdf->addRow(QStringLiteral("Huisstijlkleuren"), swatchRow);

        SettingsSection* language = form_.addSection(
            {}, QStringLiteral("Deze taal geldt voor de voettekst op het leerlingwerk en in de A4-pdf en A3-overdruk."));
        language_ = new QComboBox;
        language_->setObjectName(QStringLiteral("footerLanguage"));
        language_->addItem(QStringLiteral("Nederlands"), int(ExamPaperFooterLanguage::dutch));
        language_->addItem(QStringLiteral("Engels"), int(ExamPaperFooterLanguage::english));
        // activated is emitted for a choice by the user, not for setCurrentIndex(), so following
        // the project does not come back here as an edit. The number stored with the entry is
        // turned back into the enum.
        connect(language_, &QComboBox::activated, this, [this](int index) {
            write(&ProjectExportOptions::footerLanguage, ExamPaperFooterLanguage(language_->itemData(index).toInt()));
        });
        language->addRow(QStringLiteral("Taal van de voettekst"), language_);

        SettingsSection* parts = form_.addSection(
            QStringLiteral("Zichtbare onderdelen"),
            QStringLiteral("De gekozen onderdelen worden getoond in de app, op afdrukken en in pdf-export. Plaatsingen blijven "
                           "opgeslagen."));
        // Captures by reference, which holds because this helper is called only inside build().
        // The inner lambda outlives build() and therefore copies the member pointer. The options
        // are optional booleans: a toggle stores an explicit true or false and never returns the
        // option to unset.
        const auto partSwitch = [&](const QString& title, const char* name, std::optional<bool> ProjectExportOptions::*field) {
            auto* control = new SettingsSwitch;
            control->setObjectName(QString::fromLatin1(name));
            connect(control, &QAbstractButton::toggled, this, [this, field](bool on) { write(field, std::optional<bool>(on)); });
            parts->addRow(title, control);
            return control;
        };
        gradeFrame_ = partSwitch(QStringLiteral("Cijferkader"), "gradeFrame", &ProjectExportOptions::gradeFrameVisible);
        totalFrame_ = partSwitch(QStringLiteral("Totaalscore"), "totalFrame", &ProjectExportOptions::totalFrameVisible);
        footer_ = partSwitch(QStringLiteral("Voettekst"), "footer", &ProjectExportOptions::footerVisible);

        SettingsSection* paper = form_.addSection();
        examPaper_ = new QLabel;
        examPaper_->setTextFormat(Qt::PlainText);
        examPaper_->setObjectName(QStringLiteral("examPaper"));
        examPaperRow_ = paper->addRow(QStringLiteral("Examenpapier"), examPaper_);
        auto* choose = new QPushButton(QStringLiteral("Examenpapier kiezen…"));
        choose->setAutoDefault(false);
        connect(choose, &QPushButton::clicked, this, [this] {
            if (projectExport_)
                ExamPaperLibraryWindow::choose(*projectExport_);
        });
        paper->addRow(choose);

        // The sections listed here are the ones refresh() disables without a project. A new
        // section with project options has to be added, or its controls stay usable with nothing
        // to write to.
        projectSections_ = {pdf, language, parts, paper};
    }

    SettingsForm& form_;
    // Not owned. It turns null when the settings object is destroyed, which refresh(), write() and
    // the paper button each test before use.
    QPointer<ProjectExportSettings> projectExport_;
    // The window that carries the event filter; null until the form is first shown, and again if
    // that window is destroyed.
    QPointer<QWidget> watchedWindow_;
    QList<SettingsSection*> projectSections_;
    QLabel* activeProject_ = nullptr;
    QWidget* activeRow_ = nullptr;
    QLabel* noProject_ = nullptr;
    QWidget* noProjectRow_ = nullptr;
    SettingsColorWell* colorWell_ = nullptr;
    QList<SettingsSwatch*> swatches_;
    QComboBox* language_ = nullptr;
    SettingsSwitch* gradeFrame_ = nullptr;
    SettingsSwitch* totalFrame_ = nullptr;
    SettingsSwitch* footer_ = nullptr;
    QLabel* examPaper_ = nullptr;
    QWidget* examPaperRow_ = nullptr;
};

} // namespace

SettingsForm* create(const SettingsPaneContext& context, const QList<Preset>& presets, QWidget* parent)
{
    auto* form = new SettingsForm(context.reportHeight, parent);
    form->setObjectName(QStringLiteral("settings-export"));
    // Not a leak: the constructor makes the form the parent of the pane, and the form deletes it.
    // The presets are read only during construction, so the caller's list need not outlive this
    // call.
    new ExportSettingsPane(*form, context.projectExport, presets);
    return form;
}

} // namespace ExportSettings
} // namespace zv
