#include "Platform/Keychain/Keychain.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>

namespace zv::keychain {

namespace {

// QtKeychain's jobs are asynchronous and answer through the event loop of the thread that starts
// them (libsecret's callbacks come through that thread's GLib context). They all run on one
// thread of their own, so a blocking call never spins a nested event loop on its caller's thread.
// A call that is still waiting when the service goes (the app quits while the keychain does not
// answer) ends as failed instead of waiting for ever.
class SecretService final : public Backend {
public:
    SecretService()
    {
        thread_.setObjectName(QStringLiteral("keychain"));
        home_ = new QObject;
        home_->moveToThread(&thread_);
        thread_.start();
    }

    ~SecretService() override
    {
        {
            // Deleting the jobs with their home drops their answers: no call is touched after this.
            std::lock_guard lock(homeLock_);
            QMetaObject::invokeMethod(home_, [home = home_] { delete home; }, Qt::BlockingQueuedConnection);
            home_ = nullptr;
        }
        stopped_ = true;
        thread_.quit();
        thread_.wait();
    }

    Status read(const Item& item, QByteArray& data) override
    {
        QByteArray found;
        const Status status =
            run(item, [](const QString& service) { return new QKeychain::ReadPasswordJob(service); },
                [](QKeychain::Job* job) { return static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData(); }, found);
        if (status == Status::success)
            data = found;
        return status;
    }

    Status write(const Item& item, const QByteArray& data) override
    {
        QByteArray unused;
        return run(item, [data](const QString& service) {
            auto* job = new QKeychain::WritePasswordJob(service);
            // Text stays readable in the desktop's password manager; other bytes go as binary.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(data);
            if (utf8.hasError())
                job->setBinaryData(data);
            else
                job->setTextData(text);
            return job;
        }, {}, unused);
    }

    Status remove(const Item& item) override
    {
        QByteArray unused;
        return run(item, [](const QString& service) { return new QKeychain::DeletePasswordJob(service); }, {}, unused);
    }

private:
    // One call: shared with the job's answer, so an answer after the caller gave up harms nothing.
    struct Call {
        QSemaphore done;
        Status status = Status::failed;
        QByteArray data;
    };

    Status run(const Item& item, std::function<QKeychain::Job*(const QString&)> make,
               std::function<QByteArray(QKeychain::Job*)> collect, QByteArray& data)
    {
        Q_ASSERT(QThread::currentThread() != &thread_);
        const auto call = std::make_shared<Call>();
        {
            std::lock_guard lock(homeLock_);
            if (!home_)
                return Status::failed;
            QObject* home = home_;
            QMetaObject::invokeMethod(home, [call, item, home, make = std::move(make), collect = std::move(collect)] {
                QKeychain::Job* job = make(item.service);
                job->setParent(home);
                job->setAutoDelete(false);
                job->setInsecureFallback(false);
                job->setKey(item.account);
                QObject::connect(job, &QKeychain::Job::finished, home, [call, job, collect] {
                    switch (job->error()) {
                    case QKeychain::NoError:
                        call->status = Status::success;
                        if (collect)
                            call->data = collect(job);
                        break;
                    case QKeychain::EntryNotFound: call->status = Status::itemNotFound; break;
                    default: call->status = Status::failed; break;
                    }
                    job->deleteLater();
                    call->done.release();
                });
                job->start();
            });
        }
        while (!call->done.tryAcquire(1, 100))
            if (stopped_)
                return Status::failed;
        data = call->data;
        return call->status;
    }

    QThread thread_;
    std::mutex homeLock_;
    QObject* home_ = nullptr;
    std::atomic<bool> stopped_{false};
};

std::atomic<Backend*> replacement{nullptr};

} // namespace

Backend& system()
{
    if (Backend* b = replacement.load())
        return *b;
    // Made once and kept for the process; its thread stops as the application object goes.
    static SecretService* service = [] {
        auto* s = new SecretService;
        qAddPostRoutine([] { delete service; service = nullptr; });
        return s;
    }();
    return *service;
}

void setSystemForTesting(Backend* backend) { replacement.store(backend); }

} // namespace zv::keychain
