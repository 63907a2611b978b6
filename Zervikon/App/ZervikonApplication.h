#pragma once
// The application object. A quit decides before it lets go of anything: what holds it back (a print
// that runs) is asked about first; then the open projects are recorded, the unsaved documents
// reviewed and the windows closed. A cancelled review or a window that stays open drops the record
// and calls the quit off, with every lock, the one-instance socket and the recovery copies as they
// were; only a quit that goes on lets go of them (willTerminate).
#include <QApplication>
#include <QPointer>
#include <functional>

namespace zv {
class ProjectSession;

class ZervikonApplication : public QApplication {
    Q_OBJECT
public:
    ZervikonApplication(int& argc, char** argv);
    static ZervikonApplication* instance();

    // The app-wide project session; set when launching has finished.
    QPointer<ProjectSession> projects;

    // A request to quit (the menu's "Stop Zervikon", the session manager).
    void terminate(QObject* sender = nullptr);
    // Asked at the start of every quit, before anything is recorded or let go, and again after the
    // review: false holds the quit back, and whoever held it calls terminate() again once the quit
    // may go on. A quit goes on when unset.
    std::function<bool()> mayTerminate;
    // Closes the windows once the review has let the quit go on; false when one stayed open (the
    // quit is then called off). Unset: nothing is closed before the event loop ends.
    std::function<bool()> closeWindows;
    // The answer of the review of unsaved documents.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminating() const { return reviewing_; }

Q_SIGNALS:
    // Quitting goes on: the delegate's last call before the event loop ends.
    void willTerminate();

private:
    bool reviewing_ = false;
};

} // namespace zv
