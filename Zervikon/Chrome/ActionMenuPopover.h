#pragma once
// An action menu as a list inside the window (in a popup or an overlay the caller presents):
// check marks and symbols in aligned columns, a highlight that follows the pointer and the arrow
// keys, Return to choose and Escape to close. A chosen item runs after the list has closed, or
// at once when the list stays open on selection.
#include "Zervikon/Chrome/ActionMenuItem.h"

#include <QColor>
#include <QFrame>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zv {

class ActionMenuPopover final : public QFrame {
    Q_OBJECT
public:
    using Item = ActionMenuItem;

    struct Options {
        int minimumWidth = ActionMenuLayout::defaultMinimumWidth;
        std::optional<int> maximumHeight;
        // Closes the presentation; none closes the popup window the list is in, or hides the list.
        std::function<void()> closeMenu;
        bool keepsOpenOnSelection = false;
    };

    ActionMenuPopover(QList<Item> items, QColor tint, Options options, QWidget* parent = nullptr);
    ActionMenuPopover(QList<Item> items, QColor tint, QWidget* parent = nullptr);

    // The natural height of the list of `items`.
    static int naturalHeight(const QList<Item>& items) { return ActionMenuLayout::height(items); }

    const QList<Item>& items() const { return items_; }
    std::optional<int> highlighted() const { return highlighted_; }
    bool scrolls() const { return scrollArea_ != nullptr; }
    bool hasCheckColumn() const { return checkColumn_; }
    bool hasSymbolColumn() const { return symbolColumn_; }
    // The row of item `index` (for its geometry, tooltip and accessibility).
    QWidget* row(int index) const { return rows_.value(index); }

    void setHighlighted(std::optional<int> index);
    // Moves the highlight over the enabled rows (−1 up, +1 down), wrapping around.
    void step(int delta);
    // Runs the item of a clicked row or of the highlighted row on Return.
    void activate(int index);
    // Closes the presentation (Escape).
    void closeList();

    QSize sizeHint() const override { return size(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ActionMenuRow;
    void pointerEntered(int index);
    void pointerLeft(int index);

    QList<Item> items_;
    QColor tint_;
    Options options_;
    bool checkColumn_ = false;
    bool symbolColumn_ = false;
    std::optional<int> highlighted_;
    QList<QWidget*> rows_;
    QScrollArea* scrollArea_ = nullptr;
};

} // namespace zv
