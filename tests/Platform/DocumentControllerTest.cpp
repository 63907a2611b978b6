#include "Platform/Document/DocumentController.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Fakes.h"
#include "tests/support/HeldLockRun.h"
#include "tests/support/KilledRun.h"
#include "tests/support/ProjectBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUndoCommand>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

class ProjectDocuments : public ::testing::Test {
protected:
    ProjectDocuments()
    {
        docs.controller.setType(ProjectDocument::documentType());
        docs.controller.setScheduler(&clock);
    }
    // A project file saved a minute ago, so that copies written now are newer whatever the clock's grain.
    QString projectFile(const QString& name, const Project& p = classProject())
    {
        const QString path = writeProjectFile(dir.filePath(name), p);
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
        return path;
    }
    ProjectDocument* open(const QString& path)
    {
        ProjectDocument* out = nullptr;
        docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) {
            out = qobject_cast<ProjectDocument*>(r.document);
        });
        return out;
    }
    static QStringList names(const Project& p)
    {
        QStringList out;
        for (const auto& s : p.students)
            out << s.name;
        return out;
    }
    static void touch(Document* d)
    {
        auto* p = qobject_cast<ProjectDocument*>(d);
        MarkingDocument changed = p->value();
        changed.project.className = QStringLiteral("4b");
        p->write(changed);
    }
    static QByteArray bytes(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    static void rename(ProjectDocument& d, int index, const QString& name)
    {
        MarkingDocument changed = d.value();
        changed.project.students[index].name = name;
        d.write(changed, QStringLiteral("Naam wijzigen"));
    }

    ScopedPreferences prefs;
    QTemporaryDir dir;
    DocumentsFixture docs;
    ManualScheduler clock;
};

// Another running app with a project open, in a process of its own (as another user when given):
// it holds the project's lock until it lets go (and removes its lock file) or is killed (and leaves
// it behind).
class OtherApp {
public:
    explicit OtherApp(const QString& path, std::optional<uid_t> user = std::nullopt)
    {
        QStringList arguments{heldLockFlag, path};
        if (user)
            arguments << QString::number(*user);
        process.start(QCoreApplication::applicationFilePath(), arguments);
        process.waitForStarted();
        while (!said.contains('\n') && process.waitForReadyRead(20000))
            said += process.readAllStandardOutput();
    }
    ~OtherApp()
    {
        if (process.state() != QProcess::NotRunning)
            kill();
    }
    bool holds() const { return said == "ready\n"; }
    void letGo()
    {
        process.write("\n");
        process.closeWriteChannel();
        process.waitForFinished();
    }
    void kill()
    {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
    // "ready", or "held PID" when someone else has the project open.
    QByteArray said;
};

// Runs the event loop until `ready` holds or `ms` have passed.
bool holdsWithin(int ms, const std::function<bool()>& ready)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return ready();
}

// Handles what has come in meanwhile, a change of a watched folder included.
void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

qint64 lockOwnerOf(const QString& file)
{
    QFile f(DocumentLock::lockPathFor(file));
    return f.open(QIODevice::ReadOnly) ? DocumentLock::decode(f.readAll()).pid : 0;
}

// What stands under a name, to see that it was left as it was: kind and mode, inode, links, owner,
// and a regular file's bytes.
struct Standing {
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    QByteArray bytes;
    friend bool operator==(const Standing&, const Standing&) = default;
};
Standing standingAt(const QString& path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    Standing out{st.st_mode, st.st_ino, st.st_nlink, st.st_uid, {}};
    if (S_ISREG(st.st_mode)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            out.bytes = f.readAll();
    }
    return out;
}
std::ostream& operator<<(std::ostream& os, const Standing& s)
{
    return os << "mode " << std::oct << s.mode << std::dec << ", inode " << s.inode << ", " << s.links << " links, owner "
              << s.owner << ", " << s.bytes.size() << " bytes";
}

// Something other than a lock file under the lock's name.
enum class Planted { linkToProject, linkToNotes, fifo, socket, device, folder };
bool plant(Planted what, const QString& at, const QString& project, const QString& notes)
{
    const QByteArray name = QFile::encodeName(at);
    switch (what) {
    case Planted::linkToProject:
        return ::link(QFile::encodeName(project).constData(), name.constData()) == 0;
    case Planted::linkToNotes:
        return ::link(QFile::encodeName(notes).constData(), name.constData()) == 0;
    case Planted::fifo:
        return ::mkfifo(name.constData(), 0666) == 0;
    case Planted::socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case Planted::device:
        return ::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0; // as /dev/null
    case Planted::folder:
        return ::mkdir(name.constData(), 0777) == 0;
    }
    return false;
}

// Watches an operation that must not wait: when it has not returned within a bound, a writer opens
// the FIFO at `path`, so that a reader stuck in open(2) goes on and the test fails instead of hanging.
class FifoWatch {
public:
    explicit FifoWatch(const QString& path)
        : thread_([this, name = QFile::encodeName(path)] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  if (changed_.wait_for(lock, 10s, [this] { return done_; }))
                      break;
                  stuck_ = true;
                  if (const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                      ::close(fd);
              }
          })
    {
    }
    ~FifoWatch() { finish(); }
    // True when the operation had to be freed.
    bool finish()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return stuck_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;
    bool stuck_ = false;
    std::thread thread_;
};

constexpr uid_t otherUser = 65534; // nobody
constexpr uid_t thirdUser = 1;     // daemon
constexpr uid_t fourthUser = 2;    // bin

} // namespace

TEST_F(ProjectDocuments, OpeningTwiceGivesTheSameDocument)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* d = open(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk de Vries", "Bram Jansen"}));
    EXPECT_EQ(open(dir.filePath("./klas.zervik")), d);
    EXPECT_EQ(docs.controller.documents().size(), 1);
    EXPECT_EQ(d->displayName(), "klas");
    EXPECT_FALSE(d->isEdited());
}

TEST_F(ProjectDocuments, AFileThatFailsToReadMakesNoDocumentAndStaysUntouched)
{
    const QString path = dir.filePath("kapot.zervik");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"version":2,"students":[{"name":3}]})");
    }
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    std::optional<DocumentError> error;
    docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) { error = r.error; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "Het projectbestand is beschadigd of onvolledig en kan niet worden geopend.");
    EXPECT_FALSE(docs.controller.hasDocuments());
    EXPECT_EQ(docs.windowing.shows, 0);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(ProjectDocuments, EachWriteIsOneUndoStep)
{
    ProjectDocument* d = open(projectFile("klas.zervik"));
    rename(*d, 0, "Anouk");
    rename(*d, 1, "Bram");
    EXPECT_TRUE(d->isEdited());
    EXPECT_EQ(d->undoStack().count(), 2);
    EXPECT_EQ(d->undoStack().undoText(), "Naam wijzigen");
    d->undoStack().undo();
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk", "Bram Jansen"}));
    d->undoStack().undo();
    EXPECT_FALSE(d->isEdited());
    EXPECT_EQ(names(d->project()), (QStringList{"Anouk de Vries", "Bram Jansen"}));
}

TEST_F(ProjectDocuments, SaveWritesTheFileAndMarksItSaved)
{
    const QString path = projectFile("klas.zervik");
    ProjectDocument* d = open(path);
    rename(*d, 0, "Anouk");
    d->value().windowPlacement()->setFrame(QRectF(10, 20, 1000, 700));
    ASSERT_TRUE(docs.controller.saveDocument(*d));
    EXPECT_FALSE(d->isEdited());
    const MarkingDocument reread = MarkingDocument::fromFile(path);
    EXPECT_EQ(names(reread.project), (QStringList{"Anouk", "Bram Jansen"}));
    EXPECT_EQ(reread.project.windowFrame, QRectF(10, 20, 1000, 700));
    // No temporary sibling is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"klas.zervik"});
}

TEST_F(ProjectDocuments, SavingIntoAMissingFolderReportsAndStaysEdited)
{
    Document* d = docs.controller.openUntitledDocument(true);
    touch(d);
    docs.presenter.savePath = dir.filePath("weg/nieuw");
    EXPECT_FALSE(docs.controller.saveDocument(*d));
    EXPECT_EQ(docs.presenter.saveErrors.size(), 1);
    EXPECT_TRUE(d->isEdited());
    EXPECT_FALSE(d->filePath());
}

TEST_F(ProjectDocuments, ClosingAsksAboutChangesAndAboutNewDocuments)
{
    const QString path = projectFile("klas.zervik");
    const QByteArray before = bytes(path);
    ProjectDocument* titled = open(path);
    EXPECT_TRUE(docs.controller.closeDocument(*titled)); // no changes: no question
    EXPECT_TRUE(docs.presenter.saveQuestions.isEmpty());

    titled = open(path);
    rename(*titled, 0, "Anouk");
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::cancel, DocumentPresenter::SaveChoice::discard};
    EXPECT_FALSE(docs.controller.closeDocument(*titled));
    EXPECT_EQ(docs.controller.documents().size(), 1);
    EXPECT_TRUE(docs.controller.closeDocument(*titled));
    EXPECT_EQ(docs.presenter.saveQuestions, (QStringList{"klas", "klas"}));
    EXPECT_EQ(docs.presenter.keepQuestions, 0);
    EXPECT_EQ(bytes(path), before);

    titled = open(path);
    rename(*titled, 0, "Anouk");
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::save};
    EXPECT_TRUE(docs.controller.closeDocument(*titled));
    EXPECT_EQ(names(MarkingDocument::fromFile(path).project)[0], "Anouk");

    Document* fresh = docs.controller.openUntitledDocument(true);
    EXPECT_TRUE(docs.controller.closeDocument(*fresh)); // no changes: no question
    EXPECT_EQ(docs.presenter.keepQuestions, 0);

    fresh = docs.controller.openUntitledDocument(true);
    MarkingDocument changed = qobject_cast<ProjectDocument*>(fresh)->value();
    changed.project.className = QString("4b");
    qobject_cast<ProjectDocument*>(fresh)->write(changed);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::cancel;
    EXPECT_FALSE(docs.controller.closeDocument(*fresh));
    EXPECT_EQ(docs.controller.documents().size(), 1);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::save;
    docs.presenter.savePath = dir.filePath("nieuw");
    EXPECT_TRUE(docs.controller.closeDocument(*fresh));
    EXPECT_EQ(MarkingDocument::fromFile(dir.filePath("nieuw.zervik")).project.className, QString("4b"));
    EXPECT_FALSE(docs.controller.hasDocuments());
    EXPECT_EQ(docs.presenter.saveQuestions.size(), 3); // the new document had the keep question only
}

TEST_F(ProjectDocuments, TheQuitReviewSavesAndStopsAtTheFirstCancel)
{
    const QString a = projectFile("a.zervik"), b = projectFile("b.zervik");
    const QByteArray bBefore = bytes(b);
    ProjectDocument* first = open(a);
    ProjectDocument* second = open(b);
    rename(*first, 0, "Anouk");
    rename(*second, 1, "Bram");
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::save, DocumentPresenter::SaveChoice::cancel};
    EXPECT_FALSE(docs.controller.reviewUnsavedDocuments());
    EXPECT_EQ(docs.presenter.saveQuestions, (QStringList{"a", "b"}));
    EXPECT_FALSE(first->isEdited());
    EXPECT_EQ(names(MarkingDocument::fromFile(a).project)[0], "Anouk");
    EXPECT_TRUE(second->isEdited());
    EXPECT_EQ(bytes(b), bBefore);
    EXPECT_EQ(docs.controller.documents().size(), 2);

    // A new document asks its own question; cancelling it stops the review as well.
    Document* fresh = docs.controller.openUntitledDocument(true);
    touch(fresh);
    docs.presenter.saveQuestions.clear();
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::cancel;
    EXPECT_FALSE(docs.controller.reviewUnsavedDocuments());
    EXPECT_EQ(docs.presenter.saveQuestions, QStringList{"b"});
    EXPECT_EQ(docs.presenter.keepQuestions, 1);
    EXPECT_EQ(docs.controller.documents().size(), 2); // b is closed: its changes were thrown away
    EXPECT_EQ(bytes(b), bBefore);

    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    EXPECT_TRUE(docs.controller.reviewUnsavedDocuments());
    EXPECT_EQ(docs.controller.documents(), QList<Document*>{first});
}

TEST_F(ProjectDocuments, AFailedSaveOnCloseKeepsTheRecoveryCopy)
{
    docs.controller.setAutosaveDelay(2min);
    ASSERT_TRUE(QDir(dir.path()).mkdir("klassen"));
    const QString path = projectFile("klassen/klas.zervik");
    ProjectDocument* d = open(path);
    rename(*d, 0, "Anouk");
    clock.advance(2min);
    docs.controller.waitForBackgroundSave(*d);
    const QString copy = docs.controller.recoveryStore().copyPath(RecoveryStore::keyForPath(path));
    ASSERT_TRUE(QFile::exists(copy));
    ASSERT_TRUE(QDir(dir.path()).rename("klassen", "verplaatst")); // the save cannot write there now
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::save};
    docs.presenter.failedSaveChoice = DocumentPresenter::FailedSaveChoice::closeWithoutSaving;
    EXPECT_TRUE(docs.controller.closeDocument(*d));
    EXPECT_EQ(docs.presenter.failedSaveQuestions, 1);
    EXPECT_FALSE(docs.controller.hasDocuments());
    EXPECT_EQ(names(MarkingDocument::fromFile(copy).project)[0], "Anouk");
}

TEST_F(ProjectDocuments, AutosaveWritesARecoveryCopyAndNeverTheFile)
{
    docs.controller.setAutosaveDelay(2min);
    const QString path = projectFile("klas.zervik");
    const QByteArray before = bytes(path);
    ProjectDocument* d = open(path);
    const RecoveryStore store = docs.controller.recoveryStore();
    const QString copy = store.copyPath(RecoveryStore::keyForPath(path));
    rename(*d, 0, "Anouk");
    clock.advance(60s);
    rename(*d, 1, "Bram"); // the write already due takes this change along
    clock.advance(59s);
    EXPECT_FALSE(QFile::exists(copy));
    clock.advance(1s);
    docs.controller.waitForBackgroundSave(*d);
    EXPECT_EQ(names(MarkingDocument::fromFile(copy).project), (QStringList{"Anouk", "Bram"}));
    EXPECT_EQ(QJsonDocument::fromJson(bytes(store.recordPath(RecoveryStore::keyForPath(path))))["path"].toString(), path);
    EXPECT_EQ(bytes(path), before);
    EXPECT_TRUE(d->isEdited());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"klas.zervik"});

    // At most one write per two minutes after a change.
    clock.advance(10s);
    rename(*d, 0, "Anouk B.");
    clock.advance(119s);
    docs.controller.waitForBackgroundSave(*d);
    EXPECT_EQ(names(MarkingDocument::fromFile(copy).project)[0], "Anouk");
    clock.advance(1s);
    docs.controller.waitForBackgroundSave(*d);
    EXPECT_EQ(names(MarkingDocument::fromFile(copy).project)[0], "Anouk B.");

    // A save removes the copy and its record.
    ASSERT_TRUE(docs.controller.saveDocument(*d));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QDir(store.folder()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(names(MarkingDocument::fromFile(path).project), (QStringList{"Anouk B.", "Bram"}));
}

TEST_F(ProjectDocuments, AnUntitledDocumentIsAutosavedOnlyAsARecoveryCopy)
{
    docs.controller.setAutosaveDelay(10s);
    Document* d = docs.controller.openUntitledDocument(true);
    touch(d);
    clock.advance(20s);
    docs.controller.waitForBackgroundSave(*d);
    EXPECT_TRUE(d->isEdited());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    ASSERT_EQ(docs.controller.recoveryStore().untitledCopies().size(), 1);

    // The next launch offers it as a new document with changes.
    DocumentsFixture next;
    next.controller.setType(ProjectDocument::documentType());
    next.controller.setRecoveryFolder(docs.controller.recoveryStore().folder());
    next.controller.offerUntitledRecoveries();
    EXPECT_EQ(next.presenter.recoveryOffers, QStringList{"Naamloos (naamloos)"});
    ASSERT_EQ(next.controller.documents().size(), 1);
    auto* recovered = qobject_cast<ProjectDocument*>(next.controller.documents()[0]);
    EXPECT_EQ(recovered->project().className, QString("4b"));
    EXPECT_TRUE(recovered->isEdited());
    EXPECT_FALSE(recovered->filePath());
    EXPECT_EQ(next.windowing.shows, 1);
    // Once it is kept under a name, its copy goes.
    next.presenter.savePath = dir.filePath("hersteld");
    ASSERT_TRUE(next.controller.saveDocument(*recovered));
    EXPECT_TRUE(next.controller.recoveryStore().untitledCopies().isEmpty());

    // Deleting a new document removes its copy too.
    MarkingDocument changed = qobject_cast<ProjectDocument*>(d)->value();
    changed.project.className = QString("4c");
    qobject_cast<ProjectDocument*>(d)->write(changed);
    clock.advance(20s);
    docs.controller.waitForBackgroundSave(*d);
    ASSERT_EQ(docs.controller.recoveryStore().untitledCopies().size(), 1);
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
    EXPECT_TRUE(docs.controller.closeDocument(*d));
    EXPECT_TRUE(docs.controller.recoveryStore().untitledCopies().isEmpty());
}

TEST_F(ProjectDocuments, OpeningOffersANewerRecoveryCopy)
{
    docs.controller.setAutosaveDelay(2min);
    const QString path = projectFile("klas.zervik");
    const QByteArray before = bytes(path);
    // A run that changes the project and ends without closing it, as a killed one does.
    auto leaveACopy = [&] {
        DocumentsFixture killed;
        killed.controller.setType(ProjectDocument::documentType());
        killed.controller.setScheduler(&clock);
        killed.controller.setAutosaveDelay(2min);
        killed.controller.setRecoveryFolder(docs.recoveryFolder.path());
        ProjectDocument* d = nullptr;
        killed.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) {
            d = qobject_cast<ProjectDocument*>(r.document);
        });
        rename(*d, 0, "Anouk");
        clock.advance(2min);
        killed.controller.waitForBackgroundSave(*d);
    };
    docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
    const RecoveryStore store = docs.controller.recoveryStore();
    const QString copy = store.copyPath(RecoveryStore::keyForPath(path));

    struct Case {
        const char* name;
        DocumentPresenter::RecoveryChoice choice;
        QString firstName;
        bool edited;
        bool copyStays;
    };
    const Case cases[] = {
        {"Herstel", DocumentPresenter::RecoveryChoice::recover, "Anouk", true, true},
        {"Negeer", DocumentPresenter::RecoveryChoice::ignore, "Anouk de Vries", false, false},
    };
    for (const Case& c : cases) {
        leaveACopy();
        ASSERT_TRUE(QFile::exists(copy)) << c.name;
        docs.presenter.recoveryOffers.clear();
        docs.presenter.recoveryChoice = c.choice;
        ProjectDocument* d = open(path);
        ASSERT_TRUE(d) << c.name;
        EXPECT_EQ(docs.presenter.recoveryOffers, QStringList{"klas"}) << c.name;
        EXPECT_EQ(names(d->project())[0], c.firstName) << c.name;
        EXPECT_EQ(d->isEdited(), c.edited) << c.name;
        EXPECT_EQ(d->filePath(), path) << c.name;
        EXPECT_EQ(QFile::exists(copy), c.copyStays) << c.name;
        EXPECT_EQ(bytes(path), before) << c.name;
        docs.controller.closeDocument(*d); // "Niet bewaren" removes the copy
        EXPECT_FALSE(QFile::exists(copy)) << c.name;
        EXPECT_EQ(bytes(path), before) << c.name;
    }

    // A copy older than the file is not offered.
    leaveACopy();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    docs.presenter.recoveryOffers.clear();
    ProjectDocument* d = open(path);
    ASSERT_TRUE(d);
    EXPECT_TRUE(docs.presenter.recoveryOffers.isEmpty());
    EXPECT_FALSE(d->isEdited());
}

TEST_F(ProjectDocuments, AKilledRunLeavesTheFileAndTheNextOpenOffersItsChanges)
{
    const QString path = projectFile("klas.zervik");
    const QByteArray before = bytes(path);
    QProcess run;
    run.setStandardInputFile(QProcess::nullDevice());
    run.start(QCoreApplication::applicationFilePath(), {killedRunFlag, path, docs.recoveryFolder.path()});
    ASSERT_TRUE(run.waitForStarted());
    QByteArray said;
    while (!said.contains("ready") && run.waitForReadyRead(20000))
        said += run.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready")) << said.constData();
    run.kill(); // SIGKILL, before any save
    ASSERT_TRUE(run.waitForFinished());
    EXPECT_EQ(run.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(bytes(path), before);

    docs.presenter.recoveryChoice = DocumentPresenter::RecoveryChoice::recover;
    ProjectDocument* d = open(path);
    ASSERT_TRUE(d);
    EXPECT_EQ(docs.presenter.recoveryOffers, QStringList{"klas"});
    EXPECT_EQ(d->project().className, killedRunClassName);
    EXPECT_TRUE(d->isEdited());
    EXPECT_EQ(bytes(path), before);
}

// A window opened anyway while another app had the project open takes the project's lock once that
// app lets go, so that a later opener is asked in turn; it stops waiting when it closes or moves to
// another file first.
TEST_F(ProjectDocuments, AFileOpenedAnywayTakesItsLockOnceTheOtherAppLetsGo)
{
    const qint64 me = QCoreApplication::applicationPid();
    enum class Then { otherCloses, otherIsKilled, thisCloses, thisSavesElsewhere };
    const std::pair<const char*, Then> ways[] = {
        {"the other app closes it", Then::otherCloses},
        {"the other app is killed", Then::otherIsKilled},
        {"this window closes first", Then::thisCloses},
        {"this window is saved elsewhere first", Then::thisSavesElsewhere},
    };
    for (const auto& [way, then] : ways) {
        SCOPED_TRACE(way);
        const QString path = projectFile("klas.zervik");
        const QString lock = DocumentLock::lockPathFor(path);
        OtherApp other(path);
        ASSERT_TRUE(other.holds()) << other.said.constData();
        docs.presenter.inUseQuestions.clear();
        docs.presenter.inUseChoice = DocumentPresenter::InUseChoice::open;
        ProjectDocument* d = open(path);
        ASSERT_TRUE(d);
        ASSERT_EQ(docs.presenter.inUseQuestions.size(), 1);
        EXPECT_FALSE(docs.controller.fileLock(*d));
        // Tries again, and leaves the other's lock alone while it holds it.
        clock.advance(DocumentController::lockRetryInterval);
        EXPECT_FALSE(docs.controller.fileLock(*d));
        EXPECT_EQ(lockOwnerOf(path), other.process.processId());

        switch (then) {
        case Then::otherCloses:
            // Its lock file goes: taken at once, without waiting for the next try.
            other.letGo();
            EXPECT_TRUE(holdsWithin(10000, [&] { return docs.controller.fileLock(*d) != nullptr; }));
            break;
        case Then::otherIsKilled: {
            // Its lock file stays behind and nothing in the folder changes; the lock is taken the
            // moment it died, so that an app opening it right after is asked, before any next try.
            other.kill();
            ASSERT_TRUE(QFile::exists(lock));
            OtherApp next(path);
            EXPECT_EQ(next.said, "held " + QByteArray::number(me) + "\n");
            EXPECT_TRUE(holdsWithin(10000, [&] { return docs.controller.fileLock(*d) != nullptr; }));
            break;
        }
        case Then::thisCloses:
            ASSERT_TRUE(docs.controller.closeDocument(*d));
            other.letGo();
            settleEvents();
            clock.advance(DocumentController::lockRetryInterval);
            EXPECT_FALSE(QFile::exists(lock));
            continue;
        case Then::thisSavesElsewhere: {
            const QString copy = dir.filePath("klas kopie.zervik");
            docs.presenter.savePath = copy;
            ASSERT_TRUE(docs.controller.saveDocumentAs(*d));
            EXPECT_TRUE(docs.presenter.saveInUseQuestions.isEmpty());
            ASSERT_TRUE(docs.controller.fileLock(*d));
            EXPECT_EQ(lockOwnerOf(copy), me);
            other.letGo();
            settleEvents();
            clock.advance(DocumentController::lockRetryInterval);
            EXPECT_FALSE(QFile::exists(lock));
            EXPECT_EQ(lockOwnerOf(copy), me);
            ASSERT_TRUE(docs.controller.closeDocument(*d));
            EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(copy)));
            QFile::remove(copy);
            continue;
        }
        }
        EXPECT_EQ(lockOwnerOf(path), me);
        // A later opener learns that the project is open here.
        OtherApp later(path);
        EXPECT_EQ(later.said, "held " + QByteArray::number(me) + "\n");
        ASSERT_TRUE(docs.controller.closeDocument(*d));
        EXPECT_FALSE(QFile::exists(lock));
    }
}

// Saving in a file that another app has open would cost one of the two its work: asked first,
// cancelled unless the teacher saves anyway.
TEST_F(ProjectDocuments, SavingInAFileThatAnotherAppHasOpenAsksFirst)
{
    const QString mine = projectFile("a.zervik");
    const QString theirs = projectFile("b.zervik");
    const QByteArray theirBytes = bytes(theirs);
    OtherApp other(theirs);
    ASSERT_TRUE(other.holds()) << other.said.constData();
    ProjectDocument* d = open(mine);
    ASSERT_TRUE(d);
    touch(d);

    docs.presenter.savePath = dir.filePath("b"); // the panel adds the extension
    EXPECT_FALSE(docs.controller.saveDocumentAs(*d));
    ASSERT_EQ(docs.presenter.saveInUseQuestions.size(), 1);
    const auto& [document, use] = docs.presenter.saveInUseQuestions[0];
    EXPECT_EQ(document, "a");
    EXPECT_EQ(use.name, "b");
    EXPECT_EQ(use.user, DocumentLock::thisProcess().user);
    EXPECT_EQ(use.host, DocumentLock::thisProcess().host);
    EXPECT_TRUE(use.since.isValid());
    EXPECT_EQ(bytes(theirs), theirBytes);
    EXPECT_EQ(d->filePath(), mine);
    EXPECT_TRUE(d->isEdited());
    EXPECT_TRUE(docs.controller.fileLock(*d));
    EXPECT_TRUE(docs.presenter.saveErrors.isEmpty());

    // Saved anyway: written, and the other app's lock is taken once it lets go.
    docs.presenter.saveInUseChoice = DocumentPresenter::SaveInUseChoice::save;
    ASSERT_TRUE(docs.controller.saveDocumentAs(*d));
    EXPECT_EQ(docs.presenter.saveInUseQuestions.size(), 2);
    EXPECT_EQ(d->filePath(), theirs);
    EXPECT_FALSE(d->isEdited());
    EXPECT_EQ(MarkingDocument::fromFile(theirs).project.className, QStringLiteral("4b"));
    EXPECT_NE(bytes(theirs), theirBytes);
    EXPECT_FALSE(QFile::exists(DocumentLock::lockPathFor(mine)));
    EXPECT_FALSE(docs.controller.fileLock(*d));
    EXPECT_EQ(lockOwnerOf(theirs), other.process.processId());
    other.letGo();
    EXPECT_TRUE(holdsWithin(10000, [&] { return docs.controller.fileLock(*d) != nullptr; }));
    EXPECT_EQ(lockOwnerOf(theirs), QCoreApplication::applicationPid());

    // Its own file, or one nobody has open, asks nothing.
    touch(d);
    docs.presenter.savePath = theirs;
    ASSERT_TRUE(docs.controller.saveDocumentAs(*d));
    docs.presenter.savePath = dir.filePath("c.zervik");
    ASSERT_TRUE(docs.controller.saveDocumentAs(*d));
    EXPECT_EQ(docs.presenter.saveInUseQuestions.size(), 2);

    // Another window of this app has the file open: asked the same, and left alone when cancelled.
    const QString sibling = projectFile("e.zervik");
    ASSERT_TRUE(open(sibling));
    const QByteArray siblingBytes = bytes(sibling);
    rename(*d, 0, QStringLiteral("Anna de Vries"));
    docs.presenter.saveInUseChoice = DocumentPresenter::SaveInUseChoice::cancel;
    docs.presenter.savePath = sibling;
    EXPECT_FALSE(docs.controller.saveDocumentAs(*d));
    ASSERT_EQ(docs.presenter.saveInUseQuestions.size(), 3);
    const DocumentPresenter::FileInUse& here = docs.presenter.saveInUseQuestions[2].second;
    EXPECT_EQ(here.name, "e");
    EXPECT_EQ(here.user, DocumentLock::thisProcess().user);
    EXPECT_EQ(here.host, DocumentLock::thisProcess().host);
    EXPECT_TRUE(here.since.isValid());
    EXPECT_EQ(bytes(sibling), siblingBytes);
    EXPECT_EQ(d->filePath(), dir.filePath("c.zervik"));
    EXPECT_TRUE(d->isEdited());
}

// Under the lock's name someone may have put a link to the project or to another file, a FIFO, a
// device, a socket or a folder (anyone who may write in a shared folder can): opening the project
// and saving in a file beside it write none of it, never wait on it, and go without a lock.
TEST_F(ProjectDocuments, WhatStandsUnderTheLockNameIsNeitherWrittenNorWaitedFor)
{
    const bool asRoot = ::geteuid() == 0;
    const std::pair<const char*, Planted> kinds[] = {
        {"a hard link to the project", Planted::linkToProject}, {"a hard link to another file", Planted::linkToNotes},
        {"a FIFO", Planted::fifo},                               {"a socket", Planted::socket},
        {"a device node", Planted::device},                      {"a folder", Planted::folder},
    };
    for (const auto& [what, kind] : kinds) {
        for (const bool others : {false, true}) {
            SCOPED_TRACE(std::string(what) + (others ? ", another user's" : ", this user's"));
            if (others && !asRoot)
                continue;
            QTemporaryDir shared;
            ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
            const QString project = writeProjectFile(shared.filePath("klas.zervik"), classProject());
            ASSERT_EQ(::chmod(QFile::encodeName(project).constData(), 0666), 0);
            const QString notes = shared.filePath("aantekeningen.txt");
            {
                QFile f(notes);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("Maandag: proefwerk 4b nakijken.\n");
            }
            const QString target = shared.filePath("nieuw.zervik");
            const QString locks[] = {DocumentLock::lockPathFor(project), DocumentLock::lockPathFor(target)};
            bool planted = true;
            for (const QString& lock : locks) {
                planted = planted && plant(kind, lock, project, notes);
                if (others)
                    ASSERT_EQ(::lchown(QFile::encodeName(lock).constData(), otherUser, otherUser), 0);
            }
            if (!planted && kind == Planted::device)
                continue; // no device nodes can be made here
            ASSERT_TRUE(planted);
            const Standing before[] = {standingAt(locks[0]), standingAt(locks[1]), standingAt(project), standingAt(notes)};
            const auto untouched = [&] {
                EXPECT_EQ(standingAt(locks[0]), before[0]);
                EXPECT_EQ(standingAt(locks[1]), before[1]);
                EXPECT_EQ(standingAt(project), before[2]);
                EXPECT_EQ(standingAt(notes), before[3]);
            };

            // The app of another user, opening it there.
            if (others) {
                OtherApp user(project, thirdUser);
                EXPECT_EQ(user.said, "none\n");
                untouched();
            }

            ProjectDocument* d = nullptr;
            {
                FifoWatch watch(locks[0]);
                d = open(project);
                EXPECT_FALSE(watch.finish()) << "the open waited on the lock's name";
            }
            ASSERT_TRUE(d);
            EXPECT_TRUE(docs.presenter.openErrors.isEmpty());
            EXPECT_TRUE(docs.presenter.inUseQuestions.isEmpty());
            EXPECT_FALSE(docs.controller.fileLock(*d));
            clock.advance(DocumentController::lockRetryInterval); // the window tries again
            EXPECT_FALSE(docs.controller.fileLock(*d));
            untouched();

            touch(d);
            docs.presenter.savePath = target;
            bool saved = false;
            {
                FifoWatch watch(locks[1]);
                saved = docs.controller.saveDocumentAs(*d);
                EXPECT_FALSE(watch.finish()) << "the save as waited on the lock's name";
            }
            EXPECT_TRUE(saved);
            EXPECT_EQ(d->filePath(), target);
            EXPECT_TRUE(docs.presenter.saveInUseQuestions.isEmpty());
            EXPECT_TRUE(docs.presenter.saveErrors.isEmpty());
            untouched();
            ASSERT_TRUE(docs.controller.closeDocument(*d));
            settleEvents();
            untouched();
        }
    }
}

// In a shared folder with the sticky bit, a lock file that a killed app of one user left behind can
// be neither rewritten nor removed by the next user: that user's flock on it, through a read-only
// descriptor, is the lock, and a third user is asked, without a name (its lines are of the app that
// has gone).
TEST_F(ProjectDocuments, InAStickyFolderTheFlockOnAnotherUsersLockFileIsTheLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acts as other users, which needs root";
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString project = writeProjectFile(shared.filePath("klas.zervik"), classProject());
    const QString lock = DocumentLock::lockPathFor(project);
    {
        OtherApp first(project, otherUser);
        ASSERT_TRUE(first.holds()) << first.said.constData();
        first.kill();
    }
    ASSERT_EQ(standingAt(lock).owner, otherUser);
    const Standing left = standingAt(lock);

    OtherApp second(project, thirdUser);
    ASSERT_TRUE(second.holds()) << second.said.constData();
    EXPECT_EQ(standingAt(lock), left);
    OtherApp third(project, fourthUser);
    EXPECT_EQ(third.said, "held 0\n");

    // This app is asked the same before it reads anything.
    EXPECT_EQ(open(project), nullptr);
    ASSERT_EQ(docs.presenter.inUseQuestions.size(), 1);
    EXPECT_EQ(docs.presenter.inUseQuestions[0].name, "klas");
    EXPECT_TRUE(docs.presenter.inUseQuestions[0].user.isEmpty());
    EXPECT_TRUE(docs.presenter.inUseQuestions[0].host.isEmpty());

    // Let go, the lock file stays as it was (it is not this user's) and is free again.
    second.letGo();
    EXPECT_EQ(standingAt(lock), left);
    OtherApp fourth(project, fourthUser);
    EXPECT_TRUE(fourth.holds()) << fourth.said.constData();
}

// A lock file that this user may not read (another user's, mode 600 or 000) does not tell whether
// anyone holds it: the project may be open elsewhere, and the opener is asked without a name.
TEST_F(ProjectDocuments, ALockFileThatCannotBeReadSaysTheProjectMayBeOpenElsewhere)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acts as other users, which needs root";
    QTemporaryDir shared;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    const QString project = writeProjectFile(shared.filePath("klas.zervik"), classProject());
    const QString lock = DocumentLock::lockPathFor(project);
    for (const mode_t mode : {mode_t(0600), mode_t(0000)}) {
        SCOPED_TRACE(mode);
        OtherApp holder(project, otherUser);
        ASSERT_TRUE(holder.holds()) << holder.said.constData();
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), mode), 0);
        const Standing before = standingAt(lock);
        OtherApp opener(project, thirdUser);
        EXPECT_EQ(opener.said, "held 0\n");
        EXPECT_EQ(standingAt(lock), before);
        holder.letGo();
    }
}

// The file's name goes into the questions as one line that reads in its own direction, whatever
// characters the name holds.
TEST_F(ProjectDocuments, TheFileNameInTheQuestionsIsOneLineOfPlainText)
{
    const QString raw = QString::fromUtf8("4b \u202Eklas\u200B\n2025");
    const QString held = projectFile(raw + ".zervik");
    OtherApp other(held);
    ASSERT_TRUE(other.holds()) << other.said.constData();
    EXPECT_EQ(open(held), nullptr);
    ASSERT_EQ(docs.presenter.inUseQuestions.size(), 1);
    EXPECT_EQ(docs.presenter.inUseQuestions[0].name, "4b klas2025");

    ProjectDocument* d = open(projectFile("a.zervik"));
    ASSERT_TRUE(d);
    docs.presenter.savePath = held;
    EXPECT_FALSE(docs.controller.saveDocumentAs(*d));
    ASSERT_EQ(docs.presenter.saveInUseQuestions.size(), 1);
    EXPECT_EQ(docs.presenter.saveInUseQuestions[0].second.name, "4b klas2025");
}

TEST_F(ProjectDocuments, AnUnreadableRecoveryCopyIsReportedAndLeftAlone)
{
    docs.controller.setAutosaveDelay(2min);
    const QString path = projectFile("klas.zervik");
    const RecoveryStore store = docs.controller.recoveryStore();
    const QString key = RecoveryStore::keyForPath(path);
    store.writeRecord(key, path);
    {
        QFile f(store.copyPath(key));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"version":2,"students":[{"name":)");
    }
    {
        QFile f(store.copyPath(key));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    }
    const QByteArray damaged = bytes(store.copyPath(key));
    docs.presenter.recoveryChoice = DocumentPresenter::RecoveryChoice::recover;
    ProjectDocument* d = open(path);
    ASSERT_TRUE(d);
    ASSERT_EQ(docs.presenter.recoveryErrors.size(), 1);
    EXPECT_TRUE(docs.presenter.recoveryErrors[0].startsWith("klas: Het projectbestand is beschadigd"));
    EXPECT_EQ(names(d->project())[0], "Anouk de Vries");
    EXPECT_FALSE(d->isEdited());
    // Neither autosaving nor a save write over it.
    rename(*d, 0, "Anouk");
    clock.advance(2min);
    docs.controller.waitForBackgroundSave(*d);
    ASSERT_TRUE(docs.controller.saveDocument(*d));
    EXPECT_EQ(bytes(store.copyPath(key)), damaged);
}
TEST_F(ProjectDocuments, TheOpenPanelOpensEveryChosenFileAndReportsFailures)
{
    const QString a = projectFile("a.zervik");
    docs.presenter.openChoice.paths = {a, dir.filePath("ontbreekt.zervik")};
    docs.controller.openDocumentWithPanel();
    EXPECT_EQ(docs.controller.documents().size(), 1);
    ASSERT_EQ(docs.presenter.openErrors.size(), 1);
    EXPECT_TRUE(docs.presenter.openErrors[0].contains("ontbreekt.zervik"));
    docs.presenter.openChoice = {{}, true};
    docs.controller.openDocumentWithPanel();
    EXPECT_EQ(docs.controller.documents().size(), 2);
    EXPECT_FALSE(docs.controller.documents()[1]->filePath());
}

TEST_F(ProjectDocuments, ReadsInTheBackgroundAndTellsItsProgress)
{
    docs.controller.setReadsInBackground(true);
    const QString path = projectFile("klas.zervik");
    QSignalSpy started(&docs.controller, &DocumentController::readStarted);
    QSignalSpy progressed(&docs.controller, &DocumentController::readProgressed);
    QSignalSpy finished(&docs.controller, &DocumentController::readFinished);
    Document* opened = nullptr;
    docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
    EXPECT_TRUE(docs.controller.hasPendingOpens());
    EXPECT_EQ(started.size(), 1);
    for (int i = 0; i < 400 && !opened; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
        clock.advance(DocumentController::readProgressInterval);
    }
    ASSERT_TRUE(opened);
    EXPECT_FALSE(docs.controller.hasPendingOpens());
    EXPECT_EQ(docs.windowing.shows, 1);
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), path);
    ASSERT_GE(progressed.size(), 1);
    double last = -1;
    for (const auto& p : progressed) {
        EXPECT_GE(p[1].toDouble(), last);
        last = p[1].toDouble();
    }
    EXPECT_EQ(clock.pendingCount(), 0);
}

namespace {

// Holds a document's writes until released, and tells which thread they ran on.
struct WriteGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool fail = false;
    int started = 0;
    int active = 0;
    int mostActive = 0;
    QThread* thread = nullptr;

    void pass()
    {
        std::unique_lock lock(mutex);
        ++started;
        mostActive = std::max(mostActive, ++active);
        thread = QThread::currentThread();
        changed.notify_all();
        // Held on a worker only: a write on the UI thread would never be released.
        if (thread != QCoreApplication::instance()->thread())
            changed.wait(lock, [this] { return open; });
        --active;
        if (fail)
            throw DocumentError(QStringLiteral("De schijf is vol."));
    }
    bool waitStarted(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return started >= count; });
    }
    void release(bool failing = false)
    {
        std::lock_guard lock(mutex);
        open = true;
        fail = failing;
        changed.notify_all();
    }
    void close()
    {
        std::lock_guard lock(mutex);
        open = false;
    }
};

class GatedTextDocument final : public Document {
public:
    explicit GatedTextDocument(std::shared_ptr<WriteGate> gate) : gate_(std::move(gate)) {}
    QString text;

    void edit(const QString& to)
    {
        struct Set final : QUndoCommand {
            GatedTextDocument* d;
            QString before, after;
            void redo() override { d->text = after; }
            void undo() override { d->text = before; }
        };
        auto* command = new Set;
        command->d = this;
        command->before = text;
        command->after = to;
        undoStack().push(command);
    }
    std::function<void(const QString& path)> makeWriter() const override
    {
        return [gate = gate_, text = text](const QString& path) {
            gate->pass();
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0)
                throw DocumentError(QStringLiteral("Het bestand kan niet worden bewaard."));
        };
    }

private:
    std::shared_ptr<WriteGate> gate_;
};

class GatedSaves : public ::testing::Test {
protected:
    GatedSaves() : finished(&docs.controller, &DocumentController::saveFinished)
    {
        DocumentType type;
        type.identifier = QStringLiteral("test.text");
        type.extension = QStringLiteral("txt");
        type.makeUntitled = [gate = gate] { return std::make_unique<GatedTextDocument>(gate); };
        docs.controller.setType(type);
        docs.controller.setAutosaveDelay(0ms);
        doc = static_cast<GatedTextDocument*>(docs.controller.openUntitledDocument(true));
        doc->setFilePath(dir.filePath("klas.txt"));
        doc->edit("a");
    }
    ~GatedSaves() override { gate->release(); } // a held write would keep the controller waiting
    QByteArray file() const
    {
        QFile f(dir.filePath("klas.txt"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    std::shared_ptr<WriteGate> gate = std::make_shared<WriteGate>();
    QTemporaryDir dir;
    DocumentsFixture docs;
    GatedTextDocument* doc = nullptr;
    QSignalSpy finished;
};

} // namespace

TEST_F(GatedSaves, ASaveWritesOnAWorkerAndMarksSavedOnlyOnceWritten)
{
    docs.controller.startSave(*doc);
    ASSERT_TRUE(gate->waitStarted(1));
    EXPECT_NE(gate->thread, QThread::currentThread());
    EXPECT_TRUE(docs.controller.isSaving(*doc));
    QCoreApplication::processEvents();
    EXPECT_TRUE(doc->isEdited());
    EXPECT_TRUE(finished.isEmpty());

    gate->release();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.first().at(1).toBool(), true);
    EXPECT_FALSE(doc->isEdited());
    EXPECT_FALSE(docs.controller.isSaving(*doc));
    EXPECT_EQ(file(), "a");
    EXPECT_TRUE(docs.presenter.saveErrors.isEmpty());
}

TEST_F(GatedSaves, AnEditDuringTheWriteLeavesTheDocumentChanged)
{
    docs.controller.startSave(*doc);
    ASSERT_TRUE(gate->waitStarted(1));
    doc->edit("b");
    gate->release();
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(file(), "a");
    EXPECT_TRUE(doc->isEdited());
    // Neither the written state nor the one before it is the file's any more.
    doc->undoStack().undo();
    EXPECT_TRUE(doc->isEdited());
    doc->undoStack().undo();
    EXPECT_TRUE(doc->isEdited());
}

TEST_F(GatedSaves, AFailedWriteIsReportedAndLeavesTheDocumentChanged)
{
    docs.controller.startSave(*doc);
    gate->release(true);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.first().at(1).toBool(), false);
    EXPECT_EQ(docs.presenter.saveErrors.size(), 1);
    EXPECT_TRUE(doc->isEdited());
    EXPECT_FALSE(QFile::exists(dir.filePath("klas.txt")));
}

TEST_F(GatedSaves, ASecondSaveFollowsTheOneUnderWay)
{
    docs.controller.startSave(*doc);
    ASSERT_TRUE(gate->waitStarted(1));
    doc->edit("b");
    docs.controller.startSave(*doc);
    gate->release();
    while (finished.size() < 2)
        ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(gate->started, 2);
    EXPECT_EQ(gate->mostActive, 1);
    EXPECT_EQ(file(), "b");
    EXPECT_FALSE(doc->isEdited());
}

TEST_F(GatedSaves, ClosingWithBewaarClosesOnlyOnceTheWriteSucceeded)
{
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "succeeding");
        gate->close();
        docs.presenter.saveChoices = {DocumentPresenter::SaveChoice::save};
        docs.presenter.failedSaveChoice = DocumentPresenter::FailedSaveChoice::cancel;
        // Seen while the write is held: the document still open and changed.
        bool openWhileWriting = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(gate->waitStarted(failing ? 2 : 1));
            openWhileWriting = docs.controller.documents().contains(doc) && doc->isEdited();
            gate->release(failing);
        });
        if (failing) {
            doc = static_cast<GatedTextDocument*>(docs.controller.openUntitledDocument(true));
            doc->setFilePath(dir.filePath("weg/klas.txt"));
            doc->edit("c");
        }
        const bool closed = docs.controller.closeDocument(*doc);
        EXPECT_TRUE(openWhileWriting);
        EXPECT_EQ(closed, !failing);
        EXPECT_EQ(docs.controller.hasDocuments(), failing);
        EXPECT_EQ(docs.presenter.failedSaveQuestions, failing ? 1 : 0);
        if (failing)
            EXPECT_TRUE(doc->isEdited());
        else
            EXPECT_EQ(file(), "a");
    }
}

namespace DocumentLockTest {

mode_t lockFileMode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The umask of the test while it lives.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous); }
    mode_t previous;
};

} // namespace DocumentLockTest

// Another user's app must be able to read who has the file open, also when this user's umask
// closes new files to others.
TEST(DocumentLocks, TheLockFileIsReadableForEveryoneWhateverTheUmask)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("4b.zervik");
    const QString lockFile = DocumentLock::lockPathFor(file);
    const DocumentLockTest::ScopedUmask closed(077);
    {
        DocumentLock::Attempt attempt = DocumentLock::take(file);
        ASSERT_TRUE(attempt.lock);
        EXPECT_EQ(DocumentLockTest::lockFileMode(lockFile), mode_t(0644));
    }
    EXPECT_FALSE(QFile::exists(lockFile));

    // A stale lock file of an earlier run, closed to others, is opened up when it is taken over.
    {
        QFile stale(lockFile);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("user=anna\nhost=elders\npid=12\n");
        stale.close();
        ASSERT_TRUE(stale.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    DocumentLock::Attempt attempt = DocumentLock::take(file);
    ASSERT_TRUE(attempt.lock);
    EXPECT_EQ(DocumentLockTest::lockFileMode(lockFile), mode_t(0644));
    EXPECT_EQ(DocumentLock::decode([&] {
                  QFile f(lockFile);
                  f.open(QIODevice::ReadOnly);
                  return f.readAll();
              }()).pid,
              DocumentLock::thisProcess().pid);
}

// Every name a folder takes has a lock file: ".~lock.NAME#" while that fits in 255 bytes, else the
// name's start (cut between characters) and a digest of the whole name, another for every other
// name and the same wherever the folder is mounted (another computer's copy of the app reaches a
// shared folder by another path).
TEST(DocumentLocks, EveryNameAFolderTakesHasALockFileOfItsOwn)
{
    QTemporaryDir dir;
    const auto lockName = [&](const QString& name) { return QFileInfo(DocumentLock::lockPathFor(dir.filePath(name))).fileName(); };
    const auto bytes = [](const QString& name) { return QFile::encodeName(name).size(); };
    const QString accents = QString(120, QChar(0x00E9)); // 240 bytes
    EXPECT_EQ(lockName("4b.zervik"), ".~lock.4b.zervik#");
    const QString longest = "a" + accents.left(119) + "b.zervik"; // 247 bytes: as ever
    ASSERT_EQ(bytes(longest), 247);
    EXPECT_EQ(lockName(longest), ".~lock." + longest + "#");
    QSet<QString> locks;
    for (const QString& name : {"a" + accents + ".zervik", "b" + accents + ".zervik", "a" + accents + "x.zervik",
                                accents + "x" + accents.left(3) + ".zervik"}) {
        SCOPED_TRACE(bytes(name));
        ASSERT_GE(bytes(name), 248);
        ASSERT_LE(bytes(name), 255);
        const QString lock = lockName(name);
        EXPECT_LE(bytes(lock), 255);
        EXPECT_TRUE(lock.startsWith(".~lock." + name.left(100))) << lock.toStdString();
        EXPECT_TRUE(lock.endsWith('#'));
        EXPECT_FALSE(lock.contains(QChar::ReplacementCharacter)) << "cut inside a character";
        EXPECT_EQ(QFileInfo(DocumentLock::lockPathFor(dir.filePath("elders/" + name))).fileName(), lock);
        locks.insert(lock);
        // It is a lock like any other: held, it is seen from elsewhere.
        const QString file = dir.filePath(name);
        QFile(file).open(QIODevice::WriteOnly);
        DocumentLock::Attempt attempt = DocumentLock::take(file);
        ASSERT_TRUE(attempt.lock);
        EXPECT_TRUE(QFile::exists(DocumentLock::lockPathFor(file)));
    }
    EXPECT_EQ(locks.size(), 4);
}

// The fields of a lock file end up in a sentence of the app's own: a control that turns the
// direction of the text after it would turn that sentence around, and an invisible character would
// make one name read as another ("al\u200Bice" as "alice"), so neither survives; letters of any
// script do.
TEST(DocumentLocks, DirectionControlsAndInvisibleCharactersInAFieldAreDropped)
{
    const struct {
        const char* name;
        char32_t control;
    } controls[] = {
        {"left-to-right mark", 0x200E},        {"right-to-left mark", 0x200F},
        {"left-to-right embedding", 0x202A},   {"right-to-left embedding", 0x202B},
        {"pop directional formatting", 0x202C}, {"left-to-right override", 0x202D},
        {"right-to-left override", 0x202E},    {"left-to-right isolate", 0x2066},
        {"right-to-left isolate", 0x2067},     {"first strong isolate", 0x2068},
        {"pop directional isolate", 0x2069},   {"arabic letter mark", 0x061C},
        {"zero width space", 0x200B},          {"zero width non-joiner", 0x200C},
        {"zero width joiner", 0x200D},         {"word joiner", 0x2060},
        {"invisible times", 0x2062},           {"invisible plus", 0x2064},
        {"byte order mark", 0xFEFF},           {"soft hyphen", 0x00AD},
        {"language tag", 0xE0001},             {"tag letter a", 0xE0061},
        // Default-ignorable code points of other categories: they draw nothing either.
        {"combining grapheme joiner", 0x034F}, {"hangul choseong filler", 0x115F},
        {"hangul jungseong filler", 0x1160},   {"khmer vowel inherent aq", 0x17B4},
        {"khmer vowel inherent aa", 0x17B5},   {"mongolian free variation selector one", 0x180B},
        {"mongolian vowel separator", 0x180E}, {"mongolian free variation selector four", 0x180F},
        {"reserved U+2065", 0x2065},           {"hangul filler", 0x3164},
        {"variation selector 1", 0xFE00},      {"variation selector 16", 0xFE0F},
        {"halfwidth hangul filler", 0xFFA0},   {"reserved U+FFF0", 0xFFF0},
        {"shorthand format letter overlap", 0x1BCA0}, {"musical symbol begin beam", 0x1D173},
        {"reserved tag U+E0000", 0xE0000},     {"variation selector 17", 0xE0100},
        {"reserved U+E0FFF", 0xE0FFF},
    };
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        QString c;
        if (QChar::requiresSurrogates(control))
            c = QString(QChar(QChar::highSurrogate(control))) + QChar(QChar::lowSurrogate(control));
        else
            c = QChar(char16_t(control));
        ASSERT_FALSE(c.isEmpty());
        const QByteArray written = ("user=an" + c + "na\nhost=" + c + "lokaal-12" + c + "\npid=7\n").toUtf8();
        const DocumentLock::Owner read = DocumentLock::decode(written);
        EXPECT_EQ(read.user, "anna");
        EXPECT_EQ(read.host, "lokaal-12");
        EXPECT_EQ(read.pid, 7);

        DocumentLock::Owner mine;
        mine.user = "jan" + c + "ssen";
        mine.host = "pc" + c;
        EXPECT_FALSE(QString::fromUtf8(DocumentLock::encode(mine)).contains(c));
    }

    // The braille blank draws an empty cell: it reads as the space it looks like, and a field of
    // nothing else is empty.
    const DocumentLock::Owner blank = DocumentLock::decode(QString::fromUtf8("user=an\u2800na\nhost=\u2800\u2800\n").toUtf8());
    EXPECT_EQ(blank.user, "an na");
    EXPECT_EQ(blank.host, "");

    // The cut at 200 characters never leaves half of a character outside the basic plane.
    const QString face = QString::fromUtf8("\U0001F600");
    const DocumentLock::Owner cut = DocumentLock::decode(("user=" + QString(199, QLatin1Char('a')) + face + "\n").toUtf8());
    EXPECT_EQ(cut.user, QString(199, QLatin1Char('a')));
    const DocumentLock::Owner whole = DocumentLock::decode(("user=" + QString(198, QLatin1Char('a')) + face + "\n").toUtf8());
    EXPECT_EQ(whole.user, QString(198, QLatin1Char('a')) + face);

    const QString arabic = QString::fromUtf8("علي");
    const DocumentLock::Owner kept = DocumentLock::decode(("user=" + arabic + "\nhost=Zoë-laptop\n").toUtf8());
    EXPECT_EQ(kept.user, arabic);
    EXPECT_EQ(kept.host, QString::fromUtf8("Zoë-laptop"));
}
