// Screenshots of the usage preview on the 4B class: recognition of a selection of scan pages and
// grading, light and dark. Runs only on the xcb platform.
#include "tests/support/Appearance.h"
#include "tests/support/ClassProject.h"
#include "Platform/Pdf/PdfInfo.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/CloudSheets/CloudUsagePreview.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace CloudUsageScreenshotTest {

// The widget has to be shown and given time to lay out and paint before it is grabbed.
// QImage::save returns false when the folder does not exist, and EXPECT lets the remaining
// screenshots go on after such a failure.
void save(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(300);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

// Takes one series in one appearance. The palette belongs to the whole application, so it is set
// before any widget is built and put back at the end, or the next series would start from the
// wrong colours.
void shoot(const Project& klas, bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    // The usage preview: recognition of a selection, and grading.
    {
        QWidget host;
        applyWorkspaceTheme(&host, WorkStep::linking);
        const QList<PageRef> pages = klas.allPages();
        CloudUsagePreview preview({CloudRecognitionDataset(klas, {pages.value(0), pages.value(1), pages.value(2)}, 4)},
                                  20000, [](bool) {}, &host);
        // Makes the preview a window of its own while it keeps the themed host as parent, which is
        // itself never shown.
        preview.setWindowFlags(Qt::Window);
        preview.setSelectedPagesOnly(false);
        save(preview, "cloud-usage-recognition-" + suffix);
    }
    // Grading: the class as read (no frames yet), and with the first two questions framed on the
    // solution and located on every pupil's first page, not graded yet.
    for (const bool framed : {false, true}) {
        QWidget host;
        applyWorkspaceTheme(&host, WorkStep::marking);
        // A copy for each round, so the framed questions and cleared scores do not leak into the
        // next screenshot.
        Project open = klas;
        if (framed)
            for (int q : {0, 1}) {
                Question& question = open.questions[q];
                // The frames stay apart: question 0 covers heights 0.20 to 0.45 and question 1
                // covers 0.50 to 0.75.
                question.setReferenceParts(QList<ReferenceFragment>{{0, QRectF(0.08, 0.2 + 0.3 * q, 0.84, 0.25)}},
                                           InputKind::solution, Question::ReferenceFrameOrigin::manual);
                for (Student& s : open.students) {
                    // Graded answers do not count as remaining, so the existing correction has to
                    // go first. Pupils without pages are reset too, but get no location.
                    s.resetCorrection(question.number);
                    if (s.pages.isEmpty())
                        continue;
                    // The overrides are optional and must exist before the assignment below
                    // dereferences them.
                    if (!s.questionBoundaryOverrides)
                        s.questionBoundaryOverrides.emplace();
                    (*s.questionBoundaryOverrides)[question.number].parts =
                        QList<ScanFragment>{{s.pages.front(), QRectF(0.06, 0.15 + 0.4 * q, 0.88, 0.35)}};
                }
            }
        CloudUsagePreview preview({CloudGradingDataset(open, open.students.value(0).id, open.questions.value(0).number,
                                                       pdf::pageCount(open.exercise.value_or(QByteArray())),
                                                       pdf::pageCount(open.solution.value_or(QByteArray())))},
                                  framed ? 9000 : 0, {}, &host);
        preview.setWindowFlags(Qt::Window);
        // Only the framed class has a located current answer, so only there is a selection worth
        // showing.
        if (framed)
            preview.setSelectedPagesOnly(true);
        save(preview, (framed ? "cloud-usage-grading-" : "cloud-usage-grading-unframed-") + suffix);
    }
    QApplication::setPalette(previous);
}

} // namespace CloudUsageScreenshotTest

TEST(XvfbScreenshot, CloudUsagePreviewOnTheClass)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project klas = classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // Without pupils the screenshots would show an empty class, so the test stops here.
    ASSERT_FALSE(klas.students.isEmpty());
    CloudUsageScreenshotTest::shoot(klas, false);
    CloudUsageScreenshotTest::shoot(klas, true);
}
