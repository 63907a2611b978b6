/*
 * Runs a loop that reads a request line from standard input, has the model answer it and writes
 * one reply line to standard output. run loads the model once and reuses it; answerLine takes a
 * line through size check, parsing, image decoding and the model, and turns each kind of failure
 * there into an error reply. Messages for people go to standard error, so standard output carries
 * replies alone.
 */
#include "QwenHelper/QwenHelper.h"

#include "LocalQwenVLM/LocalQwenVLM.h"
#include "LocalQwenVLM/Tokenizer.h"
#include "QwenHelper/Protocol.h"

#include <QBuffer>
#include <QImageReader>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace QwenHelper {

namespace {

namespace Keys = zv::QwenLineProtocol;

// Held as std::string because replyLine takes pointers to strings.
const std::string kInvalidRequest = Keys::invalidRequest;
const std::string kProcessingFailed = Keys::processingFailed;

void writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so the loop continues at done. An interrupted
        // call is retried; on any other failure the rest is dropped without a report.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += std::size_t(n);
    }
}

void writeError(const char* text) { writeAll(STDERR_FILENO, text); }

} // namespace

std::optional<QImage> decodeImage(const std::string& base64)
{
    const std::optional<QByteArray> bytes = decodeBase64Strict(base64);
    if (!bytes)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(*bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The reader works on buffer through a pointer, so buffer must be declared first and outlive
    // it.
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::string answerLine(LocalQwen::LocalQwenVLM& model, std::string& line, bool tooLong)
{
    if (tooLong)
        return replyLine(nullptr, &kInvalidRequest);
    LocalQwen::repairUtf8(line);
    // Measured after the repair, which edits the line in place, and needed because LineReader lets
    // one byte more through.
    if (line.size() > Keys::maximumRequestBytes)
        return replyLine(nullptr, &kInvalidRequest);
    std::optional<Request> request = decodeRequest(line);
    if (!request)
        return replyLine(nullptr, &kInvalidRequest);
    // The request owns copies of its strings, so the raw line can be released before the images
    // take up memory.
    std::string().swap(line);
    if (request->images.size() > std::size_t(Keys::maximumImages))
        return replyLine(nullptr, &kProcessingFailed);
    try {
        std::vector<QImage> images;
        for (std::string& text : request->images) {
            std::optional<QImage> image = decodeImage(text);
            // The exception never leaves this function: the catch below turns it into the same
            // reply as a failure in the model.
            if (!image)
                throw RequestError::invalidImage;
            // Frees each Base64 text once decoded, so that texts and pixels of all images are not
            // held together.
            std::string().swap(text);
            images.push_back(std::move(*image));
        }
        const std::string answer = model.respond(request->instructions, request->prompt, images, request->maximumTokens);
        return replyLine(&answer, nullptr);
    } catch (...) {
        return replyLine(nullptr, &kProcessingFailed);
    }
}

int run(int argc, char** argv)
{
    if (argc != 2) {
        writeError("Usage: zervikon-qwen /local/model/directory\n");
        return 2;
    }
    std::unique_ptr<LocalQwen::LocalQwenVLM> model;
    try {
        model = std::make_unique<LocalQwen::LocalQwenVLM>(argv[1]);
    } catch (...) {
        writeError("Het lokale model kon niet worden geladen.\n");
        return 1;
    }
    writeError("Lokaal model gereed.\n");
    LineReader reader(STDIN_FILENO);
    std::string line;
    bool tooLong = false;
    // Strictly one reply per line, in input order; an empty line also gets one, an error.
    while (reader.next(line, tooLong))
        writeAll(STDOUT_FILENO, answerLine(*model, line, tooLong));
    return 0;
}

} // namespace QwenHelper
