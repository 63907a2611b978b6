// Screenshots of the workspace's own widgets on a virtual X server, light and dark: the number
// field while it is edited, the sidebar split with the class and test headings, the loading
// screen of a step transition (also while it fades in) and the card of a completed step.
#include "Zervikon/Chrome/MarkingCompletionCard.h"
#include "Zervikon/Chrome/SidebarClassHeading.h"
#include "Zervikon/Chrome/WorkspaceNumberField.h"
#include "Zervikon/Chrome/WorkspaceSelection.h"
#include "Zervikon/Chrome/WorkspaceSidebarSplit.h"
#include "Zervikon/Chrome/WorkspaceTabFade.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace ChromeWidgetsScreenshotTest {

// Four names, two of them with an ë, for the list under the headings.
const QStringList pupils{QStringLiteral("Sem Bakker"), QStringLiteral("Zoë van den Berg"), QStringLiteral("Daan Bos"),
                         QStringLiteral("Chloë de Bruijn")};

// The sidebar of a project window: both headings over the list of pupils.
QWidget* sidebar(WorkStep step)
{
    // Built without a parent, so the caller has to put the result into a widget tree; the tests
    // here hand it to a WorkspaceSidebarSplit.
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("sidebar"));
    auto* l = new QVBoxLayout(side);
    l->setContentsMargins(10, 10, 10, 8);
    l->setSpacing(2);
    // Both headings are of one class; the kind decides which of the two texts they stand for, and
    // the ink follows the step passed in.
    auto* klass = new SidebarClassHeading(SidebarClassHeading::Kind::className, accentInk(step));
    klass->display(QStringLiteral("4B"));
    klass->setCanAddStudent(true);
    auto* exam = new SidebarClassHeading(SidebarClassHeading::Kind::examTitle, accentInk(step));
    exam->display(QStringLiteral("Wiskunde A – Toets hoofdstuk 5 t/m 7"));
    l->addWidget(klass);
    l->addWidget(exam);
    l->addSpacing(6);
    auto* list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    list->addItems(pupils);
    // Rows count from zero, so the second pupil, Zoë van den Berg, is shown selected.
    list->setCurrentRow(1);
    // The stretch gives the list the height that is left over, which keeps both headings at the
    // top.
    l->addWidget(list, 1);
    return side;
}

// True when the test must be skipped. The skip itself stays in each test because GTEST_SKIP
// returns from the function it stands in, and from here it would end just this helper.
bool needsX()
{
    return QGuiApplication::platformName() != QLatin1String("xcb");
}

TEST(XvfbScreenshot, ChromeNumberField)
{
    if (needsX())
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        QWidget panel;
        panel.setPalette(dark ? darkPalette() : lightPalette());
        panel.setAutoFillBackground(true);
        // The children inherit this locale, in which the decimal separator is a comma. The "1,25"
        // typed below would not read as a number in a locale with a decimal point.
        panel.setLocale(QLocale(QLocale::Dutch, QLocale::Netherlands));
        auto* l = new QHBoxLayout(&panel);
        l->setContentsMargins(16, 14, 16, 14);
        l->addWidget(new QLabel(QStringLiteral("N-term")));
        auto* field = new WorkspaceNumberField(QStringLiteral("N-term"), {0, 2});
        field->setStep(WorkStep::analysis);
        field->setValue(1.0);
        // A second field that never gets the focus, to show the resting look beside the edited
        // one.
        auto* idle = new WorkspaceNumberField(QStringLiteral("N-term"), {0, 2});
        idle->setStep(WorkStep::analysis);
        idle->setValue(0.5);
        l->addWidget(field);
        l->addSpacing(12);
        l->addWidget(new QLabel(QStringLiteral("Niet bewerkt")));
        l->addWidget(idle);
        l->addStretch(1);
        panel.resize(420, 60);
        panel.show();
        QApplication::setActiveWindow(&panel);
        (void)QTest::qWaitForWindowActive(&panel, 1000);
        // A widget has keyboard focus only while its window is active, hence the wait before this.
        // Selecting everything lets the typed text replace the old value instead of being inserted
        // into it.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("1,25"));
        // Start 2, length 2: of "1,25" the digits "25" are selected, so the picture shows the
        // selection colour and unselected text together.
        field->setSelection(2, 2);
        QTest::qWait(120);
        EXPECT_TRUE(panel.grab().toImage().save(
            QStringLiteral("%1/chrome-number-field-%2.png").arg(folder, dark ? "dark" : "light")));
    }
}

TEST(XvfbScreenshot, ChromeSidebarSplitWithHeadings)
{
    if (needsX())
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        auto* workspace = new QLabel(QStringLiteral("Werkruimte"));
        workspace->setAlignment(Qt::AlignCenter);
        QWidget* side = sidebar(WorkStep::marking);
        WorkspaceSidebarSplit split(workspace, side);
        split.setPalette(dark ? darkPalette() : lightPalette());
        split.setAutoFillBackground(true);
        split.resize(1100, 360);
        split.show();
        QApplication::setActiveWindow(&split);
        (void)QTest::qWaitForWindowActive(&split, 1000);
        // The class heading is being edited: its outline and the selected name in the step's tint.
        auto* klass = side->findChild<SidebarClassHeading*>(QStringLiteral("class-heading"));
        // The && fails the assertion on a missing heading instead of calling through a null
        // pointer. The same assertion stops the test if editing could not begin, since the picture
        // would then show the wrong state.
        ASSERT_TRUE(klass && klass->beginEditing());
        QTest::qWait(120);
        EXPECT_TRUE(split.grab().toImage().save(
            QStringLiteral("%1/chrome-sidebar-split-%2.png").arg(folder, dark ? "dark" : "light")));
    }
}

TEST(XvfbScreenshot, ChromeLoadingScreen)
{
    if (needsX())
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    ScopedPreferences prefs;
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        WorkspaceSelection selection;
        WorkspaceTransition transition;
        auto* workspace = new QLabel(QStringLiteral("Werkruimte"));
        workspace->setAlignment(Qt::AlignCenter);
        WorkspaceSidebarSplit split(workspace, sidebar(WorkStep::assignment));
        split.setPalette(dark ? darkPalette() : lightPalette());
        split.setAutoFillBackground(true);
        // Declared after the split, the transition and the selection it is given, so it is
        // destroyed before them.
        WorkspaceTabFade fade(&split, transition, selection, prefs.preferences);
        split.resize(1100, 520);
        split.show();
        QApplication::setActiveWindow(&split);
        (void)QTest::qWaitForWindowActive(&split, 1000);
        // From assignment to linking, not blocked and without reduced motion. The mounting
        // callback does nothing, so the same label stays behind the cover.
        pickWorkspaceStep(transition, selection, WorkStep::linking, WorkStep::assignment, false, false, [](WorkStep) {});
        // Part way in: backdrop and texts at one opacity.
        QTest::qWait(80);
        EXPECT_TRUE(split.grab().toImage().save(
            QStringLiteral("%1/chrome-loading-linking-fading-%2.png").arg(folder, dark ? "dark" : "light")));
        // Real time runs here: 80 + 400 ms is well past the 250 ms of the fade-in. No pane reports
        // that it is ready, so the cover is still standing at full opacity.
        QTest::qWait(400);
        EXPECT_DOUBLE_EQ(fade.overlay()->opacity(), 1);
        EXPECT_TRUE(split.grab().toImage().save(
            QStringLiteral("%1/chrome-loading-linking-%2.png").arg(folder, dark ? "dark" : "light")));
    }
}

TEST(XvfbScreenshot, ChromeCompletionCard)
{
    if (needsX())
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QString folder = screenshotFolder();
    for (bool dark : {false, true}) {
        auto* workspace = new QLabel(QStringLiteral("Werkruimte"));
        workspace->setAlignment(Qt::AlignCenter);
        WorkspaceSidebarSplit split(workspace, sidebar(WorkStep::assignment));
        split.setPalette(dark ? darkPalette() : lightPalette());
        split.setAutoFillBackground(true);
        split.resize(1100, 520);
        split.show();
        (void)QTest::qWaitForWindowExposed(&split);
        // A child of the split that lives on the stack. It has to be declared after the split: it
        // is then destroyed first and unregisters itself, whereas the split's destructor would
        // otherwise try to delete it.
        MarkingCompletionCard card(&split);
        // Fading in, and standing.
        for (const int age : {80, 1000}) {
            // The start time lies in the past, so the card can be shown part way through its run
            // without waiting for it. With the 20 ms below, the grabs fall at roughly 100 and 1020
            // ms.
            card.present(MarkingCompletionEffect::Kind::assignment, QDateTime::currentDateTime().addMSecs(-age), true, false);
            QTest::qWait(20);
            // The age goes into the name beside the appearance, as in
            // chrome-completion-80-light.png, so the four pictures do not overwrite each other.
            EXPECT_TRUE(split.grab().toImage().save(
                QStringLiteral("%1/chrome-completion-%2-%3.png").arg(folder).arg(age).arg(dark ? "dark" : "light")));
        }
    }
}

} // namespace ChromeWidgetsScreenshotTest
