// The print job through Qt PrintSupport, printed to a PDF file by a panel that accepts at once.
#include "Zervikon/PDF/NativePDFPrinter.h"
#include "Zervikon/PDF/PDFExport.h"
#include "Zervikon/PDF/PDFSupportError.h"
#include "tests/support/CupsServer.h"
#include "tests/support/Appearance.h"
#include "tests/support/ExportFixtures.h"
#include "tests/ui/RealInputFixture.h"

#include "Platform/Pdf/PdfRaster.h"

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace zv;
using namespace zv::test;

namespace {

// Prints into a file instead of showing the panel.
struct FilePanel : PrintPanel {
    QString path;
    bool accept = true;
    int shown = 0;
    QString title;
    void present(const std::shared_ptr<QPrinter>& printer, QWidget*, int, std::function<void(bool)> done) override
    {
        ++shown;
        title = printer->docName();
        printer->setOutputFileName(path);
        done(accept);
    }
};

// Waits for the print jobs started to end.
bool printed() { return QTest::qWaitFor([] { return NativePDFPrinter::runningJobs() == 0; }, 30000); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(NativePDFPrinter, PrintsTheOverprintOnLandscapeA3)
{
    QPrinter& shared = NativePDFPrinter::sharedPrintSettings();
    const QPageLayout before = shared.pageLayout();

    PDFOverprintSide side;
    PDFExportMark mark;
    mark.point = QPointF(0.5, 0.5);
    side.right.marks = {mark};
    FilePanel panel;
    panel.path = temporaryFile(QByteArray()) + QStringLiteral(".printed.pdf");
    NativePDFPrinter::printDocument(PDFSupport::exportA3Overprint({side}), QStringLiteral("4B toets"), true, nullptr, &panel);
    EXPECT_EQ(panel.shown, 1);
    EXPECT_EQ(panel.title, QStringLiteral("4B toets"));
    ASSERT_TRUE(printed());

    const QByteArray printed = readAll(panel.path);
    ASSERT_TRUE(printed.startsWith("%PDF-"));
    const QImage sheet = rasterise(printed, 0, 1);
    EXPECT_NEAR(sheet.width(), 1191, 1);
    EXPECT_NEAR(sheet.height(), 842, 1);
    // Fitted into the printable area and centred: the cross stays near the right half's middle.
    const QRectF cross = inkBounds(sheet, QColor(228, 4, 119), 1, 60);
    EXPECT_NEAR(cross.center().x(), 1190.55 * 0.75, 30);
    EXPECT_NEAR(cross.center().y(), 841.89 / 2, 30);

    EXPECT_EQ(shared.pageLayout(), before); // the shared settings are untouched
}

TEST(NativePDFPrinter, RefusesEmptyDocumentsBeforeThePanelAndPrintsNothingWhenCancelled)
{
    FilePanel panel;
    panel.path = temporaryFile(QByteArray()) + QStringLiteral(".none.pdf");
    EXPECT_THROW(NativePDFPrinter::printDocument(scanPdf({}).pdf, QString(), false, nullptr, &panel), PDFSupportError);
    EXPECT_EQ(panel.shown, 0);

    panel.accept = false;
    NativePDFPrinter::printDocument(a4Scan(1).pdf, QString(), false, nullptr, &panel);
    EXPECT_EQ(panel.shown, 1);
    ASSERT_TRUE(printed());
    EXPECT_FALSE(QFile::exists(panel.path));
}

// The system's print panel on a window, answered as the teacher answers it, to a PDF file: it offers
// the page range and collation, no selection or current page; "Pagina's vanaf 2 tot 3" with
// "Omgekeerd" and two copies not collated gives pages 3, 3, 2, 2 of the whole print. The list of
// pages and odd or even pages, which only a printer's service honours, are not offered for a file.
TEST(NativePDFPrinter, TheSystemPanelsPagesOrderAndCopiesReachTheFile)
{
    // Four sides whose marks stand in different places, so that each page can be told apart.
    QList<PDFOverprintSide> sides;
    for (int i = 0; i < 4; ++i) {
        PDFOverprintSide side;
        PDFExportMark mark;
        mark.point = QPointF(0.15 + 0.2 * i, 0.3 + 0.1 * i);
        side.right.marks = {mark};
        sides << side;
    }
    const QByteArray pdf = PDFSupport::exportA3Overprint(sides);
    QTemporaryDir dir;
    FilePanel all;
    all.path = dir.filePath("heel.pdf");
    NativePDFPrinter::printDocument(pdf, QStringLiteral("4B"), true, nullptr, &all);
    ASSERT_TRUE(printed());
    const QByteArray whole = readAll(all.path);
    const auto page = [](const QByteArray& bytes, int i) { return rasterise(bytes, i, 0.3).convertToFormat(QImage::Format_RGB32); };

    QWidget window;
    window.resize(700, 500);
    window.show();
    struct Case {
        const char* what;
        std::function<void(QPrintDialog&)> choose;
        QList<int> pages;
    };
    const QList<Case> cases{
        {"2 to 3, reversed, twice page by page",
         [](QPrintDialog& d) {
             d.findChild<QRadioButton*>("printRange")->setChecked(true);
             QList<QSpinBox*> spins;
             for (QSpinBox* s : d.findChildren<QSpinBox*>())
                 if (s->objectName() == "from" || s->objectName() == "to")
                     spins << s;
             ASSERT_EQ(spins.size(), 2);
             for (QSpinBox* s : spins) {
                 EXPECT_EQ(s->maximum(), 4) << "the document's pages";
                 s->setValue(s->objectName() == "from" ? 2 : 3);
             }
             d.findChild<QCheckBox*>("reverse")->setChecked(true);
             d.findChild<QSpinBox*>("copies")->setValue(2);
             d.findChild<QCheckBox*>("collate")->setChecked(false);
         },
         {2, 2, 1, 1}},
        {"all pages",
         [](QPrintDialog& d) {
             auto* listed = d.findChild<QRadioButton*>("pagesRadioButton");
             EXPECT_TRUE(!listed || listed->isHidden());
             auto* pageSet = d.findChild<QComboBox*>("pageSetCombo");
             EXPECT_TRUE(!pageSet || !pageSet->isEnabled());
         },
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromLatin1(c.what) + ".pdf");
        NativePDFPrinter::printDocument(pdf, QStringLiteral("4B"), true, &window);
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) && dialog->isVisible(); }, 5000));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("printSelection")->isHidden());
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("printCurrentPage")->isHidden());
        EXPECT_TRUE(dialog->findChild<QRadioButton*>("printRange")->isEnabled());
        EXPECT_FALSE(dialog->findChild<QCheckBox*>("collate")->isHidden());
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_TRUE(printers);
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
        dialog->findChild<QLineEdit*>("filename")->setText(path);
        c.choose(*dialog);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(printed());
        const QByteArray bytes = readAll(path);
        ASSERT_EQ(pdf::RasterDocument(bytes).pageCount(), c.pages.size());
        for (int i = 0; i < c.pages.size(); ++i)
            EXPECT_TRUE(page(bytes, i) == page(whole, c.pages[i])) << "page " << i;
        QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 2000);
    }
}

// Names anyone can give, as the print's title and as the file printed to: the panel's question
// about a file that is there names it as text (no tags drawn, no turn, no line break), and the
// progress panel's heading shows the title as it reads.
TEST(NativePDFPrinter, TheOverwriteQuestionAndTheProgressHeadingShowNamesPlainly)
{
    const struct {
        const char* what;
        QString raw, shown, shot;
    } cases[] = {
        {"HTML tags", "<b>VET<font color=red size=7>ROOD", "<b>VET<font color=red size=7>ROOD", "tags"},
        {"a right-to-left override", QString::fromUtf8("klas \u202E4B toets"), "klas 4B toets", "turned"},
        {"a line break and a tab", "klas\n4B\ttoets", "klas4Btoets", "linebreak"},
    };
    QTemporaryDir dir;
    const auto pages = a4Scan(QGuiApplication::platformName() == QLatin1String("xcb") ? 24 : 1);
    QWidget window;
    window.resize(700, 500);
    window.show();
    // The progress panel's texts, as it is shown.
    QStringList headings;
    struct Watch : QObject {
        QStringList* headings;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() != QEvent::Show || o->objectName() != QLatin1String("printProgressPanel"))
                return false;
            auto* panel = static_cast<QWidget*>(o);
            for (QLabel* label : panel->findChildren<QLabel*>())
                if (label->text().endsWith(QStringLiteral(" wordt afgedrukt.")))
                    *headings << label->text() + (label->textFormat() == Qt::PlainText ? "" : " (rich)");
            if (!shot.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
                QTimer::singleShot(100, panel, [panel, name = shot] {
                    panel->grab().save(screenshotFolder() + "/print-progress-" + name + ".png");
                });
            return false;
        }
        QString shot;
    } watch;
    watch.headings = &headings;
    qApp->installEventFilter(&watch);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(c.raw + ".pdf");
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("%PDF-1.4 oud") > 0);
        }
        headings.clear();
        watch.shot = c.shot;
        // Enough pages for the progress panel to be photographed while it counts.
        NativePDFPrinter::printDocument(pages.pdf, c.raw, false, &window);
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) && dialog->isVisible(); }, 5000));
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_TRUE(printers);
        printers->setCurrentIndex(printers->count() - 1); // "Print to File (PDF)"
        dialog->findChild<QLineEdit*>("filename")->setText(path);
        QString question;
        QStringList formats;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = nullptr;
            QTest::qWaitFor([&] { return (box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr; }, 5000);
            if (!box)
                return;
            question = box->text();
            for (QLabel* label : box->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    formats << (label->textFormat() == Qt::PlainText ? "plain" : "rich");
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                QTest::qWait(300);
                const QRect area = box->frameGeometry().united(dialog->frameGeometry());
                box->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage().save(
                    screenshotFolder() + "/print-panel-replace-" + c.shot + ".png");
            }
            box->button(QMessageBox::Yes)->click();
        });
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(printed());
        EXPECT_TRUE(question.contains(QDir::toNativeSeparators(dir.path()) + "/" + c.shown + ".pdf")) << question.toStdString();
        EXPECT_FALSE(c.raw != c.shown && question.contains(c.raw)) << question.toStdString();
        EXPECT_FALSE(formats.isEmpty());
        EXPECT_EQ(formats, QStringList(formats.size(), "plain"));
        EXPECT_EQ(headings, QStringList{"“" + c.shown + "” wordt afgedrukt."});
        EXPECT_TRUE(readAll(path).startsWith("%PDF-1.") && readAll(path).size() > 100);
        QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 2000);
    }
    qApp->removeEventFilter(&watch);

    // The "…" beside the file field: a quote typed into its panel is part of the name.
    NativePDFPrinter::printDocument(a4Scan(1).pdf, QStringLiteral("4B"), false, &window);
    QPrintDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) && dialog->isVisible(); }, 5000));
    auto* printers = dialog->findChild<QComboBox*>("printers");
    printers->setCurrentIndex(printers->count() - 1);
    auto* field = dialog->findChild<QLineEdit*>("filename");
    field->setText(dir.filePath("eerst.pdf"));
    QTimer::singleShot(0, [&] {
        QFileDialog* panel = nullptr;
        QTest::qWaitFor([&] { return (panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; }, 5000);
        if (!panel)
            return;
        panel->setDirectory(dir.path());
        panel->findChild<QLineEdit*>("fileNameEdit")->setText("kl\"as 4B");
        QMetaObject::invokeMethod(panel, "accept");
    });
    dialog->findChild<QAbstractButton*>("fileBrowser")->click();
    EXPECT_EQ(field->text(), dir.filePath("kl\"as 4B.pdf"));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(printed());
    EXPECT_TRUE(readAll(dir.filePath("kl\"as 4B.pdf")).startsWith("%PDF-"));
    EXPECT_FALSE(QFile::exists(dir.filePath("as 4B.pdf")));
}

// The same panel with a printer of the print service: odd or even pages, of the range or of all,
// are chosen here, and the service gets only those pages and no page choice of its own to apply a
// second time. A range typed from 5 to 3 prints 3 to 5; odd pages of 2 to 2 print nothing and say
// why. The panel's list of pages, which Qt refuses, is not offered.
TEST(NativePDFPrinter, OddOrEvenPagesReachAPrinterAsOnlyThosePages)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    QWidget window;
    window.resize(700, 500);
    window.show();
    struct Case {
        const char* what;
        int from, to; // 0: every page
        int parity;   // 0 all, 1 odd, 2 even
        int pages;    // 0: nothing printed, and why told
    };
    const QList<Case> cases{{"2 to 4", 2, 4, 0, 3}, {"odd of 2 to 4", 2, 4, 1, 1}, {"even of 2 to 4", 2, 4, 2, 2},
                            {"odd of all", 0, 0, 1, 3}, {"5 to 3", 5, 3, 0, 3}, {"odd of 2 to 2", 2, 2, 1, 0}};
    int jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString told;
        NativePDFPrinter::printDocument(a4Scan(5).pdf, QStringLiteral("4B"), false, &window, nullptr,
                                        [&](const QString& text) { told = text; });
        QPrintDialog* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) && dialog->isVisible(); }, 5000));
        auto* printers = dialog->findChild<QComboBox*>("printers");
        ASSERT_TRUE(printers);
        const int queue = printers->findText(service.queue());
        ASSERT_GE(queue, 0) << "the service's printer is listed";
        printers->setCurrentIndex(queue);
        if (auto* listed = dialog->findChild<QRadioButton*>("pagesRadioButton"))
            EXPECT_TRUE(listed->isHidden());
        if (c.from > 0) {
            dialog->findChild<QRadioButton*>("printRange")->setChecked(true);
            for (QSpinBox* s : dialog->findChildren<QSpinBox*>())
                if (s->objectName() == "from" || s->objectName() == "to")
                    s->setValue(s->objectName() == "from" ? c.from : c.to);
        }
        auto* pageSet = dialog->findChild<QComboBox*>("pageSetCombo");
        ASSERT_TRUE(pageSet && pageSet->isEnabled());
        pageSet->setCurrentIndex(c.parity);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        ASSERT_TRUE(printed());
        if (c.pages == 0) {
            EXPECT_EQ(told.toStdString(),
                      "Er is niets naar de printer “proef” gestuurd: pagina 2 is geen oneven pagina. Kies in het "
                      "afdrukvenster een groter bereik, of alle pagina’s in plaats van alleen de oneven.");
            EXPECT_EQ(service.jobs().size(), jobs);
            QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 2000);
            continue;
        }
        EXPECT_EQ(told.toStdString(), "");
        // A try that the service's unreadable answer made the app repeat leaves a cancelled job before.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.jobs().size() > jobs; }, 5000));
        jobs = int(service.jobs().size());
        const int job = service.jobs().last();
        const QByteArray sent = service.document(job);
        EXPECT_EQ(pdf::RasterDocument(sent).pageCount(), c.pages);
        // The job itself carries no page choice for the service to apply to the pages sent.
        EXPECT_FALSE(service.hasAttribute(job, "page-set"));
        EXPECT_FALSE(service.hasAttribute(job, "page-ranges"));
        QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 2000);
    }
}

namespace {

// Whether the UI thread keeps answering while `act` runs there: a thread of its own watches a timer
// of the UI thread and fails when it stops firing for longer than a generous bound.
bool uiAnswersDuring(const std::function<void()>& act)
{
    std::atomic<int> ticks{0};
    std::atomic<bool> done{false}, stalled{false};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::thread watch([&] {
        int seen = ticks;
        auto last = std::chrono::steady_clock::now();
        while (!done) {
            if (ticks != seen) {
                seen = ticks;
                last = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - last > std::chrono::seconds(5)) {
                stalled = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int before = ticks;
    act();
    QTest::qWait(50);
    done = true;
    watch.join();
    return !stalled && ticks > before;
}

QPrintDialog* panelOn(QWidget& window)
{
    QPrintDialog* dialog = nullptr;
    QTest::qWaitFor([&] { return (dialog = window.findChild<QPrintDialog*>()) && dialog->isVisible(); }, 5000);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

} // namespace

// The print service stopped (its cupsd held with SIGSTOP): the panel opens while it is stopped, and
// offers only a file; stopped while the panel is open, a choice in the panel and "Afdrukken" leave
// the window answering, and once the service goes on the job prints on the printer chosen.
TEST(NativePDFPrinter, AStalledServiceLeavesThePanelAndAfdrukkenAnswering)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    QWidget window;
    window.resize(700, 500);
    window.show();
    const QByteArray pdf = a4Scan(1).pdf;
    QString told;
    const auto failed = [&](const QString& text) { told = text; };

    ASSERT_TRUE(service.stall());
    QPrintDialog* dialog = nullptr;
    EXPECT_TRUE(uiAnswersDuring([&] {
        NativePDFPrinter::printDocument(pdf, QStringLiteral("4B"), false, &window, nullptr, failed);
        dialog = panelOn(window);
    })) << "the window waited on the stopped service for the panel";
    ASSERT_TRUE(dialog);
    auto* printers = dialog->findChild<QComboBox*>("printers");
    ASSERT_TRUE(printers);
    EXPECT_LT(printers->findText(service.queue()), 0) << "a printer of the stopped service is offered";
    dialog->reject();
    QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 2000);
    ASSERT_TRUE(service.resume());

    NativePDFPrinter::printDocument(pdf, QStringLiteral("4B"), false, &window, nullptr, failed);
    ASSERT_TRUE(dialog = panelOn(window));
    printers = dialog->findChild<QComboBox*>("printers");
    ASSERT_TRUE(printers);
    const int queue = printers->findText(service.queue());
    ASSERT_GE(queue, 0);
    printers->setCurrentIndex(queue);
    ASSERT_TRUE(service.stall());
    // Another entry of the list and back, by keys, while the service is stopped.
    EXPECT_TRUE(uiAnswersDuring([&] {
        QTest::keyClick(printers, Qt::Key_Down);
        QTest::keyClick(printers, Qt::Key_Up);
    })) << "a choice in the panel waited on the stopped service";
    EXPECT_EQ(printers->currentText(), service.queue());
    EXPECT_TRUE(uiAnswersDuring([&] { dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }))
        << "“Afdrukken” waited on the stopped service";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.findChild<QPrintDialog*>(); }, 5000));
    ASSERT_TRUE(service.resume());
    ASSERT_TRUE(printed());
    EXPECT_EQ(told.toStdString(), "");
    ASSERT_EQ(service.jobs().size(), 1);
    EXPECT_EQ(pdf::RasterDocument(service.document(service.jobs().first())).pageCount(), 1);
}

// The same through the X server, as the teacher's keys and click arrive, with and without a window
// manager: with the service stopped while the panel is open, a choice in its printer list by keys
// and a click on "Afdrukken" leave the window answering, and the job prints once the service goes on.
using XvfbRealInputPrintPanel = RealInputFixture;
TEST_F(XvfbRealInputPrintPanel, AStalledServiceLeavesThePanelAnsweringToKeysAndClicks)
{
    CupsServer service;
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    QWidget window;
    window.resize(700, 500);
    ASSERT_TRUE(x.activate(&window));
    QString told;
    NativePDFPrinter::printDocument(a4Scan(1).pdf, QStringLiteral("4B"), false, &window, nullptr,
                                    [&](const QString& text) { told = text; });
    QPrintDialog* dialog = panelOn(window);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(x.waitFor([&] { return dialog->isActiveWindow(); }, 5000));
    auto* printers = dialog->findChild<QComboBox*>("printers");
    ASSERT_TRUE(printers);
    const int queue = printers->findText(service.queue());
    ASSERT_GE(queue, 0);
    printers->setCurrentIndex(queue);
    printers->setFocus();
    x.settle(100);
    ASSERT_TRUE(service.stall());
    EXPECT_TRUE(uiAnswersDuring([&] {
        x.key(Qt::Key_Down);
        x.waitFor([&] { return printers->currentIndex() != queue; }, 5000);
    })) << "a choice in the panel waited on the stopped service";
    EXPECT_NE(printers->currentIndex(), queue) << "the key did not reach the printer list";
    EXPECT_TRUE(uiAnswersDuring([&] {
        x.key(Qt::Key_Up);
        x.waitFor([&] { return printers->currentIndex() == queue; }, 5000);
    })) << "a choice in the panel waited on the stopped service";
    EXPECT_EQ(printers->currentText(), service.queue());
    QAbstractButton* print = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(uiAnswersDuring([&] {
        x.click(print);
        x.waitFor([&] { return !window.findChild<QPrintDialog*>(); }, 5000);
    })) << "“Afdrukken” waited on the stopped service";
    EXPECT_FALSE(window.findChild<QPrintDialog*>());
    ASSERT_TRUE(service.resume());
    ASSERT_TRUE(printed());
    EXPECT_EQ(told.toStdString(), "");
    ASSERT_EQ(service.jobs().size(), 1);
    EXPECT_EQ(pdf::RasterDocument(service.document(service.jobs().first())).pageCount(), 1);
}

// A job larger than the service takes (its MaxRequestSize) is refused while it is sent, at the end of
// the document at the latest: told as too large for the printer's service, and nothing of it prints.
TEST(NativePDFPrinter, AJobOverTheServicesSizeLimitIsToldAsTooLarge)
{
    CupsServer service(QStringLiteral("proef"), "MaxRequestSize 4k");
    if (!service.isRunning())
        GTEST_SKIP() << service.skipReason().toStdString();
    struct PrinterPanel : PrintPanel {
        QString name;
        void present(const std::shared_ptr<QPrinter>& printer, QWidget*, int, std::function<void(bool)> done) override
        {
            printer->setOutputFormat(QPrinter::NativeFormat);
            printer->setPrinterName(name);
            done(true);
        }
    } panel;
    panel.name = service.queue();
    QString told;
    NativePDFPrinter::printDocument(a4Scan(1).pdf, QStringLiteral("4B"), false, nullptr, &panel,
                                    [&](const QString& text) { told = text; });
    ASSERT_TRUE(printed());
    QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000);
    EXPECT_EQ(told.toStdString(),
              "De afdrukopdracht is te groot voor de afdrukservice van de printer “proef”. Druk minder pagina’s "
              "tegelijk af, of vraag de beheerder de afdrukservice grotere opdrachten te laten aannemen.");
    for (int job : service.jobs())
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.jobState(job) == 7 || service.jobState(job) == 8; }, 10000))
            << "job " << job << " state " << service.jobState(job);
}
