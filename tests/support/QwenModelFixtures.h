#pragma once
// A small local model for the download, store and helper tests: a handful of files in the real
// model's layout (each kind of check of the real table: a digest, a git blob id, the size only),
// with a large file that comes in ranges, served by the loopback server.
#include "Zervikon/Recognition/QwenModelDownload.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "tests/support/LoopbackHttpsServer.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace zv::test {

struct SmallQwenModel {
    QList<QwenModelDownload::ModelFile> files;
    QMap<QString, QByteArray> contents; // by file name

    // README.md (size only), config.json (git blob id), model.safetensors of `largeSize` bytes and
    // tokenizer.json (SHA-256).
    static SmallQwenModel make(qint64 largeSize = 300 * 1024);
    // An installed copy in `folder` (created).
    void writeTo(const QString& folder) const;
    qint64 totalSize() const;
};

// The path the files are served under.
inline constexpr char smallModelPath[] = "/repo/resolve/rev";

// Settings that download `model` from `server` in ranges of `rangeSize`, trusting its CA, with
// retries a millisecond apart and the volume's free space taken as plenty.
QwenModelDownload::Settings loopbackSettings(const LoopbackHttpsServer& server, const SmallQwenModel& model,
                                             qint64 rangeSize = 64 * 1024);
// The server's reply to a request for one of the model's files (ranges honoured; 404 otherwise).
LoopbackHttpsServer::Reply serveModelFile(const SmallQwenModel& model, const LoopbackHttpsServer::Request& request);
// Serves the model's files.
void serveModel(LoopbackHttpsServer& server, const SmallQwenModel& model);

// A store's configuration over `folder`: the fake helper (or a missing one), the storage folder
// "<folder>/Qwen" with the model's table and the install folder "rev", and `defaults`.
QwenModelStore::Configuration localStoreConfiguration(const QString& folder, const SmallQwenModel& model,
                                                      Preferences* defaults, bool withHelper = true);

// The fake helper program (tests/support/fake-qwen) and a model folder for it: "config.json",
// "model.safetensors" and "fake-mode" holding `mode`.
QString fakeQwenProgram();
void writeFakeModelFolder(const QString& folder, const QString& mode);

// The app's one model store, which the windows ask, over a folder of the test's own while this
// lives: the fake helper in its scripted mode, the small model's table, and downloads from `server`
// when one is given. The app's own configuration comes back at the end.
class SharedQwenStore {
public:
    explicit SharedQwenStore(const LoopbackHttpsServer* server = nullptr);
    ~SharedQwenStore();
    SharedQwenStore(const SharedQwenStore&) = delete;
    SharedQwenStore& operator=(const SharedQwenStore&) = delete;

    QwenModelStore& store() const;
    // The install folder: the helper's only argument, where the fake reads its script and logs.
    QString modelFolder() const;
    // The model's files in place, with the script of `script()`; the store says `installed`.
    void install(const QStringList& replies = {}, const QString& otherwise = QStringLiteral("NONE"));
    // The fake's script: the answer texts of the first requests in turn, then `otherwise`.
    void script(const QStringList& replies, const QString& otherwise = QStringLiteral("NONE"));
    // The fake's starts so far, each as the lines of its log entry ("cwd …", "arg …", …).
    QList<QStringList> helperStarts() const;
    // The requests the fake received, in order, each as its JSON object.
    QList<QJsonObject> requests() const;

    QTemporaryDir dir;
    SmallQwenModel model = SmallQwenModel::make(64 * 1024);

private:
    QwenModelStore::Configuration configuration_;
};

// The real helper program zervikon-qwen and the committed tiny model folder it can load.
QString realQwenProgram();
QString tinyQwenModelFolder();

} // namespace zv::test
