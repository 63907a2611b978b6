#pragma once
// The application object. A quit records the open projects first, then reviews the unsaved
// documents; a cancelled review drops the record.
#include <QApplication>
#include <QPointer>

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
