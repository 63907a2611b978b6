#pragma once
// Fixtures of the helper's tests: the committed tiny model folder and its reference outputs, copies
// of it with one thing changed, and the helper program run as a child process.
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QwenTest {

QString fixturesDir();      // tests/LocalQwenVLM
QString tinyModelDir();     // the committed tiny folder
QJsonObject tinyExpected(); // its reference outputs
QString helperProgram();    // the built zervikon-qwen

// A temporary copy of the tiny folder that a test may change; removed with the object.
class ModelCopy {
public:
    ModelCopy();
    ~ModelCopy();
    QString path() const { return m_path; }
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    void remove(const QString& name) const;
    // Rewrites config.json through a function of its object.
    template<typename F>
    void editConfig(F&& edit) const;

private:
    QString m_path;
};

QJsonObject parseObject(const QByteArray& json);
QByteArray toJson(const QJsonObject& object);

template<typename F>
void ModelCopy::editConfig(F&& edit) const
{
    QJsonObject config = parseObject(read(QStringLiteral("config.json")));
    edit(config);
    write(QStringLiteral("config.json"), toJson(config));
}

struct HelperRun {
    int exitStatus = -1; // the exit code, or -signal
    std::string out;
    std::string err;
    // The helper's peak resident memory, or this process's resident memory at the start when larger.
    std::uint64_t peakResidentBytes = 0;
};

// Runs the helper with the arguments, writes `input` to its standard input (then closes it, unless
// `killAfter` is set: then it sends SIGTERM once that long has passed after the input). With
// `dataLimit`, the helper's data segment is capped at that many bytes, so that a helper that reads
// without bound fails instead of filling the machine's memory.
HelperRun runHelper(const std::vector<std::string>& args, const std::string& input,
                    std::optional<std::chrono::milliseconds> killAfter = std::nullopt,
                    std::optional<std::uint64_t> dataLimit = std::nullopt);

// The real Qwen3 tokenizer folder from the cache (tokenizer.json checked against its SHA-256), or
// nothing when it has not been fetched.
std::optional<QString> realTokenizerDir();

// A request line (with its LF).
std::string requestLine(const std::string& instructions, const std::string& prompt,
                        const std::vector<std::string>& images, long long maximumTokens);

} // namespace QwenTest
