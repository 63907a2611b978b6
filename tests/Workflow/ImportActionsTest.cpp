/*
 * Follows a PDF from disk into a project: ProjectImportFile::read turns one path into name and
 * bytes, PDFImportTarget::importItems turns a drop into one PDFDropOutcome, and the fixture's
 * actions apply the result. Reading a drop happens away from the test's thread, so the tests wait
 * for the shared WorkPool and then send posted events before they look at the outcome. Errors are
 * compared by their Dutch user text, so a change of wording shows up here as a failure. The files
 * come from a temporary directory per test, and the directory object has to outlive the reads.
 */
#include "Platform/Tasks/WorkPool.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "Zervikon/Workflow/PDFImportTarget.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zv {
namespace ImportActionsTest {

using test::WorkflowFixture;

// The QFile closes and flushes when the function returns, so the caller gets a path whose bytes
// are complete. A failed open is recorded with EXPECT, because the ASSERT macros need a function
// that returns void.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Gives the user text of what f throws, or a null string if f returns normally. A comparison with
// a non-empty text therefore also fails when the expected error never comes.
QString describe(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return workflowErrorDescription(e);
    }
    return {};
}

TEST(ImportFileReading, RegularFilesOnlyWithinTheCap)
{
    QTemporaryDir dir;
    const QByteArray pdf = test::blankPdf(1);
    const QString upper = writeFile(dir, "SCAN.PDF", pdf);
    const QString text = writeFile(dir, "namen.txt", "Anouk");
    const QString fifo = dir.filePath("pijp.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir("map.pdf");

    // The third argument turns on the PDF check, which accepts the suffix in capitals. The name
    // comes from the path here because no other name is given.
    const ProjectImportFile read = ProjectImportFile::read(upper, std::nullopt, true, std::nullopt);
    EXPECT_EQ(read.name, "SCAN.PDF");
    EXPECT_EQ(read.contents, pdf);
    // With the check off a text file is read as well, and the given name replaces the file's own.
    EXPECT_EQ(ProjectImportFile::read(text, QStringLiteral("gesleept"), false, std::nullopt).name, "gesleept");

    const QString notPDF = QStringLiteral("Sleep een lokaal PDF-bestand naar dit onderdeel.");
    EXPECT_EQ(describe([&] { ProjectImportFile::read(text, std::nullopt, true, std::nullopt); }), notPDF);
    // A directory whose name ends in .pdf gets the same text as a non-PDF, while the FIFO below
    // gets the text about a file that is not regular.
    EXPECT_EQ(describe([&] { ProjectImportFile::read(dir.filePath("map.pdf"), std::nullopt, true, std::nullopt); }), notPDF);
    // A FIFO is never opened for a blocking read.
    EXPECT_EQ(describe([&] { ProjectImportFile::read(fifo, std::nullopt, true, std::nullopt); }),
              "Het bestand kan niet worden gelezen, omdat het geen gewoon bestand is.");
    EXPECT_TRUE(describe([&] { ProjectImportFile::read(dir.filePath("weg.pdf"), std::nullopt, true, std::nullopt); })
                    .startsWith("Het bestand kan niet worden gelezen"));

    // The cap is inclusive: "Anouk" is 5 bytes, so a cap of 5 lets it through and a cap of 4
    // refuses it.
    EXPECT_EQ(ProjectImportFile::read(text, std::nullopt, false, 5).contents, "Anouk");
    EXPECT_EQ(describe([&] { ProjectImportFile::read(text, std::nullopt, false, 4); }),
              "Het bestand is te groot om te importeren.");
}

TEST(PDFDrops, OneOutcomePerDropInItemOrderWithTheFirstError)
{
    QTemporaryDir dir;
    const QString a = writeFile(dir, "a.pdf", test::blankPdf(1));
    const QString b = writeFile(dir, "b.txt", "x");
    const QString c = writeFile(dir, "c.pdf", test::blankPdf(2));
    QObject receiver;
    QList<PDFDropOutcome> outcomes;
    const auto collect = [&](PDFDropOutcome o) { outcomes.append(std::move(o)); };
    const auto url = [](const QString& path) { return DroppedItem{QUrl::fromLocalFile(path), {}, {}}; };
    // The order matters. The workers must finish first, so that their results are already queued
    // when sendPostedEvents delivers them on this thread; the other way round a late result would
    // stay in the queue.
    const auto settle = [&] {
        WorkPool::shared().waitForDone();
        QCoreApplication::sendPostedEvents();
    };

    // The return value says whether the drop was taken up, not whether it succeeded. Two files
    // where one is allowed return true and deliver an error at once, without settle; the disabled
    // target and the empty drop return false and deliver nothing, which leaves exactly one
    // outcome.
    EXPECT_TRUE(PDFImportTarget::importItems({url(a), url(c)}, false, true, &receiver, collect));
    EXPECT_FALSE(PDFImportTarget::importItems({url(a)}, true, false, &receiver, collect));
    EXPECT_FALSE(PDFImportTarget::importItems({}, true, true, &receiver, collect));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(describe([&] { std::rethrow_exception(std::get<std::exception_ptr>(outcomes[0])); }),
              "Sleep één PDF-bestand naar dit onderdeel.");

    outcomes.clear();
    // The files are given as c, a, b, so item order differs from name order. The last item has no
    // URL but a path and a name of its own: it passes as Gesleept.pdf although the path ends in
    // .txt and the content is just "x".
    PDFImportTarget::importItems({url(c), url(a), DroppedItem{{}, b, QStringLiteral("Gesleept.pdf")}}, true, true,
                                 &receiver, collect);
    settle();
    ASSERT_EQ(outcomes.size(), 1);
    const auto& files = std::get<QList<ProjectImportFile>>(outcomes[0]);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].name, "c.pdf");
    EXPECT_EQ(files[1].name, "a.pdf");
    EXPECT_EQ(files[2].name, "Gesleept.pdf");

    outcomes.clear();
    // Two items fail, b.txt for its type and weg.pdf because it does not exist. The earlier item's
    // error is the one reported, and the readable a.pdf is not delivered beside it.
    PDFImportTarget::importItems({url(a), url(b), url(dir.filePath("weg.pdf"))}, true, true, &receiver, collect);
    settle();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(describe([&] { std::rethrow_exception(std::get<std::exception_ptr>(outcomes[0])); }),
              "Sleep een lokaal PDF-bestand naar dit onderdeel.");
}

TEST(ImportActions, DropsOfAFifoAndOfANonPDFShowTheirTexts)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("scan.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString text = writeFile(dir, "lijst.csv", "a;b");
    for (const auto& [path, expected] :
         {std::pair{fifo, QStringLiteral("Het bestand kan niet worden gelezen, omdat het geen gewoon bestand is.")},
          std::pair{text, QStringLiteral("Sleep een lokaal PDF-bestand naar dit onderdeel.")}}) {
        // A new fixture per case keeps the failure text of the first from standing in for that of
        // the second.
        WorkflowFixture f(Project{});
        PDFImportTarget::importItems({DroppedItem{QUrl::fromLocalFile(path), {}, {}}}, true, true, &f.tasks,
                                     [&](PDFDropOutcome o) { f.actions->importDroppedPDFs(std::move(o), InputKind::scan); });
        // Three waits in sequence: the read ends, the posted outcome runs the callback, and
        // f.settle() lets the action that the callback started come to rest.
        WorkPool::shared().waitForDone();
        QCoreApplication::sendPostedEvents();
        f.settle();
        EXPECT_EQ(f.state.failure, expected);
        EXPECT_FALSE(f.state.importingProjectPDFs);
        EXPECT_EQ(f.undoCount(), 0);
    }
}

TEST(ImportActions, ScansAppendAndReferencesReplaceAfterConfirmation)
{
    QTemporaryDir dir;
    const QString scan = writeFile(dir, "klas.pdf", test::blankPdf(2));
    const QString exercise = writeFile(dir, "toets.pdf", test::blankPdf(3));
    const QString locked = writeFile(dir, "dicht.pdf", test::lockedPdf(test::blankPdf(1)));
    // The project holds data that depends on the solution (its page, the suppressed solution
    // pages, a second correction) next to an exercise page that does not, so that the replacement
    // below can show what it clears and what it spares.
    Project p;
    p.questions = {test::question("1")};
    p.questions[0].exercisePage = 0;
    p.questions[0].solutionPage = 1;
    p.questions[0].suppressedSolutionPages = QSet<qint64>{2};
    p.solution = test::blankPdf(2);
    Student s = test::student("Anouk");
    s.secondCorrections = QMap<QString, SecondCorrection>{{"1", SecondCorrection{}}};
    p.students = {s};
    WorkflowFixture f(p);

    f.presenter.importSelection = QStringList{scan};
    f.actions->importFiles(InputKind::scan);
    f.settle();
    // Importing the same file again adds a second scan and a second undo step; scans are neither
    // compared nor confirmed.
    f.actions->importFiles(InputKind::scan);
    f.settle();
    EXPECT_EQ(f.project().scans.size(), 2);
    EXPECT_EQ(f.undoCount(), 2);
    EXPECT_TRUE(f.presenter.alerts.isEmpty());
    EXPECT_TRUE(f.presenter.importPanels[0].allowsMultipleSelection);
    EXPECT_EQ(f.presenter.importPanels[0].title, "Importeer Leerlingwerk");

    // Declining keeps everything.
    f.presenter.importSelection = QStringList{exercise};
    // An answer is the index of a button: 1 is the escape button, which declines, and 0 is
    // "Vervang".
    f.presenter.alertAnswers = {1};
    f.actions->importFiles(InputKind::solution);
    f.settle();
    ASSERT_EQ(f.presenter.alerts.size(), 1);
    EXPECT_EQ(f.presenter.alerts[0].message, "Vervang Correctiemodel?");
    EXPECT_EQ(f.presenter.alerts[0].buttons[0].title, "Vervang");
    EXPECT_EQ(f.presenter.alerts[0].buttons[1].key, WorkflowAlert::Key::escape);
    EXPECT_EQ(f.project().questions[0].solutionPage, 1);
    EXPECT_FALSE(f.state.failure);

    f.presenter.alertAnswers = {0};
    f.actions->importFiles(InputKind::solution);
    f.settle();
    // The count goes from the 2 pages of the old solution to the 3 of toets.pdf, which proves the
    // replacement took place before the cleared fields are checked.
    EXPECT_EQ(pdf::pageCount(*f.project().solution), 3);
    EXPECT_FALSE(f.project().questions[0].solutionPage);
    EXPECT_FALSE(f.project().questions[0].suppressedSolutionPages);
    EXPECT_EQ(f.project().questions[0].exercisePage, 0);
    EXPECT_FALSE(f.project().students[0].secondCorrections);

    f.presenter.importSelection = QStringList{locked};
    f.actions->importFiles(InputKind::exercise);
    f.settle();
    ASSERT_TRUE(f.state.failure);
    EXPECT_TRUE(f.state.failure->startsWith("Het PDF-bestand kan niet worden geopend. Het bestand is beveiligd met een "
                                            "wachtwoord."))
        << f.state.failure->toStdString();
    // The failed import must leave the exercise unset rather than store a file that cannot be
    // opened.
    EXPECT_FALSE(f.project().exercise);

    // A question recognition blocks every import; a name recognition only scans.
    f.state.failure.reset();
    f.recognition = ScanRecognitionScope::names;
    f.presenter.importSelection = QStringList{exercise};
    f.actions->importFiles(InputKind::exercise);
    f.settle();
    EXPECT_TRUE(f.project().exercise);
    // The exercise above went through while names were being recognised; a scan under the same
    // condition is refused and the count stays at 2.
    f.presenter.importSelection = QStringList{scan};
    f.actions->importFiles(InputKind::scan);
    f.settle();
    EXPECT_EQ(f.state.failure, "Wacht tot de herkenning klaar is voordat je bestanden importeert.");
    EXPECT_EQ(f.project().scans.size(), 2);
}

} // namespace ImportActionsTest
} // namespace zv
