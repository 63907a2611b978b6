#pragma once
// The toolbar's own controls: circular buttons and menus on glass with a hover circle and an
// optional caption, the rounded segmented picker and the toolbar mode picker; and the probe that
// tells whether a window is the active one.
#include "Zervikon/Chrome/ToolbarControlMetrics.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>



namespace zv {

// What every toolbar control draws with; the toolbar hands it down on every change.
struct ToolbarAppearance {
    bool saturated = true;
    bool windowActive = true;
    bool dark = false;
    ToolbarLabelStyle labelStyle = ToolbarLabelStyle::iconOnly;
    // White glyphs and captions on the step-coloured toolbar.
    bool whiteInk() const { return saturated && windowActive; }
    friend bool operator==(const ToolbarAppearance&, const ToolbarAppearance&) = default;
};

namespace ToolbarLook {
QColor ink(ToolbarInk ink, const QPalette& palette);
// The caption font (10 points) and a measure over it.
QFont captionFont(const QFont& base);
CaptionMeasure captionMeasure(const QFont& base);
// The glass under a control: a soft fill in the control's shape.
void paintGlass(QPainter& p, const QPainterPath& shape, const ToolbarAppearance& a);
void paintHoverCircle(QPainter& p, const QRectF& circle, bool selected, bool dark, const QPalette& palette);
} // namespace ToolbarLook

// A glyph in a 36-point glass circle, with its caption under it when the toolbar shows titles.
class CircularToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    CircularToolbarButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // Every caption the button can show: it keeps the width of the widest.
    void setCaptions(const QStringList& captions);
    void setAppearance(const ToolbarAppearance& appearance);
    const ToolbarAppearance& appearance() const { return appearance_; }
    bool isHovered() const { return hovered_; }
    bool showsCaption() const { return showsTitles(appearance_.labelStyle); }
    QRectF circleRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    QString title_;
    QString symbol_;
    QStringList captions_;
    ToolbarAppearance appearance_;
    bool hovered_ = false;
};

// One entry of an action menu.
struct ToolbarMenuItem {
    QString title;
    bool enabled = true;
    std::optional<QString> help;
    QString symbol;
    std::function<void()> perform;
};

// A circular button that opens a list of actions below itself.
class CircularToolbarMenu : public CircularToolbarButton {
    Q_OBJECT
public:
    CircularToolbarMenu(const QString& title, const QString& symbol, QWidget* parent = nullptr);
    void setItems(const QList<ToolbarMenuItem>& items, const QColor& tint);
    bool isPresented() const { return menu_ && menu_->isVisible(); }
    QMenu* menu() const { return menu_; }

private:
    void toggle();
    QList<ToolbarMenuItem> items_;
    QColor tint_;
    QPointer<QMenu> menu_;
};

// A segmented picker: one segment per option, the selected one filled with the tint; a click on
// the selected segment reports a reselect.
class RoundedModePicker : public QWidget {
    Q_OBJECT
public:
    RoundedModePicker(const QString& title, const QList<ToolbarModeOption>& options, QWidget* parent = nullptr);
    void setOptions(const QList<ToolbarModeOption>& options);
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    void setSelectionTint(const QColor& tint);
    // The toolbar look: at least 36 points high, the dark look on the saturated tint.
    void setInToolbar(bool inToolbar, const ToolbarAppearance& appearance = {});
    QRectF segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void picked(int index);
    void reselected(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QList<ToolbarModeOption> options_;
    int selected_ = -1;
    QColor tint_;
    bool inToolbar_ = false;
    ToolbarAppearance appearance_;
};

// The toolbar mode picker: round icon buttons in a glass capsule (toolbar, content header), or
// the step tabs (tab bar).
class ToolbarModePicker : public QWidget {
    Q_OBJECT
public:
    enum class Placement { toolbar, tabBar, contentHeader };
    ToolbarModePicker(const QString& title, const QList<ToolbarModeOption>& options, Placement placement,
                      QWidget* parent = nullptr);
    void setSelectedIndex(int index);
    int selectedIndex() const { return selected_; }
    void setSelectionTint(const QColor& tint);
    void setFixedControlWidth(std::optional<double> width);
    void setAppearance(const ToolbarAppearance& appearance);
    bool showsCaptions() const;
    ModePickerGeometry geometryNow() const;
    // The button of an option, in the picker's coordinates.
    QRectF buttonRect(int index) const;
    std::optional<int> hoveredIndex() const { return hovered_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Also for the selected option (the binding is written again).
    void picked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool usesNativeSegments() const;
    QRectF surfaceRect() const;
    std::optional<int> indexAt(const QPointF& pos) const;
    QStringList labels() const;

    QString title_;
    QList<ToolbarModeOption> options_;
    Placement placement_;
    int selected_ = -1;
    QColor tint_;
    std::optional<double> width_;
    ToolbarAppearance appearance_;
    std::optional<int> hovered_;
    RoundedModePicker* segments_ = nullptr;
};

// Reports whether a window is the active one: the application is active and the window is key.
class WorkspaceWindowActivity : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceWindowActivity(QWidget* view);
    bool isActive() const { return last_.value_or(true); }

Q_SIGNALS:
    void changed(bool active);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void evaluate();
    QPointer<QWidget> view_;
    QPointer<QWidget> window_;
    std::optional<bool> last_;
};

} // namespace zv
