#pragma once
// The page adapter: the one component that reads and changes the school service's grade page.
// `SomtodayDOMAdapter` is what the transfer executor holds; `SomtodayWKDOMAdapter` runs the page
// scripts in a browser session's web view and recognises only the synthetic fixture page.
#include "Zervikon/SchoolService/SomtodayPlan.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <memory>

namespace zv {

class SomtodayBrowserSession;

class SomtodayDOMAdapter {
public:
    virtual ~SomtodayDOMAdapter() = default;
    virtual QFuture<SomtodaySnapshot> snapshot() = 0;
    // Ends normally only when the page took the new grade into the row's field.
    virtual QFuture<void> writeConfirmed(const SomtodayPlan::Entry& entry, const SomtodayContext& context) = 0;
    virtual QFuture<SomtodayReadBack> awaitSaveAndReadBack(const SomtodayPlan::Entry& entry,
                                                           const SomtodayContext& context) = 0;
    virtual QFuture<void> close() = 0;
};

class SomtodayWKDOMAdapter final : public QObject, public SomtodayDOMAdapter {
public:
    // A reply's JSON is accepted up to this many bytes.
    static constexpr qsizetype maxReplyBytes = 256000;

    explicit SomtodayWKDOMAdapter(std::shared_ptr<SomtodayBrowserSession> session, QObject* parent = nullptr);

    QFuture<SomtodaySnapshot> snapshot() override;
    QFuture<void> writeConfirmed(const SomtodayPlan::Entry& entry, const SomtodayContext& context) override;
    QFuture<SomtodayReadBack> awaitSaveAndReadBack(const SomtodayPlan::Entry& entry, const SomtodayContext& context) override;
    QFuture<void> close() override;

    // The script texts (preamble and bodies), for the script tests.
    static QString preamble();
    static QString snapshotBody();
    static QString writeBody();
    static QString readBackBody();

    // The replies as records; each throws SomtodayTransferError::unknownPage when the JSON does not fit.
    static SomtodaySnapshot decodeSnapshot(const QByteArray& json);
    static bool decodeWriteStarted(const QByteArray& json);
    static SomtodayReadBack decodeReadBack(const QByteArray& json);

private:
    // Runs one body after the preamble and hands back the reply's JSON; fails with unknownPage.
    QFuture<QByteArray> call(const QString& body, const QJsonObject& arguments);

    std::shared_ptr<SomtodayBrowserSession> session_;
};

} // namespace zv
