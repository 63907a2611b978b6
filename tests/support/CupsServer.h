#pragma once
// A CUPS print service of a test's own: cupsd with its configuration, spool and socket in a
// temporary folder, reached through CUPS_SERVER while it lives, with one queue that prints to
// /dev/null. The documents of its jobs stay in the spool to be read. `config` adds lines to the
// service's configuration (a "MaxRequestSize"). Needs root and the Debian
// packages cups-daemon and cups-client; where the service cannot start, isRunning() is false and
// skipReason() says why. No system service is touched.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace zv::test {

class CupsServer {
public:
    explicit CupsServer(const QString& queue = QStringLiteral("proef"), const QByteArray& config = {});
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    bool isRunning() const { return running_; }
    const QString& skipReason() const { return reason_; }
    const QString& queue() const { return queue_; }

    // cupsaccept / cupsreject / cupsenable / cupsdisable on the queue; false when the command failed.
    bool setAccepting(bool accepting);
    bool setEnabled(bool enabled);
    // lpadmin: another queue like the first made, or a queue deleted.
    bool addQueue(const QString& name);
    bool removeQueue(const QString& name);

    // The service stopped (SIGSTOP: it keeps its socket and answers nothing, as a print server
    // behind a dropped network) and going on again (SIGCONT).
    bool stall();
    bool resume();
    // The service ended, its socket gone.
    void end();

    // The job numbers in the spool, in order.
    QList<int> jobs() const;
    // The document of a job as the service received it.
    QByteArray document(int job) const;
    // An integer attribute of a job as the service stored it ("copies"); -1 when absent.
    int integerAttribute(int job, const QByteArray& name) const;
    // The job's state as the service stored it (IPP job-state: 3 pending, 4 held, 5 processing,
    // 7 cancelled, 8 aborted, 9 completed); -1 when unknown.
    int jobState(int job) const;
    // Whether the job carries the attribute at all ("page-ranges").
    bool hasAttribute(int job, const QByteArray& name) const;

private:
    bool run(const QString& program, const QStringList& arguments);
    QByteArray controlFile(int job) const;
    QTemporaryDir folder_;
    QString queue_;
    QProcess daemon_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    bool running_ = false;
    bool stalled_ = false;
    QString reason_;
};

} // namespace zv::test
