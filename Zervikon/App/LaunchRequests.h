#pragma once
// The requests of later launches, handed to the running app: their files open as if chosen in the
// Open panel (a file that is open already only brings its window to the front), and a launch
// without files brings the app to the front with its Open panel. Files wait while a modal window
// or a file panel shows, except the Open panel, which closes for them; a launch without files then
// only brings that window forward. While a quit reviews the unsaved documents files wait too: a
// cancelled quit opens them, a quit that goes on takes them along (takeFiles()).
#include "Platform/Timing/Scheduler.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>

namespace zv {
class DocumentController;
class WindowSystem;

// The folder of the app's instance lock and socket in the user's runtime folder.
inline constexpr char instanceFolderName[] = "nl.velmora.zervikon";

class LaunchRequests : public QObject {
    Q_OBJECT
public:
    LaunchRequests(DocumentController& documents, WindowSystem& windows, Scheduler& scheduler,
                   QObject* parent = nullptr);

    // One launch's files (absolute paths); handled on a later turn of the event loop.
    void add(const QStringList& files);
    qsizetype pendingCount() const { return queue_.size(); }

    // The files of the launches still waiting, in order and without repeats; the launches are done.
    QStringList takeFiles();

    // Brings the app's front window (a modal dialog first) forward.
    std::function<void()> bringToFront;
    // Whether a quit is under way: files wait for its end. Never when unset.
    std::function<bool()> isQuitting;
    // How long waiting files wait before the next look.
    static constexpr std::chrono::milliseconds retryInterval{250};

private:
    void schedule(std::chrono::milliseconds delay);
    void handleNext();
    void raise();

    DocumentController& documents_;
    WindowSystem& windows_;
    Scheduler& scheduler_;
    QList<QStringList> queue_;
    ScheduledCall pending_;
};

} // namespace zv
