/*
 * Makes a small set of model files with matching checksums, serves them from a loopback HTTPS
 * server, and sets up model stores that use them. The file list and the bytes come from the same
 * SmallQwenModel, so what the server sends passes the checks in the download settings.
 * SharedQwenStore puts such a configuration in place for the shared store while it lives. It talks
 * to the fake helper through files in the model folder: replies are written there, and the log and
 * requests are read back.
 */
#include "tests/support/QwenModelFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace zv::test {

namespace {

// Equal size and seed give equal bytes, so the checksums are the same on every run. The top byte
// of x is taken because the low bits of such a generator repeat after a short cycle.
QByteArray patterned(qint64 size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// A failed open or a short write ends the test program at once, so no test goes on with an
// incomplete file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

} // namespace

SmallQwenModel SmallQwenModel::make(qint64 largeSize)
{
    using QwenModelDownload::ContentCheck;
    SmallQwenModel m;
    // Adds a file to the download list and to the contents together, which keeps the listed size
    // equal to the real one.
    const auto add = [&m](const QString& name, const QByteArray& bytes, ContentCheck check) {
        m.files.append({name, bytes.size(), std::move(check)});
        m.contents.insert(name, bytes);
    };
    const QByteArray readme = "# Klein model\n\nAlleen voor de tests.\n";
    const QByteArray config = R"({"model_type": "qwen3_vl", "hidden_size": 64})";
    const QByteArray weights = patterned(largeSize, 'w');
    const QByteArray tokenizer = patterned(5000, 't');
    const auto sha256 = [](const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); };
    // Git's blob hash covers a header before the content: "blob 45", a zero byte, then the 45
    // bytes of config. The zero must be a char, since an appended "\0" string would add nothing.
    const QByteArray blob = QCryptographicHash::hash("blob " + QByteArray::number(config.size()) + '\0' + config,
                                                     QCryptographicHash::Sha1)
                                .toHex();
    add(QStringLiteral("README.md"), readme, ContentCheck::sizeOnly());
    add(QStringLiteral("config.json"), config, ContentCheck::gitBlob(blob));
    add(QStringLiteral("model.safetensors"), weights, ContentCheck::sha256(sha256(weights)));
    add(QStringLiteral("tokenizer.json"), tokenizer, ContentCheck::sha256(sha256(tokenizer)));
    return m;
}

void SmallQwenModel::writeTo(const QString& folder) const
{
    QDir().mkpath(folder);
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        writeFile(folder + QLatin1Char('/') + it.key(), it.value());
}

qint64 SmallQwenModel::totalSize() const { return QwenModelDownload::totalSize(files); }

QwenModelDownload::Settings loopbackSettings(const LoopbackHttpsServer& server, const SmallQwenModel& model,
                                             qint64 rangeSize)
{
    QwenModelDownload::Settings s;
    s.source.host = QStringLiteral("127.0.0.1");
    // The .invalid domain is reserved and never resolves, so no real host can be reached by this
    // name.
    s.source.deliveryDomain = QStringLiteral("cdn.invalid");
    s.source.port = server.port();
    s.source.repositoryPath = QLatin1String(smallModelPath);
    s.source.tls = server.clientConfiguration();
    s.files = model.files;
    s.revision = QStringLiteral("rev");
    s.rangeSize = rangeSize;
    s.spaceReserve = 1024;
    // Retry waits are counted in this unit; a millisecond keeps tests of failing downloads short.
    s.retryUnit = std::chrono::milliseconds(1);
    // Reports 2^40 bytes free (1 TiB) for any path, so the result doesn't depend on the disk of
    // the test machine.
    s.availableSpace = [](const QString&) { return std::optional<qint64>(qint64(1) << 40); };
    return s;
}

// What follows the prefix must be exactly a file name of the model, such as config.json. Any other
// path gets a 404.
LoopbackHttpsServer::Reply serveModelFile(const SmallQwenModel& model, const LoopbackHttpsServer::Request& request)
{
    const QString prefix = QLatin1String(smallModelPath) + QLatin1Char('/');
    const QString path = request.path();
    if (!path.startsWith(prefix))
        return LoopbackHttpsServer::Reply::withStatus(404);
    const auto it = model.contents.constFind(path.mid(prefix.size()));
    if (it == model.contents.cend())
        return LoopbackHttpsServer::Reply::withStatus(404);
    return LoopbackHttpsServer::Reply::ranged(request, *it);
}

void serveModel(LoopbackHttpsServer& server, const SmallQwenModel& model)
{
    // The handler holds its own copy of the model, so the caller's may go away; later changes to
    // it are not served.
    server.setHandler([model](const LoopbackHttpsServer::Request& r) { return serveModelFile(model, r); });
}

QwenModelStore::Configuration localStoreConfiguration(const QString& folder, const SmallQwenModel& model,
                                                      Preferences* defaults, bool withHelper)
{
    QwenModelStore::Configuration c;
    c.helperProgram = withHelper ? fakeQwenProgram() : folder + QStringLiteral("/missing/zervikon-qwen");
    // SharedQwenStore::modelFolder spells out this folder and the revision below as "Qwen/rev";
    // change them together.
    c.storageDirectory = folder + QStringLiteral("/Qwen");
    c.download.files = model.files;
    c.download.revision = QStringLiteral("rev");
    c.preferences = defaults;
    return c;
}

// The three macros must be string literals set by the build, as QStringLiteral takes nothing else.
QString fakeQwenProgram() { return QStringLiteral(ZERVIKON_FAKE_QWEN); }
QString realQwenProgram() { return QStringLiteral(ZERVIKON_REAL_QWEN); }
QString tinyQwenModelFolder() { return QStringLiteral(ZERVIKON_TINY_QWEN); }

void writeFakeModelFolder(const QString& folder, const QString& mode)
{
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/config.json"), "{}");
    writeFile(folder + QStringLiteral("/model.safetensors"), "weights");
    writeFile(folder + QStringLiteral("/fake-mode"), mode.toUtf8());
}

// With a server the whole download part is replaced, not only its address; the file list and
// revision stay the same.
SharedQwenStore::SharedQwenStore(const LoopbackHttpsServer* server)
{
    configuration_ = localStoreConfiguration(dir.path(), model, nullptr);
    if (server)
        configuration_.download = loopbackSettings(*server, model);
    QwenModelStore::setSharedConfigurationForTesting(configuration_);
}

// The configuration is shared by the whole process. Left in place, it would keep pointing later
// tests at this object's folder.
SharedQwenStore::~SharedQwenStore() { QwenModelStore::setSharedConfigurationForTesting(std::nullopt); }

QwenModelStore& SharedQwenStore::store() const { return QwenModelStore::shared(); }

QString SharedQwenStore::modelFolder() const { return dir.filePath(QStringLiteral("Qwen/rev")); }

void SharedQwenStore::install(const QStringList& replies, const QString& otherwise)
{
    model.writeTo(modelFolder());
    script(replies, otherwise);
    // Files that appear later are noticed by the folder queries, not by the store's state.
    QwenModelStore::setSharedConfigurationForTesting(configuration_);
}

// Replies are numbered from 1: two replies become fake-reply-1.txt and fake-reply-2.txt, and
// `otherwise` goes into fake-reply.txt.
void SharedQwenStore::script(const QStringList& replies, const QString& otherwise)
{
    const QString folder = modelFolder();
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/fake-mode"), "script");
    for (qsizetype i = 0; i < replies.size(); ++i)
        writeFile(folder + QStringLiteral("/fake-reply-%1.txt").arg(i + 1), replies[i].toUtf8());
    writeFile(folder + QStringLiteral("/fake-reply.txt"), otherwise.toUtf8());
}

// One list per "start " line, holding the lines after it without "end" and blanks: "start x",
// "load", "end", "start y" gives [load] and an empty list. Lines before the first start are
// dropped, and no log means no starts.
QList<QStringList> SharedQwenStore::helperStarts() const
{
    QFile log(modelFolder() + QStringLiteral("/fake-log"));
    QList<QStringList> starts;
    if (!log.open(QIODevice::ReadOnly))
        return starts;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("start ")))
            starts.append(QStringList());
        else if (!starts.isEmpty() && line != QLatin1String("end") && !line.isEmpty())
            starts.last().append(line);
    }
    return starts;
}

// Reads the numbered files from 1 up and stops at the first that doesn't open, so the list is in
// number order.
QList<QJsonObject> SharedQwenStore::requests() const
{
    QList<QJsonObject> out;
    for (int n = 1;; ++n) {
        QFile f(modelFolder() + QStringLiteral("/fake-request-%1.json").arg(n));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        out.append(QJsonDocument::fromJson(f.readAll()).object());
    }
}

} // namespace zv::test
