/*
 * Translates key presses into marking commands and decides whether each one is delivered,
 * swallowed or left alone. `key` does the plain mapping, `routedKey` adds the rules for modifiers
 * and repeats, and `route` looks at the window's state before consulting either.
 */
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <QKeyEvent>

namespace zv {

MarkingKeyPress MarkingKeyPress::from(const QKeyEvent& event)
{
    return MarkingKeyPress{event.key(), event.text(), event.modifiers(), event.isAutoRepeat()};
}

namespace MarkingKeyRouting {

std::optional<MarkingKey> key(const MarkingKeyPress& press)
{
    switch (press.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return MarkingKey::enter;
    case Qt::Key_Left: return MarkingKey::left;
    case Qt::Key_Right: return MarkingKey::right;
    case Qt::Key_Down: return MarkingKey::down;
    case Qt::Key_Up: return MarkingKey::up;
    default: break;
    }
    const QString text = press.text.toLower();
    // Letters and signs are matched by the typed text, so they follow the keyboard layout.
    if (text.size() != 1)
        return std::nullopt;
    switch (text.at(0).unicode()) {
    case u'n': return MarkingKey::notAttempted;
    case u'c': return MarkingKey::reset;
    case u'd': return MarkingKey::duplicateComment;
    case u'=':
    case u'+': return MarkingKey::additive;
    case u'-': return MarkingKey::deductive;
    default: return std::nullopt;
    }
}

std::optional<MarkingKey> routedKey(const MarkingKeyPress& press)
{
    if (press.modifiers & menuModifiers)
        return std::nullopt;
    const std::optional<MarkingKey> k = key(press);
    if (!k)
        return std::nullopt;
    // Shift is let through only for the additive sign, which needs it on many layouts.
    if ((press.modifiers & Qt::ShiftModifier) && *k != MarkingKey::additive)
        return std::nullopt;
    if (press.autoRepeat && !isArrow(*k))
        return std::nullopt;
    return k;
}

MarkingKeyRoute route(const MarkingKeyPress& press, const MarkingKeyContext& context)
{
    if (!context.ownWindowIsActive || context.hasSheet || context.modalWindow || context.popupOpen)
        return {};
    if (context.textEntryFocused)
        return {};
    // A held letter or sign gives one command; its repeats reach nothing else.
    if (press.autoRepeat && !(press.modifiers & (menuModifiers | Qt::ShiftModifier))) {
        // Must precede `routedKey`, which also rejects these repeats but would leave them
        // unswallowed. Repeated arrows pass on and are delivered.
        const std::optional<MarkingKey> k = key(press);
        if (k && !isArrow(*k))
            return {MarkingKeyDisposition::swallow, std::nullopt};
    }
    const std::optional<MarkingKey> k = routedKey(press);
    if (!k || !context.hasHandler)
        return {};
    return {MarkingKeyDisposition::deliver, k};
}

} // namespace MarkingKeyRouting
} // namespace zv
