/*
 * Drives one RecognitionJob from idle through begin, a run of reports and finish, checking that
 * the text follows the reports while the completed count never drops.
 */
#include "Zervikon/MainWindow/WindowJobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
    // The rows share one job, so their order matters. 0.1875 of 1000 units is 187.5 and must round
    // to 188; the lower 0.1, NaN and -3.0 then leave 188 standing, and 1.5 is capped at 1000. A
    // missing text keeps the previous one.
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
