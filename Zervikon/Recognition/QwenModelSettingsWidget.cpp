#include "Zervikon/Recognition/QwenModelSettingsWidget.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelAlertBox.h"
#include "Zervikon/Recognition/QwenModelSettings.h"
#include "Zervikon/Recognition/QwenModelStore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zv {

namespace {

constexpr int qwenBoxRadius = 8;
constexpr int qwenRowHeight = 36;

QColor qwenSecondaryText(const QPalette& palette)
{
    QColor c = palette.color(QPalette::WindowText);
    c.setAlphaF(0.6);
    return c;
}

// The rounded box behind the rows, with a hairline between the visible rows.
class QwenSettingsBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = isDarkAppearance(palette());
        const QColor window = palette().color(QPalette::Window);
        const QColor fill = dark ? WorkspaceColors::mix(window, Qt::white, 0.07) : palette().color(QPalette::Base);
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(dark ? 0.16 : 0.11);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), qwenBoxRadius, qwenBoxRadius);
        p.fillPath(path, fill);
        p.setPen(QPen(line, 1));
        p.drawPath(path);
        QList<QWidget*> rows;
        for (QObject* child : children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible())
                rows.append(w);
        std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const qreal y = rows[i]->geometry().top() + 0.5;
            p.drawLine(QPointF(12, y), QPointF(width() - 12, y));
        }
    }
};

// An on/off switch: a rounded track with a round knob, the accent colour when on.
class QwenSettingsSwitch final : public QAbstractButton {
public:
    explicit QwenSettingsSwitch(QWidget* parent) : QAbstractButton(parent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track = QRectF(0, 0, 38, 22).translated((width() - 38) / 2.0, (height() - 22) / 2.0);
        const bool dark = isDarkAppearance(palette());
        QColor on = palette().color(QPalette::Highlight);
        if (dark && on.lightnessF() < 0.3)
            on = QColor(10, 132, 255);
        QColor off = palette().color(QPalette::WindowText);
        off.setAlphaF(dark ? 0.25 : 0.16);
        QColor fill = isChecked() ? on : off;
        if (!isEnabled())
            fill.setAlphaF(fill.alphaF() * 0.45);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(track, 11, 11);
        const double knob = 18;
        const double x = isChecked() ? track.right() - knob - 2 : track.left() + 2;
        QColor knobColour(Qt::white);
        if (!isEnabled())
            knobColour = dark ? QColor(150, 150, 150) : QColor(250, 250, 250);
        p.setBrush(knobColour);
        p.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
        p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        if (hasFocus()) {
            QColor ring = on;
            ring.setAlphaF(0.5);
            p.setPen(QPen(ring, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), 12.5, 12.5);
        }
    }
};

QWidget* qwenRow(QWidget* box, QLayout*& layout)
{
    auto* row = new QWidget(box);
    row->setMinimumHeight(qwenRowHeight);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(12, 6, 12, 6);
    h->setSpacing(10);
    layout = h;
    return row;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Enabled state, help and reason of one control as the rows give them.
void applyControl(QAbstractButton* button, const std::optional<QwenModelSettingsSection::Control>& control)
{
    button->setVisible(control.has_value());
    if (!control)
        return;
    button->setText(control->title);
    button->setEnabled(control->enabled);
    button->setToolTip(control->enabled ? control->help.value_or(QString()) : QString());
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

    header_ = plainLabel(QString(), this);
    QFont headerFont = header_->font();
    headerFont.setBold(true);
    header_->setFont(headerFont);
    header_->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(header_);

    auto* box = new QwenSettingsBox(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(0);
    layout->addWidget(box);

    QLayout* l = nullptr;
    QWidget* statusRow = qwenRow(box, l);
    auto* statusLabel = plainLabel(QStringLiteral("Qwen"), statusRow);
    status_ = plainLabel(QString(), statusRow);
    status_->setAccessibleName(QStringLiteral("Qwen"));
    l->addWidget(statusLabel);
    static_cast<QHBoxLayout*>(l)->addStretch(1);
    l->addWidget(status_);
    rows->addWidget(statusRow);

    progressRow_ = qwenRow(box, l);
    progress_ = new QProgressBar(progressRow_);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progressText_ = plainLabel(QString(), progressRow_);
    progressText_->setMinimumWidth(progressText_->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 4);
    progressText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->addWidget(progress_);
    l->addWidget(progressText_);
    rows->addWidget(progressRow_);

    failureRow_ = qwenRow(box, l);
    failure_ = plainLabel(QString(), failureRow_);
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(failure_);
    rows->addWidget(failureRow_);

    actionRow_ = qwenRow(box, l);
    cancel_ = new QPushButton(actionRow_);
    retry_ = new QPushButton(actionRow_);
    download_ = new QPushButton(actionRow_);
    remove_ = new QPushButton(actionRow_);
    for (QPushButton* b : {cancel_, retry_, download_, remove_}) {
        b->setAutoDefault(false);
        l->addWidget(b);
    }
    static_cast<QHBoxLayout*>(l)->addStretch(1);
    rows->addWidget(actionRow_);

    QWidget* switchRow = qwenRow(box, l);
    switchLabel_ = plainLabel(QStringLiteral("Start lokale herkenning automatisch"), switchRow);
    QLabel* switchLabel = switchLabel_;
    switch_ = new QwenSettingsSwitch(switchRow);
    switch_->setAccessibleName(switchLabel->text());
    switchLabel->setBuddy(switch_);
    l->addWidget(switchLabel);
    static_cast<QHBoxLayout*>(l)->addStretch(1);
    l->addWidget(switch_);
    rows->addWidget(switchRow);

    for (int i = 0; i < 2; ++i) {
        auto* footer = plainLabel(QString(), this);
        footer->setWordWrap(true);
        footer->setContentsMargins(2, 0, 2, 0);
        QFont f = footer->font();
        f.setPointSizeF(f.pointSizeF() * 0.92);
        footer->setFont(f);
        layout->addWidget(footer);
        footer_.append(footer);
    }
    layout->addStretch(1);

    connect(download_, &QPushButton::clicked, this, [this] { store_.startDownload(); });
    connect(retry_, &QPushButton::clicked, this, [this] { store_.startDownload(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { store_.cancelDownload(); });
    connect(remove_, &QPushButton::clicked, this,
            [this] { QwenModelSettingsSection::confirmRemoval(store_, presenter_); });
    connect(switch_, &QAbstractButton::clicked, this, [this](bool on) {
        QwenModelSettingsSection::setStartsAutomatically(store_, defaults_, on);
        refresh(); // a switch-on that was ignored flips back
    });
    connect(&store_, &QwenModelStore::changed, this, &QwenModelSettingsWidget::refresh);
    connect(&defaults_, &Preferences::changed, this, [this](const QString& key) {
        if (key == ZervikonPreferences::automaticLocalRecognitionKey)
            refresh();
    });
    followPalette();
    refresh();
}

void QwenModelSettingsWidget::refresh()
{
    const QwenModelSettingsSection::Rows r = QwenModelSettingsSection::rows(store_, defaults_);
    header_->setText(r.header);
    status_->setText(r.status);
    progressRow_->setVisible(r.progress.has_value());
    if (r.progress) {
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
    actionRow_->setVisible(r.cancelDownload || r.retry || r.download || r.remove);
    switch_->setChecked(r.automaticOn);
    applyControl(switch_, r.automatic);
    switchLabel_->setEnabled(r.automatic.enabled);
    switch_->setText(QString()); // the row's label names it
    for (qsizetype i = 0; i < footer_.size(); ++i)
        footer_[i]->setText(i < r.footer.size() ? r.footer[i] : QString());
    update();
}

void QwenModelSettingsWidget::followPalette()
{
    for (QLabel* label : QList<QLabel*>{status_, progressText_, failure_} + footer_) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, qwenSecondaryText(palette()));
        label->setPalette(p);
    }
}

void QwenModelSettingsWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        followPalette();
}

QWidget* QwenModelSettingsSection::make(QWidget* parent)
{
    return new QwenModelSettingsWidget(QwenModelStore::shared(), Preferences::standard(), QwenModelAlertBox::shared(),
                                       parent);
}

} // namespace zv
