/*
 * Draws known text into images, has the Tesseract recognizer read them back and compares text,
 * boxes and confidence with what was drawn. Engines are kept per thread and per settings between
 * requests, so some tests send requests one after another and check that a layout or character set
 * of one does not reach the next. Engine starts are checked as a difference from a count taken
 * within the same test, because earlier tests may have started engines too. The last test puts a
 * fake engine behind the caching recognizer, where a call number in the text tells a kept reading
 * from a new one.
 */
#include "Platform/Ocr/TextRecognition.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace zv;

namespace {

// Printed lines on white at 300 dpi; line i's baseline at (i + 1) × 120 pixels.
QImage printedLines(const QStringList& lines, QSize size = QSize(2000, 480))
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the fill has to come before the painting.
    image.fill(Qt::white);
    // 11811 dots per metre × 0.0254 metre per inch = 300 dots per inch.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(11811);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the glyphs equally tall whatever resolution is set above; a size in
    // points would scale with it.
    font.setPixelSize(50);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // The default height of 480 holds three lines, at 120, 240 and 360. A fourth would have its
    // baseline on the bottom edge, so longer texts need a taller `size`.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QPointF(100, 120.0 * double(i + 1)), lines[i]);
    return image;
}

// Splits at white space and punctuation and drops empty parts, so a full stop read as a comma or
// missed does not fail a test: "Naam: Ada Bos" gives Naam, Ada, Bos. Letters, accents and capitals
// still have to match.
QStringList words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("[\\s.,:;!?]+")), Qt::SkipEmptyParts);
}

} // namespace

TEST(TextRecognition, ReadsPrintedDutchLinesWithBoxesAndConfidence)
{
    const QStringList lines = {QStringLiteral("Bereken de oppervlakte van de driehoek."),
                               QStringLiteral("Leg uit waarom de grafiek stijgt."),
                               QStringLiteral("Naam: Daniël van den Berg")};
    const ocr::TextRequest request;
    const QList<ocr::TextObservation> observations = ocr::tesseractTextRecognizer().perform(printedLines(lines), request);
    // An ASSERT, since the loop indexes three observations; two lines merged into one would end
    // the test here.
    ASSERT_EQ(observations.size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(observations[i].candidates.size(), 1);
        const ocr::TextCandidate& best = observations[i].candidates.first();
        EXPECT_EQ(words(best.string), words(lines[i])) << best.string.toStdString();
        // Tesseract itself rates confidence from 0 to 100, so the upper bound also shows that the
        // value was brought to a scale of 0 to 1.
        EXPECT_GT(best.confidence, 0.8f);
        EXPECT_LE(best.confidence, 1.0f);
        // Bottom-left origin: the baseline at (i + 1) × 120 of 480 pixels from the top.
        const QRectF& box = observations[i].boundingBox;
        // For the three lines this gives 0.75, 0.5 and 0.25. A box measured from the top would
        // fail on the first line, whose top edge has to lie above 0.8.
        const double baselineFromBottom = 1 - 120.0 * double(i + 1) / 480;
        EXPECT_NEAR(box.x(), 100.0 / 2000, 0.01);
        // The bottom edge may hang below the baseline, as the tails of p and g do, but may lie at
        // most 0.01 (4.8 pixels) above it.
        EXPECT_LT(box.y(), baselineFromBottom + 0.01);
        // The top edge must lie between 0.05 and 0.15 above the baseline, 24 to 72 pixels for a 50
        // pixel font. Lines are 0.25 apart, so a box that takes in the line above fails.
        EXPECT_GT(box.y() + box.height(), baselineFromBottom + 0.05);
        EXPECT_LT(box.y() + box.height(), baselineFromBottom + 0.15);
    }
}

// Reads one image under a table of settings and expects the exact sentence from each. Unlike the
// test above it compares the whole string, so spacing and the name with its accent count as well.
TEST(TextRecognition, EverySettingReadsTheLine)
{
    const QImage image = printedLines({QStringLiteral("Zervikon leest de naam van Joël")});
    struct Case {
        const char* name;
        QStringList languages;
        QStringList customWords;
        bool correction;
        // Rows of the table that stop before this member get the block layout.
        ocr::TextRequest::Layout layout = ocr::TextRequest::Layout::block;
    };
    const Case cases[] = {
        {"defaults", {}, {}, true},
        {"system language codes", {QStringLiteral("nl-NL"), QStringLiteral("en-US")}, {}, true},
        {"without language correction", {}, {}, false},
        {"custom words", {QStringLiteral("nl-NL")}, {QStringLiteral("Zervikon"), QStringLiteral("Joël")}, true},
        {"a page to lay out", {}, {}, true, ocr::TextRequest::Layout::page},
        {"one line", {}, {}, false, ocr::TextRequest::Layout::line},
        {"scattered words", {}, {}, false, ocr::TextRequest::Layout::sparse},
    };
    for (const Case& c : cases) {
        // The checks below are the same for all rows; the trace puts the name of the row in a
        // failure message.
        SCOPED_TRACE(c.name);
        ocr::TextRequest request;
        request.recognitionLanguages = c.languages;
        request.customWords = c.customWords;
        request.usesLanguageCorrection = c.correction;
        request.layout = c.layout;
        const auto observations = ocr::tesseractTextRecognizer().perform(image, request);
        ASSERT_EQ(observations.size(), 1);
        EXPECT_EQ(observations[0].candidates[0].string, QStringLiteral("Zervikon leest de naam van Joël"));
    }
}

TEST(TextRecognition, TheLayoutHoldsForItsOwnRequestOnly)
{
    // Two lines read as one line give one observation; the thread's engine then reads the next
    // request with the default layout again.
    const QImage image = printedLines({QStringLiteral("Naam: Ada Bos"), QStringLiteral("Klas: 4B")}, QSize(2000, 300));
    // Both requests go through the same recognizer on this thread, the longer-lasting layout
    // first, so a layout left set in the engine would show in the second result.
    const auto& recognizer = ocr::tesseractTextRecognizer();
    ocr::TextRequest oneLine;
    oneLine.layout = ocr::TextRequest::Layout::line;
    // The image has baselines at 120 and 240, yet the line layout takes it as a single line.
    EXPECT_EQ(recognizer.perform(image, oneLine).size(), 1);
    const ocr::TextRequest block;
    const auto lines = recognizer.perform(image, block);
    ASSERT_EQ(lines.size(), 2);
    // The colon after "Klas" falls away in `words`, so the check rests on the two words.
    EXPECT_EQ(words(lines[1].candidates.first().string), (QStringList{"Klas", "4B"}));
}

TEST(TextRecognition, AllowedCharactersHoldForTheirOwnRequestOnly)
{
    // "2a)" read with digits only has no letter; the next request reads it whole again.
    const QImage image = printedLines({QStringLiteral("2a) 4b")}, QSize(2000, 200));
    const auto& recognizer = ocr::tesseractTextRecognizer();
    ocr::TextRequest digits;
    digits.layout = ocr::TextRequest::Layout::line;
    digits.allowedCharacters = QStringLiteral("0123456789");
    const auto restricted = recognizer.perform(image, digits);
    // Guards the `first()` calls below, which need a list that is not empty.
    ASSERT_FALSE(restricted.isEmpty());
    // Checks just the kind of characters, not which digits come out: with letters ruled out, the
    // engine may put some digit in the place of "a" or ")".
    for (const QChar c : restricted.first().candidates.first().string)
        EXPECT_TRUE(c.isDigit() || c.isSpace()) << restricted.first().candidates.first().string.toStdString();
    ocr::TextRequest all;
    all.layout = ocr::TextRequest::Layout::line;
    const auto whole = recognizer.perform(image, all);
    ASSERT_EQ(whole.size(), 1);
    // A character set left behind in the engine would lose the letters and the bracket here.
    EXPECT_EQ(whole.first().candidates.first().string, QStringLiteral("2a) 4b"));
}

// Checks the translation of requested codes into Tesseract's own string, without reading an image.
// The order asked for is kept, which is why "eng" before "nld" gives eng+nld.
TEST(TextRecognition, LanguageCodes)
{
    struct Case {
        QStringList in;
        const char* out;
    };
    // The region after "-" or "_" is ignored, three-letter codes pass as they are, and a language
    // named twice appears once: "eng", "nld", "nl" gives eng+nld. An unknown code is skipped as
    // long as another one is usable, so "xx-YY", "nl" gives nld; with none usable, as with no
    // codes at all, the result is nld+eng.
    const Case cases[] = {
        {{}, "nld+eng"},
        {{"nl-NL", "en-US"}, "nld+eng"},
        {{"en_GB"}, "eng"},
        {{"eng", "nld", "nl"}, "eng+nld"},
        {{"xx-YY", "nl"}, "nld"},
        {{"zz"}, "nld+eng"}, // nothing installed: the default
        {{"x"}, "nld+eng"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ocr::tesseractLanguages(c.in), QString::fromLatin1(c.out)) << c.in.join(u',').toStdString();
}

// Follows the number of started engines through three steps: repeated reads on one thread, reads
// on a second thread, and reads that switch between two settings. Expected are one, one and one
// more start.
TEST(TextRecognition, ReusesOneEnginePerThread)
{
    const QImage image = printedLines({QStringLiteral("Opgave 2a")});
    const auto& recognizer = ocr::tesseractTextRecognizer();
    // Settings no other test uses, so this thread has no engine for them yet.
    ocr::TextRequest request;
    // Custom words are part of what an engine is kept for. Another test using this same list on
    // this thread would leave an engine behind and make the first expected start fail.
    request.customWords = {QStringLiteral("Hergebruik")};
    const int before = ocr::startedEngineCount();
    for (int i = 0; i < 3; ++i)
        (void)recognizer.perform(image, request);
    EXPECT_EQ(ocr::startedEngineCount(), before + 1);

    // The new thread cannot use the engine of the test's thread and starts its own, once for its
    // two reads. The join comes before the count is read, so both reads are finished by then.
    std::thread([&] {
        (void)recognizer.perform(image, request);
        (void)recognizer.perform(image, request);
    }).join();
    EXPECT_EQ(ocr::startedEngineCount(), before + 2);

    // Other settings get their own engine, kept beside the first one.
    ocr::TextRequest other;
    // One extra word is enough to count as other settings.
    other.customWords = {QStringLiteral("Hergebruik"), QStringLiteral("Anders")};
    (void)recognizer.perform(image, other);
    (void)recognizer.perform(image, request);
    (void)recognizer.perform(image, other);
    // The reads went other, request, other. If a thread kept just its latest engine, each of the
    // three would start one and the count would be before + 5.
    EXPECT_EQ(ocr::startedEngineCount(), before + 3);

}

// Two threads each read once, the engines are released while both threads are idle, and both read
// again. The condition variable fixes that order; without it the worker's second read could come
// before the release and find its old engine.
TEST(TextRecognition, EndsIdleEnginesOfEveryThread)
{
    const QImage image = printedLines({QStringLiteral("Opgave 2a")});
    const auto& recognizer = ocr::tesseractTextRecognizer();
    ocr::TextRequest request;
    request.customWords = {QStringLiteral("Vrijgeven")};
    // A thread that lives on, as a pool thread does, reads before and after the release.
    std::mutex m;
    std::condition_variable changed;
    // Guarded by `m`: 1 means the worker has read once, 2 means the engines have been released.
    int phase = 0;
    // Written by the worker and read after the join, which orders the two, so it needs no lock.
    bool readAfter = false;
    std::thread worker([&] {
        (void)recognizer.perform(image, request);
        std::unique_lock lock(m);
        phase = 1;
        changed.notify_all();
        // Waiting gives up the lock, which lets the test's thread see phase 1 and later set phase
        // 2. The predicate covers wake-ups without a change and a phase already set.
        changed.wait(lock, [&] { return phase == 2; });
        lock.unlock();
        readAfter = !recognizer.perform(image, request).isEmpty();
    });
    {
        std::unique_lock lock(m);
        changed.wait(lock, [&] { return phase == 1; });
    }
    (void)recognizer.perform(image, request);
    // Taken once both threads have their engine, so just the starts after the release count.
    const int before = ocr::startedEngineCount();
    ocr::releaseIdleEngines();
    {
        const std::lock_guard lock(m);
        phase = 2;
    }
    changed.notify_all();
    // A std::thread destroyed before its join ends the whole program. Keep ASSERT macros, which
    // return from the test, out of the stretch between its start and this line.
    worker.join();
    (void)recognizer.perform(image, request);
    // Both threads started a new engine, and the worker's still read the page.
    EXPECT_TRUE(readAfter);
    EXPECT_EQ(ocr::startedEngineCount(), before + 2);
    // Leaves no idle engine of this test behind for the next one.
    ocr::releaseIdleEngines();
}

TEST(TextRecognition, CancelsBeforeAndDuringRecognition)
{
    const auto& recognizer = ocr::tesseractTextRecognizer();
    {
        ocr::TextRequest request;
        // Cancelled before the call, so `perform` has to throw instead of giving an empty result.
        request.cancel();
        EXPECT_THROW((void)recognizer.perform(QImage(10, 10, QImage::Format_RGB32), request), CancellationError);
    }

    // Forty lines make the reading last well beyond the 300 ms waited below. If it finished
    // sooner, `get()` would return a result and the expected exception would not come.
    QStringList many;
    for (int i = 0; i < 40; ++i)
        many.append(QStringLiteral("Regel %1 van een lange bladzijde met veel woorden erop").arg(i));
    // The last baseline is at 40 × 120 = 4800, inside the height of 4920.
    const QImage page = printedLines(many, QSize(2400, 120 * 41));
    ocr::TextRequest request;
    // The explicit launch policy matters: a deferred run would start at `get()`, after the cancel,
    // and repeat the case above. The lambda refers to `page` and `request`, which both outlive the
    // run.
    auto running = std::async(std::launch::async, [&] { return recognizer.perform(page, request); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    request.cancel();
    // The exception is thrown on the other thread; the future carries it over and `get()` throws
    // it here.
    EXPECT_THROW((void)running.get(), CancellationError);

    // The engine stays usable.
    const ocr::TextRequest next;
    EXPECT_EQ(recognizer.perform(printedLines({QStringLiteral("Cijfer")}), next).size(), 1);
}

TEST(TextRecognition, UnreadableImagesAreErrors)
{
    const ocr::TextRequest request;
    // Caught by hand instead of with EXPECT_THROW, because the domain and the code of the error
    // are checked too.
    try {
        (void)ocr::tesseractTextRecognizer().perform(QImage(), request);
        FAIL() << "no error";
    } catch (const ocr::RecognitionError& e) {
        EXPECT_EQ(e.domain(), QString::fromLatin1(ocr::tesseractErrorDomain));
        EXPECT_EQ(e.code(), ocr::RecognitionError::imageUnreadable);
    }
    // Tiny, blank and transparent images give no lines or an error, never a crash.
    for (const QImage& image : {QImage(1, 1, QImage::Format_RGB32), QImage(3, 2000, QImage::Format_Grayscale8),
                                QImage(300, 300, QImage::Format_ARGB32)}) {
        // The elements of a braced list are const, so each is copied before it is filled. The fill
        // also gives the undefined pixels one value; of the three formats, just ARGB32 can hold
        // transparency.
        QImage blank = image;
        blank.fill(Qt::transparent);
        // An empty result and a RecognitionError both pass; text found in a blank image or an
        // exception of another type fails.
        try {
            EXPECT_TRUE(ocr::tesseractTextRecognizer().perform(blank, request).isEmpty());
        } catch (const ocr::RecognitionError&) {
        }
    }
}

namespace {

// An engine whose every reading names the call that made it, so a reading handed back from the
// folder shows which call it came from.
class CountingRecognizer final : public ocr::TextRecognizer {
public:
    // Mutable because `perform` is const; the test reads and sets both members directly.
    mutable int calls = 0;
    mutable bool fails = false;
    QList<ocr::TextObservation> perform(const QImage& image, const ocr::TextRequest& request) const override
    {
        // Counted before the failure check, so a failed call counts as well.
        ++calls;
        if (fails)
            throw ocr::RecognitionError(QString::fromLatin1(ocr::tesseractErrorDomain),
                                        ocr::RecognitionError::recognitionFailed, QStringLiteral("failed"));
        // The test draws in RGB32, so this shows that the caching recognizer converts the image
        // before it calls the engine.
        EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
        ocr::TextObservation line;
        // Two candidates with different confidences, the second made from the request's custom
        // words, show that a kept reading returns the whole list in order.
        line.candidates = {{QStringLiteral("call %1").arg(calls), 0.75f}, {request.customWords.join(u','), 0.5f}};
        // One third has no finite decimal or binary form, so a box stored with too few digits
        // comes back different.
        line.boundingBox = QRectF(0.125, 0.25, 0.5, 1.0 / 3);
        return {line, ocr::TextObservation{{{QStringLiteral("Zeëen"), 1.0f}}, QRectF(0, 0, 1, 1)}};
    }
};

} // namespace

// The folder hands back a reading only for the same pixels and settings, and nothing else: a
// change of any of them, a damaged file or a failed reading goes to the engine.
TEST(TextRecognition, KeptReadingsOnlyForTheSamePixelsAndSettings)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Declared before `cached`, which calls this very object, and so destroyed after it.
    CountingRecognizer engine;
    const auto cached = ocr::cachingRecognizer(engine, folder.path());
    const QImage image = printedLines({QStringLiteral("Naam: Ada Bos")}, QSize(600, 160));
    ocr::TextRequest request;
    request.customWords = {QStringLiteral("Ada"), QStringLiteral("Bos")};

    const auto first = cached->perform(image, request);
    // The same picture in another format: it has to find the reading of the RGB32 image, so the
    // comparison of pixels is made after the conversion to greyscale.
    const auto again = cached->perform(image.convertToFormat(QImage::Format_Grayscale8), request);
    EXPECT_EQ(engine.calls, 1);
    ASSERT_EQ(again.size(), first.size());
    for (qsizetype i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].boundingBox, first[i].boundingBox);
        ASSERT_EQ(again[i].candidates.size(), first[i].candidates.size());
        for (qsizetype c = 0; c < first[i].candidates.size(); ++c) {
            EXPECT_EQ(again[i].candidates[c].string, first[i].candidates[c].string);
            EXPECT_EQ(again[i].candidates[c].confidence, first[i].candidates[c].confidence);
        }
    }
    EXPECT_EQ(again[0].candidates[0].string, QStringLiteral("call 1"));

    // Applies one change to a copy of the image or to an equal request and reads twice. Both reads
    // must name call before + 1: the first shows that the engine was asked, the second that its
    // reading was kept. Without keeping, the second would name before + 2.
    const auto changed = [&](const char* what, const std::function<void(QImage&, ocr::TextRequest&)>& change) {
        SCOPED_TRACE(what);
        QImage other = image.copy();
        ocr::TextRequest otherRequest;
        otherRequest.customWords = request.customWords;
        change(other, otherRequest);
        const int before = engine.calls;
        EXPECT_EQ(cached->perform(other, otherRequest)[0].candidates[0].string, QStringLiteral("call %1").arg(before + 1));
        EXPECT_EQ(cached->perform(other, otherRequest)[0].candidates[0].string, QStringLiteral("call %1").arg(before + 1));
    };
    // The bottom right pixel of the 600 × 160 image, so a comparison that stops short of the last
    // row or column fails.
    changed("one pixel", [](QImage& i, ocr::TextRequest&) { i.setPixel(599, 159, qRgb(0, 0, 0)); });
    // Halves the vertical resolution, from 300 to 150 dots per inch, and leaves the pixels alone.
    changed("resolution", [](QImage& i, ocr::TextRequest&) { i.setDotsPerMeterY(5906); });
    changed("custom words", [](QImage&, ocr::TextRequest& r) { r.customWords = {QStringLiteral("Ada")}; });
    changed("languages", [](QImage&, ocr::TextRequest& r) { r.recognitionLanguages = {QStringLiteral("en")}; });
    changed("correction", [](QImage&, ocr::TextRequest& r) { r.usesLanguageCorrection = false; });
    changed("layout", [](QImage&, ocr::TextRequest& r) { r.layout = ocr::TextRequest::Layout::line; });
    changed("allowed characters", [](QImage&, ocr::TextRequest& r) { r.allowedCharacters = QStringLiteral("0123456789"); });

    // Damaged files are read anew: every file cut short, then every file holding another's reading.
    const QDir dir(folder.path());
    const QStringList files = dir.entryList(QDir::Files);
    // One file for the first reading and one for each of the seven changes. A new `changed` call
    // raises this number and the one checked after the failed readings.
    ASSERT_EQ(files.size(), 8);
    QList<QByteArray> kept;
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        kept.append(file.readAll());
    }
    const auto overwrite = [&](const std::function<QByteArray(qsizetype)>& bytes) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            QFile file(dir.filePath(files[i]));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes(i));
        }
    };
    // Three bytes fewer leave a file that still begins correctly, so the loss has to be noticed at
    // its end.
    overwrite([&](qsizetype i) { return kept[i].left(kept[i].size() - 3); });
    int before = engine.calls;
    EXPECT_EQ(cached->perform(image, request)[0].candidates[0].string, QStringLiteral("call %1").arg(before + 1));
    // Each file gets the contents of the next, the last those of the first. All are whole and well
    // formed, so the damage shows just when the contents are checked against the request, not by
    // the file's name.
    overwrite([&](qsizetype i) { return kept[(i + 1) % kept.size()]; });
    EXPECT_EQ(cached->perform(image, request)[0].candidates[0].string, QStringLiteral("call %1").arg(before + 2));

    // A failed reading is kept nowhere; a cancelled request never reads, from the folder either.
    engine.fails = true;
    QImage failing = image.copy();
    // Inverted pixels have no reading in the folder, so the request has to reach the failing
    // engine.
    failing.invertPixels();
    EXPECT_THROW((void)cached->perform(failing, request), ocr::RecognitionError);
    EXPECT_THROW((void)cached->perform(failing, request), ocr::RecognitionError);
    // Still the eight files: the new readings replaced damaged ones and the two failures added
    // none.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 8);
    ocr::TextRequest cancelled;
    cancelled.customWords = request.customWords;
    cancelled.cancel();
    before = engine.calls;
    // The engine is still set to fail, so a request that got through to it would give a
    // RecognitionError and raise the count.
    EXPECT_THROW((void)cached->perform(image, cancelled), CancellationError);
    EXPECT_EQ(engine.calls, before);
}
