// Screenshots of the settings window's panes, the About panel and the help window, in light and
// dark appearance, on a virtual X server (see under-xvfb.sh). The web documents' screenshots are
// taken with WebEngine (XvfbWebEngineTest.cpp).
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Settings/HelpBookReader.h"
#include "Zervikon/Settings/HelpWindow.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonAboutWindow.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "tests/support/Appearance.h"
#include "tests/support/Fakes.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/OpenProject.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace SettingsScreenshotTest {

void save(QWidget& widget, const QString& name)
{
    // ASSERT_TRUE needs a function that returns void and leaves just this one: a picture that
    // can't be written fails the test, but the caller goes on with the next.
    const QString path = screenshotFolder() + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

QString appearance(bool dark) { return dark ? QStringLiteral("dark") : QStringLiteral("light"); }

} // namespace SettingsScreenshotTest

using namespace SettingsScreenshotTest;

TEST(XvfbScreenshot, SettingsPanesAboutAndHelp)
{
    // The skip comes before the palette, version and build are touched, so there is nothing to put
    // back.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const QPalette original = QApplication::palette();
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion("0.1.0");
    // QCoreApplication has a version but no build number, so the build travels as a dynamic
    // property of the application object. Both last for the whole process and are undone at the
    // end.
    qApp->setProperty("applicationBuild", QString("1"));

    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        // The session is given the addresses of the preferences, documents, windows and clock, so
        // these are declared before it and destroyed after it.
        ScopedPreferences prefs;
        DocumentsFixture docs;
        FakeWindowSystem windows;
        ManualScheduler clock;
        ProjectSession session(prefs.preferences, &docs.controller, &windows, &clock);
        // The account of a plain build, its keychain in memory: signed out.
        MemoryKeychain keychain;
        ZervikonAccount account;

        // Every pane without a project, then the export pane of an open one. The window stays in
        // place and inside the screen from pane to pane.
        std::optional<int> top;
        for (const SettingsPane pane : SettingsPanes::allCases()) {
            ZervikonSettingsWindow& window = ZervikonSettingsWindow::show(account, session.exportSettings(), pane);
            // The natural height is empty until the form has been measured, and before that the
            // window hasn't taken its final size.
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.naturalHeight().has_value(); }, 5000));
            QTest::qWait(150);
            save(window, "settings-" + SettingsPanes::rawValue(pane) + "-" + appearance(dark));
            const QRect frame = window.frameGeometry();
            EXPECT_TRUE(window.screen()->availableGeometry().contains(frame)) << SettingsPanes::rawValue(pane).toStdString();
            // In the first round there is no earlier top, so the value is compared with itself.
            // From then on each pane is held against the one before it.
            EXPECT_EQ(frame.top(), top.value_or(frame.top())) << SettingsPanes::rawValue(pane).toStdString();
            top = frame.top();
        }
        // The colour, the English footer and the hidden footer differ from the values shown
        // without a project, so the picture shows that the pane reads the project.
        Project project = classProject();
        project.exportOptions = ProjectExportOptions(QString("173A79"), ExamPaperFooterLanguage::english);
        project.exportOptions->footerVisible = false;
        OpenProject open(session, "/tmp/Wiskunde 4B.zervik", project);
        // The key window decides which project is active, so it is set before refresh() reads it.
        windows.key = &open.window;
        session.exportSettings().refresh();
        ZervikonSettingsWindow& window = ZervikonSettingsWindow::show(account, session.exportSettings(), SettingsPane::exportOptions);
        QTest::qWait(200);
        save(window, "settings-export-project-" + appearance(dark));
        window.close();

        ZervikonAboutWindow::show();
        QTest::qWait(100);
        save(*ZervikonAboutWindow::panel(), "about-" + appearance(dark));
        ZervikonAboutWindow::panel()->close();

        QWidget help(nullptr, Qt::Window);
        auto* layout = new QVBoxLayout(&help);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget* content = HelpWindow::create(&help);
        layout->addWidget(content);
        help.resize(850, 720);
        help.show();
        QTest::qWait(100);
        save(help, "help-start-" + appearance(dark));
        auto* chapters = content->findChild<QListWidget*>("help-chapters");
        // Rows count from 0. A search without words gives assigning, linking, grading and so on,
        // so row 2 is the grading chapter when the list shows those results.
        chapters->setCurrentRow(2);
        QTest::qWait(100);
        save(help, "help-grading-" + appearance(dark));
        // None of the chapters is expected to hold this word, which brings up the help window's
        // state without results.
        content->findChild<QLineEdit*>("help-search")->setText("xyzzy");
        QTest::qWait(100);
        save(help, "help-no-results-" + appearance(dark));
    }
    // Closing a widget hides it unless it is set to delete itself, so the panel may still exist
    // here. Deleting a null pointer does nothing, so the line also holds when there is none.
    delete ZervikonAboutWindow::panel();
    QApplication::setPalette(original);
    QCoreApplication::setApplicationVersion(version);
    // Setting an invalid QVariant removes a dynamic property, so no empty build number stays
    // behind.
    qApp->setProperty("applicationBuild", QVariant());
}
