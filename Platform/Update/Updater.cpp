/*
 * Checks an update feed for a newer build and downloads its archive. checkForUpdates() asks the
 * delegate, sends the feed request and passes the answer to feedArrived(), which verifies and
 * parses the feed, picks an item and hands the download to a worker. The worker uses copies only,
 * and its Outcome returns through a promise to the updater's thread. running_ admits one check at
 * a time; finish() clears it and reports the result. No check runs before start().
 */
#include "Platform/Update/Updater.h"

#include "Platform/Crypto/Ed25519.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Tasks/WorkPool.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>

namespace zv::update {

namespace {

constexpr qint64 maximumFeedBytes = 1 << 20;
constexpr qint64 maximumArchiveBytes = qint64(1) << 30;
// 86,400,000 milliseconds, which still fits the int that QTimer takes.
constexpr int automaticCheckInterval = 24 * 60 * 60 * 1000;

QByteArray signatureComment(const QByteArray& signature)
{
    return QByteArray(signatureCommentStart) + ' ' + signature.toBase64() + " -->\n";
}

// Accepts only the canonical form of a positive number by turning it back into text: "42" gives
// 42, while "042", "+42", "0" and an empty version give nothing. feedArrived() skips items without
// a build number.
std::optional<qint64> buildNumber(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n > 0 && text == QString::number(n) ? std::optional<qint64>(n) : std::nullopt;
}

Outcome failure(CheckKind kind, const QString& message)
{
    Outcome o;
    o.kind = Outcome::Kind::failed;
    o.check = kind;
    o.message = message;
    return o;
}

Outcome refusal(CheckKind kind, Refusal r, std::optional<Item> item = std::nullopt)
{
    Outcome o;
    o.kind = Outcome::Kind::refused;
    o.check = kind;
    o.message = r.description;
    o.refusal = std::move(r);
    o.item = std::move(item);
    return o;
}

} // namespace

// Searches from the end, so the same marker earlier in the feed counts as signed content. Only
// white space may follow the closing comment; any other text there makes the feed invalid.
std::optional<QByteArray> verifiedFeed(const QByteArray& feed, const QByteArray& publicKey)
{
    const qsizetype start = feed.lastIndexOf(signatureCommentStart);
    if (start < 0)
        return std::nullopt;
    // sizeof counts the terminating zero of the marker, hence the minus one: 23 - 1 skips its 22
    // characters.
    QByteArray rest = feed.mid(start + qsizetype(sizeof(signatureCommentStart)) - 1).trimmed();
    if (!rest.endsWith("-->"))
        return std::nullopt;
    rest.chop(3);
    const QByteArray text = rest.trimmed();
    // Decoding is strict, so a stray character fails here instead of being skipped. A 64-byte
    // signature takes 88 base64 characters.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != ed25519::signatureBytes)
        return std::nullopt;
    const QByteArray body = feed.left(start);
    if (!ed25519::verify(body, decoded.decoded, publicKey))
        return std::nullopt;
    return body;
}

// Adds nothing between the feed and the comment, because verifiedFeed() checks exactly the bytes
// in front of the marker.
QByteArray signFeed(const QByteArray& feed, const QByteArray& secretKey)
{
    return feed + signatureComment(ed25519::sign(feed, secretKey));
}

// Collects an item between its start and end tags. Missing or malformed values do not stop the
// parse; they leave a default that feedArrived() later skips or rejects.
QList<Item> parseAppcast(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QList<Item> items;
    std::optional<Item> item;
    const QString ns = QString::fromLatin1(xmlNamespace);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == u"item" && reader.namespaceUri().isEmpty()) {
                item = Item();
            } else if (item && name == u"title" && reader.namespaceUri().isEmpty()) {
                item->title = reader.readElementText(QXmlStreamReader::SkipChildElements);
            } else if (item && name == u"enclosure") {
                const QXmlStreamAttributes a = reader.attributes();
                item->archiveURL = QUrl(a.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
                // The version attributes and the signature are looked up in the feed's own
                // namespace, url and length without one. The prefix used in the XML therefore does
                // not matter.
                item->version = a.value(ns, QStringLiteral("version")).toString();
                item->shortVersion = a.value(ns, QStringLiteral("shortVersionString")).toString();
                // Text that is not a number gives 0, which feedArrived() rejects as a length.
                item->length = a.value(QStringLiteral("length")).toLongLong();
                const auto signature = QByteArray::fromBase64Encoding(
                    a.value(ns, QStringLiteral("edSignature")).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                item->edSignature = signature ? signature.decoded : QByteArray();
            }
        } else if (reader.isEndElement() && reader.name() == u"item" && item) {
            items.append(*item);
            item.reset();
        }
    }
    // An error anywhere discards the items already read, so a truncated feed never yields a
    // partial list.
    if (reader.hasError())
        throw FeedError("the update feed is not well-formed XML");
    return items;
}

Updater::Updater(Settings settings, Delegate* delegate, Preferences& preferences, Transports transports, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), delegate_(delegate), preferences_(&preferences),
      transports_(std::move(transports)), stop_(std::make_shared<std::stop_source>())
{
    // Changes made through the setter and changes made directly in the preferences both arrive
    // here, so the signal and the timer are handled in one place.
    connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == automaticChecksKey) {
            Q_EMIT automaticallyChecksForUpdatesChanged(automaticallyChecksForUpdates());
            scheduleNextCheck();
        }
    });
}

// A download may still be running on the worker. It holds its own token and copies, and the
// continuation bound to this object does not run once the object is gone.
Updater::~Updater() { stop_->request_stop(); }

bool Updater::automaticallyChecksForUpdates() const
{
    return preferences_ && preferences_->boolValue(automaticChecksKey).value_or(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool enabled)
{
    if (preferences_ && enabled != automaticallyChecksForUpdates())
        preferences_->setValue(automaticChecksKey, enabled);
}

void Updater::start()
{
    if (started_)
        return;
    started_ = true;
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
    scheduleNextCheck();
}

void Updater::scheduleNextCheck()
{
    if (!started_)
        return;
    if (!automaticallyChecksForUpdates()) {
        delete schedule_;
        schedule_ = nullptr;
        return;
    }
    // An existing timer is left alone, so calling this again does not postpone the next check. The
    // first scheduled check comes a full interval after the timer starts, not at once.
    if (!schedule_) {
        schedule_ = new QTimer(this);
        schedule_->setInterval(automaticCheckInterval);
        connect(schedule_, &QTimer::timeout, this, [this] { checkForUpdates(CheckKind::scheduled); });
        schedule_->start();
    }
}

void Updater::setRunning(bool running)
{
    if (running_ == running)
        return;
    running_ = running;
    Q_EMIT canCheckForUpdatesChanged(canCheckForUpdates());
}

// running_ is cleared first, so a slot on checkFinished can start the next check directly.
void Updater::finish(Outcome outcome)
{
    setRunning(false);
    Q_EMIT checkFinished(outcome);
}

void Updater::checkForUpdates(CheckKind kind)
{
    if (!started_ || running_ || !delegate_)
        return;
    // A veto is reported without ever entering the running state, so canCheckForUpdatesChanged is
    // not emitted for it.
    if (std::optional<Refusal> refused = delegate_->mayPerformCheck(kind)) {
        Q_EMIT checkFinished(refusal(kind, std::move(*refused)));
        return;
    }
    // From here on each path has to end in finish(), or canCheckForUpdates() stays false.
    setRunning(true);
    QUrl url = delegate_->feedURL();
    // Starts from the query already in the feed address, so its own parameters are kept.
    QUrlQuery query(url);
    for (const FeedParameter& p : delegate_->feedParameters(sendsSystemProfile_))
        query.addQueryItem(p.key, p.value);
    url.setQuery(query);

    net::HttpRequest request;
    request.url = url;
    request.maximumBodyBytes = maximumFeedBytes;
    if (!userAgent_.isEmpty())
        request.headers.append({"User-Agent", userAgent_.toUtf8()});
    std::shared_ptr<net::HttpTransport> transport = transports_.feed;
    if (!transport) {
        net::HttpSession::Options options;
        options.idleTimeout = std::chrono::seconds(30);
        options.totalTimeout = std::chrono::seconds(60);
        options.tls = transports_.tls;
        transport = std::make_shared<net::HttpSession>(options);
    }
    // Taking the future rather than its value lets a failed request reach this lambda, where
    // result() throws and becomes a failed Outcome. The captured pointer keeps a session made here
    // alive until the answer is in.
    transport->send(request).then(this, [this, kind, transport](QFuture<net::HttpAnswer> sent) mutable {
        net::HttpAnswer answer;
        try {
            answer = sent.result();
        } catch (...) {
            transport.reset();
            return finish(failure(kind, QStringLiteral("De updatefeed kon niet worden opgehaald.")));
        }
        transport.reset();
        feedArrived(kind, answer);
    });
}

void Updater::feedArrived(CheckKind kind, const net::HttpAnswer& answer)
{
    if (answer.status != 200 || answer.bodyTooLarge)
        return finish(failure(kind, QStringLiteral("De updatefeed kon niet worden opgehaald.")));
    QByteArray feed = answer.body;
    if (settings_.requireSignedFeed) {
        const std::optional<QByteArray> verified = verifiedFeed(feed, settings_.publicKey);
        if (!verified)
            return finish(failure(kind, QStringLiteral("De updatefeed is niet geldig ondertekend.")));
        // Only the signed part goes to the parser; the signature comment is cut off.
        feed = *verified;
    }
    QList<Item> items;
    try {
        items = parseAppcast(feed);
    } catch (const FeedError&) {
        return finish(failure(kind, QStringLiteral("De updatefeed is onleesbaar.")));
    }
    // Builds compare as numbers, so 10 is newer than 9. With build 42 running, items 41 and 42 are
    // passed over and 43 is taken; of two equal builds the first in the feed stays.
    std::optional<Item> newest;
    for (const Item& item : items) {
        const std::optional<qint64> build = buildNumber(item.version);
        if (build && *build > settings_.currentBuild && (!newest || *build > *buildNumber(newest->version)))
            newest = item;
    }
    if (!newest) {
        Outcome o;
        o.kind = Outcome::Kind::upToDate;
        o.check = kind;
        return finish(o);
    }
    if (std::optional<Refusal> refused = delegate_->mayInstall(*newest))
        return finish(refusal(kind, std::move(*refused), newest));
    // Rejects what parseAppcast() left at a default: a length of 0 or an empty signature. The
    // length must be sound here because it becomes the download limit below.
    if (newest->length <= 0 || newest->length > maximumArchiveBytes || newest->edSignature.size() != ed25519::signatureBytes)
        return finish(failure(kind, QStringLiteral("De update is niet geldig ondertekend.")));

    QString folder = transports_.downloadFolder;
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Updates");
    QDir().mkpath(folder);
    const QString name = newest->archiveURL.fileName();
    const QString partial = folder + u'/' + name + QStringLiteral(".part");
    const QString finalPath = folder + u'/' + name;

    net::DownloadRequest request;
    request.url = newest->archiveURL;
    request.maximumBodyBytes = newest->length;
    request.bodyFile = partial;
    request.tls = transports_.tls;
    if (!userAgent_.isEmpty())
        request.headers.append({"User-Agent", userAgent_.toUtf8()});
    const Download download = transports_.download ? transports_.download : Download(&net::download);
    // Copied into locals so that the worker's lambda captures values and not this object, which
    // may be destroyed during the download.
    const Settings settings = settings_;
    const Item item = *newest;
    auto promise = std::make_shared<QPromise<Outcome>>();
    promise->start();
    // Attached with this object as context, so finish() runs on the updater's thread and not on
    // the worker.
    promise->future().then(this, [this](Outcome outcome) { finish(outcome); });
    const std::stop_token stop = stop_->get_token();
    WorkPool::shared().start([=] {
        // Starts out as a failure; only a completed rename turns it into a success, so the other
        // paths need no message of their own.
        Outcome outcome = failure(kind, QStringLiteral("De update kon niet worden gedownload."));
        try {
            const net::DownloadResponse response = download(request, stop);
            // The size must match the feed exactly: for a stated length of 123, a body of 122
            // bytes is a failure too.
            if (response.status == 200 && !response.bodyTooLarge && response.bodyBytes == item.length) {
                // Checked before anything is unpacked: a tampered archive never goes further.
                if (settings.verifyBeforeExtraction && !ed25519::verifyFile(partial, item.edSignature, settings.publicKey)) {
                    outcome = failure(kind, QStringLiteral("De update is niet geldig ondertekend."));
                } else {
                    // QFile::rename does not overwrite, so an archive left by an earlier download
                    // has to go first.
                    QFile::remove(finalPath);
                    if (QFile::rename(partial, finalPath)) {
                        outcome.kind = Outcome::Kind::downloaded;
                        outcome.message.clear();
                        outcome.item = item;
                        outcome.archivePath = finalPath;
                    }
                }
            }
        } catch (const net::TransferError& e) {
            outcome.detail = e.description();
        } catch (...) {
        }
        // Covers a bad status, a wrong size, a bad signature, a failed rename and an exception
        // alike.
        if (outcome.kind != Outcome::Kind::downloaded)
            QFile::remove(partial);
        // Reached after exceptions as well, since both catch blocks fall through; without it the
        // continuation would not run and the check would never end.
        promise->addResult(outcome);
        promise->finish();
    });
}

} // namespace zv::update
