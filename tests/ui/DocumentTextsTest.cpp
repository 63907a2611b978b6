// The document layer's boxes and the project window's title as the teacher sees them, with the
// app's own panels: a file's name reads as it is written whatever characters it holds, and a file
// that cannot be opened or saved is told its true reason.
#include "tests/ui/AppFixture.h"

#include "Platform/Document/RecoveryStore.h"
#include "Platform/Files/AtomicFile.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/WithoutFileAccessOverride.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QWindow>
#include <iostream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace DocumentTextsTest {

// What a message box showed: its texts, its buttons, and the format of every label with text.
struct Shown {
    QString text, informative, defaultButton;
    QStringList buttons;
    QStringList formats;
};

// Answers what the app asks, in turn: a file panel gets the next of `files` and is accepted; a
// message box is noted in `shown`, photographed (on an X server) when the next of `shots` is not
// empty, and answered with the button titled as the next of `answers`.
class Answers {
public:
    Answers()
    {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start();
    }
    void expect(const QString& button, const QString& shot = {})
    {
        answers << button;
        shots << shot;
    }
    // The photographs show the window `behind` with the box over it.
    QPointer<QWidget> behind;
    QStringList files, answers, shots;
    // Typed as they are into the name field of a panel showing the folder: before `files`.
    QList<std::pair<QString, QString>> typed;
    QList<Shown> shown;

private:
    void answer()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* panel = qobject_cast<QFileDialog*>(modal); panel && !typed.isEmpty()) {
            const auto [folder, text] = typed.takeFirst();
            panel->setDirectory(folder);
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(name);
            if (name)
                name->setText(text);
            QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
            return;
        }
        if (auto* panel = qobject_cast<QFileDialog*>(modal); panel && !files.isEmpty()) {
            // Typed into the panel's name field, as the teacher would, in the file's folder.
            const QFileInfo file(files.takeFirst());
            panel->setDirectory(file.absolutePath());
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_TRUE(name);
            if (name)
                name->setText(file.fileName());
            QMetaObject::invokeMethod(panel, "accept", Qt::QueuedConnection);
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || answers.isEmpty())
            return;
        poll_.stop();
        Shown s{box->text(), box->informativeText(), box->defaultButton() ? box->defaultButton()->text() : QString()};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        s.buttons.sort();
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                s.formats << (label->textFormat() == Qt::PlainText ? "plain" : "rich");
        shown << s;
        const QString shot = shots.takeFirst();
        if (!shot.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWait(400);
            QRect area = box->frameGeometry();
            if (behind)
                area = area.united(behind->frameGeometry());
            const QImage image = box->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            EXPECT_TRUE(image.save(screenshotFolder() + "/" + shot)) << shot.toStdString();
        }
        const QString title = answers.takeFirst();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                b->click();
        poll_.start();
    }
    QTimer poll_;
};

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void settleEvents()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

ProjectMainWindow* windowOf(Document* d)
{
    return d && !d->windows().isEmpty() ? qobject_cast<ProjectMainWindow*>(d->windows().first()) : nullptr;
}

void renameClassOf(ProjectMainWindow* w, const QString& name)
{
    MarkingDocument changed = w->document().value();
    changed.project.className = name;
    w->document().write(changed);
}

// Opens `path` as the file manager hands it to the app, with the app's own panels.
ProjectMainWindow* openFile(const QString& path)
{
    Document* opened = nullptr;
    DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    settleEvents();
    return windowOf(opened);
}

// Names that are anyone's: each box and the title show them as `shown`.
struct HostileName {
    const char* what;
    QString raw, shown, shot; // `shot`: the screenshots' name, for those looked at
};

QList<HostileName> hostileNames()
{
    return {
        {"a right-to-left override", QString::fromUtf8("Wiskunde \u202E4B klas"), "Wiskunde 4B klas", "turned"},
        {"HTML tags", "<b>VET<font color=red size=7>ROOD", "<b>VET<font color=red size=7>ROOD", "tags"},
        {"default-ignorable characters and a braille blank",
         QString::fromUtf8("al\u034Fice\u180B\uFE0F\u17B4\u2800\u3164\U000E0100klas\u115F\uFFA0"), "alice klas", {}},
        {"a title placeholder and an ampersand", "Toets [*] & co", "Toets [*] & co", {}},
        {"a line break and a tab", "Wiskunde\n4B\tklas", "Wiskunde4Bklas", "linebreak"},
    };
}

// Every box of the document layer that names a project, and the window's title, for each hostile
// name: opened with a recovery copy (the recovery sheet), saved over a file changed on disk (that
// question), saved where nothing may be written (the save failure), closed with changes (the
// save-changes question), saved while read-only (its question), and a damaged file of the same name
// opened through Archief › Open… (the open failure). `photograph` takes screenshots of the names
// with a `shot`.
void checkNamesInEveryBox(const QString& folder, bool photograph)
{
    const RecoveryStore store = DocumentController::shared().recoveryStore();
    Project other = classProject();
    other.className = QString("4C");
    const QString elsewhere = writeProjectFile(folder + "/elders.zervik", other);
    ASSERT_TRUE(QDir().mkpath(folder + "/kapot"));
    for (const HostileName& name : hostileNames()) {
        SCOPED_TRACE(name.what);
        const QString shot = photograph && !name.shot.isEmpty() ? "name-in-box-" + name.shot + "-" : QString();
        const auto photo = [&](const char* box) { return shot.isEmpty() ? QString() : shot + box + ".png"; };
        const QString path = writeProjectFile(folder + "/" + name.raw + ".zervik", classProject());
        const QString key = RecoveryStore::keyForPath(path);
        store.writeRecord(key, path);
        ASSERT_TRUE(QFile::copy(path, store.copyPath(key)));
        {
            QFile copy(store.copyPath(key));
            ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
            copy.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        }
        Answers answers;
        answers.expect("Negeer", photo("recovery"));
        ProjectMainWindow* w = openFile(path);
        ASSERT_TRUE(w);
        WindowTabHost* host = WindowTabHost::hostOf(w);
        answers.behind = host;
        host->resize(1100, 700);
        host->setTabBarVisible(true);
        settleEvents();

        // The title, as Qt hands it to the window manager, and as the tab shows it.
        ASSERT_TRUE(host->windowHandle());
        EXPECT_EQ(host->windowHandle()->title(), name.shown);
        auto* tabs = host->findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->tabBar()->tabText(0), QString(name.shown).replace("&", "&&"));
        if (photograph && !shot.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb")) {
            QTest::qWait(400);
            const QRect area = host->frameGeometry();
            const QImage image = host->screen()->grabWindow(0, area.x(), area.y(), area.width(), 160).toImage();
            EXPECT_TRUE(image.save(screenshotFolder() + "/" + shot + "title.png"));
        }

        ProjectDocument& doc = w->document();
        renameClassOf(w, "4B (nieuw)");
        ASSERT_TRUE(QFile::remove(path) && QFile::copy(elsewhere, path));
        answers.expect("Annuleer", photo("changed-file"));
        AppMenus::of(*host)->action("save")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();

        answers.files << "/sys/Kopie.zervik";
        answers.expect("OK", photo("save-failed"));
        AppMenus::of(*host)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();

        answers.expect("Annuleer", photo("save-changes"));
        AppMenus::of(*host)->action("close")->trigger();
        settleEvents();

        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        answers.expect("Bewaar toch");
        answers.expect("Annuleer", photo("read-only"));
        AppMenus::of(*host)->action("save")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();

        const QString damaged = folder + "/kapot/" + name.raw + ".zervik";
        {
            QFile f(damaged);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("{\"version\":2,\"students\":[") > 0);
        }
        answers.files << damaged;
        answers.expect("OK", photo("open-failed"));
        AppMenus::of(*host)->action("open")->trigger();
        settleEvents();

        const QString quoted = "“" + name.shown + "”";
        const QString file = "“" + name.shown + ".zervik”";
        const QStringList expected{
            "Wil je de niet-bewaarde wijzigingen in " + quoted + " herstellen?",
            "Het bestand " + file + " is gewijzigd door een ander programma.",
            "Het project " + quoted + " kan niet worden bewaard.",
            "Wil je de wijzigingen in " + quoted + " bewaren?",
            "Het bestand " + file + " is gewijzigd door een ander programma.",
            "Het project " + quoted + " kan niet worden bewaard.",
            "Het document " + file + " kan niet worden geopend.",
        };
        QStringList texts;
        for (const Shown& s : answers.shown)
            texts << s.text;
        EXPECT_EQ(texts, expected);
        for (const Shown& s : answers.shown) {
            SCOPED_TRACE(s.text.toStdString());
            EXPECT_EQ(s.formats, QStringList(s.formats.size(), "plain"));
            EXPECT_FALSE(s.informative.contains(name.raw) && name.raw != name.shown) << s.informative.toStdString();
        }
        if (answers.shown.size() == expected.size())
            EXPECT_TRUE(answers.shown[5].informative.startsWith("Het bestand " + file +
                                                                " kan niet worden bewaard, omdat het alleen-lezen is."))
                << answers.shown[5].informative.toStdString();
        EXPECT_TRUE(doc.isEdited());
        ::chmod(QFile::encodeName(path).constData(), 0644);
        doc.undoStack().setClean();
        DocumentController::shared().closeDocument(doc);
        settleEvents();
    }
}

} // namespace DocumentTextsTest

using namespace DocumentTextsTest;

// The app with its own panels and questions, as the desktop runs it.
class DocumentTexts : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        app.reset();
        app = std::make_unique<AppController>(*ZervikonApplication::instance(), nullptr, &alerts, updates);
    }
    // No question is left to answer when the documents close.
    void TearDown() override
    {
        for (Document* d : DocumentController::shared().documents())
            d->undoStack().setClean();
        AppFixture::TearDown();
    }
    // Ctrl+S in the window, as the teacher presses it.
    static void pressSave(ProjectMainWindow* w)
    {
        WindowTabHost* host = hostOf(w);
        host->activateWindow();
        QApplication::setActiveWindow(host);
        QTest::keyClick(host, Qt::Key_S, Qt::ControlModifier);
        DocumentController::shared().waitForSave(w->document());
        settleEvents();
    }
};

TEST_F(DocumentTexts, NamesReadPlainlyInEveryBoxAndTheTitle)
{
    app->launch();
    clock.scheduler.advance(200ms);
    checkNamesInEveryBox(dir.path(), false);
}

// The same on an X server, with screenshots of the turned and the tagged name in every box and in
// the title (the tab; with a window manager, its title bar too).
TEST(XvfbScreenshot, NamesReadPlainlyInEveryBoxAndTheTitle)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    ScopedAppData appData;
    ScopedMainScheduler clock;
    QTemporaryDir dir;
    DocumentController::shared().setReadsInBackground(false);
    DocumentController::shared().setAutosaveDelay(std::chrono::milliseconds(0));
    DocumentController::shared().setRecoveryFolder(dir.filePath("Herstel"));
    auto app = std::make_unique<AppController>(*ZervikonApplication::instance());
    app->launch();
    clock.scheduler.advance(200ms);
    checkNamesInEveryBox(dir.path(), true);
    for (Document* d : DocumentController::shared().documents()) {
        d->undoStack().setClean();
        DocumentController::shared().closeDocument(*d);
    }
    QTest::qWait(50);
    app.reset();
}

// A project that cannot be read is said to be so, by name, with the likely cause, and not to be
// damaged: a file of mode 000, another user's file of mode 600 in a shared folder, a folder that
// may not be searched (the folder is the reason). A launched file whose name, or whose folder's
// name, holds a byte that is no UTF-8 is not said to be missing; one that is gone is, by its name
// cleaned of a line break and a tab. Both on launch and, for the files the Open panel can choose, through Archief › Open….
TEST_F(DocumentTexts, AProjectThatCannotBeReadIsToldSoOnLaunchAndThroughOpen)
{
    const QString shared = dir.filePath("gedeeld");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    const QString closed = writeProjectFile(dir.filePath("Wiskunde 4B.zervik"), classProject());
    ASSERT_EQ(::chmod(QFile::encodeName(closed).constData(), 0000), 0);
    const QString others = writeProjectFile(shared + "/Wiskunde 4C.zervik", classProject());
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(others).constData(), 0600), 0);
    const QString hidden = dir.filePath("dicht");
    ASSERT_TRUE(QDir().mkpath(hidden));
    writeProjectFile(hidden + "/Wiskunde 4D.zervik", classProject());
    ASSERT_EQ(::chmod(QFile::encodeName(hidden).constData(), 0600), 0);
    const QByteArray odd = QFile::encodeName(dir.path()) + "/kl\xff" "as.zervik";
    {
        const QByteArray contents = bytesOf(writeProjectFile(dir.filePath("bron.zervik"), classProject()));
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
        ::close(fd);
    }
    const QByteArray oddFolder = QFile::encodeName(dir.path()) + "/map \xfe" "4E";
    ASSERT_EQ(::mkdir(oddFolder.constData(), 0755), 0);
    {
        const QByteArray contents = bytesOf(dir.filePath("bron.zervik"));
        const int fd = ::open((oddFolder + "/Wiskunde 4E.zervik").constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, contents.constData(), size_t(contents.size())), contents.size());
        ::close(fd);
    }
    const QString unreadable = "kan niet worden gelezen. Misschien heb je geen toestemming om het te openen; controleer of "
                               "je het mag lezen.";
    const struct {
        const char* what;
        QString path, name, said;
        bool throughPanel;
    } cases[] = {
        {"mode 000", closed, "Wiskunde 4B.zervik", "Het bestand “Wiskunde 4B.zervik” " + unreadable, true},
        {"another user's, mode 600", others, "Wiskunde 4C.zervik", "Het bestand “Wiskunde 4C.zervik” " + unreadable, root},
        {"in a folder that may not be searched", hidden + "/Wiskunde 4D.zervik", "Wiskunde 4D.zervik",
         "Het bestand “Wiskunde 4D.zervik” kan niet worden gelezen, omdat je geen toegang hebt tot de map “" +
             QDir::toNativeSeparators(hidden) + "”. Vraag toegang tot die map of kopieer het project naar een map van "
                                                "jezelf.",
         false},
        {"in a folder whose name is no UTF-8", QFile::decodeName(oddFolder) + "/Wiskunde 4E.zervik", "Wiskunde 4E.zervik",
         "Het bestand “Wiskunde 4E.zervik” kan niet worden geopend, omdat de naam van de map “" +
             QDir::toNativeSeparators(QFile::decodeName(oddFolder)) +
             "” tekens bevat die Zervikon niet kan lezen. Geef de map een andere naam en open het project opnieuw.",
         false},
        {"gone, with a line break and a tab in its name", dir.filePath("Wiskunde\n4F\tklas.zervik"),
         "Wiskunde4Fklas.zervik",
         "Het bestand “Wiskunde4Fklas.zervik” bestaat niet (meer). Misschien is het verplaatst, hernoemd of verwijderd.",
         false},
        {"a name that is no UTF-8", QFile::decodeName(odd), QString::fromUtf8("kl\uFFFDas.zervik"),
         QString::fromUtf8("Het bestand “kl\uFFFDas.zervik” kan niet worden geopend, omdat de naam tekens bevat die "
                           "Zervikon niet kan lezen. Geef het bestand een andere naam en open het opnieuw."),
         false},
    };
    QStringList launched;
    for (const auto& c : cases)
        launched << c.path;
    const WithoutFileAccessOverride asATeacher;
    Answers answers;
    for (int i = 0; i < int(std::size(cases)); ++i)
        answers.expect("OK");
    app->launch(launched);
    settleEvents();
    ASSERT_EQ(answers.shown.size(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(answers.shown[i].text, "Het document “" + cases[i].name + "” kan niet worden geopend.");
        EXPECT_EQ(answers.shown[i].informative, cases[i].said);
    }
    EXPECT_FALSE(DocumentController::shared().hasDocuments());

    // Archief › Open… from a project window.
    ProjectMainWindow* w = open(projectFile("open.zervik"));
    ASSERT_TRUE(w);
    for (const auto& c : cases) {
        if (!c.throughPanel)
            continue;
        SCOPED_TRACE(c.what);
        answers.shown.clear();
        answers.files << c.path;
        answers.expect("OK");
        menus(w)->action("open")->trigger();
        settleEvents();
        ASSERT_EQ(answers.shown.size(), 1);
        EXPECT_EQ(answers.shown[0].text, "Het document “" + c.name + "” kan niet worden geopend.");
        EXPECT_EQ(answers.shown[0].informative, c.said);
        EXPECT_EQ(DocumentController::shared().documents().size(), 1);
    }
    ::chmod(QFile::encodeName(hidden).constData(), 0700);
    ::unlink(odd.constData());
    ::unlink((oddFolder + "/Wiskunde 4E.zervik").constData());
    ::rmdir(oddFolder.constData());
}

// Ctrl+S on a project whose file is write-protected (mode 444) in a folder that may be written
// says the file is read-only and offers Bewaar als…: "Annuleer" keeps the changes in the window,
// "Bewaar als…" saves them in another file. The read-only file keeps its bytes.
TEST_F(DocumentTexts, SavingAReadOnlyProjectSaysSoAndOffersSaveAs)
{
    app->launch();
    clock.scheduler.advance(200ms);
    const QString path = projectFile("Wiskunde 4B.zervik");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    const QByteArray file = bytesOf(path);
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    renameClassOf(w, "4B (nieuw)");
    const WithoutFileAccessOverride asATeacher;
    Answers answers;
    answers.expect("Annuleer");
    pressSave(w);
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].text, "Het project “Wiskunde 4B” kan niet worden bewaard.");
    EXPECT_TRUE(answers.shown[0].informative.startsWith(
        "Het bestand “Wiskunde 4B.zervik” kan niet worden bewaard, omdat het alleen-lezen is. Bewaar het onder een andere "
        "naam of maak het bestand eerst schrijfbaar. (Systeemmelding: "))
        << answers.shown[0].informative.toStdString();
    EXPECT_EQ(answers.shown[0].buttons, (QStringList{"Annuleer", "Bewaar als…"}));
    EXPECT_EQ(answers.shown[0].defaultButton, "Bewaar als…");
    EXPECT_TRUE(doc.isEdited());
    EXPECT_EQ(bytesOf(path), file);

    const QString copy = dir.filePath("Wiskunde 4B (kopie).zervik");
    answers.expect("Bewaar als…");
    answers.files << copy;
    pressSave(w);
    DocumentController::shared().waitForSave(doc);
    settleEvents();
    ASSERT_EQ(answers.shown.size(), 2);
    EXPECT_EQ(doc.filePath(), copy);
    EXPECT_FALSE(doc.isEdited());
    EXPECT_EQ(MarkingDocument::fromFile(copy).project.className, QString("4B (nieuw)"));
    EXPECT_EQ(bytesOf(path), file);
    EXPECT_EQ(hostOf(w)->windowTitle(), "Wiskunde 4B (kopie)[*]");
}

// A Save As onto a USB stick (FAT32 through fusefat, exFAT through exfat-fuse) under a name the
// stick does not allow is told as that, not as a folder that may not be written or a failure to try
// again; nothing is left on the stick, and a plain name saves there.
TEST_F(DocumentTexts, ASaveAsOntoAUSBStickUnderANameItRefusesSaysTheNameIsNotAllowed)
{
    app->launch();
    clock.scheduler.advance(200ms);
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik"));
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    renameClassOf(w, "4B (nieuw)");
    for (const auto kind : {ScratchMount::Kind::fat32, ScratchMount::Kind::exfat}) {
        const char* stick = kind == ScratchMount::Kind::fat32 ? "FAT32" : "exFAT";
        SCOPED_TRACE(stick);
        ScratchMount mount(kind, 8 << 20);
        if (!mount.isMounted()) {
            std::cout << "[ SKIPPED  ] " << stick << ": " << mount.skipReason().toStdString() << std::endl;
            continue;
        }
        const auto entries = [&] { return QDir(mount.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
        const QStringList before = entries();
        for (const QString& name : {QString("toets?.zervik"), QString("4B*.zervik"), QString("a<b>.zervik"),
                                    QString("punten|cijfers.zervik"), QString("a\\b.zervik")}) {
            SCOPED_TRACE(name.toStdString());
            Answers answers;
            answers.files << mount.path() + "/" + name;
            answers.expect("OK");
            menus(w)->action("saveAs")->trigger();
            DocumentController::shared().waitForSave(doc);
            settleEvents();
            ASSERT_EQ(answers.shown.size(), 1);
            EXPECT_EQ(answers.shown[0].text, "Het project “" + doc.displayName() + "” kan niet worden bewaard.")
                << answers.shown[0].text.toStdString();
            EXPECT_TRUE(answers.shown[0].informative.startsWith(
                "Het bestand “" + name + "” kan niet worden bewaard, omdat de map “" + QDir::toNativeSeparators(mount.path()) +
                "” deze naam niet toestaat. Kies een andere naam, bijvoorbeeld zonder tekens als ? * : \" < > | of \\. "
                "(Systeemmelding: "))
                << answers.shown[0].informative.toStdString();
            EXPECT_EQ(entries(), before);
            EXPECT_TRUE(doc.isEdited());
        }
        Answers answers;
        answers.files << mount.path() + "/toets.zervik";
        menus(w)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();
        EXPECT_TRUE(answers.shown.isEmpty()) << answers.shown.value(0).informative.toStdString();
        EXPECT_EQ(doc.filePath(), mount.path() + "/toets.zervik");
        renameClassOf(w, QString("4B ") + stick);
        // The document leaves the stick before it is unmounted.
        answers.files << dir.filePath(QString("terug-") + stick + ".zervik");
        menus(w)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();
        renameClassOf(w, "4B (nieuw)");
    }
}

// Save As with a name typed into the panel as it is: a quote is part of the name, never the start of
// a list of names, so the project is saved where and as typed and the window takes that name; a
// name without an extension gets ".zervik". A name with nothing before ".zervik" or in a folder
// that is not there is refused by the panel, which says why and stays open for another name; a
// file that is there is replaced only after the panel's own question, in plain text.
TEST_F(DocumentTexts, ANameTypedIntoTheSavePanelIsSavedAsTyped)
{
    app->launch();
    clock.scheduler.advance(200ms);
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik"));
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    const QString start = dir.filePath("start");
    ASSERT_TRUE(QDir().mkpath(start + "/q2"));
    const QString tagged = "<b>VET<font color=red size=7>ROOD";
    writeProjectFile(start + "/" + tagged + ".zervik", classProject());
    const struct {
        const char* what;
        QStringList typed; // in turn, into the panel showing `start`
        QStringList told;  // the panel's boxes, in turn, each answered with its first button of `answers`
        QStringList answers;
        QString saved; // under `start`
    } cases[] = {
        {"a quote before the extension, in a folder below", {"q2/klas 4B\".zervik"}, {}, {}, "q2/klas 4B\".zervik"},
        {"a quote inside the name", {"kl\"as 4B.zervik"}, {}, {}, "kl\"as 4B.zervik"},
        {"quotes around the name, no extension", {"\"klas 4B\""}, {}, {}, "\"klas 4B\".zervik"},
        {"a dot in the name, no extension", {"klas 4.B"}, {}, {}, "klas 4.B.zervik"},
        {"nothing before the extension, then a name",
         {".zervik", "klas.zervik"},
         {"De naam “.zervik” heeft niets vóór “.zervik”.|Typ een naam voor het bestand, bijvoorbeeld “Toets.zervik”."},
         {"OK"},
         "klas.zervik"},
        {"a folder that is not there, then one that is",
         {"nergens/klas.zervik", "q2/klas.zervik"},
         {"De map “" + QDir::toNativeSeparators(start + "/nergens") +
          "” bestaat niet.|“klas.zervik” kan daar niet worden bewaard. Kies een map die bestaat, of maak de map eerst aan."},
         {"OK"},
         "q2/klas.zervik"},
        {"over a file with tags in its name: first not, then replaced",
         {tagged + ".zervik", tagged + ".zervik"},
         {"“" + tagged + ".zervik” bestaat al. Wil je het vervangen?|In de map “" + QDir::toNativeSeparators(start) +
              "” staat al een bestand met deze naam. Als je het vervangt, wordt het overschreven.",
          "“" + tagged + ".zervik” bestaat al. Wil je het vervangen?|In de map “" + QDir::toNativeSeparators(start) +
              "” staat al een bestand met deze naam. Als je het vervangt, wordt het overschreven."},
         {"Annuleer", "Vervang"},
         tagged + ".zervik"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        renameClassOf(w, QString("4B %1").arg(++n));
        const QStringList before = QDir(start).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        Answers answers;
        answers.behind = hostOf(w);
        for (const QString& t : c.typed)
            answers.typed.append({start, t});
        for (int i = 0; i < c.answers.size(); ++i)
            answers.expect(c.answers[i], QString(c.what).startsWith("over a file") && i == 0 ? "save-panel-replace-tags.png"
                                                                                            : QString());
        menus(w)->action("saveAs")->trigger();
        DocumentController::shared().waitForSave(doc);
        settleEvents();
        QStringList told;
        for (const Shown& s : answers.shown) {
            told << s.text + "|" + s.informative;
            EXPECT_EQ(s.formats, QStringList(s.formats.size(), "plain"));
        }
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(answers.typed.isEmpty());
        const QString saved = start + "/" + c.saved;
        EXPECT_EQ(doc.filePath(), saved);
        EXPECT_EQ(MarkingDocument::fromFile(saved).project.className, QString("4B %1").arg(n));
        EXPECT_EQ(doc.displayName(), QFileInfo(saved).completeBaseName());
        EXPECT_FALSE(doc.isEdited());
        // Nothing else appeared: no ".zervik" and no name cut at a quote (the open project's lock
        // file moves with it).
        const auto others = [&](QStringList entries) {
            entries.removeAll(c.saved);
            entries.removeIf([](const QString& e) { return e.startsWith(".~lock."); });
            return entries;
        };
        EXPECT_EQ(others(QDir(start).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)), others(before));
    }
}

// A Save As onto a full USB stick (FAT32 through fusefat, which refuses a write to a full stick
// with EPERM) is told as a stick without room, not as a name the stick does not allow; nothing is
// left on the stick.
TEST_F(DocumentTexts, ASaveAsOntoAFullUSBStickSaysItIsFull)
{
    app->launch();
    clock.scheduler.advance(200ms);
    ScratchMount mount(ScratchMount::Kind::fat32, 8 << 20);
    if (!mount.isMounted())
        GTEST_SKIP() << mount.skipReason().toStdString();
    mount.fill();
    ProjectMainWindow* w = open(projectFile("Wiskunde 4B.zervik"));
    ASSERT_TRUE(w);
    ProjectDocument& doc = w->document();
    renameClassOf(w, "4B (nieuw)");
    const auto entries = [&] { return QDir(mount.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = entries();
    Answers answers;
    answers.files << mount.path() + "/toets.zervik";
    answers.expect("OK");
    menus(w)->action("saveAs")->trigger();
    DocumentController::shared().waitForSave(doc);
    settleEvents();
    ASSERT_EQ(answers.shown.size(), 1);
    EXPECT_EQ(answers.shown[0].text, "Het project “Wiskunde 4B” kan niet worden bewaard.");
    EXPECT_EQ(answers.shown[0].informative, "Er is niet genoeg ruimte op de schijf om “toets.zervik” te bewaren.");
    EXPECT_EQ(entries(), before);
    EXPECT_TRUE(doc.isEdited());
}
