#pragma once
// Text recognition of images, line by line (Tesseract 5 with Debian's Dutch and English data).
//
// Engines are expensive to start (language data) and are kept per thread: each thread that
// recognises text starts its own engine for a given set of languages, custom words and language
// correction, and reuses it for every later image. Recognition may run on any thread except that
// it blocks; never call it on the UI thread.
#include "Platform/Tasks/Cancellation.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>

namespace zv::ocr {

// One reading of a line.
struct TextCandidate {
    QString string;
    float confidence = 0; // 0 … 1
};

// One recognised line. `boundingBox` is normalised to the image (0 … 1) with its origin at the
// image's bottom-left corner and y upwards, as recognisers report it; `candidates` are best first.
struct TextObservation {
    QList<TextCandidate> candidates;
    QRectF boundingBox;
};

// The settings of one recognition and its cancellation. `cancel()` may be called from any
// thread; a recognition that is running ends with CancellationError as soon as the engine next
// looks (between words), one that starts later ends at once.
class TextRequest {
public:
    // Languages by their system codes ("nl-NL", "en-US") or Tesseract's ("nld", "eng"), most
    // important first; empty means Dutch and English. Languages without installed data are left
    // out; when none remains the default is used.
    QStringList recognitionLanguages;
    // Words the recogniser should prefer, such as the names of a class. A line with a read word
    // taken for one of them has that reading as its first candidate and the literal one second.
    QStringList customWords;
    // Whether the language's dictionary guides the reading.
    bool usesLanguageCorrection = true;
    // How the text lies in the image: one uniform block of lines (the default), a page of blocks
    // and columns to be found, one line (a cut-out of a single field or label), one word, one
    // line read as it stands (no layout step), or words scattered without order.
    enum class Layout { block, page, line, word, rawLine, sparse };
    Layout layout = Layout::block;
    // The only characters a reading may hold; empty allows all.
    QString allowedCharacters;

    TextRequest() = default;
    TextRequest(const TextRequest&) = delete;
    TextRequest& operator=(const TextRequest&) = delete;

    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

// A failure of the recogniser: a domain and a code, and a message for diagnostics.
class RecognitionError : public std::exception {
public:
    enum Code { engineUnavailable = 1, imageUnreadable = 2, recognitionFailed = 3 };

    RecognitionError(QString domain, qint64 code, QString message);
    const QString& domain() const { return domain_; }
    qint64 code() const { return code_; }
    const char* what() const noexcept override { return message_.constData(); }

private:
    QString domain_;
    qint64 code_;
    QByteArray message_;
};

inline constexpr char tesseractErrorDomain[] = "nl.velmora.zervikon.tesseract";

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The text lines of `image` in reading order. Throws CancellationError when the request is
    // cancelled, RecognitionError for any other failure.
    virtual QList<TextObservation> perform(const QImage& image, const TextRequest& request) const = 0;
};

// The system's recogniser (Tesseract). When the environment variable
// ZERVIKON_TEXT_RECOGNITION_CACHE names a folder (the test suites set it; the app never does),
// every finished recognition is kept there and handed back for the same pixels and settings, so
// that processes reading the same pages read each of them once.
const TextRecognizer& systemTextRecognizer();
// Tesseract without that folder: what the recogniser's own tests read with.
const TextRecognizer& tesseractTextRecognizer();
// `engine` with its finished recognitions kept in `folder` (which must exist), as above.
std::unique_ptr<TextRecognizer> cachingRecognizer(const TextRecognizer& engine, const QString& folder);

// The Tesseract language string a request resolves to, e.g. "nld+eng".
QString tesseractLanguages(const QStringList& recognitionLanguages);

// How many engines this process has started so far (each thread starts its own).
int startedEngineCount();

// How many pages a pass reads at once, for `pages` pages. Each reader thread holds its own engine,
// page image and working buffers, some 120 MB in all: two read a class about twice as fast as one
// and keep its reading within a few hundred MB.
int pageReaders(qsizetype pages);
// About what one page reader holds while it reads: its engine (some 35 MB of language data), a
// page's image and the recogniser's buffers.
inline constexpr qint64 pageReaderBytes = 60'000'000;

// The image as 8-bit grey, its transparent parts on white paper: what recognition reads. A grey
// image is returned as it is, so a caller can convert once and drop its colour image.
QImage paperGrey(const QImage& image);

// Ends the engines that threads keep between recognitions (their language data and buffers),
// except those in use at the moment; a thread's next recognition starts new ones. For a batch of
// work on long-lived pool threads, once it is done.
void releaseIdleEngines();

} // namespace zv::ocr
