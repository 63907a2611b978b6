// What the teacher reads when an export cannot be written or an imported PDF is locked, through the
// window's own export and import menus.
#include "tests/ui/RoadFixture.h"

#include "tests/support/PdfBuilder.h"

#include <QDir>
#include <QFile>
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
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat de map “" + QDir::toNativeSeparators(plainFile) +
             "” niet bestaat. Kies een andere map."},
        {"workbook onto a folder", excel, false, exports.filePath("Toetspunten.xlsx"),
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard, omdat er in de map “" + here +
             "” al een map met die naam staat. Kies een andere naam."},
        {"workbook where nobody may write", excel, false, "/sys/Toetspunten.xlsx",
         "Het bestand “Toetspunten.xlsx” kan niet worden bewaard in de map “/sys”. Kies een andere map of controleer of "
         "je er mag schrijven."},
        {"one corrected PDF into a file", a4, false, plainFile + "/Nagekeken leerlingwerk.pdf",
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard, omdat de map “" +
             QDir::toNativeSeparators(plainFile) + "” niet bestaat. Kies een andere map."},
        {"one corrected PDF onto a folder", a4, false, exports.filePath("Nagekeken leerlingwerk.pdf"),
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard, omdat er in de map “" + here +
             "” al een map met die naam staat. Kies een andere naam."},
        {"one corrected PDF where nobody may write", a4, false, "/sys/Nagekeken leerlingwerk.pdf",
         "Het bestand “Nagekeken leerlingwerk.pdf” kan niet worden bewaard in de map “/sys”. Kies een andere map of "
         "controleer of je er mag schrijven."},
        {"a PDF per scan into a file", a4, true, plainFile,
         "De map “" + QDir::toNativeSeparators(plainFile) + "” bestaat niet. Kies een andere map."},
        {"a PDF per scan where nobody may write", a4, true, "/sys",
         "De pdf-bestanden kunnen niet in de map “/sys” worden bewaard. Kies een andere map of controleer of je er mag "
         "schrijven."},
    };
    alerts.choose = [](const WindowAlert&) { return std::optional<int>(0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.severalScans && w->document().project().scans.size() == 1) {
            MarkingDocument changed = w->document().value();
            changed.project.scans.append(blankScan("scans-4b-herkansing.pdf", 2));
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
        {"Leerlingwerk importeren", "De scan ‘toets-pw.pdf’ kan niet worden geopend." + password,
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

} // namespace ImportExportFailureTest
} // namespace zv::test
