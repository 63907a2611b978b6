#pragma once
// The question a quit, or the close of a project window, asks while a print job of it runs: wait
// for the print, stop it, or call the quit (the close) off. A quit or close that waits or stops goes
// on once the jobs have ended and cleaned up; until then nothing of it has happened. A job that
// fails meanwhile is told, and calls the quit (the close) off.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace zv {
class WindowAlerts;

class RunningPrintQuestion {
public:
    enum class Leave { quit, closeWindow };
    static inline const QString waitTitle = QStringLiteral("Wacht op het afdrukken");
    static inline const QString stopTitle = QStringLiteral("Stop het afdrukken");

    explicit RunningPrintQuestion(WindowAlerts& alerts);
    ~RunningPrintQuestion();

    // True when no print job runs for `window` (for none: no job at all) and the leave may go on
    // now. Otherwise asks (again, when the leave already waits) over the job's progress panel and
    // returns false; `goOn` runs on a later turn, once the jobs have ended after the teacher chose
    // to wait or to stop them. Jobs that are already stopping are waited for without a question.
    bool mayLeave(Leave leave, QWidget* window, std::function<void()> goOn);

private:
    struct Pending;
    void ask(const std::shared_ptr<Pending>& pending);
    void waitForJobs(const std::shared_ptr<Pending>& pending);
    void finish(const std::shared_ptr<Pending>& pending, bool goOn);

    WindowAlerts& alerts_;
    QList<std::shared_ptr<Pending>> pending_;
    // The continuations of leaves run on it: they end with this object.
    std::unique_ptr<QObject> context_;
};

} // namespace zv
