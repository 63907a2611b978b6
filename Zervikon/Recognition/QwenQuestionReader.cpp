/*
 * Answers questions about images by running the helper program as a child process and exchanging
 * JSON lines with it. The caller first acquires the InferenceSlot, of which the process has one;
 * the constructor then registers a use of the model files and launches the helper, whose end gives
 * back both. Each request() writes one line and reads until one reply line is complete, keeping
 * surplus bytes in buffered_ for the next call. That buffer has no lock, so requests on one reader
 * must not overlap.
 */
#include "Zervikon/Recognition/QwenQuestionReader.h"

#include "Platform/Json/JsonReader.h"
#include "Platform/Json/JsonWriter.h"
#include "Platform/Process/ChildProcess.h"
#include "Platform/Tasks/CancellableSleep.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "shared/QwenLineProtocol.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <optional>

namespace zv {

namespace {

namespace Keys = QwenLineProtocol;

// A reply line must end within this many bytes (the line feed included).
constexpr qsizetype replyLimit = qsizetype(Keys::replyLimitBytes);
constexpr qsizetype readBlock = 4096;

// Guards `occupied`, the one flag that all InferenceSlot objects in the process share.
std::mutex occupiedMutex;
bool occupied = false;

[[noreturn]] void failed() { throw QwenQuestionReader::ReaderError(QwenQuestionReader::ReaderError::Case::failed); }

QByteArray pngFile(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Fast deflate: the helper decodes at once, and a page image costs its size only on the pipe.
    writer.setCompression(1);
    if (image.isNull() || !writer.write(image))
        failed();
    return bytes;
}

QByteArray requestLine(const QString& instructions, const QString& prompt, const QList<QImage>& images,
                       int maximumTokens)
{
    QList<QByteArray> files;
    // One UTF-16 unit takes at most three bytes in UTF-8.
    qsizetype size = instructions.size() * 3 + prompt.size() * 3 + 128;
    for (const QImage& image : images) {
        files.append(pngFile(image));
        // Base64 turns three bytes into four characters. For a file of 3001 bytes this adds 4008:
        // 4000 for the full groups, and 8 that cover the last padded group of 4, the quotes and
        // the comma.
        size += files.last().size() / 3 * 4 + 8;
    }
    json::Writer w(size);
    w.beginObject();
    w.key(Keys::instructionsKey);
    w.string(instructions);
    w.key(Keys::promptKey);
    w.string(prompt);
    w.key(Keys::imagesKey);
    w.beginArray();
    for (const QByteArray& file : files)
        w.base64(file);
    w.endArray();
    w.key(Keys::maximumTokensKey);
    w.int64(maximumTokens);
    w.endObject();
    QByteArray line = w.take();
    // The line feed marks the end of the request.
    line.append('\n');
    return line;
}

// The reply object: "text" and "error", each absent when missing or null. Anything else about the
// line (empty, not JSON, not an object, a value of another type) is the decoder's error.
QString answerOf(QByteArray line)
{
    // An error wins over a text: {"text":"a","error":"b"} fails, while {"text":"a","error":null}
    // gives "a". An empty text is a valid answer, and an empty error still refuses.
    std::optional<QString> text;
    bool refused = false;
    json::Document document(std::move(line));
    document.read([&](json::Value& root) {
        root.forEachField([&](std::string_view key, json::Value& value) {
            if (key != Keys::textKey && key != Keys::errorKey)
                return;
            if (value.isNull())
                return;
            QString s = value.getString();
            if (key == Keys::textKey)
                text = std::move(s);
            else
                refused = true;
        });
    });
    if (!text || refused)
        failed();
    return *text;
}

} // namespace

QString QwenQuestionReader::ReaderError::description() const
{
    switch (case_) {
    case Case::helperMissing: return QStringLiteral("Het lokale Qwen-onderdeel ontbreekt in deze appversie.");
    case Case::weightsMissing: return QStringLiteral("Download Qwen via Instellingen om dit model te gebruiken.");
    case Case::failed: return QStringLiteral("Het lokale Qwen-model kon deze afbeelding niet verwerken.");
    }
    return {};
}

const char* QwenQuestionReader::ReaderError::what() const noexcept
{
    // The text is kept in the exception, so the returned pointer stays valid after this call.
    if (what_.empty())
        what_ = description().toStdString();
    return what_.c_str();
}

std::shared_ptr<QwenQuestionReader::InferenceSlot> QwenQuestionReader::InferenceSlot::acquire(std::stop_token stop)
{
    for (;;) {
        // Checked before every attempt, so a stopped caller does not take the slot even when it is
        // free.
        throwIfCancelled(stop);
        {
            const std::lock_guard lock(occupiedMutex);
            if (!occupied) {
                occupied = true;
                return std::shared_ptr<InferenceSlot>(new InferenceSlot());
            }
        }
        // Waits outside the lock, so that release() can get in. Waiting callers are not queued:
        // whoever looks first after a release gets the slot.
        sleepUnlessCancelled(std::chrono::milliseconds(100), stop);
    }
}

QwenQuestionReader::InferenceSlot::~InferenceSlot() { release(); }

void QwenQuestionReader::InferenceSlot::release()
{
    // Both the helper's end and the destructor come here, and only the first call may clear the
    // flag. A second one would free a slot that another reader has acquired in the meantime.
    const std::lock_guard lock(mutex_);
    if (released_)
        return;
    {
        const std::lock_guard held(occupiedMutex);
        occupied = false;
    }
    released_ = true;
}

bool QwenQuestionReader::InferenceSlot::isOccupied()
{
    const std::lock_guard lock(occupiedMutex);
    return occupied;
}

// Looks only for these two names, not for sizes. This is the check that remains for a folder the
// store does not manage, where beginUse() returns null.
bool QwenQuestionReader::containsModel(const QString& folder)
{
    const auto isFile = [&](const char* name) {
        const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(name));
        return info.exists() && !info.isDir();
    };
    return isFile("config.json") && isFile("model.safetensors");
}

QStringList QwenQuestionReader::helperEnvironment()
{
    QStringList environment;
    for (const char* name : {"PATH", "HOME", "LANG", "ZERVIKON_QWEN_THREADS", "OMP_NUM_THREADS"}) {
        // Variables outside this list are not added. An unset one is left out, except PATH, which
        // gets a fixed value.
        if (qEnvironmentVariableIsSet(name))
            environment.append(QLatin1String(name) + QLatin1Char('=') + qEnvironmentVariable(name));
        else if (qstrcmp(name, "PATH") == 0)
            environment.append(QStringLiteral("PATH=/usr/bin:/bin"));
    }
    return environment;
}

QwenQuestionReader::QwenQuestionReader(const QString& modelDirectory, std::shared_ptr<InferenceSlot> slot,
                                       QwenModelStore& store)
{
    const std::optional<QString> helper = store.helperProgram();
    if (!helper)
        throw ReaderError(ReaderError::Case::helperMissing);
    // Null for a folder that is not the store's install folder; the reader then goes on without a
    // lock. If a later step throws before the launch, this pointer ends the use.
    std::shared_ptr<QwenModelUse> use = store.beginUse(modelDirectory);
    if (!containsModel(modelDirectory))
        throw ReaderError(ReaderError::Case::weightsMissing);
    process::LaunchOptions options;
    options.program = *helper;
    options.arguments = {modelDirectory};
    options.workingDirectory = QFileInfo(*helper).absolutePath();
    options.environment = helperEnvironment();
    // The model use and the slot are held until the helper has ended.
    process_ = process::ChildProcess::launch(options, [slot, use](int) mutable {
        // The model files are let go before the slot is freed. The slot is released by an explicit
        // call because the caller may still hold a copy of the pointer, which would keep the
        // destructor from running. `slot` must not be null.
        use.reset();
        slot->release();
    });
}

QwenQuestionReader::~QwenQuestionReader() = default;

void QwenQuestionReader::stop()
{
    if (process_)
        process_->terminate();
}

bool QwenQuestionReader::isRunning() const { return process_ && process_->isRunning(); }

QString QwenQuestionReader::request(const QString& instructions, const QString& prompt, const QList<QImage>& images,
                                    int maximumTokens)
{
    // Built before anything is written, so an image that cannot be encoded fails without leaving
    // half a request in the pipe.
    const QByteArray line = requestLine(instructions, prompt, images, maximumTokens);
    if (!isRunning())
        failed();
    process_->write(line);
    for (;;) {
        // The cap comes before the search for the line feed: 131,071 bytes and more never pass.
        if (buffered_.size() >= replyLimit)
            failed();
        const qsizetype end = buffered_.indexOf('\n');
        if (end >= 0) {
            QByteArray reply = buffered_.left(end);
            // Only the reply and its line feed go: with "A\nB" buffered, "A" is answered and "B"
            // stays for the next request.
            buffered_.remove(0, end + 1);
            return answerOf(std::move(reply));
        }
        // Reads straight into the buffer's tail and then cuts it to what arrived: with 5000 bytes
        // held and 300 read, the size goes to 9096 and back to 5300.
        const qsizetype at = buffered_.size();
        buffered_.resize(at + readBlock);
        qsizetype n = 0;
        try {
            n = process_->read(buffered_.data() + at, readBlock);
        } catch (const process::ProcessError&) {
            // Drops the block just added, which holds no reply data.
            buffered_.resize(at);
            failed();
        }
        buffered_.resize(at + n);
        // Nothing read means the helper's output has ended, so the line can no longer be
        // completed.
        if (n == 0)
            failed();
    }
}

} // namespace zv
