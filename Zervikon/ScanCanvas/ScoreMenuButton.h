#pragma once
// The 34-point round button of the score and action menus beside the scan canvas: a symbol on a
// glass circle, a hover circle while the pointer is over it (enabled only), and a pop-up menu of
// its items under it in the colour of the current work step. Its tooltip says what it does, or
// why it is disabled.
#include "Zervikon/Chrome/NativeActionMenu.h"

#include <QAbstractButton>

namespace zv {

class ScoreMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 34;

    explicit ScoreMenuButton(QList<NativeActionMenu::Item> items = {}, const QString& title = defaultTitle(),
                             const QString& symbol = QStringLiteral("ellipsis"),
                             const QString& unavailableReason = defaultUnavailableReason(), QWidget* parent = nullptr);

    static QString defaultTitle() { return QStringLiteral("Scoreacties"); }
    static QString defaultUnavailableReason() { return QStringLiteral("Selecteer eerst een pagina."); }

    // The entries of the next menu opened.
    void setItems(QList<NativeActionMenu::Item> items);
    const QList<NativeActionMenu::Item>& items() const { return menu_->items; }
    void setTitle(const QString& title);
    QString title() const { return title_; }
    void setSymbol(const QString& symbol);
    QString symbol() const { return symbol_; }
    // Whether the app has the symbol; without it the button shows no image.
    bool hasSymbolImage() const;
    void setUnavailableReason(const QString& reason);
    bool isHovered() const { return hovered_; }
    // Whether the hover circle is drawn: hovered and enabled.
    bool showsHoverCircle() const { return hovered_ && isEnabled(); }
    // The menu's tint: the control colour of the work step around the button.
    QColor menuTint() const;
    // The coordinator that opens the menu (tests replace its runMenu).
    NativeActionMenu& menu() { return *menu_; }

    QSize sizeHint() const override { return {diameter, diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void updateTooltip();
    QRectF circle() const;

    NativeActionMenu* menu_;
    QString title_;
    QString symbol_;
    QString unavailableReason_;
    bool hovered_ = false;
};

} // namespace zv
