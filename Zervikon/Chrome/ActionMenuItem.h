#pragma once
// The items of an action menu as plain values, and what both of its forms (the native pop-up menu
// and the in-window list) derive from them: columns, natural height, keyboard stepping, where the
// pop-up menu opens and which choice of one opening runs.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

namespace zv {

enum class ActionMenuItemState { off = 0, on = 1, mixed = -1 };

struct ActionMenuItem {
    QString title;
    QString keyEquivalent;           // a single key, never with modifiers
    bool enabled = true;
    std::optional<QString> help;     // the tooltip; in the list, the reason of a disabled item
    bool startsNewGroup = false;     // a separator stands directly before the item
    std::optional<QString> symbol;   // the name of one of the app's symbols
    ActionMenuItemState state = ActionMenuItemState::off;
    std::function<void()> perform;
};

namespace ActionMenuLayout {

inline constexpr int defaultMinimumWidth = 218;
inline constexpr int rowHeight = 24;
inline constexpr int spacing = 1;
inline constexpr int padding = 5;
inline constexpr int dividerHeight = 7; // a 1-point line with 3 points above and below
inline constexpr int dividerInset = 8;
inline constexpr int rowInset = 9;
inline constexpr int columnGap = 7;
inline constexpr int checkColumnWidth = 12;
inline constexpr int symbolColumnWidth = 16;
inline constexpr int minimumTrailingSpace = 8;
inline constexpr int cornerRadius = 7;
// The native menu opens this far below its button.
inline constexpr int menuOffset = 3;

// A column shown for one item is shown for all, so titles line up.
bool hasCheckColumn(const QList<ActionMenuItem>& items);
bool hasSymbolColumn(const QList<ActionMenuItem>& items);
// The list's natural height: 25 per row, 8 per divider, 9 for the padding.
int height(const QList<ActionMenuItem>& items);
// The list scrolls when a maximum height below its natural height is given.
bool scrolls(const QList<ActionMenuItem>& items, std::optional<int> maximumHeight);
// The row the arrow keys move the highlight to (step −1 or +1), wrapping over the enabled rows;
// Up from no enabled highlight goes to the last enabled row, Down to the first; unchanged when no
// row is enabled.
std::optional<int> step(const QList<ActionMenuItem>& items, std::optional<int> highlighted, int step);
// Whether Return activates: a row is highlighted and it is one of the items.
bool canActivate(const QList<ActionMenuItem>& items, std::optional<int> highlighted);
// The top-left corner of the pop-up menu in the button's coordinates: the menu's trailing edge on
// the button's trailing edge (the left edge in a right-to-left layout), 3 points below the button.
QPoint menuTopLeft(const QRect& buttonBounds, int menuWidth, bool rightToLeft);

} // namespace ActionMenuLayout

// The choice of one opening of a pop-up menu: the first choice while the menu is open wins and
// runs once the menu has closed; a choice after it closed runs in the next turn.
class ActionMenuChoice {
public:
    bool isTracking() const { return tracking_; }
    void beginTracking();
    // Returns the callback to run later when the menu is no longer open.
    std::function<void()> choose(const ActionMenuItem& item);
    // The menu closed: the chosen callback, taken out.
    std::function<void()> endTracking();

private:
    bool tracking_ = false;
    std::function<void()> selected_;
};

} // namespace zv
