// Screenshots of cloud batch jobs in the background task panel on a virtual X server, light and
// dark: a linking batch at its start (its detail line with the sub-request) above two grading
// batches that ended at once, as the history lists them.
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksPanel.h"
#include "Zervikon/Session/CloudBatchTaskCentre.h"
#include "tests/support/Appearance.h"
#include "tests/support/CloudBatchFixtures.h"
#include "tests/support/CloudFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

TEST(XvfbScreenshot, CloudBatchJobsInTheTaskPanel)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    using Source = CloudAssessmentPayload::Source;
    const QString folder = test::screenshotFolder();
    const QPalette previous = QApplication::palette();
    for (bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkPalette() : test::lightPalette());
        BackgroundTasks tasks;
        CloudBatchRunner runner;
        runner.setTaskCentre(std::make_shared<CloudBatchTaskCentre>(tasks));
        test::BatchClass c;
        Project document = c.project;
        const Project snapshot = document;
        const auto callbacks = CloudBatchRunner::documentCallbacks(
            snapshot, [&] { return document; }, [&](const Project& p) { document = p; });
        const CloudAssessmentClient client;

        // Two grading batches whose answers were graded right after the start: they end at once.
        for (int i = 0; i < 2; ++i) {
            const CloudBatchPreparation batch({test::gradingItem(snapshot, c.anna(), "1")}, {});
            const QUuid id = runner.start(CloudAssessmentRun::Mode::grading, snapshot, batch, batch.digest(), client,
                                          std::nullopt, callbacks);
            document.students[0].scores.insert("1", 2);
            QElapsedTimer clock;
            clock.start();
            while (!runner.job(id)->isFinished() && clock.elapsed() < 10000)
                QCoreApplication::processEvents();
            document = snapshot;
        }
        // A linking batch of two sub-requests over three source pages, at its start.
        const CloudBatchPreparation linking(
            {test::linkingItem({Source::student(c.page(0)), Source::student(c.page(2))}),
             test::linkingItem({Source::exam(0)}, 90)},
            {});
        const auto caps = CloudLinkingBatchCapabilities::decode(QJsonDocument(test::contractCapabilities()).toJson());
        const QUuid running = runner.start(CloudAssessmentRun::Mode::linking, snapshot, linking, linking.digest(),
                                           client, caps, callbacks);
        runner.cancel(running); // ends before anything is sent, once events run

        BackgroundTasksPanel panel(tasks, &runner);
        panel.setAutoFillBackground(true);
        panel.resize(400, panel.sizeHint().height());
        panel.show();
        EXPECT_EQ(panel.rowCount(), 1);
        EXPECT_EQ(panel.batchCount(), 2);
        EXPECT_TRUE(panel.grab().toImage().save(
            QStringLiteral("%1/cloud-batch-task-panel-%2.png").arg(folder, dark ? "dark" : "light")));
        panel.hide();
        QElapsedTimer clock;
        clock.start();
        while (runner.isRunning(running) && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
    }
    QApplication::setPalette(previous);
}
