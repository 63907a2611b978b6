// The analysis step in a project window of the 4B class: the statistics mode shows the
// general-comment list beside the results, the window's keys confirm and revoke comments (one
// write each), and the correction layers of the document preview edit the project.
#include "Zervikon/AnalysisStep/AnalysisDocumentPreviewView.h"
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AnalysisStep/AnalysisStepPane.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Canvas/InlineCommentView.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Platform/Accessibility/Motion.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/QwenModelFixtures.h"
#include "tests/support/WindowPresenterFakes.h"
#include "tests/support/WindowServices.h"
#include "tests/ui/AppFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUndoStack>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisFeedbackWindowTest {

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; !done() && waited < milliseconds; waited += 10)
        QTest::qWait(10);
    return done();
}

// The class with a proposal for the first pupil and a confirmed comment for the second.
MarkingDocument commentedClass()
{
    MarkingDocument value;
    value.project = analysisClass(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b", false);
    if (value.project.students.size() >= 2) {
        value.project.students[0].generalCommentProposal = QStringLiteral("Goed geoefend, let op de eenheden.");
        value.project.students[1].generalComment = QStringLiteral("Sterk werk.");
    }
    return value;
}

// The class with its exercise and solution, only the first `graded` pupils graded and no comments.
MarkingDocument partlyGradedClass(qsizetype graded)
{
    MarkingDocument value;
    const QString folder = QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b/";
    value.project = analysisClass(folder, false);
    for (qsizetype i = graded; i < value.project.students.size(); ++i) {
        value.project.students[i].scores.clear();
        value.project.students[i].notAttempted.reset();
    }
    for (const char* name : {"toets.pdf", "uitwerkingen.pdf"}) {
        QFile file(folder + name);
        if (file.open(QIODevice::ReadOnly))
            (QByteArray(name) == "toets.pdf" ? value.project.exercise : value.project.solution) = file.readAll();
    }
    return value;
}

// Shows the window in the analysis step's statistics mode; its comment list, null when none shows.
AnalysisFeedbackSidebarView* showStatistics(ProjectMainWindow& window)
{
    window.resize(1280, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return nullptr;
    ProjectWindowController& controller = window.content()->controller();
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    controller.selectWorkStepNow(WorkStep::analysis);
    auto* sidebar = window.content()->workspace()->findChild<AnalysisFeedbackSidebarView*>();
    return sidebar && waitFor([&] { return sidebar->isVisible(); }, 3000) ? sidebar : nullptr;
}

} // namespace AnalysisFeedbackWindowTest

using namespace AnalysisFeedbackWindowTest;

TEST(AnalysisFeedbackWindow, StatisticsModeListsCommentsAndTheKeysConfirmAndRevoke)
{
    WindowServices services;
    ProjectDocument document(commentedClass());
    ASSERT_GE(document.project().students.size(), 2);
    ProjectMainWindow window(services.contextFor(document));
    AnalysisFeedbackSidebarView* sidebar = showStatistics(window);
    ASSERT_TRUE(sidebar);
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    auto* results = content->workspace()->findChild<QWidget*>("analysis-statistics");
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->isVisible());
    const Student first = document.project().students[0];
    const Student second = document.project().students[1];
    EXPECT_GT(sidebar->rowOf(first.id), 0);
    EXPECT_TRUE(sidebar->bottomButton()->isEnabled()) << "pupils without any comment are left";

    // Without a choice the first listed pupil is the active one: Return confirms his proposal.
    const quint64 before = document.revision();
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::enter));
    EXPECT_EQ(document.revision(), before + 1);
    EXPECT_EQ(document.project().students[0].generalComment, QStringLiteral("Goed geoefend, let op de eenheden."));
    EXPECT_FALSE(document.project().students[0].generalCommentProposal);
    EXPECT_FALSE(content->handleMarkingKey(MarkingKey::enter)) << "no proposal left: the key is not used";
    EXPECT_EQ(document.revision(), before + 1);

    // C turns the confirmed comment back into a proposal.
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::reset));
    EXPECT_EQ(document.revision(), before + 2);
    EXPECT_EQ(document.project().students[0].generalCommentProposal, QStringLiteral("Goed geoefend, let op de eenheden."));

    // A pupil's row names its action for assistive technology; it opens the editor with the
    // shown comment, as a double click does. The heading has none.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sidebar->list());
    ASSERT_TRUE(list);
    QAccessibleInterface* row = list->child(sidebar->rowOf(first.id));
    ASSERT_TRUE(row && row->actionInterface());
    EXPECT_EQ(row->actionInterface()->actionNames(), QStringList{"Wijzig opmerking"});
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith(first.name));
    ASSERT_TRUE(list->child(0));
    EXPECT_TRUE(!list->child(0)->actionInterface() || list->child(0)->actionInterface()->actionNames().isEmpty());
    row->actionInterface()->doAction(QStringLiteral("Wijzig opmerking"));
    EXPECT_EQ(sidebar->editing(), first.id);
    ASSERT_TRUE(sidebar->editor());
    EXPECT_EQ(sidebar->editor()->toPlainText(), QStringLiteral("Goed geoefend, let op de eenheden."));

    // Under the review filter the arrows skip the confirmed second pupil.
    controller.update([](WindowState& s) { s.feedbackIssuesOnly = true; });
    EXPECT_EQ(sidebar->rowOf(second.id), -1);
    EXPECT_TRUE(content->handleMarkingKey(MarkingKey::down));
    ASSERT_TRUE(controller.state().feedbackStudentID);
    EXPECT_NE(*controller.state().feedbackStudentID, second.id);
    EXPECT_NE(*controller.state().feedbackStudentID, first.id);

    // Once every comment is confirmed the filter switches itself off and the badge shows.
    MarkingDocument all = document.value();
    for (Student& s : all.project.students)
        s.generalComment = QStringLiteral("Prima");
    document.write(all);
    EXPECT_TRUE(waitFor([&] { return !controller.state().feedbackIssuesOnly; }, 3000));
    EXPECT_GT(sidebar->rowOf(second.id), 0);
    EXPECT_EQ(sidebar->bottomButton()->accessibleName(), QStringLiteral("Alle opmerkingen bevestigd"));
    window.prepareToClose();
}

TEST(AnalysisFeedbackWindow, DocumentPreviewLayersEditTheProjectOnce)
{
    WindowServices services;
    ProjectDocument document(commentedClass());
    ASSERT_GE(document.project().students.size(), 2);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::document; });
    controller.selectWorkStepNow(WorkStep::analysis);
    auto* pane = content->workspace()->findChild<AnalysisStepPane*>();
    ASSERT_TRUE(pane);
    AnalysisDocumentPreviewView* preview = pane->preview();
    ASSERT_TRUE(waitFor([&] { return preview->pagesReady(); }, 30000));
    ScanPaperView* layer = nullptr;
    for (ScanPaperView* candidate : preview->correctionLayers())
        if (!candidate->state().marks.isEmpty())
            layer = candidate;
    ASSERT_TRUE(layer);
    const ErrorMark mark = layer->state().marks.first();
    const QByteArray rendered = preview->renderedData();
    const quint64 before = document.revision();
    ASSERT_TRUE(layer->callbacks.onSaveComment);
    layer->callbacks.onSaveComment(mark.id, QStringLiteral("Werk de haakjes eerst uit"));
    EXPECT_EQ(document.revision(), before + 1);
    const auto comment = [&]() -> std::optional<QString> {
        for (const Student& s : document.project().students)
            for (const ErrorMark& m : s.marks)
                if (m.id == mark.id)
                    return m.comment;
        return std::nullopt;
    };
    EXPECT_EQ(comment(), QStringLiteral("Werk de haakjes eerst uit"));
    EXPECT_EQ(preview->renderedData(), rendered) << "an edit redraws only the layer";
    ScanPaperView* shown = nullptr;
    for (ScanPaperView* candidate : preview->correctionLayers())
        for (const ErrorMark& m : candidate->state().marks)
            if (m.id == mark.id)
                shown = candidate;
    ASSERT_TRUE(shown);

    // A comment typed in a layer and left open is saved when the teacher leaves the step.
    shown->beginCommentEdit(CommentTarget::forMark(mark.id));
    ASSERT_TRUE(shown->commentEditor());
    shown->commentEditor()->selectAll();
    QTest::keyClicks(shown->commentEditor(), QStringLiteral("Haakjes eerst"));
    content->selectStep(WorkStep::marking);
    EXPECT_EQ(comment(), QStringLiteral("Haakjes eerst"));
    window.prepareToClose();
}

TEST(AnalysisFeedbackWindow, GenerateButtonQueuesThroughTheWindowAndFollowsItsJob)
{
    WindowServices services;
    ProjectDocument document(commentedClass());
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    auto work = std::make_shared<GatedLocalWork>();
    controller.work().setLocalWorkService(work);
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    controller.selectWorkStepNow(WorkStep::analysis);
    auto* sidebar = content->workspace()->findChild<AnalysisFeedbackSidebarView*>();
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(waitFor([&] { return sidebar->isVisible(); }, 3000));
    ASSERT_TRUE(sidebar->bottomButton()->isEnabled());

    // The window's job runs; the button waits for it with its reason.
    sidebar->bottomButton()->click();
    EXPECT_TRUE(controller.work().feedback().isRunning());
    EXPECT_TRUE(waitFor([&] { return !sidebar->bottomButton()->isEnabled(); }, 3000));
    EXPECT_EQ(sidebar->bottomButton()->toolTip(), QStringLiteral("Er worden al opmerkingen gegenereerd."));
    work->release();
    EXPECT_TRUE(waitFor([&] { return !controller.work().feedback().isRunning(); }, 5000));
    const QList<Student> written = document.project().students;
    EXPECT_TRUE(std::any_of(written.cbegin(), written.cend(), [](const Student& s) {
        return s.generalCommentProposal && s.generalCommentProposal->endsWith(QStringLiteral(" heeft netjes gewerkt."));
    })) << "the proposals of pupils without a comment are written";
    window.prepareToClose();
}

// The teacher's "generate" flies into the toolbar's task button, or only pulses it with reduced
// motion; the slices are gone once the animation has run.
TEST(AnalysisFeedbackWindow, StartingTheJobFliesIntoTheTaskButtonUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        WindowServices services;
        services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, reduced);
        ProjectDocument document(commentedClass());
        ProjectMainWindow window(services.contextFor(document));
        AnalysisFeedbackSidebarView* sidebar = showStatistics(window);
        ASSERT_TRUE(sidebar);
        ASSERT_TRUE(BackgroundTaskLaunchAnimation::anchor(&window));
        ProjectWindowController& controller = window.content()->controller();
        const QUuid pulse = services.tasks.launchPulse();
        QToolButton* generate = sidebar->bottomButton();
        ASSERT_TRUE(generate->isEnabled());
        QTest::mouseClick(generate, Qt::LeftButton, {}, generate->rect().center());
        EXPECT_NE(services.tasks.launchPulse(), pulse);
        EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), reduced ? 0 : 1);
        services.clock.advance(std::chrono::milliseconds(850));
        EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 0);
        EXPECT_TRUE(waitFor([&] { return !controller.work().feedback().isRunning(); }, 30000));
        window.prepareToClose();
    }
}

TEST(AnalysisFeedbackWindow, ActiveStudentAndReviewFilterFollowTheWorkflow)
{
    WindowServices services;
    ProjectDocument document(commentedClass());
    ProjectMainWindow window(services.contextFor(document));
    ProjectWindowController& controller = window.content()->controller();
    const QList<Student> students = document.project().students;
    const std::optional<QUuid> first = controller.work().activeFeedbackStudent();
    ASSERT_TRUE(first);
    // A chosen pupil who left the workflow falls back to the first listed one.
    controller.update([&](WindowState& s) { s.feedbackStudentID = students[1].id; });
    EXPECT_EQ(controller.work().activeFeedbackStudent(), students[1].id);
    controller.update([&](WindowState& s) { s.feedbackStudentID = QUuid::createUuid(); });
    EXPECT_EQ(controller.work().activeFeedbackStudent(), first);
    EXPECT_TRUE(controller.work().canFilterFeedbackIssues());
    MarkingDocument all = document.value();
    for (Student& s : all.project.students)
        s.generalComment = QStringLiteral("Prima");
    document.write(all);
    EXPECT_FALSE(controller.work().canFilterFeedbackIssues());
    window.prepareToClose();
}

TEST(AnalysisFeedbackWindow, GenerateWithoutAModelWritesTheRuleBasedCommentsOfTheGradedPupils)
{
    WindowServices services;
    ProjectDocument document(partlyGradedClass(3));
    ASSERT_GE(document.project().students.size(), 4);
    ASSERT_TRUE(document.project().exercise && document.project().solution);
    ProjectMainWindow window(services.contextFor(document));
    AnalysisFeedbackSidebarView* sidebar = showStatistics(window);
    ASSERT_TRUE(sidebar);
    ContentView* content = window.content();
    ProjectWindowController& controller = content->controller();
    ASSERT_TRUE(sidebar->bottomButton()->isEnabled());
    const int undo = document.undoStack().count();

    sidebar->bottomButton()->click();
    ASSERT_TRUE(waitFor([&] { return !controller.work().feedback().isRunning(); }, 30000));
    EXPECT_EQ(services.tasks.lastOutcome(), BackgroundTaskOutcome::success);
    const QList<Student> students = document.project().students;
    for (qsizetype i = 0; i < students.size(); ++i) {
        SCOPED_TRACE(students[i].name.toStdString());
        if (i >= 3) {
            EXPECT_FALSE(students[i].generalCommentProposal) << "not graded";
            continue;
        }
        ASSERT_TRUE(students[i].generalCommentProposal);
        EXPECT_TRUE(students[i].generalCommentProposal->startsWith(students[i].name.section(' ', 0, 0) + ' '));
        EXPECT_EQ(students[i].generalCommentModels, QSet<LocalRecognitionModel>{LocalRecognitionModel::rules});
        EXPECT_FALSE(students[i].generalCommentProposalWasPartial) << "fully graded";
    }
    EXPECT_EQ(document.undoStack().count(), undo + 3) << "one step per comment";
    EXPECT_TRUE(waitFor([&] { return sidebar->rowOf(students[0].id) > 0; }, 3000));

    // Undo takes back the last comment only.
    document.undoStack().undo();
    qsizetype proposals = 0;
    for (const Student& s : document.project().students)
        proposals += s.generalCommentProposal.has_value();
    EXPECT_EQ(proposals, 2);
    window.prepareToClose();
}

TEST(AnalysisFeedbackWindow, StoppingTheJobInTheTaskCentreWritesNothing)
{
    WindowServices services;
    ProjectDocument document(partlyGradedClass(3));
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    auto work = std::make_shared<GatedLocalWork>();
    controller.work().setLocalWorkService(work);
    controller.selectWorkStepNow(WorkStep::analysis);
    const quint64 revision = document.revision();
    controller.work().generatePendingFeedback();
    ASSERT_TRUE(controller.work().feedback().isRunning());
    ASSERT_TRUE(waitFor([&] { return work->drafts() > 0; }, 30000)) << "the first pupil is with the model";
    ASSERT_EQ(services.tasks.entries().size(), 1);
    services.tasks.stop(services.tasks.entries()[0].id);
    EXPECT_FALSE(controller.work().feedback().isRunning());
    EXPECT_EQ(services.tasks.lastOutcome(), BackgroundTaskOutcome::cancelled);
    work->release();
    QTest::qWait(200);
    EXPECT_EQ(document.revision(), revision);
    for (const Student& s : document.project().students)
        EXPECT_FALSE(s.generalCommentProposal);
    window.prepareToClose();
}

// With "Start lokale herkenning automatisch" switched on, the window drafts the comments of the
// pupils graded in full on its own once the model is there, through the helper: an answer that
// passes the checks becomes the proposal, one that does not gives the fixed rules' text; pupils not
// yet graded get none.
TEST(AnalysisFeedbackWindow, AutomaticWorkDraftsTheCommentsOfGradedPupilsWithTheHelper)
{
    MarkingDocument value = partlyGradedClass(2);
    // The names and question starts read, the reference frames drawn: only the comments are due.
    for (const PageRef& page : value.project.allPages()) {
        value.project.ocr[page].nameSearchComplete = true;
        value.project.ocr[page].questionSearchComplete = true;
    }
    for (Question& q : value.project.questions) {
        q.exerciseParts = QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.8, 0.2)}};
        q.solutionParts = q.exerciseParts;
    }
    ASSERT_GE(value.project.students.size(), 3);
    const QString first = value.project.students[0].name.section(' ', 0, 0);
    const QString second = value.project.students[1].name.section(' ', 0, 0);
    const QString comment = first + QStringLiteral(" werkte nauwkeurig en schreef de tussenstappen op.");
    SharedQwenStore qwen;
    WindowServices services;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();
    // As the settings switch writes it; without the model nothing starts.
    services.prefs.preferences.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
    QTest::qWait(100);
    EXPECT_FALSE(controller.work().feedback().isRunning());

    // The model arrives (as a download ends). The second answer does not begin with the pupil's name.
    qwen.install({comment, QStringLiteral("Goed gedaan, ga zo door.")});
    const auto drafted = [&] {
        const QList<Student>& s = document.project().students;
        return s[0].generalCommentProposal.has_value() && s[1].generalCommentProposal.has_value();
    };
    ASSERT_TRUE(waitFor(drafted, 30000));
    ASSERT_TRUE(waitFor([&] { return !controller.work().feedback().isRunning(); }, 5000));
    const QList<Student> students = document.project().students;
    EXPECT_EQ(students[0].generalCommentProposal, comment);
    EXPECT_TRUE(students[1].generalCommentProposal->startsWith(second + ' ')) << "the rules' text";
    for (qsizetype i = 0; i < 2; ++i)
        EXPECT_EQ(students[i].generalCommentModels, QSet<LocalRecognitionModel>{LocalRecognitionModel::qwen}) << "the helper answered";
    for (qsizetype i = 2; i < students.size(); ++i)
        EXPECT_FALSE(students[i].generalCommentProposal) << "not graded";
    const QList<QJsonObject> requests = qwen.requests();
    ASSERT_EQ(requests.size(), 2);
    for (qsizetype i = 0; i < 2; ++i) {
        EXPECT_EQ(QJsonDocument::fromJson(requests[i]["prompt"].toString().toUtf8()).object()["firstName"].toString(),
                  i == 0 ? first : second);
        EXPECT_TRUE(requests[i]["images"].toArray().isEmpty());
    }
    EXPECT_EQ(qwen.helperStarts().size(), 1) << "one helper for the run";
    window.prepareToClose();
}

// The feedback list's own controls in the window: a double click opens the editor, "Bewaar" saves
// the typed text trimmed, and the row's menu revokes a confirmation and removes a comment, each one
// write; a removed comment keeps the scores it was written for (-1 for a question not made).
TEST(AnalysisFeedbackWindow, TheEditorAndTheRowMenuWriteTheCommentOnce)
{
    MarkingDocument value = commentedClass();
    ASSERT_GE(value.project.students.size(), 3);
    ASSERT_GE(value.project.questions.size(), 2);
    const QString skipped = value.project.questions[1].number;
    value.project.students[1].notAttempted = QSet<QString>{skipped};
    value.project.students[1].scores.remove(skipped);
    value.project.students[2].generalComment.reset();
    value.project.students[2].generalCommentProposal.reset();
    WindowServices services;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    AnalysisFeedbackSidebarView* sidebar = showStatistics(window);
    ASSERT_TRUE(sidebar);
    const QList<Student> students = document.project().students;
    const auto rowRect = [&](const QUuid& id) {
        const int row = sidebar->rowOf(id);
        if (row < 0)
            return QRect();
        sidebar->list()->scrollToItem(sidebar->list()->item(row));
        return sidebar->list()->visualItemRect(sidebar->list()->item(row));
    };

    // A double click as the mouse gives it: a click, then a press that the system reports as the
    // double click.
    const auto doubleClick = [&](const QUuid& id) {
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, rowRect(id).center());
        QCoreApplication::processEvents();
        const QPoint at = rowRect(id).center();
        QTest::mousePress(sidebar->list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(sidebar->list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(sidebar->list()->viewport(), Qt::LeftButton, {}, at);
        return waitFor([&] { return sidebar->editing() == id && sidebar->editor(); }, 3000);
    };

    // The third pupil has no comment: a double click on the row, typed text, "Bewaar".
    const QUuid third = students[2].id;
    ASSERT_GE(sidebar->rowOf(third), 0);
    ASSERT_TRUE(doubleClick(third));
    QTest::keyClicks(sidebar->editor(), QStringLiteral("  Netjes gewerkt.  "));
    QPushButton* save = nullptr;
    for (QPushButton* b : sidebar->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Bewaar") && b->isVisible())
            save = b;
    ASSERT_TRUE(save);
    const quint64 before = document.revision();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(document.revision(), before + 1);
    EXPECT_EQ(document.project().students[2].generalComment, QStringLiteral("Netjes gewerkt."));
    EXPECT_FALSE(sidebar->editing());
    // Opened again on the saved text and saved unchanged: nothing is written.
    ASSERT_TRUE(doubleClick(third));
    EXPECT_EQ(sidebar->editor()->toPlainText(), QStringLiteral("Netjes gewerkt."));
    for (QPushButton* b : sidebar->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Bewaar") && b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(sidebar->editing());
    EXPECT_EQ(document.revision(), before + 1);

    // The row's right-click menu, an item chosen while it is open.
    const auto choose = [&](const QUuid& id, const QString& item) {
        const QRect r = rowRect(id);
        if (r.isEmpty())
            return false;
        bool chosen = false;
        QTimer::singleShot(0, &window, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* action : menu->actions())
                    if (action->text() == item && action->isEnabled()) {
                        chosen = true;
                        menu->close();
                        action->trigger();
                        return;
                    }
                menu->close();
            }
        });
        QContextMenuEvent click(QContextMenuEvent::Mouse, r.center(), sidebar->list()->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(sidebar->list()->viewport(), &click);
        QCoreApplication::processEvents();
        return chosen;
    };
    const QUuid second = students[1].id;
    ASSERT_TRUE(choose(second, QStringLiteral("Bevestiging intrekken")));
    EXPECT_EQ(document.revision(), before + 2);
    EXPECT_EQ(document.project().students[1].generalCommentProposal, QStringLiteral("Sterk werk."));
    EXPECT_EQ(document.project().students[1].generalComment, QString());
    ASSERT_TRUE(choose(second, QStringLiteral("Verwijder opmerking")));
    EXPECT_EQ(document.revision(), before + 3);
    const Student removed = document.project().students[1];
    EXPECT_EQ(removed.generalComment, QString());
    EXPECT_FALSE(removed.generalCommentProposal);
    ASSERT_TRUE(removed.generalCommentResetScores);
    EXPECT_EQ(removed.generalCommentResetScores, removed.feedbackScoreSnapshot(document.project().questions));
    EXPECT_EQ(removed.generalCommentResetScores->value(skipped), -1) << "not made";
    EXPECT_FALSE(choose(second, QStringLiteral("Verwijder opmerking"))) << "nothing left to remove";
    EXPECT_EQ(document.revision(), before + 3);
    window.prepareToClose();
}

namespace AnalysisFeedbackWindowTest {

// Empty when every pupil's row of the list is as tall as its name and wrapped comment need at the
// list's width, and the rows follow each other without overlapping; else the first row that does
// not.
QString rowsFault(AnalysisFeedbackSidebarView& sidebar)
{
    QListWidget* list = sidebar.list();
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.font = list->font();
    QRect previous;
    int rows = 0;
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const QRect r = list->visualItemRect(item);
        if (!previous.isNull() && r.top() <= previous.bottom())
            return QStringLiteral("row %1 starts at %2, inside the row above (to %3)").arg(i).arg(r.top()).arg(previous.bottom());
        previous = r;
        if (item->data(Qt::UserRole + 1).isNull())
            continue;
        ++rows;
        const int needed = list->itemDelegate()->sizeHint(option, list->model()->index(i, 0)).height();
        if (r.height() != needed)
            return QStringLiteral("the row of %1 is %2 high, its comment needs %3 at a width of %4")
                .arg(item->data(Qt::UserRole + 2).toString()).arg(r.height()).arg(needed).arg(list->viewport()->width());
    }
    return rows > 0 ? QString() : QStringLiteral("no pupils listed");
}

} // namespace AnalysisFeedbackWindowTest

class AnalysisFeedbackReopen : public AppFixture {};

// Generated comments, saved, the project opened again in a new window: the rows keep fitting
// their comments, as they did before.
TEST_F(AnalysisFeedbackReopen, RowsFitTheirWrappedCommentsAfterTheProjectIsOpenedAgain)
{
    app->launch();
    const QString path = projectFile("4b.zervik", partlyGradedClass(12).project);
    const auto run = [&] {
        for (int i = 0; i < 4; ++i) {
            settle();
            clock.scheduler.runDue();
        }
    };
    const auto sidebarOf = [&](ProjectMainWindow* window) -> AnalysisFeedbackSidebarView* {
        auto* sidebar = window->content()->workspace()->findChild<AnalysisFeedbackSidebarView*>();
        return sidebar && waitFor([&] { return sidebar->isVisible(); }, 3000) ? sidebar : nullptr;
    };
    ProjectMainWindow* w = open(path);
    ASSERT_TRUE(w);
    hostOf(w)->resize(1366, 820);
    run();
    ProjectWindowController& controller = w->content()->controller();
    controller.update([](WindowState& s) { s.analysisMode = AnalysisWorkspaceMode::statistics; });
    controller.selectWorkStepNow(WorkStep::analysis);
    run();
    AnalysisFeedbackSidebarView* sidebar = sidebarOf(w);
    ASSERT_TRUE(sidebar);
    ASSERT_TRUE(sidebar->bottomButton()->isEnabled());
    QTest::mouseClick(sidebar->bottomButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !controller.work().feedback().isRunning(); }, 30000));
    run();
    ASSERT_TRUE(waitFor([&] { return sidebar->rowOf(w->document().value().project.students[0].id) > 0; }, 3000));
    EXPECT_EQ(rowsFault(*sidebar).toStdString(), "") << "before the reopen";

    ASSERT_TRUE(DocumentController::shared().saveDocument(w->document()));
    ASSERT_TRUE(DocumentController::shared().closeDocument(w->document()));
    run();
    ProjectMainWindow* again = open(path);
    ASSERT_TRUE(again);
    hostOf(again)->resize(1366, 820);
    run();
    EXPECT_EQ(again->content()->workStep(), WorkStep::analysis);
    AnalysisFeedbackSidebarView* reopened = sidebarOf(again);
    ASSERT_TRUE(reopened);
    run();
    EXPECT_EQ(rowsFault(*reopened).toStdString(), "") << "after the reopen";
}
