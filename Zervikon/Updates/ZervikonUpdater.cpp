/*
 * Decides whether this app checks for updates at all, and answers the update framework's questions
 * as its delegate. The constructor compares the information file with fixed expectations and
 * creates the controller only when they all match; without one, the commands do nothing and the
 * flags stay false. With one, the framework asks this object for the feed address, for permission
 * to check, for the request parameters and for approval of an archive. Supplying the parameters is
 * also the moment the check is reported to the usage statistics. The controller's signals keep the
 * two published flags up to date.
 */
#include "Zervikon/Updates/ZervikonUpdater.h"

#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Updates/PublicUpdateIdentity.h"
#include "Zervikon/Updates/UsageStatisticsReporter.h"
#include "Zervikon/Online/OnlineDeployment.h"

#include <QPointer>

namespace zv {

namespace {

QPointer<ZervikonUpdater>& currentUpdater()
{
    static QPointer<ZervikonUpdater> updater;
    return updater;
}

// Code 1 stands for an unacceptable archive address, 2 for a missing public build and 3 for
// automatic checks being off.
update::Refusal updaterError(int code, const QString& description)
{
    return update::Refusal{QString::fromLatin1(ZervikonUpdater::errorDomain), code, description};
}

} // namespace

ZervikonUpdater::ZervikonUpdater(const AppInfo& info, Preferences& preferences, UsageStatisticsReporter* usage,
                                 update::Updater::Transports transports, QObject* parent)
    : QObject(parent), info_(info), usage_(usage)
{
    // Registered before the settings are judged, so current() also finds an updater without a
    // controller.
    currentUpdater() = this;
    std::optional<update::Settings> settings = expectedSettings(info_);
    if (!settings)
        return;
    const std::optional<PublicUpdateIdentity> identity = PublicUpdateIdentity::fromInfo(info_);
    // At most nine digits, so the conversion cannot overflow. With 0 the controller still exists,
    // but mayPerformCheck refuses every check with code 2.
    settings->currentBuild = identity ? identity->publicBuild.toLongLong() : 0;
    // The delegate base is private, so the conversion has to happen here inside the class;
    // std::make_unique has no access to it.
    controller_ = std::make_unique<update::Updater>(*settings, static_cast<update::Delegate*>(this), preferences,
                                                  std::move(transports));
    controller_->setSendsSystemProfile(false);
    if (identity)
        controller_->setUserAgent(QStringLiteral("Zervikon/") + identity->publicBuild);
    const auto follow = [this] {
        const bool canCheck = controller_->canCheckForUpdates();
        const bool automatic = controller_->automaticallyChecksForUpdates();
        // Both signals lead here, and changed() goes out only when a published flag really
        // differs.
        if (canCheck == canCheckForUpdates_ && automatic == automaticUpdateChecksEnabled_)
            return;
        canCheckForUpdates_ = canCheck;
        automaticUpdateChecksEnabled_ = automatic;
        Q_EMIT changed();
    };
    connect(controller_.get(), &update::Updater::canCheckForUpdatesChanged, this, follow);
    connect(controller_.get(), &update::Updater::automaticallyChecksForUpdatesChanged, this, follow);
    connect(controller_.get(), &update::Updater::checkFinished, this, &ZervikonUpdater::checkFinished);
    // Takes over the controller's initial values. Starting comes last, when the connections are in
    // place and no signal can be missed.
    follow();
    controller_->start();
}

ZervikonUpdater::~ZervikonUpdater()
{
    // The controller points back to this object as its delegate, so it goes first, while the
    // object is still whole.
    controller_.reset();
    // A newer updater may have registered itself since; its entry must stay.
    if (currentUpdater() == this)
        currentUpdater() = nullptr;
}

ZervikonUpdater* ZervikonUpdater::current() { return currentUpdater(); }

// The scheme is fixed to https whatever the deployment's URL says. A server port of 8443 adds
// ":8443", while -1, no port named, adds nothing.
QString ZervikonUpdater::feedAddress()
{
    const QUrl server = OnlineDeployment::current().productServer;
    if (server.host().isEmpty())
        return {};
    // The server's own port, when the deployment names one (its other clients use it too).
    const QString port = server.port() == -1 ? QString() : QStringLiteral(":%1").arg(server.port());
    return QStringLiteral("https://") + server.host() + port + QStringLiteral("/updates/appcast.xml");
}

std::optional<update::Settings> ZervikonUpdater::expectedSettings(const AppInfo& info)
{
    const std::optional<QString> feed = info.string(QStringLiteral("ZervikonUpdateFeedURL"));
    // A missing feed entry is an empty optional, which never equals the address, so it is refused
    // like a wrong one. The text must match exactly.
    if (feedAddress().isEmpty() || feed != feedAddress())
        return std::nullopt;
    const std::optional<QString> key = info.string(QStringLiteral("ZervikonUpdatePublicEDKey"));
    if (!key)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(key->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Standard Base64 only: no URL alphabet, blanks or line breaks.
    const bool standard = std::all_of(key->begin(), key->end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/'
               || c == u'=';
    });
    // Encoding again catches keys that decode but are not in canonical form. The 43 characters
    // before "=" hold 258 bits for 256 bits of key, so two spare bits could differ and missing
    // padding could go unnoticed.
    if (!standard || !decoded || decoded.decoded.size() != 32 || decoded.decoded.toBase64() != key->toLatin1())
        return std::nullopt;
    if (info.boolean(QStringLiteral("ZervikonUpdateRequireSignedFeed")) != true
        || info.boolean(QStringLiteral("ZervikonUpdateVerifyBeforeExtraction")) != true
        || info.integer(QStringLiteral("ZervikonUpdateSignedFeedFailureExpiryInterval")) != 0
        || info.boolean(QStringLiteral("ZervikonUpdateAllowsAutomaticInstallation")) != false
        || info.boolean(QStringLiteral("ZervikonUpdateEnableSystemProfiling")) != false)
        return std::nullopt;
    // currentBuild is not set here; the constructor fills it in from the public build.
    update::Settings settings;
    settings.publicKey = decoded.decoded;
    settings.requireSignedFeed = true;
    settings.verifyBeforeExtraction = true;
    return settings;
}

bool ZervikonUpdater::isAcceptableArchiveURL(const QUrl& url)
{
    const QUrl server = OnlineDeployment::current().productServer;
    if (!url.isValid() || url.scheme() != QLatin1String("https") || server.host().isEmpty() || url.host() != server.host())
        return false;
    // No port but the server's own (none for a server without one, not even 443).
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.port() != server.port() || url.hasQuery()
        || url.hasFragment())
        return false;
    // Splits at the last slash: "/updates/app-12.zip" gives "/updates" and "app-12.zip" and
    // passes, while "/updates/old/app.zip" leaves "/updates/old" and fails. The comparison is
    // case-sensitive, so ".ZIP" is refused.
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.left(slash) != QLatin1String("/updates"))
        return false;
    const QString last = path.mid(slash + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    return dot >= 0 && last.mid(dot + 1) == QLatin1String("zip");
}

void ZervikonUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    // The published flag is not touched here; it follows when the controller signals the change.
    if (controller_)
        controller_->setAutomaticallyChecksForUpdates(enabled);
}

void ZervikonUpdater::checkForUpdates()
{
    if (controller_)
        controller_->checkForUpdates(update::CheckKind::userInitiated);
}

QString ZervikonUpdater::updateHelp() const
{
    if (canCheckForUpdates_)
        return {};
    // A controller that cannot check now is taken to be busy; the last text is for an updater that
    // never got one.
    if (controller_)
        return QStringLiteral("Er loopt al een updatecontrole of installatie.");
    return QStringLiteral("Updatecontrole is niet beschikbaar in deze versie.");
}

std::optional<update::Refusal> ZervikonUpdater::mayPerformCheck(update::CheckKind kind)
{
    // Comes first so that a check the teacher starts is refused as well when there is no build
    // number to send.
    if (!PublicUpdateIdentity::fromInfo(info_))
        return updaterError(2, QStringLiteral("De openbare appbuild ontbreekt. Updatecontrole is niet beschikbaar."));
    // A check the teacher starts goes ahead even with automatic checks turned off.
    if (kind == update::CheckKind::userInitiated || (controller_ && controller_->automaticallyChecksForUpdates()))
        return std::nullopt;
    return updaterError(3, QStringLiteral("Automatische updatecontroles zijn uitgeschakeld."));
}

QList<update::FeedParameter> ZervikonUpdater::feedParameters(bool)
{
    const std::optional<PublicUpdateIdentity> identity = PublicUpdateIdentity::fromInfo(info_);
    if (!identity)
        return {};
    // The reporter only stores its counter and queues the POST, so the feed request does not wait
    // for the statistics server.
    if (usage_)
        usage_->observeUpdateCheck(*identity, QDateTime::currentDateTimeUtc());
    QList<update::FeedParameter> parameters;
    // FeedParameter is filled by position, so the order key, value, displayKey, displayValue has
    // to stay.
    for (const QMap<QString, QString>& entry : identity->feedParameters())
        parameters.append({entry.value(QStringLiteral("key")), entry.value(QStringLiteral("value")),
                           entry.value(QStringLiteral("displayKey")), entry.value(QStringLiteral("displayValue"))});
    return parameters;
}

std::optional<update::Refusal> ZervikonUpdater::mayInstall(const update::Item& item)
{
    // The address comes with the item, so it is held to the server and folder rule before
    // installation may proceed.
    if (isAcceptableArchiveURL(item.archiveURL))
        return std::nullopt;
    return updaterError(1, QStringLiteral("De update heeft geen geldig adres."));
}

} // namespace zv
