// What the teacher reads when an export cannot be written or an imported PDF is locked, through the
// window's own export and import menus.
#include "tests/ui/RoadFixture.h"

#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/Workflow/PDFExportFiles.h"
#include "Platform/Files/AtomicFile.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PrintToFilePanel.h"
#include "tests/support/ScratchMount.h"

#include <iostream>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

namespace zv::test {
namespace ImportExportFailureTest {

class ImportExportFailure : public RoadFixture {};

QString writtenFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray bytesIn(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}


// An export that cannot be written, for each kind of export and for places where even root may not
// write: a folder that is a file, a folder where the file should go, and the kernel's /sys. The
// alert leads with a Dutch sentence that names the file or folder and tells what to do; the
// system's text follows it; nothing is left behind.
TEST_F(ImportExportFailure, AnExportThatCannotBeWrittenIsToldInDutchAboutTheFileOrFolder)
{
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, 24)));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    QTemporaryDir exports;
    const QString plainFile = writtenFile(exports.filePath("notities.txt"), "van de docent");
    ASSERT_TRUE(QDir(exports.path()).mkdir("Toetspunten.xlsx"));
    ASSERT_TRUE(QDir(exports.path()).mkdir("Nagekeken leerlingwerk.pdf"));
    const QStringList before = entriesOf(exports.path());
    const QString here = QDir::toNativeSeparators(exports.path());

    struct Case {
        const char* name;
        QString item;
        bool severalScans;
        QString chosen; // the file in the save panel, or the folder in the folder panel
        QString said;   // the alert's text up to the system's
    };
    const QString excel = "Excel exporteren…", a4 = "Leerlingwerk als A4-pdf exporteren…";
    const QList<Case> cases{
        {"workbook into a file", excel, false, plainFile + "/Toetspunten.xlsx",
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat “" + QDir::toNativeSeparators(plainFile) +
             "” een bestand is en geen map. Kies een andere map."},
        {"workbook into a folder that is not there", excel, false, exports.filePath("weg/Toetspunten.xlsx"),
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat de map “" +
             QDir::toNativeSeparators(exports.filePath("weg")) + "” niet bestaat. Kies een andere map."},
        {"workbook onto a folder", excel, false, exports.filePath("Toetspunten.xlsx"),
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat er in de map “" + here +
             "” al een map met die naam staat. Kies een andere naam."},
        {"workbook where nobody may write", excel, false, "/sys/Toetspunten.xlsx",
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard in de map “/sys”. Kies een andere map of controleer of "
         "je er mag schrijven."},
        {"one corrected PDF into a file", a4, false, plainFile + "/Nagekeken leerlingwerk.pdf",
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard, omdat “" +
             QDir::toNativeSeparators(plainFile) + "” een bestand is en geen map. Kies een andere map."},
        {"one corrected PDF onto a folder", a4, false, exports.filePath("Nagekeken leerlingwerk.pdf"),
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard, omdat er in de map “" + here +
             "” al een map met die naam staat. Kies een andere naam."},
        {"one corrected PDF where nobody may write", a4, false, "/sys/Nagekeken leerlingwerk.pdf",
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard in de map “/sys”. Kies een andere map of "
         "controleer of je er mag schrijven."},
        {"a PDF per scan into a file", a4, true, plainFile,
         "“" + QDir::toNativeSeparators(plainFile) + "” is een bestand en geen map. Kies een andere map."},
        {"a PDF per scan where nobody may write", a4, true, "/sys",
         "De pdf-bestanden kunnen niet in de map “/sys” worden bewaard. Kies een andere map of controleer of je er mag "
         "schrijven."},
    };
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.severalScans && w->document().project().scans.size() == 1) {
            MarkingDocument changed = w->document().value();
            // A name a stick refuses (FAT and exFAT take no "?").
    changed.project.scans.append(blankScan("scans-4b-herkansing?.pdf", 2));
            w->document().write(changed);
            settle();
        }
        alerts.presented.clear();
        if (c.severalScans)
            panels.folder = c.chosen;
        else
            panels.savePath = c.chosen;
        answerNextAlert(QStringLiteral("Exporteer toch"));
        ASSERT_TRUE(chooseExport(w, c.item));
        ASSERT_TRUE(waitUntil([&] { return !panels.savePath && !panels.folder; }, 5000));
        w->content()->workflowActions().waitForBackgroundWork();
        stopAnswering();
        waitUntil([&] { return !alerts.presented.isEmpty(); }, 2000);
        ASSERT_EQ(alerts.presented.size(), 1) << alerts.presented.join(" / ").toStdString();
        const QString shown = alerts.presented.first();
        EXPECT_TRUE(shown.startsWith("Actie niet uitgevoerd|" + c.said + " (Systeemmelding: ")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(")")) << shown.toStdString();
        EXPECT_EQ(entriesOf(exports.path()), before);
        hostOf(w)->activateWindow(); // back from the export menu's popup
        settle();
    }
    EXPECT_FALSE(QFile::exists("/sys/Toetspunten.xlsx"));
}

// A PDF that opens only with a password is refused for what it is, as scans, as the exam and as
// the worked solutions; one that opens without a password and only restricts what may be done with
// it is imported.
TEST_F(ImportExportFailure, APasswordProtectedPDFIsNamedAsSuchAndAnOwnerPasswordDoesNotStopTheImport)
{
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ProjectDocument& doc = w->document();
    QTemporaryDir files;
    const QByteArray plain = blankPdf(2);
    const QString locked = writtenFile(files.filePath("toets-pw.pdf"), lockedPdf(plain));
    const QString restricted = writtenFile(files.filePath("toets-beperkt.pdf"), lockedPdf(plain, ""));
    const QString password = " Het bestand is beveiligd met een wachtwoord. Importeer een kopie zonder wachtwoord, "
                             "bijvoorbeeld door het met het wachtwoord te openen en af te drukken naar een nieuwe pdf.";

    struct Case {
        QString item;
        QString said;
        std::function<bool(const Project&)> imported;
    };
    const QList<Case> cases{
        {"Leerlingwerk importeren", "De scan “toets-pw.pdf” kan niet worden geopend." + password,
         [](const Project& p) { return p.scans.size() == 1 && p.scans[0].name == "toets-beperkt.pdf"; }},
        {"Toetsopgaven importeren", "Het PDF-bestand kan niet worden geopend." + password,
         [](const Project& p) { return p.exercise.has_value(); }},
        {"Correctiemodel importeren", "Het PDF-bestand kan niet worden geopend." + password,
         [](const Project& p) { return p.solution.has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        alerts.presented.clear();
        const Project before = doc.project();
        panels.importPaths = {locked};
        ASSERT_TRUE(waitUntil([&] { return chooseImport(w, c.item); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !alerts.presented.isEmpty(); }, 10000));
        EXPECT_EQ(alerts.presented.join(" / ").toStdString(), ("Actie niet uitgevoerd|" + c.said).toStdString());
        EXPECT_FALSE(c.imported(doc.project()));
        EXPECT_EQ(doc.project().scans.size(), before.scans.size());
        hostOf(w)->activateWindow();
        settle();

        alerts.presented.clear();
        panels.importPaths = {restricted};
        ASSERT_TRUE(waitUntil([&] { return chooseImport(w, c.item); }, 5000));
        EXPECT_TRUE(waitUntil([&] { return c.imported(doc.project()); }, 10000));
        EXPECT_TRUE(alerts.presented.isEmpty()) << alerts.presented.join(" / ").toStdString();
        hostOf(w)->activateWindow();
        settle();
    }
}

// A print to a PDF file from the analysis step's print button onto a disk that is full, as a new
// file and over a good PDF that was there: the teacher reads why in Dutch, the old PDF keeps its
// bytes and nothing else is left on the disk; with room the print comes out whole.
TEST_F(ImportExportFailure, APrintToAFileThatDoesNotFitIsToldAndLeavesTheOldPDF)
{
    ScratchMount disk(ScratchMount::Kind::tmpfs, 8 << 20);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(4, 3, 2)));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    auto* pane = w->content()->workspace()->findChild<AnalysisStepPane*>();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(waitUntil([&] { return pane->printButton()->isEnabled(); }, 10000));
    PrintToFilePanel panel;
    const QString old = disk.path() + "/Nagekeken.pdf";
    const QByteArray good = blankPdf(3);
    writtenFile(old, good);
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };

    // Prints with the print button and waits for the panel and what follows it.
    const auto print = [&](const QString& path) {
        alerts.presented.clear();
        panel.path = path;
        const int shown = panel.shown;
        answerNextAlert(QStringLiteral("Exporteer toch"));
        pane->printButton()->click();
        const bool printed = waitUntil([&] { return panel.shown > shown; }, 20000) &&
                             waitUntil([&] { return NativePDFPrinter::runningJobs() == 0; }, 60000);
        stopAnswering();
        settle();
        waitUntil([&] { return !alerts.presented.isEmpty(); }, 500);
        return printed;
    };

    disk.fill();
    const QStringList before = entriesOf(disk.path());
    for (const QString& name : {QString("Nagekeken.pdf"), QString("Nieuw.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(print(disk.path() + "/" + name));
        EXPECT_EQ(alerts.presented.join(" / ").toStdString(),
                  ("Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “" + name + "” te bewaren.").toStdString());
        EXPECT_EQ(entriesOf(disk.path()), before);
        EXPECT_EQ(bytesIn(old), good);
        hostOf(w)->activateWindow();
        settle();
    }

    // With room again, the print replaces the old file with a whole one.
    QFile::remove(disk.path() + "/vulling");
    ASSERT_TRUE(print(old));
    EXPECT_TRUE(alerts.presented.isEmpty()) << alerts.presented.join(" / ").toStdString();
    const QByteArray printed = bytesIn(old);
    EXPECT_TRUE(printed.startsWith("%PDF-") && printed.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(entriesOf(disk.path()), QStringList{"Nagekeken.pdf"});

    // A disk with room for half of it: the print fails part-way and the whole one stays.
    ASSERT_GT(printed.size(), 16 * 1024);
    disk.fill(printed.size() / 2);
    ASSERT_TRUE(print(old));
    EXPECT_EQ(alerts.presented.join(" / ").toStdString(),
              "Actie niet uitgevoerd|Er is niet genoeg ruimte op de schijf om “Nagekeken.pdf” te bewaren.");
    EXPECT_EQ(bytesIn(old), printed);
    EXPECT_EQ(entriesOf(disk.path()), (QStringList{"Nagekeken.pdf", "vulling"}));
}

// A PDF per scan into a folder on a USB stick, FAT32 and exFAT as FUSE mounts them (no no-replace
// rename, no hard links, and on FAT no letters beyond ASCII): both files arrive and nothing is left
// beside them. The move still never
// replaces a file that is there, and a write in the folder removes what a killed save of another
// file left there.
TEST_F(ImportExportFailure, APDFPerScanIsExportedIntoAFolderOnAUSBStick)
{
    ScratchMount fat(ScratchMount::Kind::fat32), exfat(ScratchMount::Kind::exfat);
    QList<ScratchMount*> sticks;
    for (ScratchMount* stick : {&fat, &exfat}) {
        if (stick->isMounted())
            sticks << stick;
        else
            std::cout << "[ SKIPPED  ] a stick: " << stick->skipReason().toStdString() << std::endl;
    }
    if (sticks.isEmpty())
        GTEST_SKIP() << "no USB-stick file system can be mounted here";
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(24, 12, 24)));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    MarkingDocument changed = w->document().value();
    // A name a stick refuses (FAT and exFAT take no "?").
    changed.project.scans.append(blankScan("scans-4b-herkansing?.pdf", 2));
    w->document().write(changed);
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };

    for (ScratchMount* stick : sticks) {
        SCOPED_TRACE(stick == &fat ? "FAT32" : "exFAT");
        const QString folder = stick->path();
        // What a Save As killed on the stick left: a hidden temporary file of a name not saved again.
        const QString leftover = folder + "/.Kopie 4B.zervik.zervikon-tmp-Ab12Cd";
        writtenFile(leftover, "half");
        alerts.presented.clear();
        panels.folder = folder;
        answerNextAlert(QStringLiteral("Exporteer toch"));
        ASSERT_TRUE(chooseExport(w, "Leerlingwerk als A4-pdf exporteren…"));
        ASSERT_TRUE(waitUntil([&] { return !panels.folder; }, 5000));
        w->content()->workflowActions().waitForBackgroundWork();
        stopAnswering();
        settle();
        EXPECT_TRUE(alerts.presented.isEmpty()) << alerts.presented.join(" / ").toStdString();
        // fusefat makes no names beyond ASCII: there the dash is a plain one.
        const QString dash = stick == &fat ? "-" : "–";
        const QStringList exported{".Kopie 4B.zervik.zervikon-tmp-Ab12Cd",
                                   "Nagekeken leerlingwerk " + dash + " scans-4b-herkansing-.pdf",
                                   "Nagekeken leerlingwerk " + dash + " scans-a4.pdf"};
        EXPECT_EQ(entriesOf(folder), exported);
        for (const QString& name : exported.mid(1))
            EXPECT_TRUE(bytesIn(folder + "/" + name).startsWith("%PDF-")) << name.toStdString();

        // A file that is there is never replaced by a move.
        const QString staged = writtenFile(folder + "/nieuw.pdf", "nieuw");
        const QString taken = folder + "/" + exported[1];
        const QByteArray there = bytesIn(taken);
        try {
            PDFExportFiles::moveWithoutReplacing(staged, taken);
            ADD_FAILURE() << "moved over a file";
        } catch (const ExportFileError& e) {
            EXPECT_TRUE(e.description().contains("intussen een bestand met die naam")) << e.description().toStdString();
        }
        EXPECT_EQ(bytesIn(taken), there);
        EXPECT_EQ(bytesIn(staged), "nieuw");

        // The next save into the folder, of another file, takes the killed one's leftover along.
        files::writeAtomically(folder + "/Wiskunde 4B.zervik", "bewaard");
        EXPECT_FALSE(QFile::exists(leftover));
        hostOf(w)->activateWindow();
        settle();
    }
}

// A scan that does not open is refused with its reason, its name cleaned of a line break and a tab:
// a file that is no PDF (text, a picture, nothing), a damaged PDF, one that needs a password.
TEST_F(ImportExportFailure, AScanThatDoesNotOpenIsRefusedWithItsReason)
{
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    QTemporaryDir files;
    const QString notPDF = ", omdat het geen pdf-bestand is. Importeer de scans als pdf-bestand.";
    const QString damaged = ", omdat het pdf-bestand beschadigd is of geen pagina’s heeft. Scan het werk opnieuw of sla het "
                            "opnieuw op als pdf.";
    const struct {
        const char* what;
        QString name;
        QByteArray bytes;
        QString said;
    } cases[] = {
        {"text, with a line break and a tab in its name", "scans\n4B\tklas.pdf", "leerlingen van 4B",
         "De scan “scans4Bklas.pdf” kan niet worden geopend" + notPDF},
        {"a picture", "scan.pdf", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'),
         "De scan “scan.pdf” kan niet worden geopend" + notPDF},
        {"an empty file", "leeg.pdf", QByteArray(), "De scan “leeg.pdf” kan niet worden geopend" + notPDF},
        {"a damaged PDF", "kapot.pdf", "%PDF-1.4\n1 0 obj kapot", "De scan “kapot.pdf” kan niet worden geopend" + damaged},
        {"a PDF that needs a password", "toets-pw.pdf", lockedPdf(blankPdf(1)),
         "De scan “toets-pw.pdf” kan niet worden geopend. Het bestand is beveiligd met een wachtwoord. Importeer een kopie "
         "zonder wachtwoord, bijvoorbeeld door het met het wachtwoord te openen en af te drukken naar een nieuwe pdf."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.presented.clear();
        panels.importPaths = {writtenFile(files.filePath(c.name), c.bytes)};
        ASSERT_TRUE(waitUntil([&] { return chooseImport(w, "Leerlingwerk importeren"); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !alerts.presented.isEmpty(); }, 10000));
        EXPECT_EQ(alerts.presented.join(" / ").toStdString(), ("Actie niet uitgevoerd|" + c.said).toStdString());
        EXPECT_TRUE(w->document().project().scans.isEmpty());
        hostOf(w)->activateWindow();
        settle();
    }
}

// The workbook and the corrected A4 pages through the app's own save panel, with names typed as
// they are: a quote is part of the name, never the start of a list of names, so the file is where
// and as typed; a name without its extension gets it; one with nothing before the extension is
// refused by the panel, which says why and stays open; a file that is there (its name with tags) is
// replaced only after the panel's own question, in plain text.
TEST_F(ImportExportFailure, ANameTypedIntoTheExportPanelIsWrittenAsTyped)
{
    WidgetWorkflowPresenter::setFilePanelsForTesting(nullptr);
    app->launch();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik", generatedClassWithBlankScan(4, 3, 2)));
    ASSERT_TRUE(w);
    hostOf(w)->activateWindow();
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return w->content()->workStep() == WorkStep::analysis; }, 3000));
    QTemporaryDir exports;
    ASSERT_TRUE(QDir(exports.path()).mkdir("q2"));
    const QString tagged = "<b>VET<font color=red size=7>ROOD.xlsx";
    writtenFile(exports.filePath(tagged), "oud");
    const QString excel = "Excel exporteren…", a4 = "Leerlingwerk als A4-pdf exporteren…";
    const QString replace = "“" + tagged + "” bestaat al. Wil je het vervangen?|In de map “" +
                            QDir::toNativeSeparators(exports.path()) +
                            "” staat al een bestand met deze naam. Als je het vervangt, wordt het overschreven.";
    const struct {
        const char* what;
        QString item;
        QStringList typed;
        QStringList told, answers; // the panel's own boxes and the buttons that answer them
        QString written; // a file, or with `severalScans` the folder that receives one PDF per scan
        QByteArray starts;
        bool severalScans = false;
    } cases[] = {
        {"the workbook, a quote inside the name", excel, {"pun\"ten.xlsx"}, {}, {}, "pun\"ten.xlsx", "PK"},
        {"the workbook, a quote before the extension, in a folder below", excel, {"q2/punten 4B\".xlsx"}, {}, {},
         "q2/punten 4B\".xlsx", "PK"},
        {"the workbook, no extension", excel, {"\"punten\""}, {}, {}, "\"punten\".xlsx", "PK"},
        {"the workbook, nothing before the extension, then a name", excel, {".xlsx", "punten.xlsx"},
         {"De naam “.xlsx” heeft niets vóór “.xlsx”.|Typ een naam voor het bestand, bijvoorbeeld “Toets.xlsx”."}, {"OK"},
         "punten.xlsx", "PK"},
        {"the workbook over a file with tags in its name", excel, {tagged, tagged}, {replace, replace}, {"Annuleer", "Vervang"},
         tagged, "PK"},
        {"the corrected pages, a quote inside the name", a4, {"nage\"keken.pdf"}, {}, {}, "nage\"keken.pdf", "%PDF-"},
        {"the corrected pages, a quote before the extension", a4, {"q2/klas 4B\".pdf"}, {}, {}, "q2/klas 4B\".pdf", "%PDF-"},
        {"a PDF per scan, into a folder not there, then one with quotes in its name", a4, {"weg", "map \"4B\""},
         {"De map “weg” bestaat niet.|Kies een map die bestaat in “" + QDir::toNativeSeparators(exports.path()) +
          "”, of maak de map eerst aan."},
         {"OK"}, "map \"4B\"", "%PDF-", true},
    };
    ASSERT_TRUE(QDir(exports.path()).mkdir("map \"4B\""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.severalScans) {
            MarkingDocument changed = w->document().value();
            changed.project.scans.append(blankScan("herkansing.pdf", 2));
            w->document().write(changed);
            settle();
        }
        QStringList typed = c.typed, answers = c.answers, told;
        QStringList formats;
        const QStringList before = entriesOf(exports.path());
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (auto* panel = qobject_cast<QFileDialog*>(modal); panel && !typed.isEmpty()) {
                panel->setDirectory(exports.path());
                if (auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(typed.takeFirst());
                QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            QString button = "Exporteer toch";
            if (qobject_cast<QFileDialog*>(box->parentWidget())) {
                if (answers.isEmpty())
                    return;
                told << box->text() + "|" + box->informativeText();
                for (QLabel* label : box->findChildren<QLabel*>())
                    if (!label->text().isEmpty())
                        formats << (label->textFormat() == Qt::PlainText ? "plain" : "rich");
                button = answers.takeFirst();
            }
            for (QAbstractButton* b : box->buttons())
                if (b->text() == button) {
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return;
                }
        });
        poll.start();
        alerts.presented.clear();
        ASSERT_TRUE(chooseExport(w, c.item));
        ASSERT_TRUE(waitUntil([&] { return typed.isEmpty() && !QApplication::activeModalWidget(); }, 10000));
        w->content()->workflowActions().waitForBackgroundWork();
        settle();
        poll.stop();
        EXPECT_TRUE(alerts.presented.isEmpty()) << alerts.presented.join(" / ").toStdString();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(formats, QStringList(formats.size(), "plain"));
        if (c.severalScans) {
            const QStringList pdfs = entriesOf(exports.filePath(c.written));
            EXPECT_EQ(pdfs.size(), 2) << pdfs.join(", ").toStdString();
            for (const QString& pdf : pdfs)
                EXPECT_TRUE(bytesIn(exports.filePath(c.written) + "/" + pdf).startsWith(c.starts)) << pdf.toStdString();
        } else {
            EXPECT_TRUE(bytesIn(exports.filePath(c.written)).startsWith(c.starts));
        }
        QStringList after = entriesOf(exports.path()), was = before;
        after.removeAll(c.written);
        was.removeAll(c.written);
        EXPECT_EQ(after, was);
        hostOf(w)->activateWindow();
        settle();
    }
}

} // namespace ImportExportFailureTest
} // namespace zv::test
