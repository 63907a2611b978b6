#pragma once
// The runner of cloud batches: many assessment requests as one background job.
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace zv {

class CloudBatchRunner : public QObject {
    Q_OBJECT
public:
    enum class Status { running, completed, reviewRequired, partial, failed, cancelled };
    struct Job {
        QUuid id;
        Status status = Status::running;
        QString title;
        bool isFinished() const { return status != Status::running; }
    };

    static CloudBatchRunner& shared();
    // The jobs in the order the batches were started.
    const QList<Job>& jobs() const { return jobs_; }

Q_SIGNALS:
    void jobsChanged();

private:
    QList<Job> jobs_;
};

} // namespace zv
