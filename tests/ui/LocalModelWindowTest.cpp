// The local model as the teacher meets it: in a project window "Namen herkennen" without the model
// offers its download (each button's effect), a second pass over read sets asks first, and once the
// model is in place the window's run starts the helper program (a scripted stand-in speaking the
// helper's line protocol) and takes its name answers, each checked; "Alle scanpagina’s" asks it
// about margin tiles and reference matches; without the local model the system model proposes
// pupils from the class list; in the app the first launch offers the download and
// the General settings pane removes and downloads the model.
#include "tests/ui/AppFixture.h"

#include "Zervikon/AssignStep/AssignListModel.h"
#include "Zervikon/AssignStep/AssignListRows.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ActionMenuOverlay.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/MainWindow/WindowSheets.h"
#include "Zervikon/Model/ZervikonPreferences.h"
#include "Zervikon/Recognition/QwenModelPrompts.h"
#include "Zervikon/Recognition/QwenModelSettingsWidget.h"
#include "Zervikon/Recognition/QwenModelStore.h"
#include "Zervikon/Recognition/QwenQuestionReader.h"
#include "Zervikon/Recognition/SystemLanguageModel.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/SettingsForm.h"
#include "Zervikon/Settings/ZervikonSettingsWindow.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/Appearance.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/NameFixtures.h"
#include "tests/support/QuestionStarts.h"
#include "tests/support/QwenModelFixtures.h"
#include "tests/support/ReferencePdfs.h"
#include "tests/support/WindowServices.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace zv;
using namespace zv::test;
using namespace std::chrono_literals;

namespace LocalModelWindowTest {

// Under Xvfb: the widget's window in light and dark, as "<name>-light.png" and "<name>-dark.png"
// in the test output folder.
void shot(QWidget* window, const QString& name, const std::function<void(bool dark)>& appearance = {})
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        if (appearance)
            appearance(dark);
        // The scan pages in sight drawn anew in this appearance.
        QTest::qWait(300);
        (void)QTest::qWaitFor([&] {
            const QList<ScanPaperView*> papers = window->findChildren<ScanPaperView*>();
            return std::all_of(papers.cbegin(), papers.cend(), [](ScanPaperView* p) {
                return !p->isVisible() || p->visibleRegion().isEmpty() || p->showsImage();
            });
        }, 5000);
        QTest::qWait(300);
        EXPECT_TRUE(window->grab().save(screenshotFolder() + "/LocalModel-" + name + (dark ? "-dark" : "-light") + ".png"));
    }
    QApplication::setPalette(original);
    if (appearance)
        appearance(false);
}

MarkingDocument documentOf(const Project& project)
{
    MarkingDocument value;
    value.project = project;
    return value;
}

// A project window over `project`, shown, with the window's services.
struct MountedWindow {
    explicit MountedWindow(const Project& project) : document(documentOf(project))
    {
        window = std::make_unique<ProjectMainWindow>(services.contextFor(document));
        window->resize(1280, 800);
        window->show();
    }
    ~MountedWindow() { window->prepareToClose(); }
    ContentView* content() const { return window->content(); }
    ProjectWindowController& controller() const { return content()->controller(); }
    bool recognitionRuns() const { return controller().work().recognition().isRunning(); }
    // Waits for the window's recognition run to end.
    bool waitForRecognition(int milliseconds = 60000) const
    {
        return QTest::qWaitFor([&] { return !recognitionRuns(); }, milliseconds);
    }

    WindowServices services;
    ProjectDocument document;
    std::unique_ptr<ProjectMainWindow> window;
};

// Two pupils' sets whose name lines are blank, with the class list and two questions.
Project blankNamedSets(NamedScans& c)
{
    c.storeTextWithoutNames();
    c.project.questions = numberedQuestions({QStringLiteral("1"), QStringLiteral("2")});
    c.project.exercise = referencePdf({{{QStringLiteral("Opgave 1"), 0.1, 0.1}}});
    c.project.solution = c.project.exercise;
    return c.project;
}

std::optional<QUuid> pageOwner(const Project& p, const PageRef& page)
{
    for (const Student& s : p.students)
        if (s.pages.contains(page))
            return s.id;
    return std::nullopt;
}

QSet<LocalRecognitionModel> nameModels(const Project& p, const PageRef& page)
{
    return p.ocr.value(page).nameRecognitionModels.value_or(QSet<LocalRecognitionModel>());
}

// The helper's answers over the scribbled labels, per pupil: the tile answer, then the match of
// the unlabelled work (backed, then not).
QStringList scribbledLabelAnswers()
{
    return {QStringLiteral("R02 | 2"), QStringLiteral("R01 | 3 | basis 12 en hoogte 7"), QStringLiteral("R02 | 2"),
            QStringLiteral("R01 | 3 | parabool door de oorsprong")};
}

} // namespace LocalModelWindowTest

using namespace LocalModelWindowTest;

TEST(LocalModelWindow, NamesOfferTheModelFirstAndAreReadByTheHelperOnceItIsDownloaded)
{
    LoopbackHttpsServer server;
    // The weights are held back until the test lets them go (at the latest when it ends).
    std::atomic<bool> holdWeights{true};
    SharedQwenStore qwen(&server);
    const std::shared_ptr<void> release(nullptr, [&](void*) { holdWeights = false; });
    server.setHandler([&](const LoopbackHttpsServer::Request& r) {
        while (holdWeights && r.path().endsWith(QLatin1String("/model.safetensors")))
            std::this_thread::sleep_for(10ms);
        return serveModelFile(qwen.model, r);
    });
    ASSERT_EQ(qwen.store().state(), QwenModelStore::State::notInstalled());
    NamedScans c({QString(), QString()});
    MountedWindow w(blankNamedSets(c));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    auto* assign = w.content()->workspace()->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    ASSERT_EQ(assign->recognitionRow()->shown().title, QStringLiteral("Namen herkennen"));
    const auto clickNames = [&] {
        QToolButton* button = assign->recognitionRow()->mainButton();
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    };
    // The model offer is answered with the button titled `answer`.
    QString answer;
    QStringList offered;
    w.services.alerts.choose = [&](const WindowAlert& alert) -> std::optional<int> {
        QStringList titles;
        for (const WindowAlertButton& b : alert.buttons)
            titles << b.title + (b.isDefault ? "*" : "");
        offered << alert.title + "|" + titles.join(u',');
        return titles.indexOf(answer) >= 0 ? titles.indexOf(answer) : titles.indexOf(answer + "*");
    };
    // The first button is the one Return presses.
    const QString offer = QStringLiteral("Qwen downloaden?|Download Qwen*,Herken zonder Qwen,Annuleer");

    // "Annuleer": nothing starts.
    answer = QStringLiteral("Annuleer");
    const quint64 untouched = w.document.revision();
    clickNames();
    EXPECT_EQ(offered, QStringList{offer});
    EXPECT_FALSE(w.recognitionRuns());
    EXPECT_FALSE(w.controller().state().queuedQwenRecognition);
    EXPECT_EQ(qwen.store().state(), QwenModelStore::State::notInstalled());
    EXPECT_EQ(w.document.revision(), untouched);

    // "Herken zonder Qwen": the pass reads the name fields with text recognition alone.
    answer = QStringLiteral("Herken zonder Qwen");
    clickNames();
    EXPECT_EQ(offered.size(), 2);
    ASSERT_TRUE(w.recognitionRuns());
    ASSERT_TRUE(w.waitForRecognition());
    for (const PageRef& page : c.pages())
        EXPECT_EQ(nameModels(w.document.project(), page), QSet<LocalRecognitionModel>{LocalRecognitionModel::ocr});
    EXPECT_TRUE(qwen.helperStarts().isEmpty());

    // Again over the sets that text recognition read: the window asks before repeating it.
    w.services.alerts.answer = false;
    w.services.alerts.asked.clear();
    const quint64 read = w.document.revision();
    clickNames();
    EXPECT_EQ(w.services.alerts.asked,
              QStringList{"Opnieuw uitvoeren?|Dit project is al verwerkt met Tekstherkenning. Alleen sets die nog niet zijn "
                          "toegewezen worden opnieuw bekeken.|Voer opnieuw uit"});
    EXPECT_FALSE(w.recognitionRuns());
    EXPECT_EQ(w.document.revision(), read);

    // "Download Qwen": the download starts and the run waits for it, on the window's clock; a
    // click meanwhile asks nothing.
    w.services.alerts.asked.clear();
    answer = QStringLiteral("Download Qwen");
    clickNames();
    EXPECT_EQ(offered.size(), 4);
    EXPECT_EQ(qwen.store().state().kind, QwenModelStore::State::Kind::downloading);
    EXPECT_TRUE(w.controller().state().queuedQwenRecognition);
    clickNames();
    EXPECT_EQ(offered.size(), 4);
    // Another step drops the waiting run; back in the assign step during the download the offer
    // is to wait for it.
    w.controller().selectWorkStepNow(WorkStep::linking);
    EXPECT_FALSE(w.controller().state().queuedQwenRecognition);
    w.controller().selectWorkStepNow(WorkStep::assignment);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.content()->workspace()->findChild<AssignStepPane*>(); }, 3000));
    assign = w.content()->workspace()->findChild<AssignStepPane*>();
    answer = QStringLiteral("Wacht op download");
    clickNames();
    EXPECT_EQ(offered.last(), QStringLiteral("Qwen wordt gedownload|Wacht op download*,Herken zonder Qwen,Annuleer"));
    EXPECT_TRUE(w.controller().state().queuedQwenRecognition);
    EXPECT_FALSE(w.recognitionRuns());
    holdWeights = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state() == QwenModelStore::State::installed(); }, 30000));
    EXPECT_FALSE(w.recognitionRuns());
    // The helper reads the first name as a pupil's and refuses the second.
    qwen.script({QStringLiteral("NAME|Ada Bos")}, QStringLiteral("NONE"));
    w.services.clock.advance(500ms);
    ASSERT_TRUE(w.recognitionRuns());
    EXPECT_FALSE(w.controller().state().queuedQwenRecognition);
    ASSERT_TRUE(w.waitForRecognition());
    // Another model than the one that read the sets before: no repeat question.
    EXPECT_TRUE(w.services.alerts.asked.isEmpty());

    // One helper for the run: the model folder its only argument, its own folder as working folder,
    // its messages discarded; one image per name request.
    const QList<QStringList> starts = qwen.helperStarts();
    ASSERT_EQ(starts.size(), 1);
    EXPECT_TRUE(starts[0].contains("argc 2"));
    EXPECT_TRUE(starts[0].contains("arg " + qwen.modelFolder()));
    EXPECT_TRUE(starts[0].contains("cwd " + QFileInfo(fakeQwenProgram()).absolutePath()));
    EXPECT_TRUE(starts[0].contains("stderr /dev/null"));
    const QList<QJsonObject> requests = qwen.requests();
    ASSERT_GE(requests.size(), 2);
    for (const QJsonObject& r : requests) {
        EXPECT_EQ(r["images"].toArray().size(), 1);
        EXPECT_EQ(r["maximumTokens"].toInt(), 64);
        EXPECT_TRUE(r["instructions"].toString().startsWith("You transcribe a Dutch student's name"));
    }

    // The first set's name is read as Ada Bos's: a model's reading alone proposes, it does not
    // assign. The refused answer leaves the second set without a name.
    const Project& p = w.document.project();
    const PageRef first = c.page(0), second = c.page(1);
    EXPECT_EQ(p.ocr.value(first).suggestedNames, QStringList{"Ada Bos"});
    EXPECT_TRUE(p.ocr.value(second).suggestedNames.value_or(QStringList()).isEmpty());
    for (const Student& s : p.students)
        EXPECT_TRUE(s.pages.isEmpty()) << s.name.toStdString();
    EXPECT_TRUE(nameModels(p, first).contains(LocalRecognitionModel::qwen));

    // Nothing of the helper is left once the run has ended: its slot and the model use are free.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QwenQuestionReader::InferenceSlot::isOccupied() && !qwen.store().isInUse(); }, 5000));

    // The proposal stands over the set's scan; "Accepteren" gives the set to Ada Bos.
    AssignListView* list = assign->list();
    const QModelIndex row = list->listModel()->index(list->listModel()->indexOfKey(AssignListKeys::page(first)));
    ASSERT_TRUE(row.isValid());
    list->scrollTo(row);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    auto* bar = w.content()->workspace()->findChild<QWidget*>(QStringLiteral("assign-proposal-bar"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 3000));
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("assign-proposal-name"))->text(), QStringLiteral("Ada Bos"));
    const auto darkWindow = [&](bool dark) { w.controller().update([dark](WindowState& s) { s.darkAppearance = dark; }); };
    shot(w.window.get(), "naamvoorstel", darkWindow);
    auto* accept = bar->findChild<QPushButton*>(QStringLiteral("assign-proposal-accept"));
    ASSERT_TRUE(accept);
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.pupil(QStringLiteral("Ada Bos")).id == pageOwner(w.document.project(), first); }, 3000));
}

namespace LocalModelWindowTest {

// The operating system's model, scripted: it answers every prompt with `reply` (or fails when
// `fails`), reads no images, and keeps the prompts it was given.
class ScriptedSystemModel final : public SystemLanguageModel {
public:
    QString reply;
    bool fails = false;
    bool isAvailable() const override { return true; }
    bool supportsLocale(const QString&) const override { return true; }
    bool acceptsImages() const override { return false; }
    std::optional<QString> respond(const QString& instructions, const QString& prompt, const QList<QImage>&, int tokens,
                                   std::stop_token) override
    {
        const std::lock_guard lock(mutex_);
        asked_ << QString::number(tokens) + "|" + instructions.left(20) + "|" + prompt;
        if (fails)
            throw std::runtime_error("generation failed");
        return reply;
    }
    QString transcribeName(const QString&, const QString&, const QList<QImage>&, int, std::stop_token) override
    {
        return {};
    }
    QStringList asked() const
    {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    QStringList asked_;
};

} // namespace LocalModelWindowTest

// Without the local model, "Namen herkennen" asks the system model which pupil wrote a blank name
// line: it picks from the numbered class list, and the pupil it names stands over the scan. Return
// or "Accepteren" gives the set to that pupil in one undo step, "Annuleren" drops the proposal; a
// reply that names nobody in the list, or a failing model, leaves the set as it was.
TEST(LocalModelWindow, TheSystemModelProposesThePupilOfASetTheClassListCannotSettle)
{
    enum class Take { returnKey, accept, reject };
    const struct {
        const char* name;
        const char* reply;
        bool fails;
        QStringList proposed;
        Take take;
        // A line the text recognition read at the top of the page, and the prompt it leads to.
        const char* line = nullptr;
        const char* prompt = "Numbered roster:\n1 piet jansen\n2 ada bos\n3 jan de vries\nOCR name evidence:\n";
    } cases[] = {
        {"one pupil, taken with Return", "NAMES=2", false, {"Ada Bos"}, Take::returnKey},
        {"the most likely first, taken with the button", "NAMES=3,1", false, {"Jan de Vries", "Piet Jansen"}, Take::accept},
        {"dropped with Annuleren", "names = 1", false, {"Piet Jansen"}, Take::reject},
        {"a number outside the list", "NAMES=4", false, {}, Take::accept},
        {"nobody", "NAMES=0", false, {}, Take::accept},
        {"no answer in the reply's form", "Answer: NAMES=2", false, {}, Take::accept},
        {"the model fails", "NAMES=2", true, {}, Take::accept},
        {"a first name alone: the pupils it fits", "NAMES=1", false, {"Jan de Vries"}, Take::accept, "Naam: Jan",
         "Numbered roster:\n1 jan de vries\nOCR name evidence:\nName field: jan"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedSystemModel model;
        model.reply = QString::fromUtf8(k.reply);
        model.fails = k.fails;
        const SystemLanguageModel::Override installed(model);
        NamedScans c({QString()});
        Project project = blankNamedSets(c);
        if (k.line)
            project.ocr[c.page(0)].boxes->append({QString::fromUtf8(k.line), 0.9f, QRectF(0.1, 0.05, 0.3, 0.02)});
        MountedWindow w(project);
        w.services.alerts.choose = [](const WindowAlert& alert) -> std::optional<int> {
            for (int i = 0; i < alert.buttons.size(); ++i)
                if (alert.buttons[i].title == QStringLiteral("Herken zonder Qwen"))
                    return i;
            return std::nullopt;
        };
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
        auto* assign = w.content()->workspace()->findChild<AssignStepPane*>();
        ASSERT_TRUE(assign);
        QToolButton* names = assign->recognitionRow()->mainButton();
        ASSERT_EQ(names->text(), QStringLiteral("Namen herkennen"));
        ASSERT_TRUE(names->isEnabled());
        QTest::mouseClick(names, Qt::LeftButton, {}, names->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.recognitionRuns() && !model.asked().isEmpty(); }, 60000));

        // Where the text names nobody and the name line is blank, the whole list, numbered in its order.
        EXPECT_EQ(model.asked().join(u'#').toStdString(), std::string("36|OCR snippets, images|") + k.prompt);
        const PageRef page = c.page(0);
        const Project& p = w.document.project();
        EXPECT_EQ(p.ocr.value(page).suggestedNames.value_or(QStringList()), k.proposed);
        EXPECT_TRUE(nameModels(p, page).contains(LocalRecognitionModel::appleIntelligence));
        EXPECT_EQ(pageOwner(p, page), std::nullopt) << "the model proposes, the teacher assigns";

        // The set picked in the list: its proposal, if any, over the scan.
        AssignListView* list = assign->list();
        const QModelIndex row = list->listModel()->index(list->listModel()->indexOfKey(AssignListKeys::page(page)));
        ASSERT_TRUE(row.isValid());
        list->scrollTo(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.controller().state().selectedScanPages.contains(page); }, 3000));
        auto* bar = w.content()->workspace()->findChild<QWidget*>(QStringLiteral("assign-proposal-bar"));
        ASSERT_TRUE(bar);
        if (k.proposed.isEmpty()) {
            QTest::qWait(50);
            EXPECT_FALSE(bar->isVisible());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window.get(), Qt::Key_Return);
            EXPECT_EQ(pageOwner(w.document.project(), page), std::nullopt);
            continue;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 3000));
        EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("assign-proposal-name"))->text(), k.proposed.first());
        const int steps = w.document.undoStack().count();
        const auto button = [&](const char* name) { return bar->findChild<QPushButton*>(QString::fromLatin1(name)); };
        QPushButton* reject = button("assign-proposal-reject");
        QPushButton* accept = button("assign-proposal-accept");
        ASSERT_TRUE(reject && accept);
        EXPECT_EQ(reject->text(), QStringLiteral("Annuleren"));
        EXPECT_EQ(accept->text(), QStringLiteral("Accepteren"));
        if (k.take == Take::returnKey)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.window.get(), Qt::Key_Return);
        else if (QPushButton* b = k.take == Take::accept ? accept : reject)
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.document.undoStack().count() == steps + 1; }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 3000));
        const std::optional<QUuid> owner = pageOwner(w.document.project(), page);
        if (k.take == Take::reject) {
            EXPECT_EQ(owner, std::nullopt);
            EXPECT_TRUE(w.document.project().ocr.value(page).suggestedNames.value_or(QStringList()).isEmpty());
        } else {
            EXPECT_EQ(owner, c.pupil(k.proposed.first()).id);
        }
        // One step takes it back: the set unassigned, the proposal over the scan again.
        w.document.undoStack().undo();
        EXPECT_EQ(pageOwner(w.document.project(), page), std::nullopt);
        EXPECT_EQ(w.document.project().ocr.value(page).suggestedNames.value_or(QStringList()), k.proposed);
    }
}

// "Download Qwen" while the hub refuses the weights: the waiting run never starts, and the window
// says why in its alert.
TEST(LocalModelWindow, ADownloadThatFailsSaysWhyAndDropsTheWaitingRun)
{
    LoopbackHttpsServer server;
    SharedQwenStore qwen(&server);
    server.setHandler([&](const LoopbackHttpsServer::Request& r) {
        if (r.path().endsWith("/model.safetensors"))
            return LoopbackHttpsServer::Reply::withStatus(404);
        return serveModelFile(qwen.model, r);
    });
    NamedScans c({QString(), QString()});
    MountedWindow w(blankNamedSets(c));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    auto* assign = w.content()->workspace()->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    w.services.alerts.choose = [](const WindowAlert& alert) -> std::optional<int> {
        for (int i = 0; i < alert.buttons.size(); ++i)
            if (alert.buttons[i].title == QStringLiteral("Download Qwen"))
                return i;
        return 0;
    };
    const quint64 untouched = w.document.revision();
    QToolButton* button = assign->recognitionRow()->mainButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_TRUE(w.controller().state().queuedQwenRecognition);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state().kind == QwenModelStore::State::Kind::failed; }, 30000));
    w.services.clock.advance(500ms);
    EXPECT_FALSE(w.controller().state().queuedQwenRecognition);
    EXPECT_FALSE(w.recognitionRuns());
    EXPECT_EQ(w.services.alerts.presented.last(),
              QStringLiteral("Actie niet uitgevoerd|Hugging Face kon het Qwen-model niet leveren. Probeer het opnieuw."));
    EXPECT_EQ(w.document.revision(), untouched);
}

// With "AutomaticallyStartsLocalRecognition" on and the model installed, the window reads the
// unread sets' names by itself, without a click or a question, though not while the list sheet is
// open; the sets it tried are not read again on their own.
TEST(LocalModelWindow, AutomaticRecognitionReadsTheUnreadNamesWithoutAClick)
{
    SharedQwenStore qwen;
    qwen.install({QStringLiteral("NAME|Ada Bos")});
    NamedScans c({QString(), QString()});
    MountedWindow w(blankNamedSets(c));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    QTest::qWait(50);
    EXPECT_FALSE(w.recognitionRuns()) << "off: nothing starts";
    // Switched on while the list sheet is open: nothing until the sheet closes.
    auto* assign = w.content()->workspace()->findChild<AssignStepPane*>();
    ASSERT_TRUE(assign);
    AssignListView* list = assign->list();
    const QModelIndex editor = list->listModel()->index(list->listModel()->indexOfKey(QStringLiteral("editor:students")));
    ASSERT_TRUE(editor.isValid());
    list->scrollTo(editor);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(editor).center());
    ASSERT_EQ(w.controller().state().manualAssessmentEntry, ManualAssessmentEntryKind::students);
    w.services.prefs.preferences.setValue(QStringLiteral("AutomaticallyStartsLocalRecognition"), true);
    for (int i = 0; i < 5; ++i) {
        w.services.clock.advance(200ms);
        QTest::qWait(20);
    }
    EXPECT_FALSE(w.recognitionRuns()) << "not over the list sheet";
    w.controller().sheets().closeSheet(WindowSheet::manualAssessmentEntry);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.controller().state().manualAssessmentEntry; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w.services.clock.advance(100ms);
        return w.recognitionRuns();
    }, 5000)) << "a names run of its own";
    ASSERT_TRUE(w.waitForRecognition());
    EXPECT_TRUE(w.services.alerts.asked.isEmpty());
    const Project& p = w.document.project();
    EXPECT_EQ(p.ocr.value(c.page(0)).suggestedNames, QStringList{"Ada Bos"});
    EXPECT_TRUE(nameModels(p, c.page(0)).contains(LocalRecognitionModel::qwen));
    EXPECT_EQ(qwen.helperStarts().size(), 1);
    // Tried once: the window does not start on the same sets again.
    const qsizetype requests = qwen.requests().size();
    for (int i = 0; i < 5; ++i) {
        w.services.clock.advance(500ms);
        QTest::qWait(20);
        EXPECT_FALSE(w.recognitionRuns()) << "no second names run";
    }
    EXPECT_EQ(qwen.requests().size(), requests);
}

// Every set assigned: switched on, automatic recognition reads the question labels by itself.
TEST(LocalModelWindow, AutomaticRecognitionReadsTheQuestionsOnceTheSetsAreAssigned)
{
    SharedQwenStore qwen;
    qwen.install(scribbledLabelAnswers());
    const ScribbledLabels c = scribbledLabels();
    MountedWindow w(c.project);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    std::optional<ScanRecognitionScope> started;
    w.services.prefs.preferences.setValue(QStringLiteral("AutomaticallyStartsLocalRecognition"), true);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        w.services.clock.advance(100ms);
        started = w.controller().work().recognition().scope();
        return w.recognitionRuns();
    }, 5000)) << "a run of its own";
    EXPECT_EQ(started, ScanRecognitionScope::questions);
    ASSERT_TRUE(w.waitForRecognition(120000));
    EXPECT_TRUE(w.services.alerts.asked.isEmpty());
    EXPECT_FALSE(qwen.requests().isEmpty()) << "the helper was asked";
}

// "Alle scanpagina’s" in the link step with the model installed: where text recognition reads no
// label, the helper's tile answer places question 2 ("Kantlijnen lezen"); the unlabelled question 3
// is matched with the exercise's text, placed only when the answer's evidence is the exercise's own
// ("Uitwerkingen vergelijken").
TEST(LocalModelWindow, TheQuestionPassAsksTheHelperAboutTheMarginsAndTheExercises)
{
    SharedQwenStore qwen;
    qwen.install(scribbledLabelAnswers());
    const ScribbledLabels c = scribbledLabels();
    MountedWindow w(c.project);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get()));
    QStringList statuses;
    QObject probe;
    QObject::connect(&w.services.tasks, &BackgroundTasks::entriesChanged, &probe, [&] {
        for (const BackgroundTasks::Entry& e : w.services.tasks.entries())
            if (e.activity.detail && !statuses.contains(e.activity.detail->section(u' ', 0, 1)))
                statuses << e.activity.detail->section(u' ', 0, 1);
    });
    w.controller().selectWorkStepNow(WorkStep::linking);
    // The pane as mounted now (a change may mount it again).
    const auto linkPane = [&]() -> LinkStepPane* {
        QWidget* shown = w.content()->workspace();
        auto* pane = dynamic_cast<LinkStepPane*>(shown);
        return pane ? pane : shown ? shown->findChild<LinkStepPane*>() : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkPane() && linkPane()->isVisible(); }, 5000));
    QTest::qWait(50);
    QToolButton* chevron = linkPane()->recognitionRow()->optionsButton();
    QTest::mouseClick(chevron, Qt::LeftButton, {}, chevron->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.content()->actionMenuOverlay() && w.content()->actionMenuOverlay()->isVisible(); }, 3000));
    ActionMenuPopover* menu = w.content()->actionMenuOverlay()->popover();
    ASSERT_TRUE(menu);
    int all = -1;
    for (int i = 0; i < menu->items().size(); ++i)
        if (menu->items()[i].title == QStringLiteral("Alle scanpagina’s"))
            all = i;
    ASSERT_GE(all, 0);
    ASSERT_TRUE(menu->items()[all].enabled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->row(all) != nullptr; }, 3000));
    QTest::mouseClick(menu->row(all), Qt::LeftButton, {}, menu->row(all)->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.recognitionRuns(); }, 3000));
    ASSERT_TRUE(w.waitForRecognition(120000));

    EXPECT_TRUE(statuses.contains(QStringLiteral("Kantlijnen lezen"))) << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Uitwerkingen vergelijken"))) << statuses.join(" | ").toStdString();

    // One helper for the run; per pupil the tile prompt with the writing area and the tile sheets
    // (text recognition read label 1 surely: only 2 and 3 are asked), then the tagged writing area
    // with the exercise's picture of question 3.
    EXPECT_EQ(qwen.helperStarts().size(), 1);
    const QList<QJsonObject> requests = qwen.requests();
    ASSERT_EQ(requests.size(), 4);
    for (const int pupil : {0, 1}) {
        const QJsonObject& tiles = requests[2 * pupil];
        EXPECT_TRUE(tiles["instructions"].toString().startsWith("Transcribe only visible handwritten exercise identifiers."));
        EXPECT_TRUE(tiles["prompt"].toString().contains("Workbook order for context only: 2, 3.\nOCR hints to verify against the ink: R01=1."));
        EXPECT_EQ(tiles["maximumTokens"].toInt(), 240);
        const QJsonArray sheets = tiles["images"].toArray();
        ASSERT_GE(sheets.size(), 2);
        EXPECT_FALSE(QImage::fromData(QByteArray::fromBase64(sheets[1].toString().toLatin1()), "PNG").isNull());
        const QJsonObject& match = requests[2 * pupil + 1];
        EXPECT_TRUE(match["instructions"].toString().startsWith("Find actual handwritten work matching the listed reference exercises."));
        EXPECT_TRUE(match["prompt"].toString().startsWith("Image 1 is the student's writing area. The colored tags at its side "
                                                          "identify possible rows: R01.\nQuestion 3 (image 2: "));
        EXPECT_TRUE(match["prompt"].toString().endsWith("OCR hints to verify on image 1:\nR01: Het antwoord wordt 42"));
        EXPECT_EQ(match["maximumTokens"].toInt(), 180);
        EXPECT_EQ(match["images"].toArray().size(), 2);
    }

    // Label 1 is linked where it is printed; the helper's tile answer proposes 2 at the scribble;
    // the match backed by the exercise's text proposes 3 at its first line, the other none.
    const Project& p = w.document.project();
    const auto near = [](const std::optional<PlacedStart>& placed, QPointF at) {
        return placed && std::abs(placed->anchor.center().x() - at.x()) < 0.02 &&
               std::abs(placed->anchor.center().y() - at.y()) < 0.02;
    };
    for (qsizetype i = 0; i < 2; ++i) {
        const Student& pupil = p.students[i];
        SCOPED_TRACE(pupil.name.toStdString());
        const auto first = placedStart(p, pupil, "1"), second = placedStart(p, pupil, "2"), third = placedStart(p, pupil, "3");
        EXPECT_TRUE(near(first, c.printedLabel) && first->linked);
        EXPECT_TRUE(near(second, c.scribble) && !second->linked);
        if (i == 0)
            EXPECT_TRUE(near(third, c.unlabelled) && !third->linked);
        else
            EXPECT_FALSE(third);
        EXPECT_TRUE(p.ocr.value(c.page(i)).questionRecognitionModels.value_or(QSet<LocalRecognitionModel>()).contains(
            LocalRecognitionModel::qwen));
    }

    // The teacher picks the first pupil's question 2 in the list: the proposal stands at the
    // scribble, and "Accepteren" links it there.
    const QUuid sanne = p.students[0].id;
    LinkStepListView* list = linkPane()->questionList();
    const QRect row = list->revealedRect(LinkStepListRows::key(StudentQuestionRow{sanne, QStringLiteral("2")}));
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.controller().state().studentID == sanne && w.controller().state().questionNumber == "2"; }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return linkPane()->proposalBar()->isVisible(); }, 3000));
    shot(w.window.get(), "opgavevoorstel-kantlijn",
         [&](bool dark) { w.controller().update([dark](WindowState& s) { s.darkAppearance = dark; }); });
    const int steps = w.document.undoStack().count();
    QPushButton* accept = linkPane()->acceptButton();
    QTest::mouseClick(accept, Qt::LeftButton, {}, accept->rect().center());
    const auto linked = [&] { return w.document.derived().linking().ranges(w.document.project().students[0]).linkedRange("2"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return linked().has_value(); }, 3000));
    EXPECT_EQ(w.document.undoStack().count(), steps + 1);
    EXPECT_FALSE(linked()->proposed);
    ASSERT_EQ(linked()->regions.keys(), QList<PageRef>{c.page(0)});
    // The answer's region holds the scribble's line, ending before question 3.
    EXPECT_NEAR(linked()->regions.first().top(), c.scribble.y(), 0.03);
    EXPECT_GT(linked()->regions.first().bottom(), c.scribble.y());
    EXPECT_LT(linked()->regions.first().bottom(), c.unlabelled.y());
}

namespace LocalModelWindowTest {

// Answers every application-modal message box with the button titled `answer` and keeps the
// boxes' titles.
class ModalAnswers {
public:
    ModalAnswers()
    {
        poll_.setInterval(20);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == answered_)
                return;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == answer) {
                    answered_ = box;
                    seen << box->text() + "|" + box->informativeText();
                    QTimer::singleShot(0, b, [b] { b->click(); });
                    return;
                }
        });
        poll_.start();
    }
    QString answer;
    QStringList seen;

private:
    QTimer poll_;
    QPointer<QMessageBox> answered_;
};

} // namespace LocalModelWindowTest

class LocalModelApp : public AppFixture {};

// The first launch offers the download, the task centre follows it, and the General settings pane
// removes the model and downloads it again, a failure with its reason and a retry included.
TEST_F(LocalModelApp, TheModelIsOfferedAtLaunchAndManagedFromTheGeneralSettings)
{
    LoopbackHttpsServer server;
    SharedQwenStore qwen(&server);
    serveModel(server, qwen.model);
    ModalAnswers modal;
    modal.answer = QStringLiteral("Download Qwen");
    prefs.preferences.setValue(ZervikonPreferences::automaticLocalRecognitionKey, true);
    // The task centre's rows of the download and their outcomes, as they come.
    QStringList rows, outcomes;
    QObject probe;
    QObject::connect(&BackgroundTasks::shared(), &BackgroundTasks::entriesChanged, &probe, [&] {
        for (const BackgroundTasks::Entry& e : BackgroundTasks::shared().entries())
            if (const QString row = BackgroundTaskActivity::title(e.activity.kind) + " · " + e.projectName;
                e.id == BackgroundTasks::shared().qwenDownloadID() && !rows.contains(row))
                rows << row;
    });
    QObject::connect(&BackgroundTasks::shared(), &BackgroundTasks::completionPulseChanged, &probe, [&] {
        outcomes << QString::number(int(*BackgroundTasks::shared().lastOutcome()));
    });
    const QString success = QString::number(int(BackgroundTaskOutcome::success));

    // The first launch: the offer once the start-up's Open panel has made a new project, and
    // "Download Qwen" starts the download as a background task.
    presenter.openChoice = DocumentPresenter::OpenChoice{{}, true};
    app->launch();
    for (int i = 0; i < 40 && modal.seen.isEmpty(); ++i) {
        clock.scheduler.advance(250ms);
        settle();
    }
    ASSERT_EQ(modal.seen.size(), 1);
    EXPECT_TRUE(modal.seen[0].startsWith(QStringLiteral("Qwen downloaden?|Zervikon downloadt 3,11 GB aan modelbestanden.")));
    EXPECT_EQ(prefs.preferences.boolValue(QLatin1String(QwenModelPrompts::offeredKey)), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state() == QwenModelStore::State::installed(); }, 30000));
    EXPECT_EQ(rows.join(", "), QStringLiteral("Qwen downloaden · Qwen3-VL 4B"));
    EXPECT_EQ(outcomes.join(", "), success) << "the row ends with the download";
    EXPECT_TRUE(QFileInfo::exists(qwen.modelFolder() + "/model.safetensors"));

    // Instellingen… > Algemeen shows the installed model.
    ASSERT_FALSE(DocumentController::shared().documents().isEmpty());
    ASSERT_FALSE(DocumentController::shared().documents().first()->windows().isEmpty());
    auto* w = qobject_cast<ProjectMainWindow*>(DocumentController::shared().documents().first()->windows().first());
    ASSERT_TRUE(w);
    ASSERT_TRUE(menus(w)->action("settings"));
    menus(w)->action("settings")->trigger();
    ZervikonSettingsWindow* settings = ZervikonSettingsWindow::existing();
    ASSERT_TRUE(settings && settings->isVisible());
    settings->toolbarItem(SettingsPane::general)->click();
    ASSERT_EQ(settings->pane(), SettingsPane::general);
    auto* section = settings->content()->findChild<QwenModelSettingsWidget*>();
    ASSERT_TRUE(section);
    EXPECT_EQ(section->status()->text(), QString::fromUtf8("Geïnstalleerd"));
    EXPECT_TRUE(section->automaticSwitch()->isChecked());
    shot(settings, "instellingen-geinstalleerd");

    // "Verwijder Qwen…", confirmed: the files go and the automatic switch is off.
    modal.answer = QStringLiteral("Verwijder Qwen");
    ASSERT_TRUE(section->removeButton()->isVisible() && section->removeButton()->isEnabled());
    section->removeButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state() == QwenModelStore::State::notInstalled(); }, 5000));
    EXPECT_TRUE(modal.seen.last().startsWith(QStringLiteral("Verwijder Qwen van deze computer?|")));
    EXPECT_FALSE(QFileInfo::exists(qwen.modelFolder()));
    EXPECT_FALSE(prefs.preferences.contains(ZervikonPreferences::automaticLocalRecognitionKey));
    EXPECT_EQ(section->status()->text(), QString::fromUtf8("Niet geïnstalleerd"));
    EXPECT_FALSE(section->automaticSwitch()->isChecked());

    // "Download Qwen" while the hub refuses the weights: the task fails, the section says why.
    server.setHandler([&](const LoopbackHttpsServer::Request& r) {
        if (r.path().endsWith("/model.safetensors"))
            return LoopbackHttpsServer::Reply::withStatus(404);
        return serveModelFile(qwen.model, r);
    });
    ASSERT_TRUE(section->downloadButton()->isVisible() && section->downloadButton()->isEnabled());
    section->downloadButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state().kind == QwenModelStore::State::Kind::failed; }, 30000));
    const QString reason = QStringLiteral("Hugging Face kon het Qwen-model niet leveren. Probeer het opnieuw.");
    EXPECT_EQ(qwen.store().state().message, reason);
    EXPECT_EQ(outcomes.size(), 2);
    EXPECT_EQ(BackgroundTasks::shared().lastOutcome(), BackgroundTaskOutcome::failed);
    EXPECT_EQ(BackgroundTasks::shared().lastOutcomeDetail(), "Qwen downloaden: " + reason);
    EXPECT_EQ(section->status()->text(), QStringLiteral("Actie mislukt"));
    EXPECT_EQ(section->failureMessage()->text(), reason);
    shot(settings, "instellingen-mislukt");

    // "Probeer opnieuw" once the hub delivers.
    serveModel(server, qwen.model);
    ASSERT_TRUE(section->retryButton()->isVisible());
    section->retryButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qwen.store().state() == QwenModelStore::State::installed(); }, 30000));
    EXPECT_EQ(outcomes.size(), 3);
    EXPECT_EQ(BackgroundTasks::shared().lastOutcome(), BackgroundTaskOutcome::success);
    EXPECT_EQ(section->status()->text(), QString::fromUtf8("Geïnstalleerd"));
}
