// The quota bar's layers, highlight and motion, and the usage preview's sections, picker and
// start button.
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/CloudSheets/CloudUsagePreview.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using Meter = CloudRecognitionEstimate::QuotaMeter;

namespace CloudUsageWidgetsTest {

// Four scan pages of two students and two questions, the first page of each set cropped.
Project fourPages()
{
    // Page 0 is Anna's first and page 2 is Bram's first. No frames or locations are set, so this
    // project has nothing that can be graded.
    test::ProjectBuilder b;
    const int scan = b.scan(4);
    b.student(QStringLiteral("Anna"), b.pages(scan, {0, 1}));
    b.student(QStringLiteral("Bram"), b.pages(scan, {2, 3}));
    b.question(QStringLiteral("1"), 3);
    b.question(QStringLiteral("2"), 3);
    return b.project;
}

} // namespace CloudUsageWidgetsTest

using namespace CloudUsageWidgetsTest;

TEST(CloudQuotaBar, LayersFollowTheMeterOnOneScale)
{
    struct Case {
        const char* name;
        Meter meter;
        double available, covered, shortage, start;
    };
    // The bar is 200 wide and the larger of quota and estimate fills it. With 500 available and
    // 1000 estimated, the quota reaches 500 / 1000 x 200 = 100, all of it covered, and the
    // shortage takes the other 100 from there. With both at zero there is no scale to divide by,
    // and each layer must be zero.
    const Case cases[] = {
        {"estimate below the quota", {1000, 250}, 200, 50, 0, 200},
        {"estimate above the quota", {500, 1000}, 100, 100, 100, 100},
        {"no quota", {0, 1000}, 0, 0, 200, 0},
        {"nothing at all", {0, 0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudQuotaBar::Layers l = CloudQuotaBar::layers(c.meter, 200);
        EXPECT_DOUBLE_EQ(l.available, c.available);
        EXPECT_DOUBLE_EQ(l.covered, c.covered);
        EXPECT_DOUBLE_EQ(l.shortage, c.shortage);
        EXPECT_DOUBLE_EQ(l.shortageStart, c.start);
        EXPECT_DOUBLE_EQ(l.estimated, c.covered + c.shortage);
    }
    // The band sweeps from just outside the left end to the right end every 3 seconds.
    EXPECT_DOUBLE_EQ(CloudQuotaBar::highlightLeadingEdge(0, 100), -26);
    // The edge travels 126 in 3 seconds, from -26 to 100, so half way it is at -26 + 63 = 37.
    EXPECT_DOUBLE_EQ(CloudQuotaBar::highlightLeadingEdge(1.5, 100), 37);
    // 4.5 seconds is 1.5 seconds into the second sweep.
    EXPECT_DOUBLE_EQ(CloudQuotaBar::highlightLeadingEdge(4.5, 100), 37);
    // Measured just before the end, because at 3 seconds the sweep starts again from the left.
    EXPECT_NEAR(CloudQuotaBar::highlightLeadingEdge(2.999999, 100), 100, 1e-3);
}

TEST(CloudQuotaBar, ChangesEaseUnlessMotionIsReduced)
{
    test::ScopedPreferences prefs;
    // Time moves only when the test advances it, which makes the values in the middle of the
    // animation exact.
    test::ScopedMainScheduler time;
    QWidget host;
    host.resize(300, 40);
    AnimationClock clock(&host, time.scheduler);
    CloudQuotaBar bar({1000, 0}, &host, &clock, &prefs.preferences);
    bar.setGeometry(0, 0, 200, CloudQuotaBar::barHeight);
    host.show();
    EXPECT_EQ(bar.height(), 12);
    EXPECT_FALSE(bar.drawsHighlight()); // nothing estimated: nothing glides

    // The target is 500 / 1000 x 200 = 100, but no time has passed yet, so the bar still draws the
    // old value.
    bar.setMeter({1000, 500});
    EXPECT_DOUBLE_EQ(bar.currentLayers().covered, 0);
    time.scheduler.advance(std::chrono::milliseconds(125));
    EXPECT_NEAR(bar.currentLayers().covered, 50, 1e-6); // half way on the ease-in-out curve
    // Together 325 milliseconds, past the end of the animation, where the bar must rest on the
    // target and not overshoot it.
    time.scheduler.advance(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(bar.currentLayers().covered, 100);
    EXPECT_TRUE(bar.drawsHighlight());
    EXPECT_TRUE(bar.asksForFrames());

    // The bar has to follow the preference while it exists, without being rebuilt.
    prefs.preferences.setValue(Motion::reduceMotionKey, true);
    EXPECT_FALSE(bar.drawsHighlight());
    EXPECT_FALSE(bar.asksForFrames());
    // The scale now runs to 2000, so the shortage of 1000 fills half of the 200. The clock is not
    // advanced, so a bar that still eased would fail here.
    bar.setMeter({1000, 2000});
    EXPECT_DOUBLE_EQ(bar.currentLayers().shortage, 100); // jumps
}

TEST(CloudQuotaBar, ShortageIsPaleInTheGradeStep)
{
    QWidget grading, linking;
    applyWorkspaceTheme(&grading, WorkStep::marking);
    applyWorkspaceTheme(&linking, WorkStep::linking);
    // The bars take their look from the theme of their parent. They are declared after their hosts
    // and so destroyed before them, which keeps the hosts from deleting them as children.
    CloudQuotaBar a({0, 10}, &grading), b({0, 10}, &linking);
    EXPECT_DOUBLE_EQ(a.shortageOpacity(), 0.55);
    EXPECT_DOUBLE_EQ(b.shortageOpacity(), 1.0);
    EXPECT_EQ(a.accentColor(), CollegeColors::magenta());
    EXPECT_EQ(b.accentColor(), CollegeColors::purple());
}

TEST(CloudUsagePreview, RecognitionOffersTheSelectionAndUpdatesEveryFigure)
{
    const Project project = fourPages();
    const PageRef first = project.students.front().pages.front();
    // One of four pages is selected, a real part of the whole, which is what makes the picker
    // appear.
    CloudUsagePreview::Dataset dataset{CloudRecognitionDataset(project, {first}, 2)};
    // Stays empty until the callback runs, so the check below tells a missing call apart from one
    // with the wrong choice.
    std::optional<bool> prepared;
    CloudUsagePreview sheet(dataset, 20000, [&](bool selection) { prepared = selection; });
    QSignalSpy finished(&sheet, &QDialog::finished);
    ASSERT_TRUE(sheet.picker());
    const QString all = sheet.shownText();
    EXPECT_TRUE(all.contains(QStringLiteral("Opgaven herkennen in de cloud")));
    EXPECT_TRUE(all.contains(QStringLiteral("Voorbeeld · Er wordt niets verstuurd")));
    EXPECT_TRUE(all.contains(QStringLiteral("Geschat aandeel van quotum")));
    const auto everything = sheet.estimate().tokens();

    // The picker reacts to the release, so no press is sent. Segment 1 is the selection.
    QTest::mouseRelease(sheet.picker(), Qt::LeftButton, {}, sheet.picker()->segmentRect(1).center().toPoint());
    EXPECT_TRUE(sheet.selectedPagesOnly());
    EXPECT_EQ(sheet.estimate().scanPages, 1);
    // The second value is the upper bound of the estimate, which must drop when one page is
    // counted instead of four.
    EXPECT_LT(sheet.estimate().tokens().second, everything.second);
    // The bar has its own copy of the figures to show, so it must be updated along with the texts.
    EXPECT_EQ(sheet.quotaBar()->meter(), sheet.estimate().quotaMeter());

    EXPECT_EQ(sheet.startButton()->text(), QStringLiteral("Controleer uitsneden…"));
    ASSERT_TRUE(sheet.startButton()->isEnabled());
    QTest::mouseClick(sheet.startButton(), Qt::LeftButton);
    EXPECT_EQ(prepared, true);
    EXPECT_EQ(finished.count(), 0); // the presenter decides what follows
}

TEST(CloudUsagePreview, NoQuotaShowsTheShortageAndNoShare)
{
    const Project project = fourPages();
    const QList<PageRef> every = project.allPages();
    // The quota is negative here and no start callback is given.
    CloudUsagePreview sheet({CloudRecognitionDataset(project, QSet<PageRef>(every.cbegin(), every.cend()), 0)}, -50);
    EXPECT_FALSE(sheet.picker()); // every page selected: nothing to choose
    const QString text = sheet.shownText();
    EXPECT_FALSE(text.contains(QStringLiteral("Geschat aandeel van quotum")));
    EXPECT_TRUE(text.contains(QStringLiteral("Beschikbaar voorbeeldquotum")));
    EXPECT_TRUE(text.contains(QStringLiteral("Geschat tekort bij de bovengrens")));
    // With nothing available the shortage equals the whole upper bound. It is formatted with the
    // default locale, so the check holds under different digit separators.
    EXPECT_TRUE(text.contains(QLocale().toString(sheet.estimate().tokens().second)));
    EXPECT_TRUE(text.contains(QStringLiteral("Als het quotum opraakt, kan de herkenning onvolledig blijven.")));
    // A negative quota is shown as zero, not as a bar below nothing.
    EXPECT_EQ(sheet.quotaBar()->meter().available, 0);
    EXPECT_EQ(sheet.startButton()->text(), QStringLiteral("Start cloudherkenning"));
    EXPECT_FALSE(sheet.startButton()->isEnabled());
    EXPECT_EQ(disabledReason(sheet.startButton()), QStringLiteral("Cloudherkenning is in voorbereiding."));
}

TEST(CloudUsagePreview, GradingWithoutAnswersExplainsAndCannotStart)
{
    // A callback is given this time, yet the button must stay disabled because no answer
    // qualifies.
    CloudUsagePreview sheet({CloudGradingDataset(fourPages(), std::nullopt, std::nullopt, 0, 0)}, 1000, [](bool) {});
    const QString text = sheet.shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("Automatisch zervikon in de cloud")));
    EXPECT_TRUE(text.contains(QStringLiteral("Er zijn geen resterende antwoorden met een kader voor zowel het leerlingwerk "
                                             "als het correctiemodel.")));
    // The estimate is a range with an en dash, here from zero to zero, and that fits within the
    // quota of 1000, so no shortage is mentioned.
    EXPECT_TRUE(text.contains(QStringLiteral("0\u20130")));
    EXPECT_FALSE(text.contains(QStringLiteral("Geschat tekort bij de bovengrens")));
    EXPECT_EQ(sheet.startButton()->text(), QStringLiteral("Start cloudzervikon"));
    EXPECT_FALSE(sheet.startButton()->isEnabled());
    EXPECT_EQ(disabledReason(sheet.startButton()), QStringLiteral("Automatisch zervikon is in voorbereiding."));

    QSignalSpy rejected(&sheet, &QDialog::rejected);
    sheet.show();
    sheet.activateWindow();
    // Key presses go to the focused widget, and there is none to rely on until the window is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    // Focus may be on a child or nowhere. A child that ignores Escape passes it up to the dialog,
    // which rejects on it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &sheet, Qt::Key_Escape);
    // The count is checked first, because wait only notices a signal that comes after it starts.
    EXPECT_TRUE(rejected.count() == 1 || rejected.wait(1000));
}
