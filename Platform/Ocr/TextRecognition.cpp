/*
 * Reads text lines from an image with Tesseract and can keep finished results in files. A
 * request's languages, custom words and correction form a key, and the calling thread's own list
 * of engines finds or starts the engine for that key. The words that engine reads are grouped into
 * lines, compared with the custom words and given boxes relative to the image size. The caching
 * recogniser sits in front of another recogniser behind the same interface and asks it on a miss.
 * Threads share the registry of engine lists; where its mutex and a list's own mutex are both
 * held, the registry's is taken first.
 */
#include "Platform/Ocr/TextRecognition.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zv::ocr {

// The message is stored as UTF-8 bytes so that what() can return a pointer that stays valid as
// long as the exception does.
RecognitionError::RecognitionError(QString domain, qint64 code, QString message)
    : domain_(std::move(domain)), code_(code), message_(message.toUtf8())
{
}

namespace {

const QString& dataDirectory()
{
    // The search runs once, on the first call; a later change of the environment or of the folders
    // is not noticed.
    static const QString directory = [] {
        QStringList candidates;
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        // The variable may name the data folder itself or its parent, so both are tried, ahead of
        // the system folders.
        if (!prefix.isEmpty())
            candidates << prefix << QDir(prefix).filePath(QStringLiteral("tessdata"));
        candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
                   << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
                   << QStringLiteral("/usr/share/tessdata");
        // The first folder holding at least one data file is used alone; languages are not
        // gathered from several folders. An empty result makes hasLanguageData answer false and
        // engineFor throw.
        for (const QString& c : candidates)
            if (!QDir(c).entryList({QStringLiteral("*.traineddata")}, QDir::Files).isEmpty())
                return c;
        return QString();
    }();
    return directory;
}

bool hasLanguageData(const QString& code)
{
    // The check for an empty folder matters because QDir takes an empty path as the current
    // directory.
    const QString& dir = dataDirectory();
    return !dir.isEmpty() && QFileInfo::exists(QDir(dir).filePath(code + QStringLiteral(".traineddata")));
}

// "nl-NL", "nl_NL", "nl" and "nld" all name Tesseract's "nld".
QString tesseractCode(const QString& language)
{
    const QString primary = language.section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    // Three letters are taken as a Tesseract code without a check here; tesseractLanguages drops
    // the code when it has no data file.
    if (primary.size() == 3)
        return primary;
    if (primary.size() != 2)
        return QString();
    // The terminological three-letter code is the one Tesseract's files use: "de" gives "deu", not
    // "ger". An unknown code gives an empty string, which the caller skips.
    const QLocale::Language lang = QLocale::codeToLanguage(primary, QLocale::ISO639Part1);
    if (lang == QLocale::AnyLanguage || lang == QLocale::C)
        return QString();
    return QLocale::languageToCode(lang, QLocale::ISO639Part2T);
}

// The settings that are fixed when an engine starts. Layout and allowed characters are absent
// because recognize sets them for each image. The lists compare in order, so the same words in
// another order ask for another engine.
struct EngineKey {
    QString languages;
    QStringList words;
    bool correction = true;
    friend bool operator==(const EngineKey&, const EngineKey&) = default;
};

// The engine is held by pointer, so moving entries around in the list leaves its address, and
// references to it, unchanged.
struct Engine {
    EngineKey key;
    std::unique_ptr<tesseract::TessBaseAPI> api;
};

constexpr size_t maxEnginesPerThread = 3;
// Counts starts and never goes down when engines end. Relaxed order is enough because no other
// data depends on it.
std::atomic<int> enginesStarted{0};

struct ThreadEngines;

// Every thread's engines, so that another thread can end the idle ones.
std::mutex registryMutex;
// The pointers are not owned: a ThreadEngines adds itself when constructed and removes itself when
// destroyed, both under registryMutex.
std::vector<ThreadEngines*> registry;

struct ThreadEngines {
    std::mutex using_; // held by the owning thread while it uses an engine
    std::vector<Engine> engines; // most recently used first
    bool prepared = false;
    ThreadEngines()
    {
        const std::lock_guard lock(registryMutex);
        registry.push_back(this);
    }
    ~ThreadEngines()
    {
        {
            // Leaving the registry comes first. releaseIdleEngines holds registryMutex for its
            // whole pass, so after this block no other thread can reach the list and the engines
            // can be ended without taking using_.
            const std::lock_guard lock(registryMutex);
            std::erase(registry, this);
        }
        for (Engine& e : engines)
            e.api->End();
    }
};

// Thread-local objects are destroyed before static ones at exit, so the registry and its mutex
// still exist when the main thread's destructor uses them.
thread_local ThreadEngines threadEngines;

// Leptonica's message level belongs to the whole process, so one thread sets it and others
// arriving meanwhile wait until it is set.
void prepareProcess()
{
    static std::once_flag once;
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

// The caller must hold threadEngines.using_ during this call and for as long as it uses the
// returned engine, which a later call may end. The list is ordered by last use: with C, B, A, a
// request for A gives A, C, B, and a request for a new D then gives D, A, C and ends B.
tesseract::TessBaseAPI& engineFor(const EngineKey& key)
{
    ThreadEngines& local = threadEngines;
    if (!local.prepared) {
        // Tesseract's OpenMP teams triple the processor time for no gain in elapsed time; work
        // runs in parallel through one engine per thread instead.
        omp_set_max_active_levels(0);
        prepareProcess();
        local.prepared = true;
    }
    for (size_t i = 0; i < local.engines.size(); ++i) {
        if (local.engines[i].key == key) {
            // Rotating the first i + 1 entries by one brings the match to the front and keeps the
            // order of the rest: for i = 2, A, B, C becomes C, A, B.
            std::rotate(local.engines.begin(), local.engines.begin() + qsizetype(i),
                        local.engines.begin() + qsizetype(i) + 1);
            return *local.engines.front().api;
        }
    }

    // The two lists run in parallel, a name and its value at the same index. They go to Init
    // because the dictionary and word-file settings count while the language data is loaded.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!key.correction) {
        names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
        values.insert(values.end(), {"0", "0"});
    }
    // Declared outside the block because the file is removed when this object is destroyed, and
    // Init has to read it before that.
    QTemporaryFile wordsFile;
    if (!key.words.isEmpty()) {
        if (!wordsFile.open())
            throw RecognitionError(tesseractErrorDomain, RecognitionError::engineUnavailable,
                                   QStringLiteral("cannot write the custom words"));
        // One word per line. The flush is needed because Tesseract opens the file by name and
        // would miss bytes still in Qt's buffer.
        wordsFile.write(key.words.join(u'\n').toUtf8() + '\n');
        wordsFile.flush();
        names.push_back("user_words_file");
        values.push_back(QFile::encodeName(wordsFile.fileName()).toStdString());
    }
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    const QByteArray dir = QFile::encodeName(dataDirectory());
    const QByteArray languages = key.languages.toUtf8();
    // The last argument is false so that debug settings are applied too; with true, debug_file
    // would be passed over and messages would not go to /dev/null. On failure the new engine is
    // freed and the thread's list is unchanged.
    if (dir.isEmpty() || api->Init(dir.constData(), languages.constData(), tesseract::OEM_DEFAULT, nullptr, 0,
                                   &names, &values, false) != 0)
        throw RecognitionError(tesseractErrorDomain, RecognitionError::engineUnavailable,
                               QStringLiteral("no language data for %1").arg(key.languages));
    enginesStarted.fetch_add(1, std::memory_order_relaxed);

    local.engines.insert(local.engines.begin(), Engine{key, std::move(api)});
    while (local.engines.size() > maxEnginesPerThread) {
        local.engines.back().api->End();
        local.engines.pop_back();
    }
    return *local.engines.front().api;
}

// Ends an engine that threw, since its state is then unknown; the next request with this key
// starts a new one. It takes using_ itself, so it must not be called with that lock held. A key
// that is not in the list, as when starting the engine threw, does nothing.
void dropEngine(const EngineKey& key)
{
    const std::lock_guard inUse(threadEngines.using_);
    auto& engines = threadEngines.engines;
    for (auto it = engines.begin(); it != engines.end(); ++it) {
        if (it->key == key) {
            it->api->End();
            engines.erase(it);
            return;
        }
    }
}

} // namespace

QImage paperGrey(const QImage& image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return image;
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    // Converting directly would drop the alpha and leave transparent pixels with whatever colour
    // they store, often black; painting over white makes them paper.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        // The inner block ends the painter before the image it draws on is converted.
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
    }
    return paper.convertToFormat(QImage::Format_Grayscale8);
}

namespace {

// Case- and accent-free letters for comparing a read word with the custom words.
QString folded(const QString& word)
{
    // Form D splits an accented letter into its base and a combining mark, and the marks are then
    // removed: "Zoë" becomes "zoe".
    QString out = word.normalized(QString::NormalizationForm_D);
    out.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return out.toCaseFolded();
}

// Levenshtein distance with a single row: after round i, row[j] is the distance between the first
// i characters of a and the first j of b. "sen" and "sem" give 1; an empty a gives the length of
// b.
qsizetype editDistance(const QString& a, const QString& b)
{
    std::vector<qsizetype> row(size_t(b.size()) + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // The old value is saved before it is overwritten, because it is the diagonal
            // neighbour of the next column.
            const qsizetype above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[size_t(b.size())];
}

// The custom words stand in for a recogniser's vocabulary (Tesseract's LSTM engine all but ignores
// user words): a read word of three or more letters becomes the one custom word it is closest to
// when that is within one edit (two from six letters on) and no other custom word is as close.
QString preferringWords(const QString& line, const QStringList& words)
{
    if (words.isEmpty())
        return line;
    QList<std::pair<QString, QString>> vocabulary; // folded, as given
    // Words with the same folded form are kept once, in their first spelling. Otherwise "Zoë" and
    // "Zoe" would tie with each other and neither could be chosen.
    for (const QString& w : words) {
        const QString f = folded(w);
        if (std::none_of(vocabulary.cbegin(), vocabulary.cend(), [&](const auto& v) { return v.first == f; }))
            vocabulary.append({f, w});
    }
    QStringList tokens = line.split(u' ');
    for (QString& token : tokens) {
        // Characters other than letters at both ends are set aside and put back later, so
        // "(Jansen," is compared as "Jansen". A token without letters leaves an empty core and is
        // skipped by the length test.
        qsizetype begin = 0, end = token.size();
        while (begin < end && !token[begin].isLetter())
            ++begin;
        while (end > begin && !token[end - 1].isLetter())
            --end;
        const QString core = token.mid(begin, end - begin);
        const QString f = folded(core);
        if (f.size() < 3)
            continue;
        const qsizetype allowed = f.size() >= 6 ? 2 : 1;
        qsizetype best = allowed + 1;
        // Points into vocabulary, which must not change while the tokens are handled. A closer
        // word restarts the list and an equal one joins it, so its size shows whether the choice
        // is unique.
        QList<const QString*> closest;
        for (const auto& [vf, given] : vocabulary) {
            const qsizetype d = editDistance(f, vf);
            if (d < best) {
                best = d;
                closest.clear();
            }
            if (d == best)
                closest.append(&given);
        }
        // Between equally close words, a capital (or its absence) decides: "Sen" is "Sem", not "ten".
        if (closest.size() > 1 && core != core.toUpper()) {
            const bool capital = core[0].isUpper();
            closest.removeIf([&](const QString* w) { return w->isEmpty() || (*w)[0].isUpper() != capital; });
        }
        // A distance of 0 leaves the token alone: "zoe" already matches "Zoë" once folded and
        // keeps the spelling that was read.
        if (closest.size() == 1 && best > 0)
            token = token.left(begin) + *closest.first() + token.mid(end);
    }
    return tokens.join(u' ');
}

// There is no default case, so a compiler can warn when a layout is added without a mode; block
// leaves the switch and takes the final return.
tesseract::PageSegMode pageSegMode(TextRequest::Layout layout)
{
    switch (layout) {
    case TextRequest::Layout::page: return tesseract::PSM_AUTO;
    case TextRequest::Layout::line: return tesseract::PSM_SINGLE_LINE;
    case TextRequest::Layout::word: return tesseract::PSM_SINGLE_WORD;
    case TextRequest::Layout::rawLine: return tesseract::PSM_RAW_LINE;
    case TextRequest::Layout::sparse: return tesseract::PSM_SPARSE_TEXT;
    case TextRequest::Layout::block: break;
    }
    return tesseract::PSM_SINGLE_BLOCK;
}

// Has the signature Tesseract requires of a cancel callback, called while Recognize runs. It reads
// an atomic flag that another thread may set meanwhile.
bool isCancelled(void* request, int)
{
    return static_cast<const TextRequest*>(request)->isCancelled();
}

// Has no state of its own: the engines belong to the calling thread, so one instance serves all
// threads.
class TesseractRecognizer final : public TextRecognizer {
public:
    QList<TextObservation> perform(const QImage& image, const TextRequest& request) const override
    {
        if (request.isCancelled())
            throw CancellationError();
        if (image.isNull() || image.width() < 1 || image.height() < 1)
            throw RecognitionError(tesseractErrorDomain, RecognitionError::imageUnreadable,
                                   QStringLiteral("empty image"));

        EngineKey key;
        key.languages = tesseractLanguages(request.recognitionLanguages);
        for (const QString& word : request.customWords) {
            // Simplifying turns line breaks inside a word into spaces, which keeps it on one line
            // of the words file, and entries that are blank are dropped.
            const QString w = word.simplified();
            if (!w.isEmpty())
                key.words.append(w);
        }
        key.correction = request.usesLanguageCorrection;

        try {
            // The lock covers both finding the engine and using it, so releaseIdleEngines cannot
            // end it in between.
            const std::lock_guard inUse(threadEngines.using_);
            return recognize(engineFor(key), image, request);
        } catch (const CancellationError&) {
            // Cancellation and reported failures pass on unchanged and keep the engine for the
            // next image; other exceptions cost the thread that engine.
            throw;
        } catch (const RecognitionError&) {
            throw;
        } catch (const std::exception& e) {
            dropEngine(key);
            throw RecognitionError(tesseractErrorDomain, RecognitionError::recognitionFailed,
                                   QString::fromLocal8Bit(e.what()));
        }
    }

private:
    static QList<TextObservation> recognize(tesseract::TessBaseAPI& api, const QImage& image,
                                            const TextRequest& request)
    {
        const QImage grey = paperGrey(image);
        if (grey.isNull())
            throw RecognitionError(tesseractErrorDomain, RecognitionError::imageUnreadable,
                                   QStringLiteral("image cannot be converted"));
        // Clears the engine's image and results on every way out, exceptions included. Locals are
        // destroyed in reverse order, so the result iterator goes before Clear() runs and the grey
        // image after it.
        struct ClearOnExit {
            tesseract::TessBaseAPI& api;
            ~ClearOnExit() { api.Clear(); }
        } clear{api};

        // Engines are shared by every caller on the thread: the layout and the allowed characters
        // are set for each image.
        api.SetPageSegMode(pageSegMode(request.layout));
        // Set even when empty, or the characters allowed by an earlier request would still apply.
        api.SetVariable("tessedit_char_whitelist", request.allowedCharacters.toUtf8().constData());
        // The row length is passed separately from the width because QImage pads rows to four
        // bytes: a grey image 10 pixels wide has rows of 12 bytes.
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        // Dots per metre to dots per inch: 11811 × 0.0254 is 299.9994, rounded to 300. A value
        // outside 70 to 2400 is not passed on, which leaves the resolution to Tesseract.
        const int dpi = qRound(grey.dotsPerMeterY() * 0.0254);
        if (dpi >= 70 && dpi <= 2400)
            api.SetSourceResolution(dpi);

        tesseract::ETEXT_DESC monitor;
        monitor.cancel = isCancelled;
        monitor.cancel_this = const_cast<TextRequest*>(&request);
        const int status = api.Recognize(&monitor);
        // Cancellation is tested before the status, so a cancelled run is reported as such whether
        // the engine returned a failure or a partial result.
        if (request.isCancelled())
            throw CancellationError();
        if (status != 0)
            throw RecognitionError(tesseractErrorDomain, RecognitionError::recognitionFailed,
                                   QStringLiteral("recognition failed"));

        QList<TextObservation> lines;
        const double width = grey.width();
        const double height = grey.height();
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it)
            return lines;
        // Words of one line far apart (a school name and a label at the page's other side) are
        // separate observations, as a recogniser that reads text blocks reports them.
        struct Word {
            // Boxes are in pixels with y downwards, and confidence runs from 0 to 100; addLine
            // converts both.
            QString text;
            double confidence;
            int left, top, right, bottom;
        };
        std::vector<Word> words;
        // Makes one observation of the words from `from` up to but not including `to`; the range
        // must not be empty, as its first word is read at once.
        const auto addLine = [&](size_t from, size_t to) {
            QStringList parts;
            double weighted = 0, letters = 0;
            int left = words[from].left, top = words[from].top, right = words[from].right, bottom = words[from].bottom;
            for (size_t i = from; i < to; ++i) {
                const Word& w = words[i];
                parts << w.text;
                // Longer words weigh more: "de" at 50 and "school" at 90 give (2 × 50 + 6 × 90) /
                // 8 = 80, reported as 0.8.
                weighted += w.confidence * double(w.text.size());
                letters += double(w.text.size());
                left = std::min(left, w.left);
                top = std::min(top, w.top);
                right = std::max(right, w.right);
                bottom = std::max(bottom, w.bottom);
            }
            const QString text = parts.join(u' ');
            if (text.isEmpty())
                return;
            TextObservation line;
            const float confidence = float(std::clamp(weighted / std::max(letters, 1.0) / 100.0, 0.0, 1.0));
            const QString preferred = preferringWords(text, request.customWords);
            if (preferred != text)
                line.candidates.append({preferred, confidence});
            line.candidates.append({text, confidence});
            // Turns y upwards: in an image 1000 high, a line from 100 to 150 gets y 0.85 and
            // height 0.05. The rectangle's top() is therefore the line's lower edge.
            line.boundingBox = QRectF(left / width, (height - bottom) / height, (right - left) / width,
                                      (bottom - top) / height);
            lines.append(std::move(line));
        };
        // Splits the gathered words of one text line at wide gaps and empties the list. The loop
        // runs one step past the last word so that the final run is added too.
        const auto flush = [&] {
            size_t from = 0;
            for (size_t i = 1; i <= words.size(); ++i) {
                if (i < words.size()) {
                    const Word& a = words[i - 1];
                    const Word& b = words[i];
                    // Far apart, or apart and on another height (a heading beside a label that
                    // handwriting joined to it); a label and its answer on one ruled line stay one.
                    const int gap = b.left - a.right;
                    const int smaller = std::min(a.bottom - a.top, b.bottom - b.top);
                    const double centres = std::abs((a.top + a.bottom) - (b.top + b.bottom)) / 2.0;
                    const bool farApart = gap > width * 0.25;
                    // In a page 1000 wide, a gap of 260 splits by itself. A gap of 100 between
                    // words 20 high exceeds both 80 and 40, so it splits when their centres differ
                    // by more than 10. Overlapping words have a negative gap and stay together.
                    const bool offset = gap > 4 * smaller && gap > width * 0.04 && centres > 0.5 * smaller;
                    if (!farApart && !offset)
                        continue;
                }
                addLine(from, i);
                from = i;
            }
            words.clear();
        };
        constexpr auto level = tesseract::RIL_WORD;
        // In a do-while loop, continue goes to the condition, so skipped words still advance the
        // iterator.
        do {
            if (it->Empty(level))
                continue;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) && !words.empty())
                flush();
            // The text is allocated with new[] and belongs to the caller, hence the array form of
            // unique_ptr; it may be null.
            std::unique_ptr<char[]> utf8(it->GetUTF8Text(level));
            const QString text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
            int left = 0, top = 0, right = 0, bottom = 0;
            // Words without text or without area are dropped, so the heights compared in flush are
            // above zero.
            if (text.isEmpty() || !it->BoundingBox(level, &left, &top, &right, &bottom) || right <= left ||
                bottom <= top)
                continue;
            words.push_back({text, double(it->Confidence(level)), left, top, right, bottom});
        } while (it->Next(level));
        // No new text line follows the last one to trigger its flush.
        if (!words.empty())
            flush();
        return lines;
    }
};

} // namespace

// Keeps the caller's order and drops repeats: "nl-NL", "nld" and "en-US" give "nld+eng" when both
// are installed. The default is returned without checking for its data; engineFor throws if it
// cannot be loaded.
QString tesseractLanguages(const QStringList& recognitionLanguages)
{
    QStringList codes;
    for (const QString& language : recognitionLanguages) {
        const QString code = tesseractCode(language);
        if (!code.isEmpty() && !codes.contains(code) && hasLanguageData(code))
            codes.append(code);
    }
    if (codes.isEmpty())
        return QStringLiteral("nld+eng");
    return codes.join(u'+');
}

namespace {

// Finished recognitions in a folder, one file each, named by the SHA-256 of everything that decides
// the result: Tesseract's version, its language data files (path, size, time), the request's
// languages, custom words, correction, layout and allowed characters, and the grey image's size,
// resolution and pixels. A file holds that description once more (the pixels as their SHA-256)
// and is used only when it matches in full and reads to its end; files are written whole or not
// at all (QSaveFile), so processes sharing the folder never see a part of one.
class CachedRecognizer final : public TextRecognizer {
public:
    CachedRecognizer(const TextRecognizer& engine, QString folder) : engine_(engine), folder_(std::move(folder)) {}

    QList<TextObservation> perform(const QImage& image, const TextRequest& request) const override
    {
        if (request.isCancelled())
            throw CancellationError();
        const QImage grey = paperGrey(image);
        // An image that cannot be made grey goes to the wrapped recogniser as it came, which
        // decides the outcome; nothing is stored for it.
        if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
            return engine_.perform(image, request);
        const QByteArray description = describe(grey, request);
        const QString path = QDir(folder_).filePath(
            QString::fromLatin1(QCryptographicHash::hash(description, QCryptographicHash::Sha256).toHex()));
        if (auto kept = read(path, description))
            return *kept;
        // The grey image is handed on, so paperGrey in the Tesseract recogniser returns it without
        // converting again. If this throws, nothing is written.
        QList<TextObservation> lines = engine_.perform(grey, request);
        write(path, description, lines);
        return lines;
    }

private:
    static constexpr quint32 magic = 0x5a565452; // "ZVTR"
    // Files with another number count as misses and are replaced by the next write. Raise it when
    // the file layout changes, and also when the grouping into lines or the preference for custom
    // words does, since the description does not cover that code.
    static constexpr quint32 version = 1;

    static QByteArray describe(const QImage& grey, const TextRequest& request)
    {
        QByteArray out;
        QDataStream s(&out, QIODevice::WriteOnly);
        // A fixed stream version keeps the bytes, and so the file names, the same under different
        // Qt releases.
        s.setVersion(QDataStream::Qt_6_4);
        // The version string is allocated by Leptonica and must be freed with its own function;
        // the copy is made once per process.
        static const QByteArray leptonica = [] {
            char* v = getLeptonicaVersion();
            const QByteArray copy(v ? v : "");
            lept_free(v);
            return copy;
        }();
        s << QByteArray(tesseract::TessBaseAPI::Version()) << leptonica;
        const QString languages = tesseractLanguages(request.recognitionLanguages);
        s << languages << dataDirectory();
        for (const QString& code : languages.split(u'+')) {
            const QFileInfo data(QDir(dataDirectory()).filePath(code + QStringLiteral(".traineddata")));
            s << data.size() << data.lastModified().toMSecsSinceEpoch();
        }
        s << request.customWords << request.usesLanguageCorrection << int(request.layout)
          << request.allowedCharacters;
        s << grey.width() << grey.height() << grey.dotsPerMeterX() << grey.dotsPerMeterY();
        QCryptographicHash pixels(QCryptographicHash::Sha256);
        // Only the pixels of a row are hashed, not the padding after them, which could differ
        // between equal images.
        for (int y = 0; y < grey.height(); ++y)
            pixels.addData(QByteArrayView(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width()));
        s << pixels.result();
        return out;
    }

    static std::optional<QList<TextObservation>> read(const QString& path, const QByteArray& description)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QDataStream s(&file);
        s.setVersion(QDataStream::Qt_6_4);
        quint32 m = 0, v = 0;
        QByteArray kept;
        s >> m >> v >> kept;
        // A file too short to hold these fields leaves zero or empty values, which do not match
        // either.
        if (m != magic || v != version || kept != description)
            return std::nullopt;
        quint32 count = 0;
        s >> count;
        QList<TextObservation> lines;
        // Testing the status in each round stops a damaged count from running on: the loop ends
        // after the first read past the end of the file.
        for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
            TextObservation line;
            quint32 candidates = 0;
            s >> line.boundingBox >> candidates;
            for (quint32 c = 0; c < candidates && s.status() == QDataStream::Ok; ++c) {
                TextCandidate candidate;
                s >> candidate.string >> candidate.confidence;
                line.candidates.append(std::move(candidate));
            }
            lines.append(std::move(line));
        }
        if (s.status() != QDataStream::Ok || !s.atEnd())
            return std::nullopt;
        return lines;
    }

    static void write(const QString& path, const QByteArray& description, const QList<TextObservation>& lines)
    {
        // Without commit() the temporary file is discarded, so a failed write leaves any earlier
        // file as it was. Failures are not reported; the result is simply not kept.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QDataStream s(&file);
        s.setVersion(QDataStream::Qt_6_4);
        // The order and the types must match read(). The counts are cast to a fixed width.
        s << magic << version << description << quint32(lines.size());
        for (const TextObservation& line : lines) {
            s << line.boundingBox << quint32(line.candidates.size());
            for (const TextCandidate& candidate : line.candidates)
                s << candidate.string << candidate.confidence;
        }
        if (s.status() == QDataStream::Ok)
            file.commit();
    }

    // Not owned: the wrapped recogniser must outlive this object.
    const TextRecognizer& engine_;
    const QString folder_;
};

} // namespace

const TextRecognizer& tesseractTextRecognizer()
{
    static const TesseractRecognizer recognizer;
    return recognizer;
}

std::unique_ptr<TextRecognizer> cachingRecognizer(const TextRecognizer& engine, const QString& folder)
{
    return std::make_unique<CachedRecognizer>(engine, folder);
}

const TextRecognizer& systemTextRecognizer()
{
    // The variable is read once, on the first call. If it is empty or its folder cannot be made,
    // reading goes on without stored results and without an error.
    static const std::unique_ptr<TextRecognizer> cached = [] {
        const QString folder = qEnvironmentVariable("ZERVIKON_TEXT_RECOGNITION_CACHE");
        return folder.isEmpty() || !QDir().mkpath(folder) ? nullptr
                                                           : cachingRecognizer(tesseractTextRecognizer(), folder);
    }();
    return cached ? *cached : tesseractTextRecognizer();
}

// Leaves one core free and stays between 1 and 2: 30 pages on 8 cores give 2, on 2 cores 1, and no
// pages still give 1. hardware_concurrency() may return 0 when the number is unknown, which counts
// as one core.
int pageReaders(qsizetype pages)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return int(std::clamp<qsizetype>(std::min<qsizetype>(pages, cores - 1), 1, 2));
}

int startedEngineCount()
{
    return enginesStarted.load(std::memory_order_relaxed);
}

void releaseIdleEngines()
{
    // Held for the whole pass, so a thread that is ending cannot destroy its list while it is
    // visited here.
    const std::lock_guard lock(registryMutex);
    for (ThreadEngines* engines : registry) {
        // A busy thread is passed over instead of waited for, and then keeps all its engines,
        // including those it is not using at the moment.
        std::unique_lock inUse(engines->using_, std::try_to_lock);
        if (!inUse.owns_lock())
            continue;
        for (Engine& e : engines->engines)
            e.api->End();
        engines->engines.clear();
    }
    // The dictionaries the ended engines shared stay in Tesseract's process-wide cache until
    // dropped; those still in use by a busy engine stay.
    tesseract::TessBaseAPI::ClearPersistentCache();
}

} // namespace zv::ocr
