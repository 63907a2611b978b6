/*
 * Checks how a key press becomes a marking command, in three layers that each add rules. key looks
 * at the Qt key or the typed character, routedKey also refuses modifiers and repeats that don't
 * fit, and route weighs the press against the state of the application. The outcome of route is to
 * deliver the command, to swallow the press, or to pass it on to whatever else handles keys.
 */
#include "Zervikon/ProjectWindow/MarkingKey.h"

#include <gtest/gtest.h>

using namespace zv;

namespace MarkingKeyTest {

// The text is decoded as UTF-8, so that the accented row gives one character and not two bytes.
MarkingKeyPress press(int key, const char* text, Qt::KeyboardModifiers modifiers = {}, bool repeat = false)
{
    return MarkingKeyPress{key, QString::fromUtf8(text), modifiers, repeat};
}

// Turns a key into its enum number or "none", so that a failed comparison prints something
// readable.
std::string name(std::optional<MarkingKey> k) { return k ? std::to_string(int(*k)) : std::string("none"); }

} // namespace MarkingKeyTest

using namespace MarkingKeyTest;

TEST(MarkingKey, KeysAndModifiersGiveTheirCommandOrNone)
{
    using K = MarkingKey;
    const auto shift = Qt::ShiftModifier, keypad = Qt::KeypadModifier;
    // Letters go by the typed text: "nn" gives nothing even with the N key, and ctrl-C gives
    // nothing because its text is a control character. Where ctrl-D does arrive with the text "d",
    // key finds the command and routedKey refuses it. Shift is accepted for +, which may need it,
    // but not for N or an arrow, while a capital N from caps lock carries no modifier and passes.
    // The keypad modifier is ignored. When held, an arrow repeats but n doesn't.
    const struct {
        const char* what;
        MarkingKeyPress press;
        std::optional<MarkingKey> key;    // by key or character
        std::optional<MarkingKey> routed; // what the filter may deliver
    } cases[] = {
        {"left", press(Qt::Key_Left, ""), K::left, K::left},
        {"right", press(Qt::Key_Right, ""), K::right, K::right},
        {"up", press(Qt::Key_Up, ""), K::up, K::up},
        {"down", press(Qt::Key_Down, ""), K::down, K::down},
        {"return", press(Qt::Key_Return, "\r"), K::enter, K::enter},
        {"keypad enter", press(Qt::Key_Enter, "\r", keypad), K::enter, K::enter},
        {"n", press(Qt::Key_N, "n"), K::notAttempted, K::notAttempted},
        {"c", press(Qt::Key_C, "c"), K::reset, K::reset},
        {"d", press(Qt::Key_D, "d"), K::duplicateComment, K::duplicateComment},
        {"=", press(Qt::Key_Equal, "="), K::additive, K::additive},
        {"shift = is +", press(Qt::Key_Plus, "+", shift), K::additive, K::additive},
        {"-", press(Qt::Key_Minus, "-"), K::deductive, K::deductive},
        {"keypad minus", press(Qt::Key_Minus, "-", keypad), K::deductive, K::deductive},
        {"caps lock N", press(Qt::Key_N, "N"), K::notAttempted, K::notAttempted},
        {"shift-N", press(Qt::Key_N, "N", shift), K::notAttempted, std::nullopt},
        {"ctrl-C", press(Qt::Key_C, "\x03", Qt::ControlModifier), std::nullopt, std::nullopt},
        {"ctrl-D by key", press(Qt::Key_D, "d", Qt::ControlModifier), K::duplicateComment, std::nullopt},
        {"alt-arrow", press(Qt::Key_Left, "", Qt::AltModifier), K::left, std::nullopt},
        {"meta-n", press(Qt::Key_N, "n", Qt::MetaModifier), K::notAttempted, std::nullopt},
        {"shift-arrow", press(Qt::Key_Right, "", shift), K::right, std::nullopt},
        {"held right", press(Qt::Key_Right, "", {}, true), K::right, K::right},
        {"held n", press(Qt::Key_N, "n", {}, true), K::notAttempted, std::nullopt},
        {"x", press(Qt::Key_X, "x"), std::nullopt, std::nullopt},
        {"two characters", press(Qt::Key_N, "nn"), std::nullopt, std::nullopt},
        {"no characters", press(Qt::Key_F1, ""), std::nullopt, std::nullopt},
        {"accented", press(Qt::Key_Eacute, "é"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(name(MarkingKeyRouting::key(c.press)), name(c.key)) << c.what;
        EXPECT_EQ(name(MarkingKeyRouting::routedKey(c.press)), name(c.routed)) << c.what;
    }
    // Tells arrows from the other commands; a held arrow may repeat, as the table shows.
    EXPECT_TRUE(isArrow(K::down));
    EXPECT_FALSE(isArrow(K::enter));
}

TEST(MarkingKey, WhatTheApplicationShowsDecidesDeliverSwallowOrPassOn)
{
    using D = MarkingKeyDisposition;
    // The defaults describe the normal case: own window active, a handler present, and no sheet,
    // dialog, menu or text field in the way. Each context below changes one of them, so a row
    // shows the effect of that one condition.
    const MarkingKeyContext plain;
    MarkingKeyContext otherWindow, sheet, modal, popup, typing, noHandler;
    otherWindow.ownWindowIsActive = false;
    sheet.hasSheet = true;
    modal.modalWindow = true;
    popup.popupOpen = true;
    typing.textEntryFocused = true;
    noHandler.hasHandler = false;
    // An empty route means pass on, without a command. A held n is swallowed, so that it neither
    // repeats the command nor reaches another handler. That goes for a held c without a handler
    // too, but not in a text field, where the repeats must reach the text. Held presses that give
    // no routed command even at first, such as x or ctrl-n, are passed on. A held shift-+ is
    // passed on as well, although its first press is delivered.
    const struct {
        const char* what;
        MarkingKeyPress press;
        // A reference, so the contexts above have to outlive this table.
        const MarkingKeyContext& context;
        MarkingKeyRoute route;
    } cases[] = {
        {"n", press(Qt::Key_N, "n"), plain, {D::deliver, MarkingKey::notAttempted}},
        {"n in another window", press(Qt::Key_N, "n"), otherWindow, {}},
        {"n with a sheet", press(Qt::Key_N, "n"), sheet, {}},
        {"n with a modal dialog", press(Qt::Key_N, "n"), modal, {}},
        {"n with an open menu", press(Qt::Key_N, "n"), popup, {}},
        {"n in a text field", press(Qt::Key_N, "n"), typing, {}},
        {"arrow in a text field", press(Qt::Key_Left, ""), typing, {}},
        {"held n in a text field", press(Qt::Key_N, "n", {}, true), typing, {}},
        {"n without handler", press(Qt::Key_N, "n"), noHandler, {}},
        {"held n", press(Qt::Key_N, "n", {}, true), plain, {D::swallow, std::nullopt}},
        {"held c without handler", press(Qt::Key_C, "c", {}, true), noHandler, {D::swallow, std::nullopt}},
        {"held right", press(Qt::Key_Right, "", {}, true), plain, {D::deliver, MarkingKey::right}},
        {"held shift-+", press(Qt::Key_Plus, "+", Qt::ShiftModifier, true), plain, {}},
        {"held ctrl-n", press(Qt::Key_N, "\x0e", Qt::ControlModifier, true), plain, {}},
        {"held x", press(Qt::Key_X, "x", {}, true), plain, {}},
        {"shift-+", press(Qt::Key_Plus, "+", Qt::ShiftModifier), plain, {D::deliver, MarkingKey::additive}},
        {"shift-N", press(Qt::Key_N, "N", Qt::ShiftModifier), plain, {}},
        {"return", press(Qt::Key_Return, "\r"), plain, {D::deliver, MarkingKey::enter}},
    };
    // Compares disposition and command together, so delivering the wrong command fails too.
    for (const auto& c : cases)
        EXPECT_EQ(MarkingKeyRouting::route(c.press, c.context), c.route) << c.what;
}
