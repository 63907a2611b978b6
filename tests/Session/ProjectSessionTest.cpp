/*
 * Checks how a ProjectSession records the open projects in the preferences, restores them at
 * launch, decides on the open panel and keeps a workspace position per file. Delayed work sits on
 * the manual clock and runs when a test advances it or calls runDue(), so the tests can look just
 * before and just after a deadline. A quit starts with prepareToQuit() and ends in either
 * cancelQuit() or applicationWillTerminate(), and what happens between the two decides which list
 * is stored.
 */
#include "Zervikon/Session/ProjectSession.h"

#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

class Session : public ::testing::Test {
protected:
    Session() : session(prefs, &docs.controller, &windows, &clock) {}

    // Writes a real file in the temporary directory. The QFile closes when the function returns,
    // so the contents are on disk before the path is used.
    QString file(const QString& name, const QString& text = QStringLiteral("x"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
        return path;
    }
    // The callback writes into a local, so it has to run before openDocument returns; this fixture
    // does not switch on background reading. The result is null when no document came of it.
    Document* open(const QString& path)
    {
        Document* out = nullptr;
        docs.controller.openDocument(path, true, [&](const DocumentController::OpenResult& r) { out = r.document; });
        return out;
    }
    QStringList stored() const { return prefs.stringListValue(ProjectSession::openProjectPathsKey).value_or(QStringList{"<none>"}); }

    QTemporaryDir dir;
    Preferences prefs;
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    ProjectSession session;
};

} // namespace

TEST_F(Session, RestoresStoredProjectsInOrderAndDropsMissingOnes)
{
    const QString a = file("a.txt"), c = file("c.txt");
    // b.txt is only a path and is never created, so it is the missing one. It must drop out
    // without an error message, and the stored list is rewritten without it.
    prefs.setValue(ProjectSession::openProjectPathsKey, QStringList{a, dir.filePath("b.txt"), c});
    session.restoreOnLaunch();
    EXPECT_TRUE(session.isPresentingStartupUI());
    // The restore is due at 200 ms: nothing is open at 199, and one millisecond more opens both
    // files.
    clock.advance(199ms);
    EXPECT_FALSE(docs.controller.hasDocuments());
    clock.advance(1ms);
    ASSERT_EQ(docs.controller.documents().size(), 2);
    EXPECT_EQ(*docs.controller.documents()[0]->filePath(), a);
    EXPECT_EQ(*docs.controller.documents()[1]->filePath(), c);
    EXPECT_TRUE(docs.presenter.openErrors.isEmpty());
    EXPECT_EQ(stored(), (QStringList{a, c}));
    clock.runDue();
    EXPECT_EQ(docs.presenter.openPanels, 0);
    EXPECT_FALSE(session.isPresentingStartupUI());
}

TEST_F(Session, AFileOpenedAtLaunchWinsOverTheStoredList)
{
    const QString a = file("a.txt"), finder = file("finder.txt");
    prefs.setValue(ProjectSession::openProjectPathsKey, QStringList{a});
    session.restoreOnLaunch();
    // Opened before the 200 ms are over, so the restore finds a document and leaves a.txt closed.
    open(finder);
    // While the restore runs, window changes leave the list alone.
    session.projectWindowsChanged();
    EXPECT_EQ(stored(), QStringList{a});
    clock.advance(200ms);
    EXPECT_EQ(docs.controller.documents().size(), 1);
    EXPECT_EQ(stored(), QStringList{finder});
}

TEST_F(Session, OpenPanelShowsOnALaterTurnOnlyWhenDue)
{
    session.restoreOnLaunch();
    clock.advance(200ms);
    EXPECT_TRUE(session.isPresentingStartupUI()); // requested
    EXPECT_EQ(docs.presenter.openPanels, 0);
    clock.runDue();
    EXPECT_EQ(docs.presenter.openPanels, 1);
    EXPECT_EQ(stored(), QStringList{}); // an empty list is written too

    struct Case {
        const char* name;
        std::function<void()> set;
    };
    QObject key;
    const Case blocked[] = {
        {"inactive", [&] { windows.active = false; }},
        {"modal", [&] { windows.modal = true; }},
        {"sheet", [&] { windows.key = &key; windows.sheets.insert(&key); }},
        {"file panel", [&] { windows.filePanel = true; }},
    };
    for (const auto& c : blocked) {
        FakeWindowSystem fresh;
        // Each case starts from a clean window state, so one condition at a time blocks the panel.
        // Assigning into windows keeps its address, which the session holds.
        windows = fresh;
        c.set();
        session.showOpenPanelIfNeeded();
        clock.runDue();
        // The count stays at 1, the panel shown earlier in this test.
        EXPECT_EQ(docs.presenter.openPanels, 1) << c.name;
    }
    // The conditions are checked again when the panel's turn comes.
    windows = FakeWindowSystem();
    session.showOpenPanelIfNeeded();
    // Set after the request and before its turn, so only the second check can stop the panel.
    windows.modal = true;
    clock.runDue();
    EXPECT_EQ(docs.presenter.openPanels, 1);
}

TEST_F(Session, CancelledQuitRewritesTheListAndALaterQuitRecordsAgain)
{
    const QString a = file("a.txt"), b = file("b.txt");
    open(a);
    Document* second = open(b);
    session.projectWindowsChanged();
    EXPECT_EQ(stored(), (QStringList{a, b}));

    session.prepareToQuit();
    docs.controller.closeDocument(*second); // closed during the review
    session.cancelQuit();
    // Cancelling writes the list from what is still open, and b was closed in the meantime.
    EXPECT_EQ(stored(), QStringList{a});

    Document* again = open(b);
    session.prepareToQuit();
    // The window of b closes during the review: the record keeps it.
    QObject* window = again->windows().first();
    // The closing window is reported while its document is still open, the order the beforeClose
    // hook in the next test follows. Since a quit is under way, the list recorded for it keeps b.
    session.projectWindowsChanged(window);
    docs.controller.closeDocument(*again);
    session.applicationWillTerminate();
    EXPECT_EQ(stored(), (QStringList{a, b}));
    EXPECT_TRUE(session.isTerminating());
    session.showOpenPanelIfNeeded();
    clock.runDue();
    EXPECT_EQ(docs.presenter.openPanels, 0);
}

TEST_F(Session, ANewProjectSavedDuringTheReviewIsRecordedUnderItsNewPath)
{
    Document* fresh = docs.controller.openUntitledDocument(true);
    static_cast<TextDocument*>(fresh)->setText("nieuw");
    session.projectWindowsChanged();
    EXPECT_EQ(stored(), QStringList{}); // a never-saved project is never listed
    session.prepareToQuit();
    // The presenter answers the review with save and supplies the path. The project had none when
    // the quit began, so the record must take up the path it gets during the review.
    docs.presenter.keepChoice = DocumentPresenter::KeepChoice::save;
    docs.presenter.savePath = dir.filePath("nieuw.txt");
    docs.windowing.beforeClose = [&](QObject* w) { session.projectWindowsChanged(w); };
    ASSERT_TRUE(docs.controller.reviewUnsavedDocuments());
    session.applicationWillTerminate();
    EXPECT_EQ(stored(), QStringList{dir.filePath("nieuw.txt")});
}

TEST_F(Session, QuitDuringTheRestoreKeepsTheStoredList)
{
    prefs.setValue(ProjectSession::openProjectPathsKey, QStringList{file("a.txt")});
    session.restoreOnLaunch();
    // The clock is never advanced, so the restore has not run and nothing is open. Recording that
    // state would replace the stored path with an empty list.
    session.prepareToQuit();
    session.applicationWillTerminate();
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(Session, PathsAreStandardizedWithoutRepeats)
{
    // The first and third path both come down to /tmp/x/a.txt and are kept once, in the place of
    // the first. The nullopt of a project without a file is skipped.
    session.remember({QString("/tmp/x/./a.txt"), std::nullopt, QString("/tmp/x/y/../a.txt"), QString("/tmp/b.txt")});
    EXPECT_EQ(stored(), (QStringList{"/tmp/x/a.txt", "/tmp/b.txt"}));
}

TEST_F(Session, WorkspacePositionsAreWrittenOnceAfterABurst)
{
    ProjectWorkspaceResume r;
    r.step = WorkStep::linking;
    session.rememberWorkspace(r, QString("/tmp/a.txt"));
    clock.advance(100ms);
    r.step = WorkStep::marking;
    // Starts the wait of 350 ms again. At 100 + 349 = 449 ms the first call's wait would long be
    // over, yet nothing is written; one millisecond later a single write holds the last position.
    session.rememberWorkspace(r, QString("/tmp/a.txt"));
    clock.advance(349ms);
    EXPECT_FALSE(prefs.contains(ProjectSession::workspacePositionsKey));
    clock.advance(1ms);
    ASSERT_TRUE(prefs.contains(ProjectSession::workspacePositionsKey));
    // Removing the key makes a later write visible: it can only come back if the session writes
    // again.
    prefs.remove(ProjectSession::workspacePositionsKey);
    session.rememberWorkspace(r, QString("/tmp/a.txt")); // equal: nothing to write
    EXPECT_EQ(clock.pendingCount(), 0);
    r.sidebarVisible = true;
    session.rememberWorkspace(r, QString("/tmp/a.txt"));
    session.flushWorkspacePositions(); // the window closes: at once
    EXPECT_TRUE(prefs.contains(ProjectSession::workspacePositionsKey));
    // The lookup standardizes its path too, so the spelling with "./" finds the same entry.
    EXPECT_EQ(session.workspaceResume(QString("/tmp/./a.txt")), r);
    // Without a file path there is nothing to store the position under, so no write is queued.
    session.rememberWorkspace(r, std::nullopt);
    EXPECT_EQ(clock.pendingCount(), 0);
}

// One stored position that does not decode must cost neither the others nor itself.
TEST_F(Session, AnUndecodablePositionKeepsTheOthers)
{
    // One entry that decodes, one with an unknown step and one that is a number instead of an
    // object.
    const QByteArray stored =
        R"({"/tmp/good.txt":{"step":"analysis","positions":{}},"/tmp/bad.txt":{"step":"nowhere","positions":{}},"/tmp/odd.txt":7})";
    prefs.setValue(ProjectSession::workspacePositionsKey, stored);
    ASSERT_TRUE(session.workspaceResume(QString("/tmp/good.txt")));
    EXPECT_EQ(session.workspaceResume(QString("/tmp/good.txt"))->step, WorkStep::analysis);
    EXPECT_FALSE(session.workspaceResume(QString("/tmp/bad.txt")));

    ProjectWorkspaceResume r;
    r.step = WorkStep::discussion;
    session.rememberWorkspace(r, QString("/tmp/new.txt"));
    session.flushWorkspacePositions();
    const QJsonObject written = QJsonDocument::fromJson(*prefs.dataValue(ProjectSession::workspacePositionsKey)).object();
    // The three stored entries and the new one. Those that could not be decoded are written back
    // as they were read, the 7 included.
    EXPECT_EQ(written.size(), 4);
    EXPECT_EQ(written["/tmp/good.txt"].toObject()["step"].toString(), "analysis");
    EXPECT_EQ(written["/tmp/bad.txt"].toObject()["step"].toString(), "nowhere");
    EXPECT_EQ(written["/tmp/odd.txt"].toInt(), 7);
    EXPECT_EQ(written["/tmp/new.txt"].toObject()["step"].toString(), "discussion");
}

TEST_F(Session, DataThatIsNoObjectReadsAsEmptyAndIsReplaced)
{
    // An array that is never closed, so it does not parse as JSON at all.
    prefs.setValue(ProjectSession::workspacePositionsKey, QByteArray("[1,2"));
    EXPECT_FALSE(session.workspaceResume(QString("/tmp/a.txt")));
    // Even a default position is written here, because no position is known for this path yet.
    session.rememberWorkspace(ProjectWorkspaceResume(), QString("/tmp/a.txt"));
    session.flushWorkspacePositions();
    EXPECT_TRUE(QJsonDocument::fromJson(*prefs.dataValue(ProjectSession::workspacePositionsKey)).isObject());
}
