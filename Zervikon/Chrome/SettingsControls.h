#pragma once
// The small controls of the settings panes: the switch of a Boolean, the colour well and the
// round colour swatch.
#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace zv {

// An on/off switch in the tint of its themed tree (the palette's highlight colour).
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A well that shows a colour and lets the teacher pick another (no opacity).
class SettingsColorWell final : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsColorWell(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    QSize sizeHint() const override;
    // What picking a colour in the panel does (the panel answers through this).
    void pick(const QColor& color);

Q_SIGNALS:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openPanel();
    QColor color_;
};

// One house-style colour: a 20-point circle with a thin edge, and a ring around it when selected.
class SettingsSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsSwatch(const QString& title, const QColor& color, QWidget* parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    const QColor& color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // A click chooses the colour; only the pane's value selects the swatch.
    void nextCheckState() override {}

private:
    QColor color_;
    bool selected_ = false;
};

} // namespace zv
