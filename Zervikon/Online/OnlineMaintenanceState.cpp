/*
 * Recognises maintenance answers and keeps the record that decides whether a request may go out. A
 * request first takes a ticket, which throws while its scope is blocked, and later passes its
 * answer to handle(). There parse() either yields a notice, which is stored, signalled and thrown,
 * or the answer may count as a sign of recovery. Each recorded announcement renews one or both
 * generation ids, so a ticket from before it can no longer clear what it recorded.
 */
#include "Zervikon/Online/OnlineMaintenanceState.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr qsizetype maintenanceBodyLimit = 16 * 1024;
constexpr qint64 defaultWaitSeconds = 60;

// Later moments than this count as this one: far beyond any run of the app.
QDateTime latestMoment() { return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC); }

QDateTime secondsAfter(const QDateTime& now, double seconds)
{
    // The sum is made in double, so a huge wait cannot overflow a 64-bit integer before it is
    // compared with the latest moment.
    const double target = double(now.toMSecsSinceEpoch()) + seconds * 1000.0;
    const QDateTime latest = latestMoment();
    // Written as a negated "less than" so that a NaN target also ends at the latest moment and
    // never reaches the cast to qint64.
    if (!(target < double(latest.toMSecsSinceEpoch())))
        return latest;
    return QDateTime::fromMSecsSinceEpoch(qint64(target), Qt::UTC);
}

struct MaintenanceBody {
    QString code;
    OnlineMaintenanceScope scope;
};

// The body {"error":{"code":…,"scope":…}}; none when it is too large, not that JSON, or names
// another scope. Unknown keys are ignored.
std::optional<MaintenanceBody> maintenanceBody(const net::HttpAnswer& response)
{
    // Size is tested before parsing, so an oversized body costs no JSON work. Such an answer can
    // still be recognised by its header.
    if (response.bodyTooLarge || response.body.size() > maintenanceBodyLimit)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue detail = document.object().value(QLatin1String("error"));
    if (!detail.isObject())
        return std::nullopt;
    const QJsonValue code = detail.toObject().value(QLatin1String("code"));
    const QJsonValue scope = detail.toObject().value(QLatin1String("scope"));
    if (!code.isString() || !scope.isString())
        return std::nullopt;
    // An unknown scope voids the whole body, its code included; the header is then the one thing
    // left that can mark the answer.
    const auto parsedScope = onlineMaintenanceScope(scope.toString());
    if (!parsedScope)
        return std::nullopt;
    return MaintenanceBody{code.toString(), *parsedScope};
}

// An HTTP date in the IMF-fixdate form: "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<QDateTime> httpDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "^(?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), ([0-9]{2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9]{4}) "
        "([0-9]{2}):([0-9]{2}):([0-9]{2}) GMT$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    static const QStringList months{QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                    QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                    QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                    QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    // indexOf counts from 0 and QDate from 1, so "Nov" is found at 10 and becomes month 11.
    const QDate date(m.captured(3).toInt(), int(months.indexOf(m.captured(2))) + 1, m.captured(1).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits, not ranges: "31 Feb" or "25:00:00" matches it and is dropped
    // here. The weekday is not compared with the date.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

QString rawValue(OnlineMaintenanceScope scope)
{
    switch (scope) {
    case OnlineMaintenanceScope::account: return QStringLiteral("account");
    case OnlineMaintenanceScope::cloud: return QStringLiteral("cloud");
    }
    return {};
}

std::optional<OnlineMaintenanceScope> onlineMaintenanceScope(const QString& raw)
{
    // The match is exact and case-sensitive, so "Cloud" gives none.
    if (raw == QLatin1String("account"))
        return OnlineMaintenanceScope::account;
    if (raw == QLatin1String("cloud"))
        return OnlineMaintenanceScope::cloud;
    return std::nullopt;
}

// what_ is built from errorDescription(), which reads scope_. That works because scope_ is
// declared, and so initialised, before what_; keep that order in the class.
OnlineMaintenanceNotice::OnlineMaintenanceNotice(OnlineMaintenanceScope scope, QDateTime retryAfter)
    : scope_(scope), retryAfter_(std::move(retryAfter)), what_(errorDescription().toStdString())
{
}

QString OnlineMaintenanceNotice::errorDescription() const
{
    switch (scope_) {
    case OnlineMaintenanceScope::account:
        return QStringLiteral("De accountfuncties zijn tijdelijk niet beschikbaar wegens onderhoud. Je sessie en je "
                              "lokale werk blijven behouden.");
    case OnlineMaintenanceScope::cloud:
        return QStringLiteral("Cloudverwerking is tijdelijk niet beschikbaar wegens onderhoud. Je kunt lokaal verder "
                              "zervikon.");
    }
    return {};
}

// The pointer leads into this object's own string and is valid as long as the notice lives.
const char* OnlineMaintenanceNotice::what() const noexcept { return what_.c_str(); }

QDateTime OnlineMaintenanceNotice::retryDate(const std::optional<QByteArray>& value, const QDateTime& now)
{
    const QDateTime fallback = secondsAfter(now, defaultWaitSeconds);
    if (!value)
        return fallback;
    const QString text = QString::fromLatin1(*value).trimmed();
    if (text.isEmpty())
        return fallback;
    // A sign or a decimal point makes this false, so "-5" and "1.5" are tried as a date, do not
    // match, and give the fallback of 60 seconds.
    const bool digitsOnly = std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digitsOnly) {
        bool ok = false;
        const double seconds = text.toDouble(&ok);
        // A digit string too long for a double gives the fallback, while a finite but enormous one
        // is capped by secondsAfter. "0" becomes 1 second, so the result lies after now.
        if (ok && std::isfinite(seconds))
            return secondsAfter(now, std::max(seconds, 1.0));
        return fallback;
    }
    // A date equal to now or earlier would block nothing, so it gives the fallback instead.
    if (const auto date = httpDate(text); date && *date > now)
        return *date;
    return fallback;
}

std::optional<OnlineMaintenanceNotice> OnlineMaintenanceNotice::parse(const net::HttpAnswer& response,
                                                                      OnlineMaintenanceScope expectedScope,
                                                                      const QDateTime& now)
{
    if (response.status != 503)
        return std::nullopt;
    const auto body = maintenanceBody(response);
    const auto marker = response.header("X-Tavro-Maintenance");
    // The letter case of the value does not matter, but it must be the whole word: "Active" marks
    // maintenance, "active; x" does not.
    const bool headerMarks = marker && marker->toLower() == "active";
    const bool bodyMarks = body && body->code == QLatin1String("maintenance");
    if (!headerMarks && !bodyMarks)
        return std::nullopt;
    // The body's scope counts only if its code is "maintenance". With a header mark and some other
    // code in the body, the caller's scope is used.
    return OnlineMaintenanceNotice(bodyMarks ? body->scope : expectedScope,
                                   retryDate(response.header("Retry-After"), now));
}

OnlineMaintenanceState::OnlineMaintenanceState(QObject* parent)
    : QObject(parent), ticketOwner_(QUuid::createUuid()), accountGeneration_(QUuid::createUuid()),
      cloudGeneration_(QUuid::createUuid())
{
}

OnlineMaintenanceState& OnlineMaintenanceState::shared()
{
    // The first caller may be on any thread, so the object is moved to the application's thread,
    // where handle() asserts that it runs. Nothing here deletes it, so no destructor runs at exit
    // after the application object is gone.
    static OnlineMaintenanceState* state = [] {
        auto* s = new OnlineMaintenanceState;
        if (auto* app = QCoreApplication::instance())
            s->moveToThread(app->thread());
        return s;
    }();
    return *state;
}

std::optional<OnlineMaintenanceNotice> OnlineMaintenanceState::notice(OnlineMaintenanceScope scope) const
{
    if (const auto it = notices_.find(scope); it != notices_.end())
        return it->second;
    if (scope == OnlineMaintenanceScope::cloud)
        if (const auto it = notices_.find(OnlineMaintenanceScope::account); it != notices_.end())
            return OnlineMaintenanceNotice(OnlineMaintenanceScope::cloud, it->second.retryAfter());
    return std::nullopt;
}

bool OnlineMaintenanceState::isBlocked(OnlineMaintenanceScope scope, const QDateTime& now) const
{
    const auto n = notice(scope);
    // The comparison is strict, so at the retry moment itself the scope is free again, although
    // notice() still returns the record.
    return n && n->retryAfter() > now;
}

void OnlineMaintenanceState::requireAvailability(OnlineMaintenanceScope scope, bool allowProbe,
                                                 const QDateTime& now) const
{
    if (!allowProbe && isBlocked(scope, now))
        throw *notice(scope);
}

OnlineMaintenanceState::RequestTicket OnlineMaintenanceState::requestTicket(OnlineMaintenanceScope scope,
                                                                            bool allowProbe) const
{
    requireAvailability(scope, allowProbe);
    // The generations are copied as they stand when the request leaves; handle() compares them
    // with the ones current when the answer arrives. isProbe records that the caller asked for a
    // probe, even if nothing was blocked.
    return RequestTicket{ticketOwner_, scope, accountGeneration_, cloudGeneration_, allowProbe};
}

void OnlineMaintenanceState::handle(const net::HttpAnswer& response, OnlineMaintenanceScope scope,
                                    const std::optional<RequestTicket>& ticket, bool clearsCloudAfterAccountRecovery,
                                    const QDateTime& now)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (auto announced = OnlineMaintenanceNotice::parse(response, scope, now)) {
        // New ids outdate the tickets now under way. Say an account probe left with generation A1
        // and another request then announces account maintenance, making it A2: the probe's late
        // 200 no longer matches and clears nothing. A notice that concerns only the cloud leaves
        // the account id alone, so an account probe can still succeed.
        if (announced->scope() == OnlineMaintenanceScope::account || scope == OnlineMaintenanceScope::account)
            accountGeneration_ = QUuid::createUuid();
        cloudGeneration_ = QUuid::createUuid();
        notices_.insert_or_assign(announced->scope(), *announced);
        // The server may name another scope than the request had. A cloud request answered with
        // scope "account" stores both notices with the same retry time; with equal scopes this
        // rewrites the same entry.
        notices_.insert_or_assign(scope, OnlineMaintenanceNotice(scope, announced->retryAfter()));
        // Emitted before the throw, which leaves the method, and after the map is updated, so
        // listeners read the new state.
        Q_EMIT changed();
        throw *announced;
    }
    // A 401 or 404 also shows that the service answers. A 5xx without a maintenance mark proves
    // nothing and leaves the notices as they are.
    if (response.status < 200 || response.status > 499 || !ticket)
        return;
    // The account generation must match for a cloud probe too, because account maintenance also
    // stops the cloud.
    if (ticket->owner != ticketOwner_ || ticket->scope != scope || !ticket->isProbe
        || ticket->accountGeneration != accountGeneration_)
        return;
    bool cleared = false;
    const bool cloudUnchanged = ticket->cloudGeneration == cloudGeneration_;
    if (scope == OnlineMaintenanceScope::cloud) {
        // An account notice, if there is one, stays and goes on applying to the cloud through
        // notice().
        if (cloudUnchanged)
            cleared = notices_.erase(OnlineMaintenanceScope::cloud) > 0;
    } else {
        cleared = notices_.erase(OnlineMaintenanceScope::account) > 0;
        if (clearsCloudAfterAccountRecovery && cloudUnchanged)
            cleared = notices_.erase(OnlineMaintenanceScope::cloud) > 0 || cleared;
    }
    if (cleared)
        Q_EMIT changed();
}

void OnlineMaintenanceState::resetForTesting()
{
    // The owner and generation ids stay the same, so tickets taken before the reset still match.
    notices_.clear();
    Q_EMIT changed();
}

} // namespace zv
