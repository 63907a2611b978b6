#pragma once
// The grading keys: which key press gives which command, and whether the project window's key
// filter delivers a key press, swallows it or lets it go on, as a pure function of the key and of
// what the application shows.
#include <QString>
#include <Qt>
#include <optional>

class QKeyEvent;

namespace zv {

enum class MarkingKey { left, right, up, down, enter, notAttempted, reset, duplicateComment, additive, deductive };

constexpr bool isArrow(MarkingKey key)
{
    return key == MarkingKey::left || key == MarkingKey::right || key == MarkingKey::up || key == MarkingKey::down;
}

// One key press as plain values.
struct MarkingKeyPress {
    int key = 0;         // Qt::Key
    QString text;        // the characters the key typed
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat = false;

    static MarkingKeyPress from(const QKeyEvent& event);
};

// What the application shows when the key press arrives.
struct MarkingKeyContext {
    bool ownWindowIsActive = true; // the press goes to this filter's window, and that window is the active one
    bool hasSheet = false;         // a window-modal dialog is attached to that window
    bool modalWindow = false;      // an application-modal dialog runs
    bool popupOpen = false;        // a menu or popup is open
    bool textEntryFocused = false; // the focused widget takes typed text
    bool hasHandler = true;
};

enum class MarkingKeyDisposition {
    passOn,  // the press goes on to the window as usual
    swallow, // the press is consumed and reaches nothing
    deliver, // the command goes to the window's handler, which decides
};

struct MarkingKeyRoute {
    MarkingKeyDisposition disposition = MarkingKeyDisposition::passOn;
    std::optional<MarkingKey> key;
    friend bool operator==(const MarkingKeyRoute&, const MarkingKeyRoute&) = default;
};

namespace MarkingKeyRouting {

// Ctrl, Alt and Meta make a key press a menu shortcut; Shift and the keypad flag do not.
inline constexpr Qt::KeyboardModifiers menuModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The command of a key press, by key first (arrows, Return, Enter), else by its one character.
std::optional<MarkingKey> key(const MarkingKeyPress& press);
// The command a press gives when nothing else stands in the way: no menu modifier, Shift only
// for "+", repeats only for arrows.
std::optional<MarkingKey> routedKey(const MarkingKeyPress& press);
// What the window's key filter does with the press.
MarkingKeyRoute route(const MarkingKeyPress& press, const MarkingKeyContext& context);

} // namespace MarkingKeyRouting
} // namespace zv
