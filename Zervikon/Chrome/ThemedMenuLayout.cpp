/*
 * Computes the column widths that all rows of a menu share, and the shortcut text shown in them,
 * without painting; the caller supplies the text measurement.
 */
#include "Zervikon/Chrome/ThemedMenuLayout.h"

#include <algorithm>
#include <cmath>

namespace zv::ThemedMenuLayout {

Columns columns(const QList<Item>& items, bool showsState, const std::function<double(const QString&)>& measure)
{
    Columns c;
    const bool anyState = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.checked || i.mixed; });
    // A checked or mixed item opens the state column even when the caller did not ask for it.
    c.stateWidth = showsState || anyState ? 21 : 0;
    c.imageWidth = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.hasImage; }) ? 20 : 0;
    double shortcut = 0, title = 0;
    for (const Item& i : items) {
        const QString s = shortcutText(i.shortcut);
        if (!s.isEmpty())
            shortcut = std::max(shortcut, std::ceil(measure(s)));
        title = std::max(title, std::ceil(measure(i.title)));
    }
    c.shortcutWidth = shortcut > 0 ? shortcut + 16 : 0;
    // State 21, image 20, title 80 and shortcut 50 plus its gap of 16 make 21 + 28 + 20 + 80 + 66
    // = 215. A lone title of 60 gives 88 and is raised to 100.
    c.width = std::clamp(c.stateWidth + 28 + c.imageWidth + title + c.shortcutWidth, 100.0, 540.0);
    return c;
}

QString shortcutText(const QKeySequence& shortcut)
{
    if (shortcut.isEmpty())
        return {};
    // Only the first chord of a longer sequence is shown.
    const QKeyCombination combo = shortcut[0];
    QString key;
    switch (combo.key()) {
    case Qt::Key_Return: key = QChar(0x21A9); break;
    case Qt::Key_Enter: key = QChar(0x2305); break;
    case Qt::Key_Tab: key = QChar(0x21E5); break;
    case Qt::Key_Escape: key = QChar(0x238B); break;
    default: key = QKeySequence(combo.key()).toString(QKeySequence::NativeText).toUpper(); break;
    }
    // The modifiers as the desktop's own menus write them ("Ctrl+Shift+"), in their order.
    const QString whole = QKeySequence(combo).toString(QKeySequence::NativeText);
    const QString bare = QKeySequence(combo.key()).toString(QKeySequence::NativeText);
    // "Ctrl+Return" less "Return" leaves "Ctrl+", to which the sign is added. If the text does not
    // end in the bare key, the modifiers are left out.
    const QString modifiers = whole.endsWith(bare) ? whole.left(whole.size() - bare.size()) : QString();
    return modifiers + key;
}

double titleLeading(const Columns& c) { return (c.stateWidth > 0 ? c.stateWidth + textInset : textInset) + c.imageWidth; }

} // namespace zv::ThemedMenuLayout
