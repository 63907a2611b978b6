/*
 * Checks how a chosen menu step reaches the window that registered for it. The tests feed the
 * router through a context callback that reads a local variable, so assigning that variable
 * changes what the router sees at its next question. Registered handlers write the received step
 * or a count into locals, and a counter behind the changed callback records registrations and
 * removals.
 */
#include "Zervikon/Session/WorkspaceStepMenuRouter.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

using namespace zv;

namespace WorkspaceStepMenuRouterTest {

// Bare QObjects can stand for windows here because the router is handed only their addresses. The
// panel is not registered, so it plays a window without a target.
struct Windows {
    QObject first, second, panel;
};

} // namespace WorkspaceStepMenuRouterTest

using namespace WorkspaceStepMenuRouterTest;
using Router = WorkspaceStepMenuRouter;

TEST(WorkspaceStepMenuRouter, StepsGoToTheKeyProjectWindowOnly)
{
    Windows w;
    Router router;
    Router::Context now;
    router.context = [&] { return now; };
    int changes = 0;
    router.changed = [&] { ++changes; };
    std::optional<WorkStep> first, second;
    router.registerWindow(&w.first, [&](WorkStep s) { first = s; });
    router.registerWindow(&w.second, [&](WorkStep s) { second = s; });
    EXPECT_EQ(changes, 2);

    // The context values are positional: key window, main window, then the flags for a modal
    // alert, a sheet and a caret in a field.
    const struct {
        const char* what;
        Router::Context context;
        QObject* active;
    } cases[] = {
        {"no window", {}, nullptr},
        {"first key and main", {&w.first, &w.first}, &w.first},
        {"second key and main", {&w.second, &w.second}, &w.second},
        {"panel key, project main", {&w.panel, &w.first}, nullptr},
        {"key without main", {&w.first, nullptr}, nullptr},
        {"modal alert", {&w.first, &w.first, true}, nullptr},
        {"sheet", {&w.first, &w.first, false, true}, nullptr},
        {"caret in a field", {&w.first, &w.first, false, false, true}, nullptr},
        {"settings window key", {&w.panel, &w.panel}, nullptr},
    };
    for (const auto& c : cases) {
        now = c.context;
        EXPECT_EQ(router.activeWindow(), c.active) << c.what;
        // Tag 3 is a valid step, so here validation depends on the active window alone.
        EXPECT_EQ(router.validate(3), c.active != nullptr) << c.what;
    }

    now = {&w.second, &w.second};
    router.choose(2);
    EXPECT_EQ(second, WorkStep::linking);
    EXPECT_FALSE(first);
    // Tags run from 1 to 5, so 0 and 6 lie just outside. Choosing them must leave the earlier
    // linking step in place.
    for (const int tag : {0, 6, -1}) {
        router.choose(tag);
        EXPECT_FALSE(router.validate(tag)) << tag;
    }
    EXPECT_EQ(second, WorkStep::linking);
    EXPECT_EQ(Router::step(1), WorkStep::assignment);
    EXPECT_EQ(Router::step(5), WorkStep::discussion);

    now = {&w.panel, &w.first};
    router.select(WorkStep::analysis);
    EXPECT_FALSE(first);
}

TEST(WorkspaceStepMenuRouter, RegistrationsFollowTheWindows)
{
    Router router;
    auto window = std::make_unique<QObject>();
    QObject* key = window.get();
    router.context = [&] { return Router::Context{key, key}; };
    int changes = 0;
    router.changed = [&] { ++changes; };
    int older = 0, newer = 0;
    router.registerWindow(key, [&](WorkStep) { ++older; });
    router.registerWindow(key, [&](WorkStep) { ++newer; }); // a new target replaces the old one
    router.select(WorkStep::marking);
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 1);
    // Replacing a handler counts as a change too, hence 2 for one window.
    EXPECT_EQ(changes, 2);

    router.unregisterWindow(key);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(router.hasActiveTarget());
    router.unregisterWindow(key); // nothing left to remove: no change
    EXPECT_EQ(changes, 3);

    // A window that is gone drops out on its own.
    router.registerWindow(key, [&](WorkStep) { ++newer; });
    window.reset();
    // The context still returns the old address, so this holds only if the router dropped the
    // entry when the object was destroyed.
    EXPECT_FALSE(router.hasActiveTarget());
}
