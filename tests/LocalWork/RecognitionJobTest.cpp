/*
 * Drives a recognition job in two ways. The first test calls begin, report and finish directly and
 * checks the shown text and count after each step. The second starts the job over a service that
 * reports from another thread, with two semaphores fixing the order: the reports are all made
 * before the test handles events, and the service returns only after the progress is checked.
 */
#include "Zervikon/LocalWork/WindowJobs.h"

#include "Zervikon/LocalWork/LocalWorkService.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <semaphore>

using namespace zv;

TEST(RecognitionJob, ProgressOnlyMovesForwardInThousandths)
{
    RecognitionJob job;
    job.report(QStringLiteral("Herkenning 1/4"), 0.5);
    EXPECT_EQ(job.progress(), std::nullopt) << "an idle job shows nothing";
    EXPECT_EQ(job.totalUnitCount(), 0);

    job.begin(ScanRecognitionScope::names);
    EXPECT_EQ(job.scope(), ScanRecognitionScope::names);
    EXPECT_EQ(job.totalUnitCount(), 1000);
    struct Step {
        std::optional<QString> text;
        std::optional<double> fraction;
        const char* shown;
        qint64 completed;
    };
    // The steps build on one job. 0.1875 rounds to 188 of 1000; 0.1 would be 100, so the count
    // stays, as it does for NaN and a negative value. 1.5 is capped at 1000. The text changes even
    // when the fraction is ignored.
    const Step steps[] = {
        {QStringLiteral("Herkenning 1/16"), 0.1875, "Herkenning 1/16", 188},
        {std::nullopt, 0.1, "Herkenning 1/16", 188},
        {QStringLiteral("Herkenning 2/16"), std::numeric_limits<double>::quiet_NaN(), "Herkenning 2/16", 188},
        {std::nullopt, -3.0, "Herkenning 2/16", 188},
        {QStringLiteral("Naamvakken lezen · 1/8"), 1.5, "Naamvakken lezen · 1/8", 1000},
    };
    for (const Step& s : steps) {
        job.report(s.text, s.fraction);
        EXPECT_EQ(job.progress(), QString::fromUtf8(s.shown));
        EXPECT_EQ(job.completedUnitCount(), s.completed);
    }
    job.finish();
    EXPECT_EQ(job.progress(), std::nullopt);
    EXPECT_EQ(job.totalUnitCount(), 0);
    EXPECT_FALSE(job.isRunning());
}

namespace recognition_job_test {

// Reports a burst of progress, then waits until released.
class BurstService final : public LocalWorkService {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    RecognitionEdit recognize(const RecognitionRequest&, std::stop_token, const RecognitionReport& report) override
    {
        // Report 25 carries no fraction. The last one gives 50 / 50 * 0.8, which the job shows as
        // 800 of 1000.
        for (int i = 1; i <= 50; ++i)
            report(QStringLiteral("Herkenning %1/50").arg(i), i == 25 ? std::optional<double>() : std::optional(i / 50.0 * 0.8));
        reported.release();
        // Held here so the job can't finish and clear its progress before the test has looked at
        // it.
        release.acquire();
        return {};
    }
    std::binary_semaphore reported{0}, release{0};
};

} // namespace recognition_job_test

// A burst of reports that arrives while the UI thread is busy is taken in one turn: one redraw,
// the last text and the furthest fraction.
TEST(RecognitionJob, ABurstOfReportsRedrawsOnce)
{
    auto service = std::make_shared<recognition_job_test::BurstService>();
    RecognitionJob job;
    int changes = 0;
    RecognitionJob::Callbacks callbacks;
    callbacks.changed = [&] { ++changes; };
    RecognitionRequest request;
    request.scope = ScanRecognitionScope::names;
    ASSERT_TRUE(job.start(service, request, callbacks));
    // Starting may call changed too, so the redraws are counted from here.
    const int atStart = changes;
    service->reported.acquire();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, atStart + 1);
    EXPECT_EQ(job.progress(), QStringLiteral("Herkenning 50/50"));
    EXPECT_EQ(job.completedUnitCount(), 800);
    service->release.release();
    // The loop is bounded, so a job that never ends fails the check below instead of hanging the
    // test.
    for (int i = 0; i < 500 && job.isRunning(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_FALSE(job.isRunning());
}
