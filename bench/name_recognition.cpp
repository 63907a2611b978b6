// Reads the pupils' names on a class's scans as the app does ("Namen herkennen" on a project whose
// class list is imported and nothing is assigned, without a language model) and scores the
// assignment against the class's truth.json; the time of the pass against one tesseract run over
// the same pages at 300 dpi, in the same run.
//
//   name_recognition [--repeat N] [CLASS_FOLDER]     (default: the shared class 4B, 2 rounds)
//
// Both times are the fastest of N rounds, the pass and the baseline taking turns, so that other
// work on the machine weighs on neither more than on the other.
#include "Platform/Memory/MemoryPolicy.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/Workflow/WorkflowActions.h"
#include "tests/support/ClassProject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

using namespace zv;

namespace {

// Outcome of one scan, and in main also the sum over all scans. A page lands in exactly one of
// right, wrong and unassigned. proposed counts those unassigned pages that still got name
// suggestions, so pages() leaves it out: 10 right, 1 wrong and 3 unassigned, 2 of them with
// proposals, make 14 pages and not 16.
struct Score {
    qsizetype right = 0, wrong = 0, unassigned = 0, proposed = 0;
    double passSeconds = 0, cliSeconds = 0;
    qsizetype pages() const { return right + wrong + unassigned; }
};

// Blocks until the program ends, with no time limit, and returns true only for a normal exit with
// code 0. Standard error stays readable so that a failure can be reported with the program's own
// message.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // One engine thread, Tesseract's advice for batch work: its OpenMP teams crawl on a busy machine.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    // The recognised text is not needed here, only the time it takes. Sending it to the null
    // device also keeps it from piling up in QProcess's buffers.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // waitForFinished also returns false when the program could not be started. The exit status is
    // tested before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "name_recognition: %s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// One tesseract process over all pages of the scan, rendered beforehand at 300 dpi in grey.
double cliSeconds(const ScanFile& scan, const QString& pdftoppm, const QString& tesseract)
{
    // Holds the PDF, the page images and the list, and deletes them on every return. All failures
    // return -1, which score tests as a negative time.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("scan.pdf"));
    QFile file(pdf);
    if (!file.open(QIODevice::WriteOnly) || file.write(scan.data()) != scan.data().size())
        return -1;
    // QFile buffers its writes. Closing it puts the whole PDF on disk before pdftoppm, a separate
    // process, opens it.
    file.close();
    if (!run(pdftoppm, {"-r", "300", "-gray", pdf, dir.filePath(QStringLiteral("page"))}))
        return -1;
    QStringList images;
    // pdftoppm pads its page numbers with zeros to equal width, so sorting by name gives page
    // order.
    for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name))
        images << dir.filePath(name);
    // Tesseract accepts a text file with one image path per line as its input. That lets one
    // process read all pages and load its language models once, instead of once per page.
    QFile list(dir.filePath(QStringLiteral("pages.txt")));
    if (!list.open(QIODevice::WriteOnly) || list.write(images.join(u'\n').toUtf8() + '\n') < 0)
        return -1;
    list.close();
    // The clock starts after the rendering, so the baseline holds tesseract's start, model loading
    // and reading, but not pdftoppm's work.
    QElapsedTimer timer;
    timer.start();
    if (!run(tesseract, {list.fileName(), "stdout", "-l", "nld+eng", "--dpi", "300"}))
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// The pass as "Namen herkennen" runs it on a fresh import: the recognition run and its edit.
double runPass(Project& project)
{
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::names;
    request.pages = project.allPages();
    // The request gets its own copy of the project, made before the clock starts. The run reads
    // that copy, and the caller's project changes only when the edit is applied to it.
    request.project = project;
    QElapsedTimer timer;
    timer.start();
    const RecognitionEdit edit = LocalRecognitionRun::run(request, {}, [](const std::optional<QString>&, std::optional<double>) {});
    // Takes the place of the app's window when the edit is applied. Its assign callback captures
    // nothing and works on the project handed to it, so the pages end up with students in the
    // project that score later inspects.
    RecognitionWindow window;
    window.assigning = true;
    window.assign = [](Project& p, const QList<PageRef>& pages, const QUuid& student) {
        return WorkflowActions::assignPages(p, pages, student);
    };
    edit(project, window);
    return timer.nsecsElapsed() / 1e9;
}

// Times the rounds for one scan, then compares the resulting assignment with the truth. Returns
// nullopt when the project cannot be built or the baseline fails. rounds must be at least 1, which
// main ensures, because the project that gets scored is taken from the first round.
std::optional<Score> score(const QString& folder, const QString& file, const QJsonArray& truthPages,
                           const QString& pdftoppm, const QString& tesseract, int rounds)
{
    Project fresh;
    try {
        fresh = test::unassignedClassProject(folder, {file});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "name_recognition: %s\n", e.what());
        return std::nullopt;
    }
    // Refers into fresh, which outlives the loop and is only copied there, so the reference stays
    // valid.
    const ScanFile& scan = fresh.scans.first();
    Score s;
    Project project;
    for (int round = 0; round < rounds; ++round) {
        const double cli = cliSeconds(scan, pdftoppm, tesseract);
        if (cli < 0)
            return std::nullopt;
        // Every round starts from an unassigned copy; a reused project would already carry the
        // previous round's assignments. Inside the loop this name hides the function run.
        Project run = fresh;
        const double pass = runPass(run);
        // The first round supplies the project to score and seeds both times. Score starts them at
        // 0, which std::min would otherwise keep for good. Passes of 5.2 s and 4.8 s thus give 4.8
        // s. Later rounds affect the times alone.
        if (round == 0) {
            project = run;
            s.cliSeconds = cli;
            s.passSeconds = pass;
        }
        s.cliSeconds = std::min(s.cliSeconds, cli);
        s.passSeconds = std::min(s.passSeconds, pass);
    }

    // The page index alone is enough as key because the project was built from this one file.
    // Indices count from 0, and the printed page numbers add 1.
    QHash<qint64, QString> truth;
    for (const QJsonValue& page : truthPages)
        truth.insert(page[u"page_index"].toInteger(), page[u"pupil"].toString());
    for (const PageRef& page : project.allPages()) {
        // The first student in list order who holds the page counts as its owner.
        const auto owner = std::find_if(project.students.cbegin(), project.students.cend(),
                                        [&](const Student& st) { return st.pages.contains(page); });
        // A page absent from the truth gives an empty name here, so assigning it to a named
        // student counts as wrong.
        const QString expected = truth.value(page.pageIndex);
        if (owner == project.students.cend()) {
            ++s.unassigned;
            const auto analysis = project.ocr.constFind(page);
            // Two things can be absent: the page's analysis, or the suggestions within it. Both
            // give an empty list, and the page then does not count as proposed.
            const QStringList proposals = analysis == project.ocr.cend() ? QStringList()
                                                                          : analysis->suggestedNames.value_or(QStringList());
            if (!proposals.isEmpty())
                ++s.proposed;
            std::printf("  %s p%lld (%s): not assigned; proposals: %s\n", qPrintable(file), qlonglong(page.pageIndex + 1),
                        qPrintable(expected), qPrintable(proposals.join(QStringLiteral(", "))));
        } else if (owner->name == expected) {
            // The names must match exactly, accents and capitals included: "Zoe" for "Zoë" would
            // count as wrong. Right pages print no line, so the output lists just the pages to
            // look into.
            ++s.right;
        } else {
            ++s.wrong;
            std::printf("  %s p%lld (%s): assigned to %s\n", qPrintable(file), qlonglong(page.pageIndex + 1),
                        qPrintable(expected), qPrintable(owner->name));
        }
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so this has to
    // come first. Offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    memory::returnBigBlocksWhenFreed(); // as the app starts
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("nl.velmora.zervikon.herkenning.info=false"));
    QStringList args = app.arguments().mid(1);
    int rounds = 2;
    // The option is recognised only in front of the folder. "--repeat 3 X" leaves X as the folder
    // with 3 rounds, while "X --repeat 3" leaves three arguments and ends in the usage text. A
    // count that is not a number or is below 1 becomes 0, which the check below turns into the
    // same message.
    if (args.size() >= 2 && args[0] == u"--repeat") {
        bool ok = false;
        rounds = args[1].toInt(&ok);
        if (!ok || rounds < 1)
            rounds = 0;
        args = args.mid(2);
    }
    if (rounds < 1 || args.size() > 1 || (!args.isEmpty() && args[0].startsWith(u'-'))) {
        std::fprintf(stderr, "usage: name_recognition [--repeat N] [CLASS_FOLDER]\n");
        return 2;
    }
    const QString folder = args.isEmpty() ? QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b") : args[0];
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (pdftoppm.isEmpty() || tesseract.isEmpty()) {
        std::fprintf(stderr, "name_recognition: the baseline needs pdftoppm and tesseract\n");
        return 1;
    }
    QFile truthFile(folder + QStringLiteral("/truth.json"));
    if (!truthFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "name_recognition: cannot read %s\n", qPrintable(truthFile.fileName()));
        return 1;
    }
    const QJsonObject scans = QJsonDocument::fromJson(truthFile.readAll()).object()[u"scans"].toObject();
    std::printf("name_recognition: %s, name pass without a language model, %d threads, fastest of %d rounds\n",
                qPrintable(folder), QThread::idealThreadCount(), rounds);

    Score total;
    std::printf("%-24s %6s %6s %6s %11s %9s %9s %7s\n", "scan", "pages", "right", "wrong", "unassigned", "pass s",
                "cli s", "ratio");
    // QJsonObject keeps its keys sorted, so the rows appear in order of file name. One failing
    // scan ends the program before any totals are printed.
    for (auto it = scans.constBegin(); it != scans.constEnd(); ++it) {
        const auto s = score(folder, it.key(), it.value()[u"pages"].toArray(), pdftoppm, tesseract, rounds);
        if (!s)
            return 1;
        std::printf("%-24s %6lld %6lld %6lld %11lld %9.2f %9.2f %7.2f\n", qPrintable(it.key()), qlonglong(s->pages()),
                    qlonglong(s->right), qlonglong(s->wrong), qlonglong(s->unassigned), s->passSeconds, s->cliSeconds,
                    s->passSeconds / s->cliSeconds);
        total.right += s->right;
        total.wrong += s->wrong;
        total.unassigned += s->unassigned;
        total.proposed += s->proposed;
        // Adding up the seconds makes the overall ratio one of sums, in which long scans weigh
        // more. Passes of 2 s and 9 s against 4 s and 6 s give 11 / 10 = 1.10, although the two
        // separate ratios, 0.5 and 1.5, average 1.0.
        total.passSeconds += s->passSeconds;
        total.cliSeconds += s->cliSeconds;
    }
    std::printf("%-24s %6lld %6lld %6lld %11lld %9.2f %9.2f %7.2f\n", "all", qlonglong(total.pages()),
                qlonglong(total.right), qlonglong(total.wrong), qlonglong(total.unassigned), total.passSeconds,
                total.cliSeconds, total.passSeconds / total.cliSeconds);
    std::printf("unassigned pages with proposed names: %lld of %lld\n", qlonglong(total.proposed), qlonglong(total.unassigned));
    std::printf("target wrong_assignments: %lld <= 0 pages\n", qlonglong(total.wrong));
    // Unassigned pages are in the divisor, so leaving a page open lowers this share even though it
    // is no wrong assignment: 19 right out of 20 just reaches 0.95. Missed targets show in the
    // printed lines alone; the exit code stays 0.
    std::printf("target right_share: %.3f >= 0.95 ratio\n", total.pages() ? double(total.right) / double(total.pages()) : 0.0);
    std::printf("target pass_over_cli: %.3f <= 1.0 ratio\n", total.passSeconds / total.cliSeconds);
    return 0;
}
