/*
 * Follows the PDF export from file names to finished pages. The PDFExportFiles tests hand made-up
 * items straight to save and then list the folder, because an export must either arrive whole or
 * leave the folder as it was, also after a full disk, a failing sync or a killed process. The
 * ExportActions tests go through the WorkflowFixture: exportPDF asks for confirmation if grading
 * is incomplete, picks a folder and writes in a background task, and outside tools compare the
 * result with the scans. The Overprint test covers calibration limits, the order of sheet sides
 * and the test sheet.
 */
#include "Platform/Files/AtomicFile.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Workflow/PDFExportFiles.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/KilledExport.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/SyncAnswer.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {
namespace ExportActionsTest {

using test::WorkflowFixture;

// Hidden entries are included because staging folders start with a dot; without them a leftover
// one would go unnoticed. Sorting by name makes the lists comparable.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The builder runs later, inside save, so it captures its own copy of the bytes and does not refer
// to the argument of this call.
PDFExportFiles::Item item(const QString& name, QByteArray bytes = "%PDF-1.4\n")
{
    return {name, [bytes] { return bytes; }};
}

TEST(PDFExportFiles, NamesFromTheScanFilesCleanedCutAndFreeOfCollisions)
{
    // The set holds normalised names, so this one in capitals already blocks "klas 3a.pdf", and
    // the first request gets "(2)". Each chosen name joins the set in turn, which is why asking
    // again gives "(3)".
    QSet<QString> taken{PDFExportFiles::normalizedName(QString::fromUtf8("NAGEKEKEN LEERLINGWERK – KLAS 3A.PDF"))};
    const QString base = QStringLiteral("Nagekeken leerlingwerk");
    const auto name = [&](const QString& source) { return PDFExportFiles::exportFileName(base, source, taken); };
    EXPECT_EQ(name("klas 3a.pdf"), QString::fromUtf8("Nagekeken leerlingwerk – klas 3a (2).pdf"));
    EXPECT_EQ(name("klas 3a.pdf"), QString::fromUtf8("Nagekeken leerlingwerk – klas 3a (3).pdf"));
    EXPECT_EQ(name("klas 3b.pdf"), QString::fromUtf8("Nagekeken leerlingwerk – klas 3b.pdf"));
    // The extension is recognised in capitals too and written in lower case. A source that is no
    // PDF keeps its own extension, as "foto.jpg.pdf" shows.
    EXPECT_EQ(name("toets 1:2.PDF"), QString::fromUtf8("Nagekeken leerlingwerk – toets 1-2.pdf"));
    EXPECT_EQ(name("foto.jpg"), QString::fromUtf8("Nagekeken leerlingwerk – foto.jpg.pdf"));
    EXPECT_EQ(name(QString::fromUtf8("tab\tregel.pdf")), QString::fromUtf8("Nagekeken leerlingwerk – tab-regel.pdf"));
    // What a USB stick (FAT, exFAT) refuses in a name becomes a hyphen too.
    const std::pair<const char*, const char*> refused[] = {
        {"toets?.pdf", "toets-"},       {"a*b.pdf", "a-b"},   {"\"citaat\".pdf", "-citaat-"},
        {"<klas>.pdf", "-klas-"},       {"c|d.pdf", "c-d"},   {"e\\f.pdf", "e-f"},
        {"h?*\"<>|\\:.pdf", "h--------"}, {"g\x7f" "h.pdf", "g-h"},
    };
    for (const auto& [source, stem] : refused)
        EXPECT_EQ(name(QString::fromUtf8(source)), QString::fromUtf8("Nagekeken leerlingwerk – ") + stem + ".pdf") << source;
    // The length is counted in UTF-8 bytes, not characters. The base name with its dash and spaces
    // takes 27 bytes and each é takes 2, so 101 of the 200 fit: 27 + 202 = 229. One more would
    // make 231, over the limit of 230, and half a character may not be written.
    const QString longName = PDFExportFiles::exportFileName(base, QString(200, QChar(0x00E9)) + ".pdf", taken);
    const QByteArray stem = longName.chopped(4).toUtf8();
    EXPECT_LE(stem.size(), 230);
    EXPECT_GE(stem.size(), 229);
    EXPECT_TRUE(longName.endsWith(QString(QChar(0x00E9)) + ".pdf"));
}

TEST(PDFExportFiles, AllOrNothing)
{
    QTemporaryDir dir;
    // The second of three fails to build: nothing reaches the folder, no staging folder stays.
    const QList<PDFExportFiles::Item> failing{
        item("a.pdf"), {"b.pdf", []() -> QByteArray { throw std::runtime_error("kapot"); }}, item("c.pdf")};
    EXPECT_THROW(PDFExportFiles::save(failing, "Nagekeken leerlingwerk.pdf", dir.path()), std::runtime_error);
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    // A file that appears after the listing is never replaced: the move fails and the export
    // leaves the folder as it found it, with that file untouched.
    const QString intruder = dir.filePath(QString::fromUtf8("Nagekeken leerlingwerk – b.pdf"));
    // The builder of the last item plants the file under the name meant for b.pdf. By then save
    // has looked at the folder, so the clash comes to light only when the files are moved.
    const QList<PDFExportFiles::Item> racing{item("a.pdf"), item("b.pdf"), {"c.pdf", [&] {
                                                 QFile f(intruder);
                                                 f.open(QIODevice::WriteOnly);
                                                 f.write("van iemand anders");
                                                 return QByteArray("%PDF-1.4\n");
                                             }}};
    EXPECT_THROW(PDFExportFiles::save(racing, "Nagekeken leerlingwerk.pdf", dir.path()), ExportFileError);
    EXPECT_EQ(entries(dir.path()), QStringList{QString::fromUtf8("Nagekeken leerlingwerk – b.pdf")});
    QFile kept(intruder);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "van iemand anders");

    // A disk that fills up while the files are written: told as such, and nothing is left.
    try {
        // The limit is 8192 bytes for one file: c.pdf with 6000 fits and d.pdf with 12000 does
        // not, so the message must name d.pdf. The limit ends with the try block, before the next
        // save.
        const test::FileSizeLimit room(8 * 1024);
        PDFExportFiles::save({item("c.pdf", QByteArray(6000, 'c')), item("d.pdf", QByteArray(12000, 'd'))},
                             "Nagekeken leerlingwerk.pdf", dir.path());
        ADD_FAILURE() << "saved";
    } catch (const ExportFileError& e) {
        EXPECT_EQ(e.description(), QString::fromUtf8("Er is niet genoeg ruimte op de schijf om “Nagekeken leerlingwerk – d.pdf” te bewaren."));
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QString::fromUtf8("Nagekeken leerlingwerk – b.pdf")});

    // Two items with the same source name both arrive under names of their own; with the file that
    // was already there that makes three.
    PDFExportFiles::save({item("a.pdf"), item("a.pdf")}, "Nagekeken leerlingwerk.pdf", dir.path());
    EXPECT_EQ(entries(dir.path()).size(), 3);
}

// A file system that cannot sync (it answers EINVAL or ENOTSUP, as a virtual machine's shared
// folder does) takes PDF per scan as it takes the project's save: written, and no name blamed. A
// sync that fails otherwise fails the export, which leaves nothing.
TEST(PDFExportFiles, AFileSystemThatCannotSyncTakesTheFilesAsItTakesTheSave)
{
    const QString a = QString::fromUtf8("Nagekeken leerlingwerk – klas 3a.pdf");
    const QString b = QString::fromUtf8("Nagekeken leerlingwerk – klas 3b.pdf");
    const QList<PDFExportFiles::Item> items{item("klas 3a.pdf"), item("klas 3b.pdf")};
    for (const int answer : {EINVAL, ENOTSUP}) {
        SCOPED_TRACE(answer);
        QTemporaryDir dir;
        const test::SyncAnswer cannotSync(answer);
        // The project's save runs under the same answer first, as the yardstick for what the
        // export has to accept.
        files::writeAtomically(dir.filePath("klas.zervik"), "{}");
        EXPECT_NO_THROW(PDFExportFiles::save(items, "Nagekeken leerlingwerk.pdf", dir.path()));
        EXPECT_EQ(entries(dir.path()).join(" | ").toStdString(), QStringList({a, b, "klas.zervik"}).join(" | ").toStdString());
        // Proves that the simulated answer was really given. Code that never synced would pass the
        // other expectations too.
        EXPECT_GE(cannotSync.answered(), 3);
    }
    QTemporaryDir dir;
    // EIO is a real write error, unlike the two answers above, so it may not be ignored.
    const test::SyncAnswer failing(EIO);
    try {
        PDFExportFiles::save(items, "Nagekeken leerlingwerk.pdf", dir.path());
        ADD_FAILURE() << "saved";
    } catch (const ExportFileError& e) {
        // The message names the first file and ends with the system's reason. It may not mention
        // the name ("naam") as the cause, since another name would not help.
        EXPECT_TRUE(e.description().startsWith(QString::fromUtf8("Het bestand “%1” kan niet worden bewaard").arg(a)))
            << e.description().toStdString();
        EXPECT_FALSE(e.description().contains("naam")) << e.description().toStdString();
        EXPECT_TRUE(e.description().endsWith(files::systemReason(EIO))) << e.description().toStdString();
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// An export that was killed left its staging folder with the files written so far: the next export
// into the folder removes it. Left alone: the staging folder of an export under way, and the
// ".zervikon-UUID" folders of older copies of the app, which may still be writing them.
TEST(PDFExportFiles, TheNextExportRemovesTheStagingFolderOfAKilledOne)
{
    QTemporaryDir dir;
    // Builds a staging folder name from a prefix and a UUID in capitals without braces. The prefix
    // is what tells the current folders from the older ones.
    const auto staging = [](const QString& mark) {
        return mark + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    };
    const QString killed = staging(".zervikon-export-");
    const QString running = staging(".zervikon-export-");
    const QString older = staging(".zervikon-");
    const QString written = QString::fromUtf8("Nagekeken leerlingwerk – a.pdf");
    for (const QString& folder : {killed, running, older}) {
        ASSERT_TRUE(QDir(dir.path()).mkdir(folder));
        QFile f(QDir(dir.filePath(folder)).filePath(written));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4\n");
    }
    // A lock on the folder itself marks an export as under way. flock belongs to the open file
    // description, so it also holds against a second open within this same process, which is how
    // save can meet it here. The descriptor has to stay open until save is done; closing it would
    // release the lock.
    const int held = ::open(QFile::encodeName(dir.filePath(running)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    PDFExportFiles::save({item("b.pdf")}, "Nagekeken leerlingwerk.pdf", dir.path());
    QStringList expected{running, older, QString::fromUtf8("Nagekeken leerlingwerk – b.pdf")};
    expected.sort();
    EXPECT_EQ(entries(dir.path()), expected);
    // The two folders that stay must also keep their contents, not just their names.
    EXPECT_EQ(entries(dir.filePath(running)), QStringList{written});
    EXPECT_EQ(entries(dir.filePath(older)), QStringList{written});
    ::close(held);
}

// An export killed between its moves, on a plain folder and on USB-stick file systems (where a name
// is claimed by an empty file before the rename): the next export leaves no empty PDF and no
// "(2)" beside one. One killed after its last move is kept whole; any other is undone.
TEST(PDFExportFiles, AnExportKilledBetweenItsMovesIsUndoneByTheNextOrKeptWhenItHadMovedAll)
{
    QTemporaryDir plain;
    // Both file systems are 8 MiB images. If one cannot be mounted, its cases are reported as
    // skipped and the plain folder is still tested.
    test::ScratchMount fat(test::ScratchMount::Kind::fat32, 8 << 20), exfat(test::ScratchMount::Kind::exfat, 8 << 20);
    struct Place {
        const char* what;
        QString path;
        bool claims; // names are claimed by empty files first
    };
    QList<Place> places{{"a plain folder", plain.path(), false}};
    if (fat.isMounted())
        places.append({"FAT32", fat.path(), true});
    else
        std::cout << "[ SKIPPED  ] FAT32: " << fat.skipReason().toStdString() << std::endl;
    if (exfat.isMounted())
        places.append({"exFAT", exfat.path(), true});
    else
        std::cout << "[ SKIPPED  ] exFAT: " << exfat.skipReason().toStdString() << std::endl;
    const QByteArray next1 = "%PDF-1.4\n% the next export, file 1\n", next2 = "%PDF-1.4\n% the next export, file 2\n";
    int caseNumber = 0;
    for (const Place& place : places) {
        // A claimed file is still an empty placeholder; a moved one has its contents. The plain
        // folder knows no claims and has two cases, each USB file system four, ten in all when
        // both are mounted.
        for (const bool claimed : {true, false}) {
            for (const int file : {1, 2}) {
                if (claimed && !place.claims)
                    continue;
                const std::string point = std::string(claimed ? "claimed " : "moved ") + std::to_string(file);
                SCOPED_TRACE(std::string(place.what) + ", killed with file " + point);
                // Each case gets its own folder, because files kept from an earlier one would push
                // the next names to "(2)".
                const QString folder = QDir(place.path).filePath(QString("export %1").arg(++caseNumber));
                ASSERT_TRUE(QDir().mkpath(folder));
                QProcess killed;
                // The test program starts itself again with arguments that make it run an export
                // and stop at the chosen point. It has to be a separate process, since an
                // exception inside this one would still run the cleanup code.
                killed.start(QCoreApplication::applicationFilePath(),
                             test::killedExportArguments({folder, claimed, file}));
                ASSERT_TRUE(killed.waitForStarted());
                QByteArray said;
                // The child prints a line once it has reached its stopping point. Killing it
                // sooner would test some other moment; the wait gives up after 20 seconds without
                // output.
                while (!said.contains('\n') && killed.waitForReadyRead(20000))
                    said += killed.readAllStandardOutput();
                ASSERT_EQ(said, "stopped\n") << killed.readAllStandardError().constData();
                killed.kill();
                killed.waitForFinished();
                const QStringList left = entries(folder);
                if (claimed) {
                    // What the teacher found before: an empty file under the export's name.
                    const QStringList empty = left.filter(QRegularExpression("^Nagekeken"));
                    // Killed at the claim of file 1 there is one entry, the empty one. At file 2
                    // there are two: the first already moved, and the second, last by name, still
                    // empty.
                    ASSERT_EQ(empty.size(), file);
                    EXPECT_EQ(QFileInfo(QDir(folder).filePath(empty.last())).size(), 0);
                }

                PDFExportFiles::save({item("klas 3a.pdf", next1), item("klas 3b.pdf", next2)}, "Nagekeken leerlingwerk.pdf",
                                     folder);
                QList<QByteArray> contents;
                for (const QString& name : entries(folder)) {
                    EXPECT_FALSE(name.startsWith('.')) << name.toStdString();
                    QFile f(QDir(folder).filePath(name));
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    contents.append(f.readAll());
                    EXPECT_FALSE(contents.last().isEmpty()) << name.toStdString();
                }
                // Only an export stopped after moving file 2 had moved everything. Its two files
                // then stay beside the two new ones, four in all; in the other cases just the two
                // new files remain.
                const bool whole = !claimed && file == 2;
                QList<QByteArray> expected =
                    whole ? QList<QByteArray>{test::killedExportBytes(1), next1, test::killedExportBytes(2), next2}
                          : QList<QByteArray>{next1, next2};
                // Contents are compared sorted, so the test depends on which files survive and not
                // on how they are named or ordered.
                std::sort(contents.begin(), contents.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(contents, expected) << entries(folder).join(" | ").toStdString();
            }
        }
    }
}

// Two scan files of scanned pages with one graded pupil each.
Project gradedClass()
{
    Project p;
    for (const QString& name : {QStringLiteral("klas 3a.pdf"), QStringLiteral("klas 3b.pdf")}) {
        test::ExamPage page;
        ScanFile scan(QUuid::createUuid(), name,
                      test::scannedPages({test::scanImage(page, 100), test::scanImage(page, 100)}));
        Student s = test::student(name.chopped(4), scan.pages());
        ErrorMark m = test::mark("1", scan.pages()[0], CorrectionMarkKind::deduction);
        m.x = 0.3;
        m.y = 0.7;
        s.marks = {m};
        s.scores = {{"1", 2}};
        p.scans.append(scan);
        p.students.append(s);
    }
    p.questions = {test::question("1", 3)};
    return p;
}

// Standard input is the null device, so a tool that tries to read it gets an end of file instead
// of waiting. The exit code is handed back only on request.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// pdfimages -list: the columns that describe each image stream (size, colour, encoding, bytes).
QStringList imageStreams(const QString& path)
{
    QStringList result;
    const QStringList lines = run("pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts);
    // The first two lines are the table's heading and its rule.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList c = lines[i].simplified().split(' ');
        // Object numbers and resolution are left out: they depend on how the file was put together
        // and on how large the image is placed. Size, colour, encoding and byte count belong to
        // the stream itself and must stay equal. A line with fewer than 15 columns is passed over.
        if (c.size() >= 15)
            result.append(QStringList{c[3], c[4], c[5], c[6], c[7], c[8], c[14]}.join(' '));
    }
    return result;
}

TEST(ExportActions, CorrectedA4PerScanFileKeepsTheScansAndShowsTheMarks)
{
    // These are external programs, so the test is skipped where they are not installed.
    if (QStandardPaths::findExecutable("qpdf").isEmpty() || QStandardPaths::findExecutable("pdfimages").isEmpty())
        GTEST_SKIP() << "qpdf and poppler-utils are needed";
    QTemporaryDir dir;
    WorkflowFixture f(gradedClass());
    f.presenter.folder = dir.path();
    f.actions->exportPDF();
    // The files are written by a background task; settle has to finish before the outcome or the
    // folder means anything.
    f.settle();
    ASSERT_FALSE(f.state.failure) << f.state.failure->toStdString();
    // Every answer graded: no confirmation.
    EXPECT_TRUE(f.presenter.alerts.isEmpty());
    ASSERT_EQ(f.presenter.folderPanels.size(), 1);
    EXPECT_EQ(f.presenter.folderPanels[0].title, "Kies een map voor de pdf-export");
    const QStringList written = entries(dir.path());
    ASSERT_EQ(written, (QStringList{QString::fromUtf8("Nagekeken leerlingwerk – klas 3a.pdf"),
                                    QString::fromUtf8("Nagekeken leerlingwerk – klas 3b.pdf")}));
    EXPECT_EQ(f.tasks.lastOutcome(), BackgroundTaskOutcome::success);

    QTemporaryDir scans;
    // pdfimages reads from disk, so the original scan is written out, in a folder of its own
    // beside the export's.
    const QString source = scans.filePath("scan.pdf");
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.project().scans[0].data());
    }
    const QString exported = dir.filePath(written[0]);
    int status = -1;
    run("qpdf", {"--check", exported}, &status);
    EXPECT_EQ(status, 0);
    // Equal streams, down to the byte count, show that the scans were carried over and not encoded
    // again with loss of quality.
    EXPECT_EQ(imageStreams(exported), imageStreams(source));
    EXPECT_EQ(imageStreams(exported).size(), 2);

    // The mark lies where it was placed: the exported page differs from the plain scan near it.
    QFile in(exported);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    pdf::RasterDocument document(in.readAll());
    const QImage page = document.render(0, 600).convertToFormat(QImage::Format_RGB32);
    // The same page without corrections, rendered at the same size, serves as the reference.
    const QImage plain = pdf::RasterDocument(f.project().scans[0].data()).render(0, 600).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    // The correction ink: red and blue well above green.
    const auto inkAround = [](const QImage& image, QPointF unit) {
        const QRect box(int((unit.x() - 0.04) * image.width()), int((unit.y() - 0.04) * image.height()),
                        int(0.08 * image.width()), int(0.08 * image.height()));
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.red() - c.green() > 80 && c.blue() - c.green() > 40;
            }
        return count;
    };
    EXPECT_GT(inkAround(page, {0.3, 0.7}), 20);
    // The plain scan has no such pixels here, so the ink found above comes from the export.
    EXPECT_EQ(inkAround(plain, {0.3, 0.7}), 0);
    // The point with x and y exchanged, which is also the page turned by 180 degrees, must stay
    // free of ink; a mix-up of the axes would show up here.
    EXPECT_EQ(inkAround(page, {0.7, 0.3}), 0);
}

TEST(ExportActions, IncompleteGradingAsksAndReturnCancels)
{
    Project p = gradedClass();
    // Neither pupil has a score for this second question, which makes the grading incomplete.
    p.questions.append(test::question("2", 2));
    WorkflowFixture f(p);
    f.presenter.folder = QDir::tempPath();
    f.actions->exportPDF();
    ASSERT_EQ(f.presenter.alerts.size(), 1);
    const WorkflowAlert& alert = f.presenter.alerts[0];
    EXPECT_EQ(alert.message, "De correctie is nog niet voltooid");
    EXPECT_EQ(alert.buttons[0].title, "Annuleer");
    // Return belongs to the cancel button, so pressing it without reading does not export
    // half-graded work.
    EXPECT_EQ(alert.buttons[0].key, WorkflowAlert::Key::returnKey);
    EXPECT_EQ(alert.buttons[1].title, "Exporteer toch");
    // The folder is asked for only after the alert is answered.
    EXPECT_TRUE(f.presenter.folderPanels.isEmpty());
    // An export without files is reported as a failure and does not pass as a success.
    f.actions->savePDFExports({}, "Nagekeken leerlingwerk.pdf");
    EXPECT_EQ(f.state.failure, "De PDF-export kon niet worden gemaakt.");
}

TEST(Overprint, CalibrationLimitsSideOrderAndTestSheet)
{
    // A calibration in millimetres with the verdict expected for it.
    struct Case {
        OverprintCalibration calibration;
        bool valid;
    };
    // The limits themselves are allowed: 50 and -50 pass, 50.5 does not. NaN needs a case of its
    // own, because each comparison with it is false and a plain test for "too large or too small"
    // would let it through.
    for (const Case& c : {Case{{50, -50, 0, 0}, true}, Case{{50.5, 0, 0, 0}, false},
                          Case{{0, std::nan(""), 0, 0}, false}, Case{{0, 0, INFINITY, 0}, false}}) {
        EXPECT_EQ(isValidCalibration(c.calibration), c.valid);
        EXPECT_EQ(OverprintOptionsContent::make({}, c.calibration).canExport, c.valid);
    }
    EXPECT_EQ(OverprintOptionsContent::make({}, {60, 0, 0, 0}).disabledReason,
              QString::fromUtf8("Gebruik een verschuiving tussen −50 en 50 mm."));

    // The first sheet has a front (3, 0) and a back (1, 2), the second only a front (5, 4).
    OverprintSheet full{{3, 0, {}, {}}, OverprintSide{1, 2, {}, {}}};
    OverprintSheet single{{5, 4, {}, {}}, std::nullopt};
    // Sides come sheet by sheet, front before back, and the missing back adds none: three in all.
    // The calibration holds the front's shift first, (1, 2), and then the back's, (3, 4).
    const auto sides = WorkflowActions::overprintSideOrder({full, single}, {1, 2, 3, 4});
    ASSERT_EQ(sides.size(), 3);
    EXPECT_EQ(sides[0].offsetMM, QPointF(1, 2));
    EXPECT_EQ(sides[1].offsetMM, QPointF(3, 4));
    EXPECT_EQ(sides[2].side.leftPageIndex, 5);
    const QUuid scan = QUuid::createUuid();
    // The last argument lists the scan pages that are still there; index 3 is absent, and it was
    // the left half of the first side.
    const auto halves = WorkflowActions::overprintPDFSides(scan, sides, {}, {0, 1, 2, 4, 5});
    EXPECT_FALSE(halves[0].left.scanPageIndex); // page 3 was removed: an empty half, the side stays
    EXPECT_EQ(halves[0].right.scanPageIndex, 0);

    // The booklet of the class: the test sheet holds the first sheet's two sides.
    QFile booklet(QStringLiteral(ZERVIKON_SHARED_DATA "/klas-4b/scans-a3-booklet.pdf"));
    // The checks above need no data files and have already run when the test is skipped here.
    if (!booklet.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "class data missing";
    Project p;
    p.scans = {BookletSupport::importScan("boekje.pdf", booklet.readAll())};
    WorkflowFixture f(p);
    const OverprintSummary summary = f.actions->overprintSummary();
    // With more than one sheet in the class, a test sheet of two pages really is a selection and
    // not the whole batch.
    EXPECT_GT(summary.sheetCount, 1);
    EXPECT_FALSE(summary.hasOtherPages);
    const auto test = f.actions->overprintExportFiles(OverprintScope::testSheet, {});
    ASSERT_EQ(test.size(), 1);
    EXPECT_EQ(pdf::RasterDocument(test[0].build()).pageCount(), 2);
    // A shift of 51 mm is over the limit, so no files are offered at all, not even uncorrected
    // ones.
    EXPECT_TRUE(f.actions->overprintExportFiles(OverprintScope::batch, {51, 0, 0, 0}).isEmpty());
    // An index past the end is brought back to the last side, whose index is one less than the
    // number of sides.
    const auto preview = f.actions->analysisOverprintPreview(p.scans[0].id, 999);
    EXPECT_EQ(preview.index, summary.sideCount - 1);
}

} // namespace ExportActionsTest
} // namespace zv
