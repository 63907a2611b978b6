#pragma once
// The opt-in usage statistics: when the teacher has opted in, every update check tells the
// product server that this public build runs in the current ISO week, with a random token that
// holds for one installation within one week only and a counter of that week's observations.
// Nothing about the teacher, the account or a project is sent. Decisions and both preferences
// live on the UI thread; only the POST runs elsewhere, and its answer is ignored.
#include "Platform/Network/HttpSession.h"
#include "Zervikon/Updates/PublicUpdateIdentity.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace zv {
class Preferences;

struct UsageStatisticsPayload {
    int schemaVersion = 1;
    QString period;
    QString publicBuild;
    QString installationPeriodToken;
    quint64 observationSequence = 1;

    // Compact JSON, keys in the order above.
    QByteArray encode() const;
    friend bool operator==(const UsageStatisticsPayload&, const UsageStatisticsPayload&) = default;
};

struct UsageStatisticsObservation;

struct UsageStatisticsPeriodState {
    QString period;
    QString token;
    quint64 nextSequence = 0;

    // Compact JSON {"period","token","nextSequence"}.
    QByteArray encode() const;
    // All three keys required, of their types; unknown keys ignored. None for anything else.
    static std::optional<UsageStatisticsPeriodState> decode(const QByteArray& json);

    // The ISO week of a moment in UTC, "YYYY-Www".
    static QString periodAt(const QDateTime& moment);
    // 32 random bytes as unpadded Base64url (43 characters); none when the random source fails.
    static std::optional<QString> randomToken();
    static bool isValidToken(const QString& token);

    // The next observation: the week's token and number when `previous` is of this week with a
    // valid token and a number not 0, else a new token and 1; none past 2^63 − 2 or without token.
    static std::optional<UsageStatisticsObservation> next(const PublicUpdateIdentity& identity,
                                           const std::optional<UsageStatisticsPeriodState>& previous,
                                           const QDateTime& now,
                                           const std::function<std::optional<QString>()>& makeToken = &randomToken);

    friend bool operator==(const UsageStatisticsPeriodState&, const UsageStatisticsPeriodState&) = default;
};

struct UsageStatisticsObservation {
    UsageStatisticsPeriodState state;
    UsageStatisticsPayload payload;
};

class UsageStatisticsReporter : public QObject {
    Q_OBJECT
public:
    static inline const QString preferenceKey = QStringLiteral("AdditionalUsageStatistics");
    static inline const QString stateKey = QStringLiteral("AdditionalUsageStatisticsPeriodState");
    // The names the settings pane uses.
    static inline const QString enabledKey = preferenceKey;
    static constexpr bool defaultEnabled = false;
    static constexpr qsizetype maximumPayloadBytes = 2048;

    using TransportFactory = std::function<std::shared_ptr<net::HttpTransport>()>;

    // The reporter over the app's preferences, with the endpoint of the information file.
    static UsageStatisticsReporter& shared();
    // Puts a test's reporter in its place while it lives (nullptr: the app's own again).
    static void setSharedForTesting(UsageStatisticsReporter* reporter);

    // `endpoint` none: "ZervikonUsageStatisticsURL" of the information file. An endpoint that
    // fails validEndpoint is dropped. `transport` none: a session of its own per POST (no cookies,
    // cache or redirects; 3 s idle, 5 s in all).
    explicit UsageStatisticsReporter(Preferences& defaults, std::optional<QUrl> endpoint = std::nullopt,
                                     TransportFactory transport = {}, QObject* parent = nullptr);
    ~UsageStatisticsReporter() override;

    // https, exactly the product server's host and port (none unless the server names one), no
    // user, password, query or fragment, and a path other than "" and "/".
    static bool validEndpoint(const QUrl& url);
    const std::optional<QUrl>& endpoint() const { return endpoint_; }

    // Stores the choice; turning it off clears the week's state and stops a waiting POST.
    void setEnabled(bool enabled);
    void clearIfDisabled();
    // One update check's observation (called from within the update check).
    void observeUpdateCheck(const PublicUpdateIdentity& identity, const QDateTime& now = QDateTime::currentDateTimeUtc());

    // The clock the sending job reads (tests).
    void setClockForTesting(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Whether a sending job waits or runs.
    bool hasPendingJob() const { return pending_ != nullptr; }

Q_SIGNALS:
    // A POST went out (tests and diagnostics; the answer is ignored).
    void sent();

private:
    struct Job {
        std::atomic<bool> cancelled{false};
    };
    bool isEnabled() const;
    bool maintenanceBlocks() const;
    void cancelPending();
    void runJob(const std::shared_ptr<Job>& job, const UsageStatisticsPayload& payload, const QByteArray& payloadBytes,
                const QByteArray& stateBytes, const QUrl& endpoint, const PublicUpdateIdentity& identity);
    QDateTime currentTime() const;

    QPointer<Preferences> defaults_;
    std::optional<QUrl> endpoint_;
    TransportFactory transport_;
    std::shared_ptr<Job> pending_;
    std::function<QDateTime()> clock_;
};

} // namespace zv
