/*
 * Counts update checks per ISO week and posts a small JSON record about them, as long as the
 * teacher has opted in. The work is split in two: observeUpdateCheck decides, stores the advanced
 * counter and queues a job, and runJob checks the conditions again in a later turn of the event
 * loop before it posts. The stored state ties the two together, because a job sends only while the
 * preferences still hold the exact bytes written for it. At most one job is pending, and a newer
 * observation replaces it. Opting out removes the state and cancels the job.
 */
#include "Zervikon/Updates/UsageStatisticsReporter.h"

#include "Platform/Info/AppInfo.h"
#include "Platform/Json/JsonWriter.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Online/OnlineDeployment.h"
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QCborValue>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <array>
#include <cmath>
#include <limits>

namespace zv {

namespace {

// The state keeps the number after the sent one: sending 2^63 − 2 stores 2^63 − 1, which still
// fits a signed 64-bit integer. next() then refuses that stored number, so the counter never
// wraps.
constexpr quint64 largestSentSequence = quint64(std::numeric_limits<qint64>::max()) - 1; // 2^63 − 2

// A JSON number that is a whole number from 0 to 2^64 − 1; none otherwise. Numbers past 2^63 − 1
// read as floating point and are kept as close as they come.
std::optional<quint64> unsignedNumber(const QJsonValue& value)
{
    const QCborValue number = QCborValue::fromJsonValue(value);
    if (number.isInteger())
        return number.toInteger() >= 0 ? std::optional<quint64>(quint64(number.toInteger())) : std::nullopt;
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    // The bounds are 2^63 and 2^64. The upper one must be tested before the cast below, since
    // converting a double outside the range of quint64 is undefined behaviour.
    if (d < 9223372036854775808.0 || d >= 18446744073709551616.0 || d != std::floor(d))
        return std::nullopt;
    return quint64(d);
}

} // namespace

// observeUpdateCheck measures these bytes against maximumPayloadBytes, and runJob posts the same
// bytes without encoding again.
QByteArray UsageStatisticsPayload::encode() const
{
    json::Writer w;
    w.beginObject();
    w.key("schemaVersion");
    w.int64(schemaVersion);
    w.key("period");
    w.string(period);
    w.key("publicBuild");
    w.string(publicBuild);
    w.key("installationPeriodToken");
    w.string(installationPeriodToken);
    w.key("observationSequence");
    w.uint64(observationSequence);
    w.endObject();
    return w.take();
}

// runJob compares the stored value with these bytes, so a change of key order or spacing counts as
// a different state.
QByteArray UsageStatisticsPeriodState::encode() const
{
    json::Writer w;
    w.beginObject();
    w.key("period");
    w.string(period);
    w.key("token");
    w.string(token);
    w.key("nextSequence");
    w.uint64(nextSequence);
    w.endObject();
    return w.take();
}

// Checks the shape only. A malformed token, another week or a nextSequence of 0 still decodes, and
// next() answers each of them with a new token and number 1.
std::optional<UsageStatisticsPeriodState> UsageStatisticsPeriodState::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue period = object.value(QLatin1String("period"));
    const QJsonValue token = object.value(QLatin1String("token"));
    const std::optional<quint64> next = unsignedNumber(object.value(QLatin1String("nextSequence")));
    if (!period.isString() || !token.isString() || !next)
        return std::nullopt;
    return UsageStatisticsPeriodState{period.toString(), token.toString(), *next};
}

QString UsageStatisticsPeriodState::periodAt(const QDateTime& moment)
{
    int year = 0;
    // weekNumber also gives the year the ISO week belongs to, which can differ from the calendar
    // year: 1 January 2027 is a Friday in "2026-W53". Using date().year() would yield a week that
    // does not exist.
    const int week = moment.toUTC().date().weekNumber(&year);
    return QString::asprintf("%04d-W%02d", year, week);
}

std::optional<QString> UsageStatisticsPeriodState::randomToken()
{
    // Eight 32-bit words make 32 bytes. Base64 turns these into 44 characters, the last one "=",
    // so 43 remain without padding, the length isValidToken asks for.
    std::array<quint32, 8> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    const QString token = QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return isValidToken(token) ? std::optional<QString>(token) : std::nullopt;
}

bool UsageStatisticsPeriodState::isValidToken(const QString& token)
{
    return token.size() == 43 && std::all_of(token.begin(), token.end(), [](QChar c) {
               return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
                      || c == u'_';
           });
}

// Works on its arguments alone and stores nothing; the caller must save the returned state. With a
// stored number 5 for this week, the payload carries 5 and the new state 6. In the following week
// the same stored state gives a new token, payload number 1 and state number 2.
std::optional<UsageStatisticsObservation> UsageStatisticsPeriodState::next(
    const PublicUpdateIdentity& identity, const std::optional<UsageStatisticsPeriodState>& previous, const QDateTime& now,
    const std::function<std::optional<QString>()>& makeToken)
{
    const QString thisPeriod = periodAt(now);
    QString token;
    quint64 sequence = 1;
    if (previous && previous->period == thisPeriod && isValidToken(previous->token) && previous->nextSequence != 0) {
        // A used-up counter ends the observations for this week instead of starting a second token
        // within it.
        if (previous->nextSequence > largestSentSequence)
            return std::nullopt;
        token = previous->token;
        sequence = previous->nextSequence;
    } else {
        // An empty makeToken counts as a failed one; calling an empty std::function would throw.
        const std::optional<QString> made = makeToken ? makeToken() : std::nullopt;
        if (!made || !isValidToken(*made))
            return std::nullopt;
        token = *made;
    }
    UsageStatisticsObservation observation;
    observation.payload = UsageStatisticsPayload{1, thisPeriod, identity.publicBuild, token, sequence};
    observation.state = UsageStatisticsPeriodState{thisPeriod, token, sequence + 1};
    return observation;
}

namespace {

// The QPointer turns null when a test's reporter is destroyed, so shared() then falls back to the
// app's own.
QPointer<UsageStatisticsReporter>& sharedForTesting()
{
    static QPointer<UsageStatisticsReporter> reporter;
    return reporter;
}

} // namespace

UsageStatisticsReporter& UsageStatisticsReporter::shared()
{
    if (UsageStatisticsReporter* testing = sharedForTesting())
        return *testing;
    // Made on first use, which must come after the application object exists: qApp is read here
    // and becomes the parent that deletes the reporter.
    static auto* reporter = new UsageStatisticsReporter(Preferences::standard(), std::nullopt, {}, qApp);
    return *reporter;
}

void UsageStatisticsReporter::setSharedForTesting(UsageStatisticsReporter* reporter) { sharedForTesting() = reporter; }

UsageStatisticsReporter::UsageStatisticsReporter(Preferences& defaults, std::optional<QUrl> endpoint,
                                                 TransportFactory transport, QObject* parent)
    : QObject(parent), defaults_(&defaults), transport_(std::move(transport))
{
    if (!endpoint) {
        // Strict parsing makes malformed text an invalid URL instead of a repaired one, and
        // validEndpoint then drops it.
        if (const std::optional<QString> text = AppInfo::main().string(QStringLiteral("ZervikonUsageStatisticsURL")))
            endpoint = QUrl(*text, QUrl::StrictMode);
    }
    if (endpoint && validEndpoint(*endpoint))
        endpoint_ = endpoint;
    // Every change of the store checks the opt-in once the current event is done.
    connect(&defaults, &Preferences::changed, this, [this] { clearIfDisabled(); }, Qt::QueuedConnection);
    // Removes state left in the store if the opt-in was turned off while no reporter was running.
    clearIfDisabled();
}

// The queued job and the handler of the answer both have this object as context, so neither runs
// once it is gone.
UsageStatisticsReporter::~UsageStatisticsReporter() { cancelPending(); }

bool UsageStatisticsReporter::validEndpoint(const QUrl& url)
{
    const QUrl server = OnlineDeployment::current().productServer;
    // Ports are compared as written, and port() is -1 when none is named. For a server without a
    // port, an endpoint with ":443" is therefore refused although https uses that port anyway.
    return url.isValid() && url.scheme() == QLatin1String("https") && !server.host().isEmpty() && url.host() == server.host()
           && url.port() == server.port() && url.userName().isEmpty() && url.password().isEmpty() && !url.hasQuery()
           && !url.hasFragment() && !url.path().isEmpty() && url.path() != QLatin1String("/");
}

bool UsageStatisticsReporter::isEnabled() const
{
    // A choice never stored, or preferences already destroyed, counts as opted out.
    return defaults_ && defaults_->boolValue(preferenceKey).value_or(false);
}

bool UsageStatisticsReporter::maintenanceBlocks() const
{
    const OnlineMaintenanceState& gate = OnlineMaintenanceState::shared();
    // Maintenance follows the system clock; setClockForTesting affects only the week check in
    // runJob.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return gate.isBlocked(OnlineMaintenanceScope::account, now) || gate.isBlocked(OnlineMaintenanceScope::cloud, now);
}

QDateTime UsageStatisticsReporter::currentTime() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

void UsageStatisticsReporter::cancelPending()
{
    // The queued call holds its own reference to the job, so dropping pending_ alone would not
    // stop it; the flag does. A request already handed to the transport is not recalled.
    if (pending_)
        pending_->cancelled = true;
    pending_.reset();
}

void UsageStatisticsReporter::setEnabled(bool enabled)
{
    if (!defaults_)
        return;
    // The choice must be stored first, because clearIfDisabled reads it back. Calling that
    // directly clears the state before this method returns, without waiting for the queued change
    // signal.
    defaults_->setValue(preferenceKey, enabled);
    if (!enabled)
        clearIfDisabled();
}

void UsageStatisticsReporter::clearIfDisabled()
{
    if (isEnabled())
        return;
    cancelPending();
    if (defaults_ && defaults_->contains(stateKey))
        defaults_->remove(stateKey);
}

void UsageStatisticsReporter::observeUpdateCheck(const PublicUpdateIdentity& identity, const QDateTime& now)
{
    clearIfDisabled();
    // Returning here leaves the counter alone, so checks during maintenance or without an endpoint
    // are not counted.
    if (!isEnabled() || !endpoint_ || maintenanceBlocks())
        return;
    std::optional<UsageStatisticsPeriodState> previous;
    // State that cannot be decoded is treated like none, and the week starts again with a new
    // token.
    if (const std::optional<QByteArray> stored = defaults_->dataValue(stateKey))
        previous = UsageStatisticsPeriodState::decode(*stored);
    const std::optional<UsageStatisticsObservation> observation =
        UsageStatisticsPeriodState::next(identity, previous, now);
    if (!observation)
        return;
    const QByteArray stateBytes = observation->state.encode();
    const QByteArray payloadBytes = observation->payload.encode();
    if (payloadBytes.size() > maximumPayloadBytes)
        return;
    // Stored before anything is sent: a failed or skipped send still uses up its number.
    defaults_->setValue(stateKey, stateBytes);
    // The replaced job's number stays used, so the server can see gaps: if the job for 5 is still
    // waiting when 6 is made, only 6 goes out.
    cancelPending();
    auto job = std::make_shared<Job>();
    pending_ = job;
    const UsageStatisticsPayload payload = observation->payload;
    const QUrl endpoint = *endpoint_;
    // Queued, so the update check that called this carries on first. Everything the job needs is
    // captured by value.
    QMetaObject::invokeMethod(
        this, [this, job, payload, payloadBytes, stateBytes, endpoint, identity] {
            runJob(job, payload, payloadBytes, stateBytes, endpoint, identity);
        },
        Qt::QueuedConnection);
}

void UsageStatisticsReporter::runJob(const std::shared_ptr<Job>& job, const UsageStatisticsPayload& payload,
                                     const QByteArray& payloadBytes, const QByteArray& stateBytes, const QUrl& endpoint,
                                     const PublicUpdateIdentity& identity)
{
    // Clears pending_ only if it still holds this job; a newer observation may have taken its
    // place before the answer arrives.
    const auto finish = [this, job] {
        if (pending_ == job)
            pending_.reset();
    };
    // Things may have changed since the job was queued. An observation made just before midnight
    // UTC on Sunday but run on Monday is dropped, so it is not sent for a week that has passed.
    if (job->cancelled || !isEnabled() || UsageStatisticsPeriodState::periodAt(currentTime()) != payload.period
        || defaults_->dataValue(stateKey) != stateBytes)
        return finish();

    std::shared_ptr<net::HttpTransport> transport;
    if (transport_) {
        transport = transport_();
    } else {
        net::HttpSession::Options options;
        options.idleTimeout = std::chrono::seconds(3);
        options.totalTimeout = std::chrono::seconds(5);
        transport = std::make_shared<net::HttpSession>(options);
    }
    net::HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.body = payloadBytes;
    request.headers = {{"Content-Type", "application/json"}, {"User-Agent", "Zervikon/" + identity.publicBuild.toUtf8()}};
    request.maximumBodyBytes = 4096;
    // Asked again because the transport factory has run in between; it may also have returned
    // null.
    if (job->cancelled || !isEnabled() || maintenanceBlocks() || !transport)
        return finish();
    // Emitted before the request is handed over, so it says nothing about delivery.
    Q_EMIT sent();
    // The answer, its status and any failure are ignored; the session ends on the UI thread.
    transport->send(request).then(this, [transport, finish](QFuture<net::HttpAnswer>) mutable {
        // The captured transport has kept the session alive up to here, and pending_ has kept
        // hasPendingJob() true while the request ran.
        finish();
        transport.reset();
    });
}

} // namespace zv
