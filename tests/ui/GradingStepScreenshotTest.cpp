// The grading step over the class data on a virtual X server, light and dark: the sidebar with
// graded and open answers, the header with the badge, and the first pupil's page with crosses,
// numbered ticks and a comment.
#include <QMenu>

#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/Model/QuestionRegions.h"
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/GradingStepHarness.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace GradingStepScreenshotTest {

// The class with the truth's scores for every pupil but the first, who is graded by clicks.
Project partlyGradedClass()
{
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b";
    Project p = klas4bForGrading(folder);
    QFile file(folder + "/truth.json");
    if (!file.open(QIODevice::ReadOnly))
        return p;
    const QJsonArray pupils = QJsonDocument::fromJson(file.readAll()).object()["pupils"].toArray();
    for (qsizetype i = 1; i < p.students.size() && i < pupils.size(); ++i) {
        if (i % 4 == 3)
            continue; // some pupils still open
        const QJsonObject points = pupils[i]["points"].toObject();
        const QJsonObject attempted = pupils[i]["attempted"].toObject();
        for (auto it = points.begin(); it != points.end(); ++it) {
            if (attempted[it.key()].toBool()) {
                p.students[i].scores.insert(it.key(), it.value().toInt());
            } else {
                p.students[i].notAttempted = p.students[i].notAttempted.value_or(QSet<QString>());
                p.students[i].notAttempted->insert(it.key());
            }
        }
    }
    return p;
}

} // namespace GradingStepScreenshotTest

TEST(XvfbScreenshot, GradingStepWithTheClass)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        GradingStepHarness h(GradingStepScreenshotTest::partlyGradedClass(), QSize(1280, 900));
        h.select(0, QStringLiteral("1"));
        const PageRef first = h.document.project().students[0].pages.first();
        ASSERT_TRUE(h.waitForPage(first));
        h.clickPage(first, QPointF(0.62, 0.19));
        h.clickPage(first, QPointF(0.70, 0.23));
        // A comment on the second cross.
        MarkingDocument value = h.document.value();
        ErrorMark& cross = value.project.students[0].marks.last();
        cross.comment = QStringLiteral("Haakjes vergeten bij 3(x − 4)");
        cross.commentOrigin = QPointF(0.74, 0.27);
        h.document.write(value, QStringLiteral("Opmerking"));
        h.select(0, QStringLiteral("2a"));
        h.clickPage(first, QPointF(0.62, 0.31));
        h.select(0, QStringLiteral("3"));
        for (int i = 0; i < 3; ++i)
            h.clickPage(first, QPointF(0.45 + 0.08 * i, 0.47));
        h.canvas->ensureVisible(0, int(h.canvas->widget()->height() * 0.0), 10, 10);
        h.services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(300);
        const QImage shot = h.pane->grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/grading-step-dark.png" : "/grading-step-light.png")));
    }
    QApplication::setPalette(previous);
}

// The first pupil's whole first page with the totals, the grade and the footer the export prints;
// a pending proposal drawn on the scan; and the worked solutions beside the scan. Light and dark.
TEST(XvfbScreenshot, GradingStepPaperProposalAndSplit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b";
    Project p = GradingStepScreenshotTest::partlyGradedClass();
    for (const auto& [kind, file] : {std::pair{InputKind::solution, "/uitwerkingen.pdf"}, std::pair{InputKind::exercise, "/toets.pdf"}}) {
        QFile pdf(folder + file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        (kind == InputKind::solution ? p.solution : p.exercise) = pdf.readAll();
    }
    // Question 2a of the first pupil linked to the upper half of the first page, with a proposal of
    // 1 point and one cross on it.
    const PageRef first = p.students[0].pages.first();
    p.students[0].questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
        {QStringLiteral("2a"), QuestionBoundaryOverride{.parts = QList<ScanFragment>{{first, QRectF(0.05, 0.26, 0.9, 0.1)}}}}};
    proposeScore(p, 0, QStringLiteral("2a"), 1, {ErrorMark::create(QStringLiteral("2a"), first, 0.64, 0.3)});
    for (const Question& q : p.questions)
        if (q.number != QLatin1String("2a"))
            p.students[0].scores.insert(q.number, q.maxPoints - 1);
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString suffix = dark ? "-dark.png" : "-light.png";
        GradingStepHarness h(p, QSize(1400, 900));
        h.update([](WindowState& s) { s.markingPDFSplit = false; });
        h.select(0, QStringLiteral("1"));
        ASSERT_TRUE(h.waitForPage(first));
        h.canvas->fitPaper(first, PDFPageFitRequest::Mode::page);
        QTest::qWait(400);
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/grading-step-paper" + suffix));

        h.select(0, QStringLiteral("2a"));
        h.services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(400);
        EXPECT_TRUE(h.pane->grab().toImage().save(screenshotFolder() + "/grading-step-proposal" + suffix));

        h.update([](WindowState& s) {
            s.markingPDFSplit = true;
            s.referenceTab = ReferenceTab::solution;
        });
        QTest::qWait(600);
        EXPECT_TRUE(h.window->grab().toImage().save(screenshotFolder() + "/grading-step-split" + suffix));
    }
    QApplication::setPalette(previous);
}

// The screens in the scan's place when an answer has no pages, in the window: a pupil without
// pages, a pupil marked missing, and no pupil selected. Light and dark.
TEST(XvfbScreenshot, GradingStepScreensWithoutPages)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    Project p = GradingStepScreenshotTest::partlyGradedClass();
    ASSERT_FALSE(p.students.isEmpty());
    Student missing = Student::create(QStringLiteral("Ruben Smit"));
    missing.assignmentStatus = StudentAssignmentStatus::missing;
    p.students << Student::create(QStringLiteral("Fenna Kuipers")) << missing;
    const qsizetype plain = p.students.size() - 2;
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const QString suffix = dark ? "-dark.png" : "-light.png";
        GradingStepHarness h(p, QSize(1280, 800));
        for (const auto& [pupil, name] : {std::pair{plain, "no-pages"}, std::pair{plain + 1, "missing"}}) {
            h.select(pupil, QStringLiteral("1"));
            QTest::qWait(300);
            EXPECT_TRUE(h.window->grab().toImage().save(screenshotFolder() + "/grading-step-" + name + suffix));
        }
        h.update([](WindowState& s) {
            s.studentID.reset();
            s.questionNumber.reset();
        });
        QTest::qWait(300);
        EXPECT_TRUE(h.window->grab().toImage().save(screenshotFolder() + "/grading-step-no-pupil" + suffix));
    }
    QApplication::setPalette(previous);
}

// The worked solutions beside the scan with the divider at either end: the scan at its narrowest,
// then the solutions. Light and dark.
TEST(XvfbScreenshot, GradingStepSplitAtEitherLimit)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project p = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_FALSE(p.students.isEmpty());
    const PageRef first = p.students[0].pages.first();
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        GradingStepHarness h(p, QSize(1280, 800));
        h.update([](WindowState& s) {
            s.markingPDFSplit = true;
            s.referenceTab = ReferenceTab::solution;
        });
        h.select(0, QStringLiteral("1"));
        ASSERT_TRUE(h.waitForPage(first));
        for (const auto& [fraction, name] : {std::pair{0.0, "scan"}, std::pair{1.0, "solutions"}}) {
            h.update([fraction = fraction](WindowState& s) { s.comparisonSplitFraction = fraction; });
            QTest::qWait(1200);
            EXPECT_TRUE(h.window->grab().toImage().save(screenshotFolder() + "/grading-step-split-narrowest-" + name +
                                                         (dark ? "-dark.png" : "-light.png")));
        }
    }
    QApplication::setPalette(previous);
}
