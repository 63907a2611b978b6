#pragma once
// The update controller: it starts the update framework only when the information file carries
// exactly the update settings the app expects, pins the feed to the product server's
// "/updates/appcast.xml" and the archives to its "/updates" folder, sends the public build number
// with every check (and observes the check for the usage statistics), and publishes two flags
// for the menu and the settings. Without the expected settings there is no controller and the
// update command explains "Updatecontrole is niet beschikbaar in deze versie.".
#include "Platform/Info/AppInfo.h"
#include "Platform/Update/Updater.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace zv {
class Preferences;
class UsageStatisticsReporter;

class ZervikonUpdater : public QObject, private update::Delegate {
    Q_OBJECT
public:
    // What the app builds its controller over: the information file and the ways its feed and
    // archives travel (none: the network, and the data folder's "Updates"). Tests give their own.
    struct Setup {
        AppInfo info = AppInfo::main();
        update::Updater::Transports transports;
    };

    ZervikonUpdater(const AppInfo& info, Preferences& preferences, UsageStatisticsReporter* usage,
                    update::Updater::Transports transports = {}, QObject* parent = nullptr);
    ~ZervikonUpdater() override;

    // The most recently made controller object while it exists.
    static ZervikonUpdater* current();

    // Rule of the seven settings: the feed address, a 32-byte Base64 key, signed feeds required,
    // verification before extraction, a zero failure interval, no automatic installation and no
    // system profile, each of exactly that type. None when any one differs.
    static std::optional<update::Settings> expectedSettings(const AppInfo& info);
    // "https://" + the product server's host (and its port, when it names one) +
    // "/updates/appcast.xml"; empty without a product server.
    static QString feedAddress();
    // An archive directly in "/updates" on the product server over https, ending in ".zip", with
    // no user, password, query or fragment and no port but the server's own.
    static bool isAcceptableArchiveURL(const QUrl& url);

    static constexpr char errorDomain[] = "ZervikonUpdater";

    bool isAvailable() const { return controller_ != nullptr; }
    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    bool automaticallyChecksForUpdates() const { return automaticUpdateChecksEnabled_; }
    void setAutomaticallyChecksForUpdates(bool enabled);
    // A check the teacher started.
    void checkForUpdates();
    // The help text of the update command.
    QString updateHelp() const;
    update::Updater* controller() const { return controller_.get(); }

Q_SIGNALS:
    void changed();
    // A check ended (the menu's presenter shows the teacher-started ones).
    void checkFinished(const zv::update::Outcome& outcome);

private:
    std::optional<update::Refusal> mayPerformCheck(update::CheckKind kind) override;
    QList<update::FeedParameter> feedParameters(bool sendingSystemProfile) override;
    QStringList allowedSystemProfileKeys() override { return {}; }
    QUrl feedURL() override { return QUrl(feedAddress()); }
    std::optional<update::Refusal> mayInstall(const update::Item& item) override;

    AppInfo info_;
    UsageStatisticsReporter* usage_ = nullptr;
    std::unique_ptr<update::Updater> controller_;
    bool canCheckForUpdates_ = false;
    bool automaticUpdateChecksEnabled_ = false;
};

} // namespace zv
