// The question pass of a recognition run on a class's A4 scans, without a model, as the app runs
// it: the class imported with every set assigned as truth.json says, then one question run over
// all pages (reference headings, the pages' text, the pass). The starts it places are scored
// against truth.json, and its time is set against one `tesseract` command-line run over the same
// pages, in the same run.
//
//   question_recognition [class folder]     (default ../shared/data/klas-4b)
#include "bench/Programs.h"

#include "Platform/Tasks/WorkPool.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/Recognition/OrderedQuestionRecognition.h"
#include "tests/support/ClassProject.h"
#include "tests/support/QuestionStarts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

using namespace zv;

namespace {

// Used both to render the pages and as tesseract's --dpi, and the two must agree: PGM images carry
// no resolution of their own.
constexpr int cliDpi = 300;
// Names the scan to import and also selects its answers from truth.json, so the starts and the
// truth they are scored against concern the same pages.
const QString scanFile = QStringLiteral("scans-a4.pdf");

// One tesseract run over the pages of `pdf` rendered at 300 dpi grey (rendered beforehand, not
// timed), on one thread; its wall time in seconds, or none when it cannot run.
std::optional<double> tesseractSeconds(const QByteArray& pdf, int pages)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (pdftoppm.isEmpty() || tesseract.isEmpty())
        return std::nullopt;
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("scans.pdf"));
    QFile out(pdfPath);
    // A short write counts as a failure too, so a truncated PDF is never rendered.
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return std::nullopt;
    // Closing flushes QFile's buffer; without it pdftoppm, a separate process, could open an
    // incomplete file.
    out.close();
    if (!bench::runProgram("question_recognition", pdftoppm,
                           {"-r", QString::number(cliDpi), "-gray", pdfPath, dir.filePath(QStringLiteral("page"))}, nullptr, -1))
        return std::nullopt;
    // pdftoppm pads its page numbers to equal width, so sorting by name gives page order.
    QStringList images = QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    // With pages missing, tesseract would have less to read and the time ratio would no longer
    // compare equal work.
    if (images.size() != pages)
        return std::nullopt;
    // entryList gives bare file names, but tesseract does not run inside the temporary folder, so
    // each needs its full path.
    for (QString& image : images)
        image = dir.filePath(image);
    QFile list(dir.filePath(QStringLiteral("pages.txt")));
    if (!list.open(QIODevice::WriteOnly))
        return std::nullopt;
    // One path per line lets a single process read all pages, so its start-up and language loading
    // are paid once, not per page.
    list.write(images.join(u'\n').toUtf8() + '\n');
    list.close();
    QProcessEnvironment singleThreaded = QProcessEnvironment::systemEnvironment();
    singleThreaded.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    // Started after rendering and list writing, so the time covers only the tesseract process,
    // start-up included.
    QElapsedTimer timer;
    timer.start();
    if (!bench::runProgram("question_recognition", tesseract,
                           {list.fileName(), "stdout", "-l", "nld+eng", "--dpi", QString::number(cliDpi)}, nullptr, -1,
                           singleThreaded))
        return std::nullopt;
    return double(timer.nsecsElapsed()) / 1e9;
}

// Gives 0 for an empty whole: with no attempted pairs right_share misses its target while
// wrong_share meets it.
double share(int part, int whole) { return whole > 0 ? double(part) / whole : 0.0; }

} // namespace

int main(int argc, char** argv)
{
    // Both variables must be set before QGuiApplication is constructed, which picks its platform
    // plugin then; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "nl.velmora.zervikon.*=false");
    QGuiApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b");

    Project project;
    try {
        project = test::assignedClassProject(folder, scanFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "question_recognition: %s\n", e.what());
        return 1;
    }
    const QList<test::TruthAnswer> truth = test::truthAnswers(folder + QStringLiteral("/truth.json"), scanFile);
    const QList<PageRef> pages = project.allPages();
    // Also guards the per-page divisions below against a page count of zero.
    if (pages.isEmpty() || truth.isEmpty()) {
        std::fprintf(stderr, "question_recognition: %s holds no scan pages or answers\n", qPrintable(folder));
        return 1;
    }
    std::printf("question_recognition: %s/%s, %lld pages, %lld pupils, %lld questions, work pool of %d threads, no model\n",
                qPrintable(folder), qPrintable(scanFile), qlonglong(pages.size()), qlonglong(project.students.size()),
                qlonglong(project.questions.size()), WorkPool::shared().maxThreadCount());

    // The app's question run: the reference headings, the pages' text, the pass; one edit.
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::questions;
    request.pages = pages;
    request.references = {InputKind::exercise, InputKind::solution};
    request.project = project;
    double passStarted = 0;
    QElapsedTimer timer;
    timer.start();
    // The first reported fraction of 0.55 or more marks the start of the pass; passStarted at 0
    // means not seen yet, so later reports leave it alone. Fractions 0.3, 0.55 and 0.8 set it
    // once, at the second.
    const RecognitionEdit edit =
        LocalRecognitionRun::run(request, {}, [&](const std::optional<QString>&, std::optional<double> fraction) {
            if (fraction && *fraction >= 0.55 && passStarted == 0)
                passStarted = double(timer.nsecsElapsed()) / 1e9;
        });
    RecognitionWindow window;
    // The run's results reach this project only through the edit, so it must be applied before
    // scoring. It falls inside the timed span, which makes writing part of the pass; an empty edit
    // leaves the project as imported.
    if (edit)
        edit(project, window);
    const double run = double(timer.nsecsElapsed()) / 1e9;
    // A run of 12 s whose pass began at 9 s gives 3 s. If no fraction reached 0.55, the whole run
    // counts as the pass, which can only raise the ratio to tesseract.
    const double pass = passStarted > 0 ? run - passStarted : run;
    std::printf("run done in %.2f s; now the tesseract run over the same pages\n", run);
    std::fflush(stdout);

    const test::StartScore score = test::scoreStarts(project, truth, project.scans.front().id);
    // Renders the first scan only but expects the page count of the whole project, so the baseline
    // yields a time only when the two are equal.
    const std::optional<double> cli = tesseractSeconds(project.scans.front().data(), int(pages.size()));
    if (!cli) {
        std::fprintf(stderr, "question_recognition: the baseline needs pdftoppm and tesseract\n");
        return 1;
    }

    std::printf("\n%-56s %9s %9s\n", "", "wall s", "s/page");
    std::printf("%-56s %9.2f %9.3f\n", "question run: headings, page text and the pass", run, run / pages.size());
    std::printf("%-56s %9.2f %9.3f\n", "  of which the question pass (prepare, evaluate, write)", pass, pass / pages.size());
    std::printf("%-56s %9.2f %9.3f\n", "tesseract CLI, one run over 300 dpi pages", *cli, *cli / pages.size());
    std::printf("\nattempted (pupil, question) pairs: %d\n", score.attempted);
    std::printf("  start on the right page within the answer's band: %3d  (%.3f)\n", score.right, share(score.right, score.attempted));
    std::printf("  placed wrongly:                                   %3d  (%.3f)\n", score.wrong, share(score.wrong, score.attempted));
    std::printf("  left unplaced:                                    %3d  (%.3f)\n", score.unplaced, share(score.unplaced, score.attempted));
    // Starts placed for unattempted questions are counted apart, as the shares above are taken
    // over attempted pairs.
    std::printf("not attempted but placed: %d; placed starts linked %d, proposed %d; wrong and linked %d\n",
                score.unattemptedPlaced, score.linked, score.proposed, score.wrongLinked);
    for (const QString& miss : score.misses)
        std::printf("  %s\n", qPrintable(miss));
    std::printf("\n");
    std::printf("target right_share: %.3f >= 0.9 ratio\n", share(score.right, score.attempted));
    std::printf("target wrong_share: %.3f <= 0.02 ratio\n", share(score.wrong, score.attempted));
    // Sets only the pass, not the whole run, against tesseract: 3 s against 4 s prints 0.75.
    std::printf("target pass_over_cli: %.2f <= 1.0 ratio\n", pass / *cli);
    // A missed target does not change the exit status; 1 is returned only when the class cannot be
    // loaded or the baseline gives no time.
    return 0;
}
