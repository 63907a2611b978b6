/*
 * Drives a queue of launch requests with fake windows, a manual clock and real temporary files. A
 * request enters through add() and takes effect only when the clock runs, so the tests step time
 * by hand and then read the outcome from the document controller, the fake presenter and the count
 * of raises. While a modal window, a file panel or a quit is in the way, files stay queued for a
 * later retry. The last test checks the desktop entry in the source tree.
 */
#include "Zervikon/App/LaunchRequests.h"
#include "tests/support/Fakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace LaunchRequestsTest {

class Requests : public ::testing::Test {
protected:
    Requests() : requests(docs.controller, windows, clock)
    {
        requests.bringToFront = [this] { ++raised; };
    }
    QString file(const QString& name, const QByteArray& text = "tekst")
    {
        // The local QFile flushes and closes as it goes out of scope, so the text is on disk by
        // the time the caller uses the path.
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return f.fileName();
    }
    DocumentsFixture docs;
    FakeWindowSystem windows;
    ManualScheduler clock;
    // Members are built in declaration order, so docs, windows and clock must stay above requests,
    // which receives them in its constructor.
    LaunchRequests requests;
    QTemporaryDir dir;
    int raised = 0;
};

} // namespace LaunchRequestsTest

using namespace LaunchRequestsTest;

TEST_F(Requests, FilesOpenAsIfChosenInTheOpenPanelAndAnOpenOneComesToTheFront)
{
    const QString a = file("a.txt"), b = file("b.txt"), bad = file("kapot.txt", "BAD");
    requests.add({a, b, bad});
    EXPECT_FALSE(docs.controller.hasDocuments()); // on a later turn
    clock.runDue();
    ASSERT_EQ(docs.controller.documents().size(), 2);
    EXPECT_EQ(docs.windowing.shows, 2);
    EXPECT_EQ(docs.presenter.openErrors, QStringList{bad + ": beschadigd"});

    requests.add({a});
    clock.runDue();
    EXPECT_EQ(docs.controller.documents().size(), 2);
    EXPECT_EQ(docs.controller.documentForPath(a)->windows().size(), 1);
    // Two shows for the new documents plus one for a.txt, whose existing window is shown again.
    EXPECT_EQ(docs.windowing.shows, 3);
    EXPECT_EQ(docs.presenter.openPanels, 0);
}

TEST_F(Requests, ALaunchWithoutFilesShowsTheOpenPanel)
{
    docs.presenter.openChoice.paths = {file("gekozen.txt")};
    requests.add({});
    requests.add({});
    clock.runDue();
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(docs.presenter.openPanels, 1);
    clock.runDue(); // one launch per turn
    EXPECT_EQ(docs.presenter.openPanels, 2);
    EXPECT_EQ(raised, 2);
    // Both panels return the same path, so the second choice finds its document already open and
    // the count stays at one.
    EXPECT_EQ(docs.controller.documents().size(), 1);
    EXPECT_EQ(requests.pendingCount(), 0);
}

TEST_F(Requests, FilesWaitWhileAModalWindowOrFilePanelShows)
{
    const QString a = file("a.txt");
    bool quitting = false; // a quit reviews the unsaved documents, between its questions too
    requests.isQuitting = [&] { return quitting; };
    for (bool* blocking : {&windows.modal, &windows.filePanel, &quitting}) {
        *blocking = true;
        requests.add({a});
        requests.add({}); // the dialog in front is what the user sees
        clock.runDue();
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(docs.presenter.openPanels, 0);
        // The launch without files is used up by raising the app; only the one with a.txt stays
        // queued.
        EXPECT_EQ(requests.pendingCount(), 1);
        clock.advance(LaunchRequests::retryInterval);
        EXPECT_FALSE(docs.controller.hasDocuments());
        *blocking = false;
        clock.advance(LaunchRequests::retryInterval);
        EXPECT_EQ(docs.controller.documents().size(), 1);
        EXPECT_EQ(requests.pendingCount(), 0);
        EXPECT_EQ(docs.presenter.openPanels, 0);
        // The next round must start without documents, or its hasDocuments check would fail.
        docs.controller.closeDocument(*docs.controller.documents().first());
        raised = 0;
    }

    // A quit that goes on takes the waiting files along, each once; none opens here after that.
    const QString b = file("b.txt");
    quitting = true;
    requests.add({a, b});
    requests.add({b});
    clock.runDue();
    EXPECT_EQ(requests.takeFiles(), (QStringList{a, b}));
    EXPECT_EQ(requests.pendingCount(), 0);
    clock.advance(LaunchRequests::retryInterval);
    EXPECT_FALSE(docs.controller.hasDocuments());
}

TEST(DesktopEntry, TheFileManagerHandsItsFilesToTheApp)
{
    QFile entry(QStringLiteral(ZERVIKON_SOURCE_DIR "/resources/linux/nl.velmora.zervikon.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList exec;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(QLatin1String("Exec=")))
            exec << line.mid(5);
    }
    // Comparing the whole list also demands exactly one Exec line; %F lets the launcher pass
    // several files to one process.
    EXPECT_EQ(exec, QStringList{"zervikon %F"});
}
