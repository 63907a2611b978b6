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
        QMetaObject::invokeMethod(home_, [home = home_] { delete home; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    Status read(const Item& item, QByteArray& data) override
    {
        return run(item, [](const QString& service) { return new QKeychain::ReadPasswordJob(service); },
                   [&data](QKeychain::Job* job) { data = static_cast<QKeychain::ReadPasswordJob*>(job)->binaryData(); });
    }

    Status write(const Item& item, const QByteArray& data) override
    {
        return run(item, [&data](const QString& service) {
            auto* job = new QKeychain::WritePasswordJob(service);
            // Text stays readable in the desktop's password manager; other bytes go as binary.
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8.decode(data);
            if (utf8.hasError())
                job->setBinaryData(data);
            else
                job->setTextData(text);
            return job;
        });
    }

    Status remove(const Item& item) override
    {
        return run(item, [](const QString& service) { return new QKeychain::DeletePasswordJob(service); });
    }

private:
    Status run(const Item& item, const std::function<QKeychain::Job*(const QString&)>& make,
               const std::function<void(QKeychain::Job*)>& collect = {})
    {
        Q_ASSERT(QThread::currentThread() != &thread_);
        Status status = Status::failed;
        QSemaphore done;
        QMetaObject::invokeMethod(home_, [&] {
            QKeychain::Job* job = make(item.service);
            job->setParent(home_);
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            job->setKey(item.account);
            QObject::connect(job, &QKeychain::Job::finished, home_, [&, job] {
                switch (job->error()) {
                case QKeychain::NoError:
                    status = Status::success;
                    if (collect)
                        collect(job);
                    break;
                case QKeychain::EntryNotFound: status = Status::itemNotFound; break;
                default: status = Status::failed; break;
                }
                job->deleteLater();
                done.release();
            });
            job->start();
        });
        done.acquire();
        return status;
    }

    QThread thread_;
    QObject* home_ = nullptr;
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
