#pragma once
// What one project window works with, handed in by the app that makes the window instead of
// looked up from process-wide instances: its document, the preferences, the task centre, the
// clock, the sound sink, the window system and the presenters of alerts and document panels.
// Tests build one over fakes.
namespace zv {
class BackgroundTasks;
class DocumentPresenter;
class Preferences;
class ProjectDocument;
class ProjectSession;
class Scheduler;
class SoundSink;
class WindowAlerts;
class WindowSystem;
class ZervikonAccount;

struct ProjectWindowContext {
    ProjectDocument& document;
    Preferences& preferences;
    BackgroundTasks& tasks;
    // Timers and animations run on it.
    Scheduler& clock;
    SoundSink& sounds;
    WindowSystem& windows;
    WindowAlerts& alerts;
    // Open and save panels and the document layer's alerts.
    DocumentPresenter& panels;
    // The app's session, which keeps the workspace positions; none without one.
    ProjectSession* session = nullptr;
    ZervikonAccount* account = nullptr;
};

} // namespace zv
