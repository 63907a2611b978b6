/*
 * Checks how a project read on a worker thread appears as a background task, with its row, its
 * fraction and a panel that comes after a delay. Two semaphores keep worker and test in step: the
 * reader reports 0.5, releases halfway, then blocks on gate until the test lets it finish.
 * Progress and panel timing run on the manual clock, while the finished read arrives through the
 * real Qt event loop, which waitForOpen pumps.
 */
#include "Zervikon/Session/ProjectOpenProgress.h"

#include "Platform/Document/DocumentController.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <semaphore>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace {

// Files read on a worker thread by a reader that tells half its progress, then waits for the test.
class OpenProgress : public ::testing::Test {
protected:
    OpenProgress()
    {
        DocumentType type = TextDocument::type();
        type.read = [this](const QString&, const DocumentType::ReadProgress& progress)
            -> std::function<std::unique_ptr<Document>()> {
            progress(0.5);
            halfway.release();
            gate.acquire();
            return [] { return std::make_unique<TextDocument>(QStringLiteral("groot")); };
        };
        docs.controller.setType(type);
        docs.controller.setReadsInBackground(true);
        docs.controller.setScheduler(&clock);
    }
    // Lets a reader that is still blocked on the gate finish, for instance after a failed ASSERT,
    // while the semaphores it uses still exist.
    ~OpenProgress() override { gate.release(100); }

    // Takes the pointer by reference because the open callback sets it while events are processed.
    // Gives up after 400 rounds of 5 ms, about two seconds, and then returns null.
    Document* waitForOpen(Document*& opened)
    {
        for (int i = 0; i < 400 && !opened; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return opened;
    }
    const BackgroundTasks::Entry* row() const { return tasks.entries().isEmpty() ? nullptr : &tasks.entries().first(); }

    std::counting_semaphore<1000> halfway{0};
    std::counting_semaphore<1000> gate{0};
    DocumentsFixture docs;
    ManualScheduler clock;
    BackgroundTasks tasks;
    ProjectOpenProgress progress{docs.controller, tasks, clock};
};

} // namespace

TEST_F(OpenProgress, AReadIsATaskAndBringsThePanelAfterAMoment)
{
    Document* opened = nullptr;
    docs.controller.openDocument("/tmp/Wiskunde 4B.zervik", true, [&](const auto& r) { opened = r.document; });
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->activity.kind, BackgroundTaskActivity::Kind::opening);
    EXPECT_EQ(BackgroundTaskActivity::title(row()->activity.kind), "Project openen");
    EXPECT_EQ(row()->projectName, "Wiskunde 4B");
    EXPECT_EQ(row()->activity.fraction, 0.0);
    EXPECT_FALSE(row()->canStop);

    // Waits until the reader has reported 0.5, so that advancing the clock has a fraction to
    // deliver.
    halfway.acquire();
    clock.advance(DocumentController::readProgressInterval);
    ASSERT_TRUE(row());
    EXPECT_EQ(row()->activity.fraction, 0.5);
    EXPECT_FALSE(tasks.panel() && tasks.panel()->isVisible());
    // The clock already stands at readProgressInterval, so the remainder brings it to exactly
    // panelDelay.
    clock.advance(ProjectOpenProgress::panelDelay - DocumentController::readProgressInterval);
    ASSERT_TRUE(tasks.panel());
    EXPECT_TRUE(tasks.panel()->isVisible());

    gate.release();
    ASSERT_TRUE(waitForOpen(opened));
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_FALSE(tasks.lastOutcome()); // no completion sound or badge for an open
    EXPECT_FALSE(tasks.panel()->isVisible());
}

TEST_F(OpenProgress, APanelOpenedBeforeOrAQuickReadStaysAsItWas)
{
    // Quick: done before the panel's moment, which then passes without it.
    Document* opened = nullptr;
    // The permit is there before the reader asks for it, so the read does not stop at the gate.
    gate.release();
    docs.controller.openDocument("/tmp/klein.zervik", true, [&](const auto& r) { opened = r.document; });
    ASSERT_TRUE(waitForOpen(opened));
    clock.advance(1s);
    EXPECT_FALSE(tasks.panel() && tasks.panel()->isVisible());

    // The teacher had the panel open: it stays open after the read.
    tasks.makePanel().orderFront();
    opened = nullptr;
    docs.controller.openDocument("/tmp/groot.zervik", true, [&](const auto& r) { opened = r.document; });
    // The panel's moment passes while the read is still held at the gate; finishing it must not
    // hide a panel the read did not bring up.
    clock.advance(1s);
    gate.release();
    ASSERT_TRUE(waitForOpen(opened));
    EXPECT_TRUE(tasks.entries().isEmpty());
    EXPECT_TRUE(tasks.panel()->isVisible());
}
