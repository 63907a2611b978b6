/*
 * Follows a key press through two stages and checks the command that comes out. Routing looks at
 * the press and at what has the focus or is open, and decides whether the key is delivered. A
 * delivered key is then turned into a command according to the step and state of the window. One
 * table covers both stages, so a row without a command may have been stopped at either of them.
 */
#include "Zervikon/MainWindow/MarkingKeyCommands.h"

#include <gtest/gtest.h>

using namespace zv;

namespace MarkingKeyCommandsTest {

// Turns the optional command into text so that a failed comparison prints something readable: the
// enum's number, or "none", which no number can equal.
std::string name(std::optional<WorkspaceKeyCommand> c) { return c ? std::to_string(int(*c)) : std::string("none"); }

} // namespace MarkingKeyCommandsTest

using namespace MarkingKeyCommandsTest;

// From the key press and what has the focus, through the filter, to the command of the step.
TEST(MarkingKeyCommands, KeyFocusDialogAndStepGiveTheCommand)
{
    using C = WorkspaceKeyCommand;
    using S = WorkStep;
    // The presses are named once because many rows reuse them with another step or focus; only the
    // difference between rows then explains a different result.
    const MarkingKeyPress n{Qt::Key_N, "n", {}, false}, c{Qt::Key_C, "c", {}, false}, d{Qt::Key_D, "d", {}, false};
    const MarkingKeyPress ret{Qt::Key_Return, "\r", {}, false}, up{Qt::Key_Up, "", {}, false};
    const MarkingKeyPress right{Qt::Key_Right, "", {}, false}, plus{Qt::Key_Plus, "+", Qt::ShiftModifier, false};
    const MarkingKeyPress minus{Qt::Key_Minus, "-", Qt::KeypadModifier, false};
    // The canvas context keeps its defaults and stands for nothing in the way. Each of the others
    // changes a single flag, so a row that fails points at one condition.
    MarkingKeyContext canvas, field, sheet, modal, menu;
    field.textEntryFocused = true;
    sheet.hasSheet = true;
    modal.modalWindow = true;
    menu.popupOpen = true;
    // These conditions belong to the window state, not the key context, so they take effect in the
    // second stage. The blocked state uses the linking step with the right arrow, where the block
    // alone has to suppress the command.
    MarkingKeyWindowState error{S::marking}, sidebarMenu{S::marking}, blocked{S::linking};
    error.showsErrorMessage = true;
    sidebarMenu.sidebarMenuOpen = true;
    blocked.stepBlocked = true;

    // The context is held by reference, so the context variables above must live as long as the
    // table.
    const struct {
        const char* what;
        MarkingKeyPress press;
        const MarkingKeyContext& context;
        MarkingKeyWindowState window;
        std::optional<WorkspaceKeyCommand> command;
    } cases[] = {
        {"assign: left", {Qt::Key_Left, "", {}, false}, canvas, {S::assignment}, C::previous},
        {"assign: right", right, canvas, {S::assignment}, C::next},
        {"assign: return", ret, canvas, {S::assignment}, C::acceptProposal},
        {"assign: n", n, canvas, {S::assignment}, C::markMissing},
        {"assign: c", c, canvas, {S::assignment}, C::removeLink},
        {"assign: d", d, canvas, {S::assignment}, std::nullopt},
        {"link: up", up, canvas, {S::linking}, C::previous},
        {"link: +", plus, canvas, {S::linking}, std::nullopt},
        {"grading: down", {Qt::Key_Down, "", {}, false}, canvas, {S::marking}, C::next},
        {"grading: return", ret, canvas, {S::marking}, C::acceptOrConfirm},
        {"grading: n", n, canvas, {S::marking}, C::markNotAttempted},
        {"grading: c", c, canvas, {S::marking}, C::rejectOrReset},
        {"grading: d", d, canvas, {S::marking}, C::repeatLastComment},
        {"grading: +", plus, canvas, {S::marking}, C::useAdditiveGrading},
        {"grading: keypad -", minus, canvas, {S::marking}, C::useDeductiveGrading},
        {"grading: n in the comment field", n, field, {S::marking}, std::nullopt},
        {"grading: right in the comment field", right, field, {S::marking}, std::nullopt},
        {"grading: n with a sheet", n, sheet, {S::marking}, std::nullopt},
        {"grading: n with an alert", n, modal, {S::marking}, std::nullopt},
        {"grading: n with an open menu", n, menu, {S::marking}, std::nullopt},
        {"grading: n with an error message", n, canvas, error, std::nullopt},
        {"grading: n with a sidebar menu", n, canvas, sidebarMenu, std::nullopt},
        {"link blocked: right", right, canvas, blocked, std::nullopt},
        {"analysis: right", right, canvas, {S::analysis}, std::nullopt},
        {"analysis: return", ret, canvas, {S::analysis}, std::nullopt},
        {"discussion: right", right, canvas, {S::discussion}, C::next},
        {"discussion: up", up, canvas, {S::discussion}, C::previous},
        {"discussion: return", ret, canvas, {S::discussion}, std::nullopt},
        {"discussion: n", n, canvas, {S::discussion}, std::nullopt},
    };
    for (const auto& k : cases) {
        const MarkingKeyRoute route = MarkingKeyRouting::route(k.press, k.context);
        std::optional<WorkspaceKeyCommand> command;
        // The key is dereferenced only when the route says deliver; otherwise the command stays
        // empty. For example, N while marking gives a command from the canvas but none from the
        // comment field, so there the route stopped it. D passes the route from the canvas, as the
        // marking row shows, so its empty result in the assignment step comes from the second
        // stage.
        if (route.disposition == MarkingKeyDisposition::deliver)
            command = MarkingKeyCommands::command(k.window, *route.key);
        EXPECT_EQ(name(command), name(k.command)) << k.what;
    }
}
