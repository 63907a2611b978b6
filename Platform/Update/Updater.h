#pragma once
// The app's own update framework: an appcast feed read with QXmlStreamReader, Ed25519 signatures
// on the feed and on each archive (checked before the feed is read and before anything could be
// extracted), a delegate that supplies the feed address and parameters and may veto checks and
// archives, and a download that stops at a verified archive in the download folder. Installing
// over the running program is out of reach here.
//
// Signed feed: the feed's bytes followed by one closing comment
//     <!-- zervikon-ed25519: BASE64-SIGNATURE -->
// whose signature covers every byte before the comment. Items:
//     <item><title>…</title>
//       <enclosure url="https://…/updates/Zervikon-2.zip" zervikon:version="42"
//                  zervikon:shortVersionString="1.2" length="123" zervikon:edSignature="BASE64"/>
//     </item>
// with the namespace xmlns:zervikon="https://zervikon.app/xml-namespaces/update".
#include "Platform/Network/FileDownload.h"
#include "Platform/Network/HttpSession.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>

class QTimer;

namespace zv {
class Preferences;
}

namespace zv::update {

inline constexpr char xmlNamespace[] = "https://zervikon.app/xml-namespaces/update";
inline constexpr char signatureCommentStart[] = "<!-- zervikon-ed25519:";

struct Item {
    QString title;
    // The build number of the update (compared as an integer) and its version text.
    QString version;
    QString shortVersion;
    QUrl archiveURL;
    qint64 length = 0;
    QByteArray edSignature;
};

// A feed that is not a readable appcast, or not signed by the key.
class FeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The part of `feed` its closing signature covers, when the signature holds under `publicKey`.
std::optional<QByteArray> verifiedFeed(const QByteArray& feed, const QByteArray& publicKey);
// The feed with its signature comment appended (the maker's tool; tests).
QByteArray signFeed(const QByteArray& feed, const QByteArray& secretKey);
// The items of an appcast; throws FeedError.
QList<Item> parseAppcast(const QByteArray& xml);

// What the framework is set up with (from the app's information file).
struct Settings {
    QByteArray publicKey; // 32 bytes
    bool requireSignedFeed = true;
    bool verifyBeforeExtraction = true;
    // The build number running now; only newer items are offered.
    qint64 currentBuild = 0;
};

enum class CheckKind { userInitiated, scheduled };

// A veto of the delegate: a domain, a code and the Dutch text the teacher reads.
struct Refusal {
    QString domain;
    int code = 0;
    QString description;
};

struct FeedParameter {
    QString key;
    QString value;
    QString displayKey;
    QString displayValue;
};

class Delegate {
public:
    virtual ~Delegate() = default;
    virtual std::optional<Refusal> mayPerformCheck(CheckKind kind) = 0;
    // Asked for every feed request; the parameters go into its query as key=value.
    virtual QList<FeedParameter> feedParameters(bool sendingSystemProfile) = 0;
    virtual QStringList allowedSystemProfileKeys() = 0;
    virtual QUrl feedURL() = 0;
    virtual std::optional<Refusal> mayInstall(const Item& item) = 0;
};

struct Outcome {
    enum class Kind { upToDate, downloaded, refused, failed };
    Kind kind = Kind::failed;
    CheckKind check = CheckKind::userInitiated;
    // The Dutch text of a refusal or failure, and the connection's reason for a failed download
    // (empty when there is none).
    QString message;
    QString detail;
    std::optional<Refusal> refusal;
    std::optional<Item> item;
    // The verified archive.
    QString archivePath;
};

class Updater : public QObject {
    Q_OBJECT
public:
    using Download = std::function<net::DownloadResponse(const net::DownloadRequest&, std::stop_token)>;
    struct Transports {
        // The feed request; none: a session of its own (no cookies, cache or redirects).
        std::shared_ptr<net::HttpTransport> feed;
        // The archive download (on a worker thread); none: net::download.
        Download download;
        std::optional<QSslConfiguration> tls;
        // Where verified archives go; empty: the user's download folder for the app.
        QString downloadFolder;
    };

    // Not started; the delegate must outlive the updater.
    Updater(Settings settings, Delegate* delegate, Preferences& preferences, Transports transports = {},
            QObject* parent = nullptr);
    ~Updater() override;

    static inline const QString automaticChecksKey = QStringLiteral("ZervikonUpdateAutomaticChecks");

    void setSendsSystemProfile(bool sends) { sendsSystemProfile_ = sends; }
    bool sendsSystemProfile() const { return sendsSystemProfile_; }
    void setUserAgent(const QString& userAgent) { userAgent_ = userAgent; }
    const QString& userAgent() const { return userAgent_; }

    bool canCheckForUpdates() const { return started_ && !running_; }
    // Stored by the framework; off until the teacher turns it on.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool enabled);

    void start();
    bool isStarted() const { return started_; }
    void checkForUpdates(CheckKind kind = CheckKind::userInitiated);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);
    void automaticallyChecksForUpdatesChanged(bool enabled);
    void checkFinished(const zv::update::Outcome& outcome);

private:
    void setRunning(bool running);
    void finish(Outcome outcome);
    void feedArrived(CheckKind kind, const net::HttpAnswer& answer);
    void scheduleNextCheck();

    Settings settings_;
    Delegate* delegate_;
    QPointer<Preferences> preferences_;
    Transports transports_;
    bool sendsSystemProfile_ = true;
    QString userAgent_;
    bool started_ = false;
    bool running_ = false;
    QTimer* schedule_ = nullptr;
    std::shared_ptr<std::stop_source> stop_;
};

} // namespace zv::update
Q_DECLARE_METATYPE(zv::update::Outcome)
