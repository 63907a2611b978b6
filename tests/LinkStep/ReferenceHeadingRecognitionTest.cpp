/*
 * Checks a heading search that runs in the background and hands its result back to the window
 * later. A start takes the questions to a recognizer, whose findings go through a merger into the
 * project and into the window state, after which `finished` reports whether they were stored. The
 * fixture replaces recognizer and merger with simple functions and holds the search open with a
 * flag, so a test can change or cancel things while it runs.
 */
#include "Zervikon/LinkStep/ReferenceHeadingRecognition.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/WindowFixtures.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

namespace ReferenceHeadingRecognitionTest {

// The callbacks capture `this`, so a fixture must not be copied or moved. `recognition` is
// declared last and so destroyed first, while the members its callbacks use still exist.
struct Fixture {
    Project project = test::windowClass().project;
    WindowState state;
    int writes = 0;
    std::shared_ptr<std::atomic_bool> release = std::make_shared<std::atomic_bool>(false);
    std::optional<std::pair<InputKind, bool>> done;
    ReferenceHeadingRecognition recognition{ReferenceHeadingRecognition::Host{
        [this]() -> const Project& { return project; }, [this]() -> const WindowState& { return state; },
        [this](const std::function<void(WindowState&)>& change) { change(state); },
        [this](const Project& changed, const QString&) {
            project = changed;
            ++writes;
        }}};

    Fixture()
    {
        project.exercise = test::blankPdf(2);
        // The lambda holds its own share of the flag and does not touch the fixture, so the flag
        // stays valid for as long as the recognizer exists. The loop ends on release or on
        // cancellation, so a cancelled search does not hang.
        recognition.recognizer = [release = release](const QByteArray&, const QList<Question>& questions,
                                                     const std::atomic_bool& cancelled) {
            while (!release->load() && !cancelled.load())
                QThread::msleep(2);
            ReferenceHeadings::Found found;
            for (const Question& q : questions) {
                // Every question is found on page index 1, the second of the two blank pages.
                found.primary.insert(q.number, ReferenceLocation{1, QRectF(0.1, 0.2, 0.8, 0.1)});
                found.sections.insert(q.number, {ReferenceLocation{1, QRectF(0.1, 0.2, 0.8, 0.1)}});
            }
            return found;
        };
        // Works on the current questions and ignores the earlier list, setting `exercisePage`
        // where a heading was found. Running it twice with the same findings gives the same list.
        recognition.merger = [](const QList<Question>& current, const QList<Question>&, InputKind, qint64,
                                const ReferenceHeadings::Found& found, bool) {
            QList<Question> merged = current;
            for (Question& q : merged)
                if (found.primary.contains(q.number))
                    q.exercisePage = found.primary.value(q.number).pageIndex;
            return merged;
        };
        recognition.finished = [this](InputKind kind, bool stored) { done = {kind, stored}; };
    }
    bool finish()
    {
        release->store(true);
        // `qWaitFor` keeps processing events while it waits, so a result queued for this thread
        // can arrive. It gives up after five seconds.
        return QTest::qWaitFor([&] { return done.has_value(); }, 5000);
    }
};

} // namespace ReferenceHeadingRecognitionTest

using namespace ReferenceHeadingRecognitionTest;

TEST(ReferenceHeadingRecognition, AResultIsMergedInOneWrite)
{
    Fixture f;
    ASSERT_TRUE(f.recognition.start(InputKind::exercise, false));
    EXPECT_TRUE(f.state.exerciseSections.isEmpty()) << "nothing happens on the UI thread before the result";
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.done->second, true);
    EXPECT_EQ(f.writes, 1);
    EXPECT_EQ(f.project.questions[0].exercisePage, 1);
    EXPECT_EQ(f.state.exerciseSections.size(), f.project.questions.size());
    EXPECT_TRUE(f.state.completedReferenceRequests.contains(InputKind::exercise));
    // A second search that finds the same changes nothing in the project.
    f.done.reset();
    // The flag is still set from the first run, so the recognizer returns without waiting. `done`
    // had to be cleared first, or `finish` would return at once on the old result.
    ASSERT_TRUE(f.recognition.start(InputKind::exercise, false));
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.writes, 1);
}

TEST(ReferenceHeadingRecognition, StaleAndCancelledResultsAreDropped)
{
    Fixture f;
    ASSERT_TRUE(f.recognition.start(InputKind::exercise, false));
    f.project.questions[1].number = "2c"; // the question list changes while the search runs
    ASSERT_TRUE(f.finish());
    // A stale result still reports its end, with `false`, whereas a cancelled search below reports
    // nothing at all.
    EXPECT_EQ(f.done->second, false);
    EXPECT_EQ(f.writes, 0);
    EXPECT_TRUE(f.state.exerciseSections.isEmpty());
    EXPECT_FALSE(f.state.completedReferenceRequests.contains(InputKind::exercise));

    Fixture g;
    g.release->store(false);
    ASSERT_TRUE(g.recognition.start(InputKind::exercise, false));
    // The cancellation comes before the release, so the search cannot have completed normally.
    g.recognition.cancel();
    g.release->store(true);
    // A dropped result gives no signal to wait for, so this lets events run for a fixed time in
    // which a wrongly delivered result would show up.
    QTest::qWait(100);
    EXPECT_FALSE(g.done);
    EXPECT_EQ(g.writes, 0);
    // A project change that leaves the request alone keeps the search; one that changes it stops it.
    Fixture k;
    ASSERT_TRUE(k.recognition.start(InputKind::exercise, false));
    // Pupils are not part of the request, but the exercise document is, so swapping in a
    // three-page one below stops the search.
    k.project.students.removeLast();
    k.recognition.projectChanged();
    EXPECT_TRUE(k.recognition.isRunning());
    k.project.exercise = test::blankPdf(3);
    k.recognition.projectChanged();
    EXPECT_FALSE(k.recognition.isRunning());
    k.release->store(true);
    QTest::qWait(100);
    EXPECT_FALSE(k.done);
    EXPECT_EQ(k.writes, 0);
    // No document: nothing starts.
    EXPECT_FALSE(g.recognition.start(InputKind::solution, false));
}
