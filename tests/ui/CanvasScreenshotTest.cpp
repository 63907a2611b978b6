// Draws the first pupil's scan page of the class with a graded set of marks on a virtual X server,
// light and dark, and saves it into the test output folder. Runs only on the xcb platform.
#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/PDF/PDFInkInversion.h"
#include "tests/support/CanvasFixtures.h"

#include "tests/support/Appearance.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace CanvasScreenshotTest {

QImage firstPage()
{
    QFile file(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/scans-a4.pdf");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const pdf::Document document = pdf::Document::open(file.readAll());
    const std::optional<pdf::Page> page = document.page(0);
    if (!page)
        return {};
    const QSizeF points = page->size();
    return page->render(QSize(qRound(2000 * points.width() / points.height()), 2000));
}

} // namespace CanvasScreenshotTest

TEST(XvfbScreenshot, CanvasFirstPupilLightAndDark)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QImage page = CanvasScreenshotTest::firstPage();
    ASSERT_FALSE(page.isNull());

    for (const bool dark : {false, true}) {
        ScanPaperView view;
        PaperViewState state = test::firstPupilPage(PageRef{QUuid::createUuid(), 0});
        state.usesDarkPaper = dark;
        view.callbacks.onQuestionGuideDrag = [](QuestionGuideHandle, qint64, QPointF, QPointF, bool) {};
        view.setState(state);
        view.setImage(dark ? PDFInkInversion::inverted(page) : page);
        view.resize(600, 849);
        view.show();
        QTest::qWait(600); // the screen copy of the image is scaled off the UI thread
        const QImage shot = view.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(screenshotFolder() + (dark ? "/canvas-dark.png" : "/canvas-light.png")));
    }
}
