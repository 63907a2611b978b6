/*
 * Shows the store's state as one settings section and passes the user's clicks back to the store.
 * The constructor builds the rows once and connects the signals; after that refresh() decides what
 * is visible, enabled and written, from one value computed by QwenModelSettingsSection::rows().
 * The push buttons do not touch the widget themselves: a click goes to the store, the store emits
 * changed(), and refresh() reads everything again. Store, preferences and alert presenter are held
 * by reference and not owned.
 */
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/SettingsControls.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelAlertBox.h"
#include "Zervikon/Recognition/QwenModelSettings.h"
#include "Zervikon/Recognition/QwenModelStore.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

namespace {

// Enabled state, help and reason of one control as the rows give them.
void applyControl(QAbstractButton* button, const std::optional<QwenModelSettingsSection::Control>& control)
{
    // Without a control the button is hidden, and the early return leaves its old text and state
    // in place, unseen.
    button->setVisible(control.has_value());
    if (!control)
        return;
    button->setText(control->title);
    button->setEnabled(control->enabled);
    button->setToolTip(control->enabled ? control->help.value_or(QString()) : QString());
    // An enabled button gets no reason, so one set while it was disabled does not linger.
    setDisabledReason(button, control->enabled ? std::nullopt : control->reason);
}

} // namespace

QwenModelSettingsWidget::QwenModelSettingsWidget(QwenModelStore& store, Preferences& defaults,
                                                 QwenModelAlertPresenter& presenter, QWidget* parent)
    : QWidget(parent), store_(store), defaults_(defaults), presenter_(presenter)
{
    setObjectName(QStringLiteral("qwen-model-settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // The settings form's section; its footer paragraphs follow below it.
    section_ = new SettingsSection(QString(), QString(), this);
    layout->addWidget(section_);

    status_ = new SettingsSecondaryLabel(QString(), this);
    status_->setAccessibleName(QStringLiteral("Qwen"));
    section_->addRow(QStringLiteral("Qwen"), status_);

    progress_ = new QProgressBar(this);
    // Thousandths, so the bar can move in steps of a tenth of a percent.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progressText_ = new SettingsSecondaryLabel(QString(), this);
    // Reserves room for "100%", so that shorter text does not change the width left for the bar.
    progressText_->setMinimumWidth(progressText_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    progressText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressRow_ = section_->addRow(QList<QWidget*>{progress_, progressText_});

    failure_ = new SettingsSecondaryLabel(QString(), this);
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failureRow_ = section_->addRow(failure_);

    cancel_ = new QPushButton(this);
    retry_ = new QPushButton(this);
    download_ = new QPushButton(this);
    remove_ = new QPushButton(this);
    // In a dialog, Enter can press an auto-default button; switched off, it cannot start or remove
    // anything by accident.
    for (QPushButton* b : {cancel_, retry_, download_, remove_})
        b->setAutoDefault(false);
    actionRow_ = section_->addRow(QList<QWidget*>{cancel_, retry_, download_, remove_});

    switch_ = new SettingsSwitch(this);
    QWidget* switchRow = section_->addRow(QStringLiteral("Start lokale herkenning automatisch"), switch_);
    // The first label inside the row. refresh() dereferences it, so the row must contain a QLabel.
    switchLabel_ = switchRow->findChild<QLabel*>();

    for (int i = 0; i < 2; ++i) {
        QLabel* footer = settingsFooterLabel(QString(), this);
        layout->addWidget(footer);
        footer_.append(footer);
    }
    layout->addStretch(1);

    connect(download_, &QPushButton::clicked, this, [this] { store_.startDownload(); });
    connect(retry_, &QPushButton::clicked, this, [this] { store_.startDownload(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { store_.cancelDownload(); });
    connect(remove_, &QPushButton::clicked, this,
            [this] { QwenModelSettingsSection::confirmRemoval(store_, presenter_); });
    // setChecked() does not emit clicked, so refresh() can write the switch's state back without
    // ending up here again.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        QwenModelSettingsSection::setStartsAutomatically(store_, defaults_, on);
        refresh(); // a switch-on that was ignored flips back
    });
    connect(&store_, &QwenModelStore::changed, this, &QwenModelSettingsWidget::refresh);
    // The signal comes for other preferences too; only this key affects the section.
    connect(&defaults_, &Preferences::changed, this, [this](const QString& key) {
        if (key == ZervikonPreferences::automaticLocalRecognitionKey)
            refresh();
    });
    // The rows were added blank, so this gives them their first content and hides the ones that do
    // not apply.
    refresh();
}

void QwenModelSettingsWidget::refresh()
{
    const QwenModelSettingsSection::Rows r = QwenModelSettingsSection::rows(store_, defaults_);
    section_->setHeader(r.header);
    status_->setText(r.status);
    progressRow_->setVisible(r.progress.has_value());
    if (r.progress) {
        // The cast cuts off: 0.4567 becomes 456 and 0.9999 becomes 999, so the bar is full only at
        // 1.
        progress_->setValue(int(*r.progress * 1000));
        progress_->setAccessibleName(r.progressAccessibleName);
        progress_->setAccessibleDescription(r.progressText);
        progressText_->setText(r.progressText);
    }
    failureRow_->setVisible(r.failureMessage.has_value());
    failure_->setText(r.failureMessage.value_or(QString()));
    applyControl(cancel_, r.cancelDownload);
    applyControl(retry_, r.retry);
    applyControl(download_, r.download);
    applyControl(remove_, r.remove);
    // When no action is offered the whole row goes, not only the buttons in it.
    actionRow_->setVisible(r.cancelDownload || r.retry || r.download || r.remove);
    switch_->setChecked(r.automaticOn);
    // The plain Control becomes a filled optional, so the switch stays visible. The call also
    // writes the title as the switch's text, which is why that text can be cleared only
    // afterwards.
    applyControl(switch_, r.automatic);
    switchLabel_->setEnabled(r.automatic.enabled);
    switch_->setText(QString()); // the row's label names it
    // Labels without a paragraph are emptied, not removed. Paragraphs beyond the labels made in
    // the constructor are not shown.
    for (qsizetype i = 0; i < footer_.size(); ++i)
        footer_[i]->setText(i < r.footer.size() ? r.footer[i] : QString());
    update();
}

QWidget* QwenModelSettingsSection::make(QWidget* parent)
{
    return new QwenModelSettingsWidget(QwenModelStore::shared(), Preferences::standard(), QwenModelAlertBox::shared(),
                                       parent);
}

} // namespace zv
