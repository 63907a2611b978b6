/*
 * Owns the fakes, a task list and a session wired to one another, and passes them to a window as
 * its context. Windows given contexts from one WindowServices share its clock, alerts and session,
 * and it must outlive them because the context holds the session's address.
 */
#pragma once
// Fakes of everything a project window is given, and the window's context over a document.
#include "Zervikon/ProjectWindow/ProjectWindowContext.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectSession.h"
#include "tests/support/Fakes.h"

namespace zv::test {

struct WindowServices {
    WindowServices() : session(prefs.preferences, &docs.controller, &windows, &clock)
    {
        tasks.setPreferences(&prefs.preferences);
        tasks.setSoundSink(&sounds);
    }

    ProjectWindowContext contextFor(ProjectDocument& document)
    {
        return ProjectWindowContext{.document = document,
                                    .preferences = prefs.preferences,
                                    .tasks = tasks,
                                    .clock = clock,
                                    .sounds = sounds,
                                    .windows = windows,
                                    .alerts = alerts,
                                    .panels = docs.presenter,
                                    .session = &session,
                                    .account = account};
    }

    // The order counts: session is built from prefs, docs, windows and clock, so those come first,
    // and it is destroyed before them.
    ScopedPreferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    FakeSoundSink sounds;
    FakeAlerts alerts;
    BackgroundTasks tasks;
    ProjectSession session;
    // The app's account, when the test gives one.
    ZervikonAccount* account = nullptr;
};

} // namespace zv::test
