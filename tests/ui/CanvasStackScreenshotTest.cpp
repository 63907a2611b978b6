// The page stack of the first pupil at 200 % on a virtual X server, with the bottom grip of a
// question guide being dragged down (the preview shown, nothing committed yet), light and dark.
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "tests/support/Appearance.h"
#include "tests/support/CanvasFixtures.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

TEST(XvfbScreenshot, CanvasStackGuideDragAt200Percent)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/scans-a4.pdf");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QUuid scan = QUuid::createUuid();
    // The canvas holds only a pointer to the cache, so the cache is declared outside the loop and
    // outlives both views.
    ScanPageSizeCache cache;
    ScanCanvas canvas;
    canvas.sources = {{scan, file.readAll()}};
    canvas.pages = {PageRef{scan, 0}, PageRef{scan, 1}};
    canvas.pageSizeCache = &cache;
    canvas.index = canvas.pages[0];
    canvas.navigationID = QUuid::createUuid();
    canvas.activeQuestion = QString("1");
    const PaperViewState graded = test::firstPupilPage(canvas.pages[0]);
    canvas.marks = graded.marks;
    canvas.scores = graded.scores;
    canvas.curlNumbers = graded.curlNumbers;
    // The region runs from y 0.30 to 0.30 + 0.16 = 0.46 on the first page; its lower edge is the
    // one dragged below.
    canvas.questionRange = ScanQuestionRange::fromRegions({{canvas.pages[0], QRectF(0.08, 0.30, 0.84, 0.16)}}, canvas.pages);
    // The callbacks do nothing, so the drag of the light round leaves the canvas unchanged for the
    // dark one.
    canvas.callbacks.onMark = [](PageRef, QPointF) {};
    canvas.callbacks.onSaveComment = [](QUuid, QString) {};
    canvas.callbacks.onEditQuestionFragment = [](const QuestionFragmentEdit&) {};

    for (const bool dark : {false, true}) {
        ScanScrollView view;
        view.setPalette(dark ? test::darkPalette() : test::lightPalette());
        canvas.invertsPDFColors = dark;
        view.resize(1100, 800);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.update(canvas);
        // The paper and its image appear some time after update(), so both are polled, for at most
        // 400 × 10 ms = 4 seconds.
        for (int i = 0; i < 400 && (!view.paper(canvas.pages[0]) || view.paper(canvas.pages[0])->image().isNull());
             ++i)
            QTest::qWait(10);
        view.setMagnification(2.0);
        QTest::qWait(400); // the zoom settles
        ScanPaperView* page = view.paper(canvas.pages[0]);
        ASSERT_TRUE(page);
        ASSERT_FALSE(page->state().questionGuides.isEmpty());
        const QRectF frame = *QuestionGuideAppearance::frame(page->state().questionGuides[0].region,
                                                             page->state().bounds(), page->state().guideScale);
        const QPointF gripView(frame.center().x(), frame.bottom());
        // Bring the guide into view, then drag its bottom grip down by 120 screen points.
        view.ensureVisible(qRound(page->x() + page->toWidget(gripView).x()),
                           qRound(page->y() + page->toWidget(gripView).y()), 50, 300);
        QTest::qWait(100);
        // Relative to the page widget, which is also the one that gets the mouse events, so the
        // scrolling above doesn't shift it.
        const QPoint grip = page->toWidget(gripView).toPoint();
        QTest::mousePress(page, Qt::LeftButton, {}, grip);
        // Twelve moves of 10 pixels make the 120, in small steps as a hand would drag.
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(page, grip + QPoint(0, step * 10));
        QTest::qWait(300);
        // The button is still down here: the shown range has to exist during the drag. The release
        // comes after the picture, at the point of the last move.
        ASSERT_TRUE(view.shownQuestionRange());
        const QImage shot = view.grab().toImage();
        const QString name = dark ? "/canvas-stack-guide-drag-200-dark.png" : "/canvas-stack-guide-drag-200.png";
        EXPECT_TRUE(shot.save(test::screenshotFolder() + name));
        QTest::mouseRelease(page, Qt::LeftButton, {}, grip + QPoint(0, 120));
    }
}
