// Page preparation of the question recognition on the class's 48 A4 scan pages, run on the work
// pool, against one `tesseract` command-line run over the same pages rendered at 300 dpi, in the
// same run; and the reference headings (with their continuations) of the test and its solutions.
#include "bench/Programs.h"
#include "bench/Timing.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/Model/Records.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"
#include "Zervikon/Recognition/ReferenceContinuations.h"
#include "Zervikon/Recognition/ReferenceLocations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace zv;

namespace {

constexpr int cliDpi = 300;

QByteArray readClassFile(const QString& name)
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

bool runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    return bench::runProgram("question_pages", program, arguments, output, -1, environment);
}

struct Preparation {
    double seconds = 0;
    double cpu = 0;
    int pages = 0, withWork = 0, strips = 0, tiles = 0, labels = 0, margins = 0, failures = 0;
};

// Every page a task of the work pool; each task opens the document for itself (documents serialise
// their calls) and reuses its thread's recognition engines.
Preparation prepareAll(const QByteArray& scans, int pageCount)
{
    Preparation result;
    std::mutex lock;
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    QThreadPool& pool = WorkPool::shared();
    for (int i = 0; i < pageCount; ++i) {
        pool.start([&, i] {
            const pdf::Document document = pdf::Document::open(scans);
            try {
                const LocalQuestionRecognition::Page page = LocalQuestionRecognition::prepare(
                    PageRef{QUuid(), i}, document, std::nullopt, std::nullopt);
                std::lock_guard guard(lock);
                ++result.pages;
                result.withWork += page.hasBodyWork;
                result.strips += int(page.strips.size());
                result.tiles += int(page.tiles.size());
                result.labels += int(page.labels.size());
                result.margins += page.margin.has_value();
            } catch (...) {
                std::lock_guard guard(lock);
                ++result.failures;
            }
        });
    }
    pool.waitForDone();
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    result.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    return result;
}

QList<Question> classQuestions()
{
    QList<Question> questions;
    for (const char* label : {"1", "2a", "2b", "3", "4a", "4b", "5", "6"}) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = QString::fromLatin1(label);
        questions.append(q);
    }
    return questions;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const QByteArray scans = readClassFile(QStringLiteral("scans-a4.pdf"));
    const QByteArray test = readClassFile(QStringLiteral("toets.pdf"));
    const QByteArray solutions = readClassFile(QStringLiteral("uitwerkingen.pdf"));
    const int pageCount = pdf::Document::open(scans).pageCount();
    if (pageCount == 0 || test.isEmpty() || solutions.isEmpty()) {
        std::fprintf(stderr, "question_pages: the class data in %s cannot be read\n", ZERVIKON_SHARED_DATA);
        return 1;
    }
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (pdftoppm.isEmpty() || tesseract.isEmpty()) {
        std::fprintf(stderr, "question_pages: the baseline needs pdftoppm and tesseract\n");
        return 1;
    }

    std::printf("question_pages: %d pages of klas-4b/scans-a4.pdf (200 dpi JPEG scans), work pool of %d threads\n",
                pageCount, WorkPool::shared().maxThreadCount());

    // Ours: render at 2000 px, the page's text at 980 px, body top, work test, margin line, column
    // split, two or four strips read for labels, margin tiles and their sheets.
    const Preparation ours = prepareAll(scans, pageCount);
    std::printf("prepared in %.2f s; now the tesseract run over the same pages\n", ours.seconds);
    std::fflush(stdout);

    // Theirs: the same pages as 300 dpi grey images (made beforehand, not timed), read by one
    // tesseract run over the list of them.
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("scans.pdf"));
    {
        QFile out(pdfPath);
        if (!out.open(QIODevice::WriteOnly) || out.write(scans) != scans.size())
            return 1;
    }
    if (!runProgram(pdftoppm, {"-r", QString::number(cliDpi), "-gray", pdfPath, dir.filePath(QStringLiteral("page"))}))
        return 1;
    QStringList images = QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    for (QString& image : images)
        image = dir.filePath(image);
    const QString listPath = dir.filePath(QStringLiteral("pages.txt"));
    {
        QFile list(listPath);
        if (!list.open(QIODevice::WriteOnly) || images.size() != pageCount)
            return 1;
        list.write(images.join(u'\n').toUtf8() + '\n');
    }
    const double childCpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    // Tesseract's own OpenMP threads make it slower on a busy machine, so it runs on one thread.
    QProcessEnvironment singleThreaded = QProcessEnvironment::systemEnvironment();
    singleThreaded.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    QByteArray text;
    if (!runProgram(tesseract, {listPath, "stdout", "-l", "nld+eng", "--dpi", QString::number(cliDpi)}, &text,
                    singleThreaded))
        return 1;
    const double cli = double(timer.nsecsElapsed()) / 1e9;
    const double cliCpu = cpuSeconds(RUSAGE_CHILDREN) - childCpuBefore;

    std::printf("\n%-52s %9s %9s %9s\n", "", "wall s", "s/page", "CPU s");
    std::printf("%-52s %9.2f %9.3f %9.1f\n", "prepare, ours (work pool)", ours.seconds, ours.seconds / pageCount, ours.cpu);
    std::printf("%-52s %9.2f %9.3f %9.1f\n", "tesseract CLI, one run over 300 dpi pages", cli, cli / pageCount, cliCpu);
    std::printf("\nprepared %d pages (%d failed): %d with work, %d with a margin line, %d strips, %d label boxes, %d tiles\n",
                ours.pages, ours.failures, ours.withWork, ours.margins, ours.strips, ours.labels, ours.tiles);

    // The reference headings and their continuations, as the link step computes them.
    const QList<Question> questions = classQuestions();
    int found = 0;
    const double headingsMs = bench::median(5, [&](int) {
        found = 0;
        for (const QByteArray* pdf : {&test, &solutions}) {
            const auto primary = Recognition::referenceLocations(*pdf, questions);
            const auto sections = ReferenceContinuations::locations(*pdf, questions, primary);
            found += int(sections.size());
        }
    });
    std::printf("reference headings and continuations of toets.pdf and uitwerkingen.pdf (text layer): %.1f ms, "
                "%d of %d questions placed\n\n",
                headingsMs, found, int(2 * questions.size()));

    std::printf("target prepare_over_cli: %.2f <= 0.8 ratio\n", ours.seconds / cli);
    std::printf("target reference_headings: %.3f <= 1 s\n", headingsMs / 1000);
    return ours.failures == 0 ? 0 : 1;
}
