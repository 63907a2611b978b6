// A project window built over a context of fakes: it works with what the context holds. Its
// recognition as the teacher meets it: the sidebar row's reasons, the questions a run asks first,
// the launch into the task button, the task centre's words and a run's outcome.
#include "tests/ui/AppFixture.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/Chrome/WorkspaceToolbarView.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/WindowActionMenus.h"
#include "Zervikon/LocalWork/LocalRecognitionRun.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Session/BackgroundTasksPanel.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/LinkStepClass.h"
#include "tests/support/LinkStepWindow.h"
#include "tests/support/MessageBoxAnswers.h"
#include "tests/support/RecognitionMenus.h"
#include "tests/support/NameFixtures.h"
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Session/ProjectSession.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "tests/support/Fakes.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/ReferencePdfs.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <condition_variable>
#include <mutex>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

TEST(ProjectWindowContext, TheWindowUsesTheTasksClockPreferencesWindowsAndAlertsItIsGiven)
{
    WindowServices services;
    auto& [prefs, docs, windows, clock, sounds, alerts, tasks, session, account] = services;
    MarkingDocument value;
    value.project = classProject();
    value.project.students[0].scores.insert("1", 2);
    ProjectDocument document(value);
    document.setFilePath(QString("/tmp/klas.zervik"));
    ProjectMainWindow window(services.contextFor(document));
    ContentView* content = window.content();

    // The toolbar button shows the context's task centre and pulses on its clock.
    BackgroundTasksToolbarButton* button = content->backgroundTasksButton();
    ASSERT_TRUE(button);
    const QUuid id = QUuid::createUuid();
    tasks.update(BackgroundTaskActivity{BackgroundTaskActivity::Kind::names, std::nullopt, 0.5, false}, id, "klas");
    EXPECT_EQ(button->glyph().kind, BackgroundTasksButton::GlyphKind::ring);
    EXPECT_TRUE(BackgroundTasks::shared().entries().isEmpty());
    tasks.complete(id, BackgroundTaskOutcome::success);
    EXPECT_TRUE(button->showsPulse());
    clock.advance(740ms);
    EXPECT_FALSE(button->showsPulse());

    // The toolbar follows the context's preferences.
    QToolBar* toolbar = window.findChild<QToolBar*>("workspace-toolbar");
    ASSERT_TRUE(toolbar);
    WorkspaceToolbarView* toolbarView = content->toolbarView();
    ASSERT_TRUE(toolbarView);
    EXPECT_EQ(toolbarView->parentWidget(), toolbar);
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, false);
    EXPECT_FALSE(toolbarView->appearance().saturated);
    prefs.preferences.setValue(ZervikonPreferences::saturatedToolbarColorsKey, true);
    EXPECT_TRUE(toolbarView->appearance().saturated);

    // The reset asks the context's alerts, for the key window of the context's window system.
    content->selectStep(WorkStep::marking);
    const auto reset = content->workflowResetAction();
    ASSERT_TRUE(reset && reset->isEnabled && reset->confirm);
    reset->confirm();
    EXPECT_TRUE(alerts.asked.isEmpty());
    windows.key = &window;
    reset->confirm();
    ASSERT_EQ(alerts.asked.size(), 1);
    EXPECT_EQ(alerts.windows[0], &window);
    EXPECT_TRUE(document.project().students[0].scores.isEmpty());
    EXPECT_EQ(document.undoStack().count(), 1);
    window.prepareToClose();
}

namespace ProjectWindowRecognitionTest {

// The window's own run, held on the worker when it reports `holdAt` until released.
class HeldRecognition final : public LocalWorkService {
public:
    explicit HeldRecognition(QString holdAt) : holdAt_(std::move(holdAt)) {}
    ~HeldRecognition() override { release(); }
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    RecognitionEdit recognize(const RecognitionRequest& request, std::stop_token stop,
                              const RecognitionReport& report) override
    {
        const RecognitionReport held(
            [this, &report](const std::optional<QString>& text, std::optional<double> fraction) {
                if (text == holdAt_) {
                    std::unique_lock lock(mutex_);
                    holding_ = true;
                    changed_.wait(lock, [this] { return released_; });
                }
                report(text, fraction);
            },
            [&report](RecognitionStep step) { report.deliver(std::move(step)); });
        return LocalRecognitionRun::run(request, stop, held);
    }
    bool holding()
    {
        const std::lock_guard lock(mutex_);
        return holding_;
    }
    void release()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    QString holdAt_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holding_ = false;
    bool released_ = false;
};

// The task centre as the teacher opens it, with the toolbar's task button; none when no panel shows.
BackgroundTasksPanel* openTaskCentre(ContentView* content)
{
    QTest::mouseClick(content->backgroundTasksButton(), Qt::LeftButton);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("background-tasks-panel") && top->isVisible())
            return top->findChild<BackgroundTasksPanel*>();
    return nullptr;
}

} // namespace ProjectWindowRecognitionTest

// The window keeps the class list closed while "Namen herkennen" reads the sheets; the app's
// "Herstel" still takes back the pupil the teacher added before the run. The text of the pages read
// is kept, the names read against the other list are not applied, and the task centre the toolbar
// button opens says so.
class ProjectWindowRecognitionInTheApp : public AppFixture {};

TEST_F(ProjectWindowRecognitionInTheApp, AClassListChangedDuringANameRunKeepsThePagesText)
{
    NamedScans c({QStringLiteral("Piet Jansen"), QStringLiteral("Jan de Vries"), QString()});
    c.project.questions = numberedQuestions({QStringLiteral("1")});
    alerts.choose = recognizeWithoutQwen();
    app->launch();
    ProjectMainWindow* window = open(projectFile("klas.zervik", c.project));
    ASSERT_TRUE(window);
    window->resize(1280, 800);
    settle();
    ProjectDocument& document = window->document();
    ProjectWindowController& controller = window->content()->controller();
    const auto service = std::make_shared<ProjectWindowRecognitionTest::HeldRecognition>(QStringLiteral("Herkenning 1/3"));
    controller.work().setLocalWorkService(service);
    auto* assign = window->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);

    // A pupil added in the window's list sheet.
    AssignListView* list = assign->list();
    const auto openList = [&]() -> ManualAssessmentEntrySheet* {
        const QModelIndex editor =
            list->listModel()->index(list->listModel()->indexOfKey(QStringLiteral("editor:students")));
        if (!editor.isValid())
            return nullptr;
        list->scrollTo(editor);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(editor).center());
        settle();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<ManualAssessmentEntrySheet*>(top); shown && shown->isVisible())
                return shown;
        return nullptr;
    };
    ManualAssessmentEntrySheet* sheet = openList();
    ASSERT_TRUE(sheet);
    const qsizetype pupils = document.project().students.size();
    QTest::mouseClick(sheet->rowList()->addButton(), Qt::LeftButton);
    QLineEdit* field = sheet->rowList()->rowWidget(sheet->model().draft().rows.last().id)->valueField();
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, QStringLiteral("Nina Jansen"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return document.project().students.size() == pupils + 1; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.state().manualAssessmentEntry; }, 3000));

    QToolButton* recognize = assign->recognitionRow()->mainButton();
    ASSERT_TRUE(recognize->isEnabled()) << qPrintable(recognize->toolTip());
    QTest::mouseClick(recognize, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->holding(); }, 60000));
    EXPECT_EQ(openList(), nullptr) << "the list waits for the run";
    menus(window)->action(AppCommand::undo)->trigger();
    ASSERT_EQ(document.project().students.size(), pupils) << "Herstel took the pupil back";
    service->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.work().recognition().isRunning(); }, 60000));

    qsizetype read = 0;
    for (const PageRef& page : c.pages()) {
        const PageAnalysis analysis = document.project().ocr.value(page);
        read += analysis.boxes.has_value();
        EXPECT_FALSE(analysis.nameSearchComplete.value_or(false));
    }
    EXPECT_EQ(read, 3) << "every page read keeps its text";
    for (const Student& s : document.project().students)
        EXPECT_TRUE(s.pages.isEmpty()) << qPrintable(s.name);
    const QString said = QStringLiteral("De klassenlijst is tijdens de herkenning gewijzigd. De gelezen tekst van de "
                                        "scanpagina’s is bewaard; de herkende namen zijn niet toegepast.");
    EXPECT_EQ(BackgroundTasks::shared().lastOutcome(), BackgroundTaskOutcome::partial);
    BackgroundTasksPanel* centre = ProjectWindowRecognitionTest::openTaskCentre(window->content());
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->emptyTitle(), QStringLiteral("Achtergrondtaak niet volledig afgerond"));
    EXPECT_EQ(centre->emptyDetail(), said);
}

namespace ProjectWindowListTest {

// The entry sheet the assignment list's editor row `key` opens, once it shows; none otherwise.
ManualAssessmentEntrySheet* openEditor(AssignListView* list, const QString& key)
{
    const QModelIndex editor = list->listModel()->index(list->listModel()->indexOfKey(key));
    if (!editor.isValid())
        return nullptr;
    list->scrollTo(editor);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(editor).center());
    ManualAssessmentEntrySheet* sheet = nullptr;
    QTest::qWaitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<ManualAssessmentEntrySheet*>(top); shown && shown->isVisible())
                sheet = shown;
        return sheet != nullptr;
    }, 3000);
    return sheet;
}

// Replaces the text of a row's field as the teacher types it.
void retype(QLineEdit* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// A new row typed at the end of the sheet: its value and, for a question, its maximum.
void addRow(ManualAssessmentEntrySheet* sheet, const QString& value, const QString& maximum = {})
{
    QTest::mouseClick(sheet->rowList()->addButton(), Qt::LeftButton);
    EntryRowWidget* row = sheet->rowList()->rowWidget(sheet->model().draft().rows.last().id);
    retype(row->valueField(), value);
    if (!maximum.isEmpty())
        retype(row->maximumField(), maximum);
}

// What a save could change: the pupils, the questions with their maxima, and the scores.
QStringList listsOf(const Project& p)
{
    QStringList out;
    for (const Student& s : p.students) {
        QStringList scores;
        for (auto it = s.scores.cbegin(); it != s.scores.cend(); ++it)
            scores << it.key() + "=" + QString::number(it.value());
        out << s.name + " " + scores.join(",");
    }
    for (const Question& q : p.questions)
        out << q.number + "/" + QString::number(q.maxPoints);
    return out;
}

} // namespace ProjectWindowListTest

// The list sheet over a project the teacher opened: a save the project cannot take (changed
// meanwhile by Herstel or Opnieuw from the menu, or refused as a list) says why in an alert,
// writes nothing and leaves the sheet open with the teacher's rows.
TEST_F(ProjectWindowRecognitionInTheApp, AListSaveTheProjectRefusesSaysWhyAndWritesNothing)
{
    using namespace ProjectWindowListTest;
    NamedScans c({QStringLiteral("Piet Jansen"), QStringLiteral("Jan de Vries")});
    c.project.questions = numberedQuestions({QStringLiteral("1"), QStringLiteral("2")});
    c.project.questions[0].maxPoints = 10;
    c.project.students[0].scores.insert(QStringLiteral("1"), 7);
    app->launch();
    ProjectMainWindow* window = open(projectFile("klas.zervik", c.project));
    ASSERT_TRUE(window);
    window->resize(1280, 800);
    settle();
    ProjectDocument& document = window->document();
    auto* assign = window->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    const QString students = QStringLiteral("editor:students"), questions = QStringLiteral("editor:questions");

    // A pupil added and saved, so that Herstel has a step to take back.
    const qsizetype pupils = document.project().students.size();
    ManualAssessmentEntrySheet* sheet = openEditor(assign->list(), students);
    ASSERT_TRUE(sheet);
    addRow(sheet, QStringLiteral("Nina Jansen"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return document.project().students.size() == pupils + 1; }, 3000));
    settle();

    const QString stale = QStringLiteral("De lijst is intussen gewijzigd. Open het venster opnieuw.");
    struct Case {
        const char* name;
        const QString* editor;
        std::function<void(ManualAssessmentEntrySheet*)> edit;
        QString said;
    };
    const Case cases[] = {
        {"a listed pupil taken back meanwhile", &students,
         [&](ManualAssessmentEntrySheet* s) {
             menus(window)->action(AppCommand::undo)->trigger();
             ASSERT_EQ(document.project().students.size(), pupils);
             addRow(s, QStringLiteral("Karel Smit"));
         },
         stale},
        {"a pupil back meanwhile", &students,
         [&](ManualAssessmentEntrySheet* s) {
             menus(window)->action(AppCommand::redo)->trigger();
             ASSERT_EQ(document.project().students.size(), pupils + 1);
             addRow(s, QStringLiteral("Karel Smit"));
         },
         stale},
        {"a statistics row as a name", &students,
         [](ManualAssessmentEntrySheet* s) {
             retype(s->rowList()->rowWidget(s->model().draft().rows[1].id)->valueField(), QStringLiteral("Gemiddelde"));
         },
         QStringLiteral("Vul een volledige naam in.")},
        {"a maximum below a score", &questions,
         [](ManualAssessmentEntrySheet* s) {
             retype(s->rowList()->rowWidget(s->model().draft().rows[0].id)->maximumField(), QStringLiteral("6"));
         },
         QStringLiteral("Opgave 1 heeft al een score die hoger is dan dit maximum.")},
        {"maxima beyond the total", &questions,
         [](ManualAssessmentEntrySheet* s) { addRow(s, QStringLiteral("3"), QStringLiteral("9223372036854775806")); },
         QStringLiteral("Het totale aantal punten is te groot.")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sheet = openEditor(assign->list(), *k.editor);
        ASSERT_TRUE(sheet);
        k.edit(sheet);
        const QStringList before = listsOf(document.project());
        const int steps = document.undoStack().count(), at = document.undoStack().index();
        const QList<ManualAssessmentDraftRow> rows = sheet->model().draft().rows;
        ASSERT_TRUE(sheet->saveButton()->isEnabled()) << qPrintable(sheet->saveButton()->toolTip());
        QString title, said;
        const auto answer = answerNextMessageBox(QStringLiteral("OK"), &title, &said);
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 3000));
        EXPECT_EQ(title, QStringLiteral("Actie niet uitgevoerd"));
        EXPECT_EQ(said, k.said);
        settle();
        EXPECT_EQ(listsOf(document.project()), before);
        EXPECT_EQ(document.undoStack().count(), steps);
        EXPECT_EQ(document.undoStack().index(), at);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->model().draft().rows, rows);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isVisible(); }, 3000));
        settle();
    }
}

// The sidebar's recognition row in a shown window, per step and project: its title, the reason on
// the disabled button, the options button's name, and that a click does nothing while it says why.
TEST(ProjectWindowRecognition, TheRecognitionRowSaysWhyItCannotStart)
{
    const auto named = [] {
        NamedScans c({QStringLiteral("Piet Jansen"), QStringLiteral("Jan de Vries")});
        c.project.questions = numberedQuestions({QStringLiteral("1")});
        return c.project;
    };
    struct Case {
        const char* name;
        std::function<Project()> project;
        WorkStep step;
        QString title;
        std::optional<QString> reason;
    };
    const QString cloud = QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
    const Case cases[] = {
        {"no scans", [&] { Project p = named(); p.scans.clear(); return p; }, WorkStep::assignment,
         QStringLiteral("Namen herkennen"), QStringLiteral("Importeer leerlingwerk")},
        {"no pupils", [&] { Project p = named(); p.students.clear(); return p; }, WorkStep::assignment,
         QStringLiteral("Namen herkennen"), QStringLiteral("Voeg eerst leerlingen toe.")},
        {"no questions", [&] { Project p = named(); p.questions.clear(); return p; }, WorkStep::assignment,
         QStringLiteral("Namen herkennen"), QStringLiteral("Voeg eerst opgaven toe.")},
        {"ready", named, WorkStep::assignment, QStringLiteral("Namen herkennen"), std::nullopt},
        {"link step", [] { return linkStepClass().project; }, WorkStep::linking,
         QStringLiteral("Opgaven herkennen (cloud)"), cloud},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkStepWindow w(c.project());
        w.services.alerts.answer = false;
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        w.controller().selectWorkStepNow(c.step);
        SidebarRecognitionRow* row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            if (c.step == WorkStep::linking)
                row = w.pane() ? w.pane()->recognitionRow() : nullptr;
            else if (auto* assign = w.window.findChild<AssignStepPane*>())
                row = assign->recognitionRow();
            return row && row->isVisible();
        }, 3000));
        QToolButton* main = row->mainButton();
        EXPECT_EQ(main->text(), c.title);
        EXPECT_EQ(main->isEnabled(), !c.reason);
        EXPECT_EQ(main->toolTip(), c.reason.value_or(QString()));
        EXPECT_EQ(disabledReason(main), c.reason);
        EXPECT_EQ(row->optionsButton()->accessibleName(), QStringLiteral("Herkenningsopties"));
        // The cloud row opens its menu also while its own button cannot act; a local row only when it can.
        const bool interactive = c.step == WorkStep::linking || !c.reason;
        EXPECT_EQ(row->isEnabled(), interactive);

        QTest::mouseClick(main, Qt::LeftButton, {}, main->rect().center());
        EXPECT_FALSE(w.controller().work().recognition().isRunning());
        // The one row that can act asks for the missing test and answer model first ("Annuleer").
        EXPECT_EQ(w.services.alerts.asked.size(), c.reason ? 0 : 1);
        if (c.reason)
            EXPECT_TRUE(w.services.alerts.presented.isEmpty()) << "no offer of the local model either";

        QTest::mouseClick(row->optionsButton(), Qt::LeftButton);
        const auto& menu = w.controller().menus().actionMenu();
        EXPECT_EQ(menu.has_value(), interactive);
        if (menu)
            EXPECT_EQ(menu->kind, AssignmentActionMenu::Kind::recognition);
    }
}

// "Geselecteerde scanpagina’s" in the link step, as the teacher chooses it: the launch flies into
// the toolbar's task button (only a pulse with reduced motion), the row takes no clicks while the
// run goes, the task centre the button opens shows its words, and a run that finds no question on
// the selection says so.
TEST(ProjectWindowRecognition, AQuestionRunOnTheSelectionFliesIntoTheTaskButtonAndSaysWhatItFound)
{
    using namespace ProjectWindowRecognitionTest;
    // Every pupil's set assigned; the pages carry names but no question labels.
    const QStringList names{QStringLiteral("Piet Jansen"), QStringLiteral("Ada Bos"), QStringLiteral("Jan de Vries")};
    NamedScans c(names);
    for (qint64 i = 0; i < names.size(); ++i)
        for (Student& s : c.project.students)
            if (s.name == names[i])
                s.pages = {c.page(i)};
    c.project.questions = numberedQuestions({QStringLiteral("1"), QStringLiteral("2")});
    c.project.exercise = referencePdf({{{QStringLiteral("Opgave 1"), 0.1, 0.1}}});
    c.project.solution = c.project.exercise;
    LinkStepWindow w(c.project);
    w.services.tasks.setPanelFactory([](BackgroundTasks& tasks) { return makeBackgroundTasksPanel(tasks); });
    // The teacher closes the window's alerts.
    w.services.alerts.choose = [offer = recognizeWithoutQwen()](const WindowAlert& alert) {
        return offer(alert).value_or(0);
    };
    w.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pane() && w.pane()->recognitionRow()->isVisible(); }, 3000));
    ASSERT_TRUE(BackgroundTaskLaunchAnimation::anchor(&w.window));
    ProjectWindowController& controller = w.controller();
    const auto service = std::make_shared<HeldRecognition>(QStringLiteral("Herkenning 2/2"));
    controller.work().setLocalWorkService(service);
    SidebarRecognitionRow* row = w.pane()->recognitionRow();
    const auto runOn = [&](const QList<PageRef>& pages) {
        controller.update([&](WindowState& s) { s.selectedScanPages = QSet<PageRef>(pages.cbegin(), pages.cend()); });
        return chooseRecognitionItem(w.content(), row, QStringLiteral("Geselecteerde scanpagina’s"));
    };

    QUuid pulse = w.services.tasks.launchPulse();
    ASSERT_TRUE(runOn({c.page(0), c.page(1)}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->holding(); }, 60000));
    EXPECT_NE(w.services.tasks.launchPulse(), pulse);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 1);
    // The whole row waits; its button keeps the cloud's reason.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !row->isEnabled(); }, 3000));
    EXPECT_FALSE(row->optionsButton()->isEnabled());
    EXPECT_EQ(row->mainButton()->toolTip(), QStringLiteral("Wacht tot de herkenning klaar is."));
    BackgroundTasksPanel* centre = openTaskCentre(w.content());
    ASSERT_TRUE(centre);
    BackgroundTaskRow* task = centre->row(controller.state().recognitionActivityID);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->shown().title, QStringLiteral("Opgaven herkennen"));
    EXPECT_EQ(task->shown().line, QStringLiteral("Herkenning 1/2"));
    // The headings of the test and the answer model came first.
    EXPECT_EQ(task->shown().percent, BackgroundTasksPanelModel::wholePercent(0.1));

    service->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.work().recognition().isRunning(); }, 60000));
    EXPECT_TRUE(w.services.alerts.presented.contains(QStringLiteral("Actie niet uitgevoerd|Geen opgave herkend")))
        << qPrintable(w.services.alerts.presented.join(u'\n'));
    EXPECT_EQ(w.services.tasks.lastOutcome(), BackgroundTaskOutcome::partial);
    EXPECT_TRUE(centre->showsEmptyState());
    EXPECT_EQ(centre->emptyTitle(), QStringLiteral("Achtergrondtaak niet volledig afgerond"));
    for (qint64 i = 0; i < 3; ++i)
        EXPECT_EQ(w.document.project().ocr.value(c.page(i)).questionSearchComplete.value_or(false), i < 2) << i;
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->isEnabled(); }, 3000));
    w.services.clock.advance(850ms);
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 0);

    // With reduced motion the launch only pulses.
    w.services.prefs.preferences.setVolatileValue(Motion::reduceMotionKey, true);
    pulse = w.services.tasks.launchPulse();
    ASSERT_TRUE(runOn({c.page(2)}));
    // The menu runs its item once it has closed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.services.tasks.launchPulse() != pulse; }, 3000));
    EXPECT_EQ(BackgroundTaskLaunchAnimation::runningOverlays(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.work().recognition().isRunning(); }, 60000));
}

// A name run the teacher starts from the row asks first whether to go on without the test and the
// answer model, then whether to read sets again that text recognition read before; a "no" refuses
// the run at that question, and a refused run shows nothing in the task centre.
TEST(ProjectWindowRecognition, ARunTheTeacherStartsAsksForMissingFilesThenForARepeat)
{
    const QString missing =
        QString::fromUtf8("Bestanden voor automatische herkenning ontbreken|• Correctiemodel\n• Toetsopgaven\n\n"
                          "Doorgaan met de beschikbare bestanden?|Ga door");
    const QString repeat = QStringLiteral("Opnieuw uitvoeren?|Dit project is al verwerkt met Tekstherkenning. Alleen sets "
                                          "die nog niet zijn toegewezen worden opnieuw bekeken.|Voer opnieuw uit");
    struct Case {
        const char* name;
        bool documents;
        bool readBefore;
        bool answer;
        QStringList asked;
        bool runs;
    };
    const Case cases[] = {
        {"files missing, declined", false, false, false, {missing}, false},
        {"files missing and read before, declined at the first question", false, true, false, {missing}, false},
        {"files missing and read before, both accepted", false, true, true, {missing, repeat}, true},
        {"read before, repeat declined", true, true, false, {repeat}, false},
        {"nothing to ask", true, false, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NamedScans scans({QStringLiteral("Piet Jansen"), QString()});
        Project p = scans.project;
        p.questions = numberedQuestions({QStringLiteral("1")});
        if (c.documents) {
            p.exercise = referencePdf({{{QStringLiteral("Opgave 1"), 0.1, 0.1}}});
            p.solution = p.exercise;
        }
        if (c.readBefore) {
            PageAnalysis read;
            read.nameRecognitionModels = QSet<LocalRecognitionModel>{LocalRecognitionModel::ocr};
            p.ocr.insert(scans.page(0), read);
        }
        LinkStepWindow w(p);
        w.services.alerts.answer = c.answer;
        w.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        auto* assign = w.window.findChild<AssignStepPane*>();
        ASSERT_TRUE(assign);
        QToolButton* recognize = assign->recognitionRow()->mainButton();
        ASSERT_TRUE(recognize->isEnabled()) << qPrintable(recognize->toolTip());
        const QUuid pulse = w.services.tasks.launchPulse();
        QTest::mouseClick(recognize, Qt::LeftButton, {}, recognize->rect().center());
        EXPECT_EQ(w.services.alerts.asked, c.asked);
        ProjectWindowController& controller = w.controller();
        EXPECT_EQ(controller.work().recognition().isRunning(), c.runs);
        EXPECT_EQ(w.services.tasks.launchPulse() != pulse, c.runs);
        EXPECT_EQ(w.services.tasks.entries().isEmpty(), !c.runs);
        EXPECT_TRUE(w.services.alerts.presented.isEmpty());
        if (c.runs && !w.services.tasks.entries().isEmpty())
            w.services.tasks.stop(w.services.tasks.entries().last().id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.work().recognition().isRunning(); }, 60000));
    }
}
