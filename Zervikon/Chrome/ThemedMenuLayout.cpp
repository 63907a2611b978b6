#include "Zervikon/Chrome/ThemedMenuLayout.h"

#include <algorithm>
#include <cmath>

namespace zv::ThemedMenuLayout {

Columns columns(const QList<Item>& items, bool showsState, const std::function<double(const QString&)>& measure)
{
    Columns c;
    const bool anyState = std::any_of(items.begin(), items.end(), [](const Item& i) { return i.checked || i.mixed; });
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
    c.width = std::clamp(c.stateWidth + 28 + c.imageWidth + title + c.shortcutWidth, 100.0, 540.0);
    return c;
}

QString shortcutText(const QKeySequence& shortcut)
{
    if (shortcut.isEmpty())
        return {};
    const QKeyCombination combo = shortcut[0];
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    QString out;
    // Qt's Meta is the Control key, and its Control the Command key, as on the Mac.
    if (mods & Qt::MetaModifier)
        out += QChar(0x2303);
    if (mods & Qt::AltModifier)
        out += QChar(0x2325);
    if (mods & Qt::ShiftModifier)
        out += QChar(0x21E7);
    if (mods & Qt::ControlModifier)
        out += QChar(0x2318);
    switch (combo.key()) {
    case Qt::Key_Return: out += QChar(0x21A9); break;
    case Qt::Key_Enter: out += QChar(0x2305); break;
    case Qt::Key_Tab: out += QChar(0x21E5); break;
    case Qt::Key_Escape: out += QChar(0x238B); break;
    default: out += QKeySequence(combo.key()).toString(QKeySequence::PortableText).toUpper(); break;
    }
    return out;
}

double titleLeading(const Columns& c) { return (c.stateWidth > 0 ? c.stateWidth + textInset : textInset) + c.imageWidth; }

} // namespace zv::ThemedMenuLayout
