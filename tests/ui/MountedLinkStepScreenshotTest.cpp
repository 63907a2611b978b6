// Screenshots of the link step mounted in a project window of class 4B: one pupil's questions
// half linked, the exercise beside the scan, in light and dark appearance. Runs only on xcb.
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/Appearance.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(XvfbScreenshot, MountedLinkStepHalfLinkedBesideTheExercise)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const LinkStepClass klas = linkStepClass();
    ASSERT_FALSE(klas.project.students.isEmpty());
    const QString name = QStringLiteral("Sem Bakker");
    const QUuid id = klas.pupil(name)->id;
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        WindowServices services;
        MarkingDocument value;
        value.project = klas.project;
        ProjectDocument document(value);
        document.setFilePath(QStringLiteral("/tmp/Wiskunde 4B.zervik"));
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1366, 820);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        controller.update([](WindowState& s) {
            s.linkingPDFSplit = true;
            s.referenceTab = ReferenceTab::exercise;
        });
        controller.selectWorkStepNow(WorkStep::linking);
        QTest::qWait(300);
        auto* pane = dynamic_cast<LinkStepPane*>(window.findChild<QWidget*>(QStringLiteral("step-pane-linking")));
        ASSERT_TRUE(pane);
        pane->select(StudentQuestionRow{id, "1"});
        const QStringList linked{"1", "2a", "2b", "3"};
        for (const QString& label : linked) {
            const auto answer = klas.answers.value(name).value(label);
            ASSERT_TRUE(pane->drop(AssignmentDragItem::studentQuestion(id, label), answer.page, answer.firstLine.center()))
                << label.toStdString();
        }
        pane->select(StudentQuestionRow{id, "3"});
        ASSERT_FALSE(pane->shownPages().isEmpty());
        const PageRef first = pane->shownPages().first();
        for (int i = 0; i < 200 && !(pane->scanView()->paper(first) && !pane->scanView()->paper(first)->image().isNull()); ++i)
            QTest::qWait(100);
        QTest::qWait(1200);
        services.clock.advance(std::chrono::milliseconds(600));
        QTest::qWait(300);
        const QImage shot = window.grab().toImage();
        EXPECT_TRUE(shot.save(screenshotFolder() + QStringLiteral("/mounted-link-%1.png").arg(dark ? "dark" : "light")));
        window.prepareToClose();
    }
    QApplication::setPalette(previous);
}
