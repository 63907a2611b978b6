// Printing from the analysis step's print button in a project window of a whole class: the pages
// are drawn and written behind a progress panel while the window keeps answering; a cancel or a
// full disk stops the job at once; a printer's job counts once the print service has accepted it.
#include "tests/ui/RoadFixture.h"

#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Platform/Pdf/PdfRaster.h"
#include "Platform/Print/PrintJob.h"
#include "tests/support/CupsServer.h"
#include "tests/support/PrintToFilePanel.h"
#include "tests/support/ScratchMount.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <iostream>
#include <QFile>
#include <QLabel>
#include <QPrintEngine>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>

namespace zv::test {
namespace PrintJobTest {

class PrintJob : public RoadFixture {
protected:
    // The project window of a class with `pages` scan pages, in the analysis step.
    AnalysisStepPane* analysisOf(int pages)
    {
        app->launch();
        ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, pages)));
        if (!w)
            return nullptr;
        window = w;
        hostOf(w)->activateWindow();
        if (!trigger(w, "step.analysis") ||
            !waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000))
            return nullptr;
        auto* pane = w->content()->workspace()->findChild<AnalysisStepPane*>();
        if (!pane || !waitUntil([&] { return pane->printButton()->isEnabled(); }, 10000))
            return nullptr;
        alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
        return pane;
    }
    // Starts a print with the print button and waits for the print panel.
    bool startPrint(AnalysisStepPane* pane, PrintToFilePanel& panel)
    {
        alerts.presented.clear();
        const int shown = panel.shown;
        answerNextAlert(QStringLiteral("Exporteer toch"));
        pane->printButton()->click();
        const bool asked = waitUntil([&] { return panel.shown > shown; }, 20000);
        stopAnswering();
        return asked;
    }
    bool printEnded() { return waitUntil([] { return NativePDFPrinter::runningJobs() == 0; }, 120000); }
    // The progress panel up.
    QDialog* progressPanel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("printProgressPanel") && w->isVisible())
                return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    QString told() { return alerts.presented.join(" / "); }
    ProjectMainWindow* window = nullptr;
};

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray bytesIn(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pages the print's worker draws, counted where it draws them (not in the panel).
struct PagesDrawn {
    std::atomic<int> count{0};
    PagesDrawn() { NativePDFPrinter::setPageDrawnHookForTesting([this] { ++count; }); }
    ~PagesDrawn() { NativePDFPrinter::setPageDrawnHookForTesting({}); }
};

// Calls `made` on the submitting worker once the print service has made a job.
struct JobMade {
    explicit JobMade(std::function<void(int)> made) { print::setJobMadeHookForTesting(std::move(made)); }
    ~JobMade() { print::setJobMadeHookForTesting({}); }
};

// The highest page count the progress panel showed.
struct ProgressSeen {
    int most = 0;
    int total = 0;
    QProgressBar* bar = nullptr;
    void watch(QDialog* panel)
    {
        bar = panel->findChild<QProgressBar*>();
        if (!bar)
            return;
        total = bar->maximum();
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this](int v) { most = std::max(most, v); });
    }
};

// While 48 pages print over an old PDF, the window answers: a click elsewhere is handled and the
// window repaints before the print ends, and the panel counts the pages. A cancel then stops the
// job: no alert, the old PDF as it was and nothing beside it. Uncancelled, the print comes out
// whole; on a disk with room for a quarter of it, the job stops at the write that failed, long
// before the last page, and says so then.
TEST_F(PrintJob, TheWindowAnswersWhileItPrintsAndACancelOrAFullDiskStopsIt)
{
    AnalysisStepPane* pane = analysisOf(48);
    ASSERT_TRUE(pane);
    QTemporaryDir out;
    const QString path = out.filePath("klas.pdf");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("%PDF-1.4 oud") > 0);
    old.close();
    const QByteArray oldBytes = bytesIn(path);
    PrintToFilePanel panel;
    panel.path = path;
    PagesDrawn drawn;

    ASSERT_TRUE(startPrint(pane, panel));
    QDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = progressPanel()) != nullptr; }, 5000));
    EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
    EXPECT_EQ(progress->parentWidget() ? progress->parentWidget()->window() : nullptr, hostOf(window));
    ProgressSeen seen;
    seen.watch(progress);
    ASSERT_TRUE(seen.bar);
    EXPECT_EQ(seen.total, 48);

    // A click through the event loop, and a repaint of the window, while the print runs.
    QPushButton elsewhere(QStringLiteral("Elders"));
    elsewhere.show();
    int pagesAtClick = -1, pagesAtPaint = -1;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&] { pagesAtClick = seen.bar->value(); });
    struct PaintWatch : QObject {
        std::function<void()> painted;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && painted)
                painted();
            return false;
        }
    } watch;
    watch.painted = [&] {
        if (pagesAtPaint < 0)
            pagesAtPaint = seen.bar->value();
    };
    QWidget* content = window->content();
    content->installEventFilter(&watch);
    const QPoint middle = elsewhere.rect().center();
    QCoreApplication::postEvent(&elsewhere, new QMouseEvent(QEvent::MouseButtonPress, middle, elsewhere.mapToGlobal(middle),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(&elsewhere, new QMouseEvent(QEvent::MouseButtonRelease, middle, elsewhere.mapToGlobal(middle),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    content->update();
    ASSERT_TRUE(waitUntil([&] { return pagesAtClick >= 0 && pagesAtPaint >= 0; }, 20000));
    EXPECT_LT(pagesAtClick, 48) << "the click waited for the print";
    EXPECT_LT(pagesAtPaint, 48) << "the repaint waited for the print";
    content->removeEventFilter(&watch);

    // The panel as the teacher sees it, with some pages done.
    ASSERT_TRUE(waitUntil([&] { return seen.bar->value() >= 2; }, 60000));
    progress->grab().save(folder + "/print-progress.png");
    const auto* count = progress->findChild<QLabel*>(QStringLiteral("printProgressCount"));
    ASSERT_TRUE(count);
    EXPECT_TRUE(count->text().endsWith(QStringLiteral(" van 48 pagina’s klaar"))) << count->text().toStdString();

    // Cancel.
    auto* buttons = progress->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons && buttons->buttons().size() == 1);
    EXPECT_EQ(buttons->buttons().first()->text(), QStringLiteral("Annuleer"));
    const int drawnAtCancel = drawn.count.load();
    QTest::mouseClick(buttons->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(printEnded());
    settle();
    EXPECT_LT(drawn.count.load(), 48);
    EXPECT_LE(drawn.count.load(), drawnAtCancel + 1) << "the worker went on drawing after the cancel";
    EXPECT_FALSE(progressPanel());
    EXPECT_EQ(told().toStdString(), "");
    EXPECT_EQ(bytesIn(path), oldBytes);
    EXPECT_EQ(entriesOf(out.path()), QStringList{"klas.pdf"});

    // Not cancelled, the whole class.
    ASSERT_TRUE(startPrint(pane, panel));
    ASSERT_TRUE(printEnded());
    EXPECT_EQ(told().toStdString(), "");
    EXPECT_EQ(pdf::RasterDocument(bytesIn(path)).pageCount(), 48);

    // A full disk.
    ScratchMount disk(ScratchMount::Kind::tmpfs, 16 << 20);
    if (!disk.isMounted()) {
        std::cout << "[ SKIPPED  ] the print onto a full disk: " << disk.skipReason().toStdString() << std::endl;
        return;
    }
    const qint64 whole = QFileInfo(path).size();
    ASSERT_GT(whole, 64 * 1024);
    panel.path = disk.path() + "/oud.pdf";
    {
        QFile f(panel.path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(oldBytes) == oldBytes.size());
    }
    disk.fill(whole / 4);
    const QStringList before = entriesOf(disk.path());
    ASSERT_TRUE(startPrint(pane, panel));
    ASSERT_TRUE(waitUntil([&] { return (progress = progressPanel()) != nullptr; }, 5000));
    ProgressSeen filling;
    filling.watch(progress);
    ASSERT_TRUE(printEnded());
    settle();
    waitUntil([&] { return !alerts.presented.isEmpty(); }, 2000);
    EXPECT_EQ(told().toStdString(), "Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “oud.pdf” te bewaren.");
    EXPECT_LT(filling.most, 48 / 2) << "pages drawn after the failed write";
    EXPECT_EQ(bytesIn(panel.path), oldBytes);
    EXPECT_EQ(entriesOf(disk.path()), before);
}

// To a printer of the print service: pages 2 to 3, last first, twice, reach the service as a job of
// those two pages with two copies, which then prints; a printer that refuses jobs, is stopped or was
// deleted after the panel, and a service that has ended, are told in Dutch by name before any page
// is drawn, with no words of the service's own, and no job is left with the service.
TEST_F(PrintJob, APrintersJobIsAcceptedOrItsRefusalIsTold)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    AnalysisStepPane* pane = analysisOf(6);
    ASSERT_TRUE(pane);
    PrintToFilePanel panel;
    panel.printerName = service.queue();
    panel.choose = [](QPrinter& p) {
        p.setPrintRange(QPrinter::PageRange);
        p.setFromTo(2, 3);
        p.setPageOrder(QPrinter::LastPageFirst);
        p.setCopyCount(2);
        p.setCollateCopies(true);
    };
    ASSERT_TRUE(startPrint(pane, panel));
    ASSERT_TRUE(printEnded());
    settle();
    EXPECT_EQ(told().toStdString(), "");
    waitUntil([&] { return !service.jobs().isEmpty(); }, 5000);
    QList<int> jobs = service.jobs();
    ASSERT_EQ(jobs.size(), 1);
    const QByteArray sent = service.document(jobs.first());
    ASSERT_TRUE(sent.startsWith("%PDF-"));
    EXPECT_EQ(pdf::RasterDocument(sent).pageCount(), 2);
    EXPECT_EQ(service.integerAttribute(jobs.first(), "copies"), 2);
    EXPECT_TRUE(waitUntil([&] { return service.jobState(jobs.first()) == 9; }, 20000))
        << "the job was let go to print; its state: " << service.jobState(jobs.first());

    // A hold chosen in the panel's job options keeps the job held once it is whole (the service then
    // lets it go at that time).
    panel.choose = [](QPrinter& p) {
        p.printEngine()->setProperty(QPrintEngine::PrintEnginePropertyKey(0xfe00),
                                     QStringList{"job-hold-until", "weekend"});
    };
    ASSERT_TRUE(startPrint(pane, panel));
    ASSERT_TRUE(printEnded());
    settle();
    EXPECT_EQ(told().toStdString(), "");
    ASSERT_EQ(service.jobs().size(), 2);
    jobs = service.jobs();
    EXPECT_EQ(service.jobState(jobs.last()), 4);

    struct Case {
        const char* what;
        std::function<bool()> before; // on the service, before the panel
        std::function<void()> after;  // once the panel has closed
        std::string told;
    };
    const QList<Case> cases{
        {"rejecting", [&] { return service.setAccepting(false); }, {},
         "Actie niet uitgevoerd|De printer “proef” neemt geen afdrukopdrachten aan. Zet de printer in de "
         "printerinstellingen weer open voor opdrachten, of kies een andere printer."},
        {"stopped", [&] { return service.setAccepting(true) && service.setEnabled(false); }, {},
         "Actie niet uitgevoerd|De printer “proef” is gestopt en drukt niets af. Start de printer weer in de "
         "printerinstellingen, of kies een andere printer."},
        {"deleted after the panel",
         [&] { return service.setEnabled(true) && service.addQueue("weg") && (panel.printerName = "weg", true); },
         [&] { service.removeQueue("weg"); },
         "Actie niet uitgevoerd|De printer “weg” is niet gevonden. Kies in het afdrukvenster een andere printer."},
        {"service ended", [&] { return (panel.printerName = service.queue(), true); }, [&] { service.end(); },
         "Actie niet uitgevoerd|De printer “proef” kreeg de opdracht niet: de afdrukservice van het systeem "
         "antwoordt niet. Controleer of de afdrukservice (CUPS) draait en probeer het opnieuw."},
    };
    PagesDrawn drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.before());
        panel.choose = [&c](QPrinter&) {
            if (c.after)
                c.after();
        };
        drawn.count = 0;
        ASSERT_TRUE(startPrint(pane, panel));
        ASSERT_TRUE(printEnded());
        settle();
        waitUntil([&] { return !alerts.presented.isEmpty(); }, 2000);
        EXPECT_EQ(told().toStdString(), c.told);
        EXPECT_EQ(drawn.count.load(), 0) << "pages drawn before the refusal was told";
        EXPECT_EQ(service.jobs(), jobs);
    }
}

// An answer of the service that cannot be read (seen from a service under heavy load): to the
// queue's state, the job's making, its document or its letting go. The print is not told as failed and comes out once: a
// held job the first try left behind is cancelled, so nothing of it prints or stays in the queue.
TEST_F(PrintJob, AnAnswerThatCannotBeReadIsRecoveredFromAndThePrintComesOutOnce)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    AnalysisStepPane* pane = analysisOf(2);
    ASSERT_TRUE(pane);
    PrintToFilePanel panel;
    panel.printerName = service.queue();
    struct Case {
        const char* what;
        print::JobRequest step;
        int jobs; // made at the service
    };
    const QList<Case> cases{{"the queue's state", print::JobRequest::queue, 1},
                            {"making the job", print::JobRequest::create, 2},
                            {"its document", print::JobRequest::document, 2},
                            {"letting it go", print::JobRequest::release, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<int> before = service.jobs();
        print::setUnreadableAnswerForTesting(c.step);
        ASSERT_TRUE(startPrint(pane, panel));
        ASSERT_TRUE(printEnded());
        print::setUnreadableAnswerForTesting(std::nullopt);
        settle();
        EXPECT_EQ(told().toStdString(), "");
        QList<int> made = service.jobs();
        for (int id : before)
            made.removeOne(id);
        ASSERT_EQ(made.size(), c.jobs);
        const int printed = made.last();
        EXPECT_EQ(pdf::RasterDocument(service.document(printed)).pageCount(), 2);
        EXPECT_TRUE(waitUntil([&] { return service.jobState(printed) == 9; }, 20000))
            << "the job was let go to print; its state: " << service.jobState(printed);
        if (c.jobs == 2)
            EXPECT_TRUE(waitUntil([&] { return service.jobState(made.first()) == 7; }, 5000))
                << "the first try is cancelled; its state: " << service.jobState(made.first());
    }
}

// A print service that stalls (its cupsd stopped) once it has made the job: the window answers
// while it is stopped, and a cancel ends the job while it still is, with nothing said; once the
// service goes on, the job is cancelled there and nothing of it prints.
TEST_F(PrintJob, ACancelEndsAJobWhileTheServiceStallsAndNothingOfItPrints)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    AnalysisStepPane* pane = analysisOf(1);
    ASSERT_TRUE(pane);
    PrintToFilePanel panel;
    panel.printerName = service.queue();
    std::atomic<int> made{0};
    JobMade stallAtJob([&](int id) {
        made = id;
        service.stall();
    });
    std::atomic<bool> stalled{false};
    int ticksWhileStalled = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileStalled += stalled ? 1 : 0; });
    ticker.start(20);

    ASSERT_TRUE(startPrint(pane, panel));
    ASSERT_TRUE(waitUntil([&] { return made.load() > 0; }, 30000));
    stalled = true;
    QDialog* progress = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (progress = progressPanel()) != nullptr && ticksWhileStalled >= 3; }, 5000))
        << "the window did not answer while the service was stopped";
    auto* buttons = progress->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons && buttons->buttons().size() == 1);
    QTest::mouseClick(buttons->buttons().first(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return NativePDFPrinter::runningJobs() == 0 && !progressPanel(); }, 10000))
        << "the cancel did not end the job while the service was stopped";
    settle();
    EXPECT_EQ(told().toStdString(), "");

    ASSERT_TRUE(service.resume());
    stalled = false;
    EXPECT_TRUE(waitUntil([&] { return service.jobState(made) == 7; }, 30000))
        << "the job's state once the service went on: " << service.jobState(made);
    EXPECT_NE(service.jobState(made), 9) << "the cancelled job printed";
}

} // namespace PrintJobTest
} // namespace zv::test
