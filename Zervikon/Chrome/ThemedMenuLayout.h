#pragma once
// The columns of a themed menu: state mark, image, title and key-equivalent text line up over the
// whole menu; and the key-equivalent text of an item.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <functional>

namespace zv::ThemedMenuLayout {

struct Item {
    QString title;
    QKeySequence shortcut;
    bool hasImage = false;
    bool checked = false;
    bool mixed = false;
};

struct Columns {
    double stateWidth = 0;
    double imageWidth = 0;
    double shortcutWidth = 0;
    double width = 0;
    friend bool operator==(const Columns&, const Columns&) = default;
};

inline constexpr double rowHeight = 24;
inline constexpr double highlightInset = 3;
inline constexpr double highlightRadius = 7;
inline constexpr double textInset = 12;
inline constexpr double trailingInset = 13;

// `measure` gives a text's width in the menu font.
Columns columns(const QList<Item>& items, bool showsState, const std::function<double(const QString&)>& measure);
// The key-equivalent text as the desktop's menus write it: "Ctrl+Shift+E", "Ctrl+Alt+↩", "Ctrl+,";
// return, enter, tab and escape as their signs; empty without a key.
QString shortcutText(const QKeySequence& shortcut);
// Where the title starts in a row.
double titleLeading(const Columns& c);

} // namespace zv::ThemedMenuLayout
