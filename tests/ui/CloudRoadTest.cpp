// The teacher's cloud roads through the running app, on the shared class as a synthetic trial
// fixture, against the loopback test server of a trial build: one cloud run from the grade step's
// menu (prepared on this machine, sent, reviewed and written), a second corrector whose review the
// scan shows and Return takes over, a comment naming a pupil that keeps a crop at home, a run
// stopped on the wire and a draft turned down that write nothing; a linking
// run on a pupil's set whose proposals the link step offers; a grading batch whose stored
// proposals are taken over at once and whose job the task panel lists; a linking batch whose frame
// proposals the review sheet removes or applies; a second-corrector batch of one pupil whose reviews
// wait on her answers, and a batch the teacher stops from the task panel while its first request
// is on the wire; and a signed-in teacher's run on the product
// server, admitted right before it leaves. Each test opens the class in one window; under X the
// sheets, the panel and the window are shot on the way (ZERVIKON_TEST_APPEARANCE=dark: in dark
// appearance).
#include "tests/ui/RoadFixture.h"

#include "tests/support/CloudFixtures.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/PreparationFixtures.h"
#include "Zervikon/Account/AccountTokenVault.h"
#include "Zervikon/Account/ZervikonAccount.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudRun/CloudBatchHistoryRow.h"
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/CloudSheets/CloudLinkingFramePreview.h"
#include "Zervikon/CloudSheets/CloudLinkingReview.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/LinkStep/LinkStepListRows.h"
#include "Zervikon/Session/BackgroundTasks.h"
#include "Zervikon/Session/BackgroundTasksPanel.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace zv;
using namespace zv::test;
using road::named;

namespace CloudRoadTest {

const QString chloe = QString::fromUtf8("Chloë de Bruijn");
const QString eva = QString::fromUtf8("Eva Öztürk");

// A top-level window of the type on show (sheets are windows of their own).
template <class T> T* shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Holds every POST on the server's thread until released.
struct PostGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> held{0};
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace CloudRoadTest

using namespace CloudRoadTest;

class CloudRoad : public RoadFixture {
protected:
    void SetUp() override
    {
        RoadFixture::SetUp();
        shotPrefix = QStringLiteral("CloudRoad");
        // ZERVIKON_TEST_APPEARANCE=dark runs the roads in dark appearance.
        dark = qgetenv("ZERVIKON_TEST_APPEARANCE") == "dark";
        previousPalette = QApplication::palette();
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        startService();
        app->launch();
    }
    void TearDown() override
    {
        if (gate)
            gate->release();
        RoadFixture::TearDown();
        cloud.reset();
        productServer.reset();
        token.reset();
        stage.reset();
        QApplication::setPalette(previousPalette);
    }
    // A trial build: the loopback test server, the test token.
    virtual void startService()
    {
        stage = std::make_unique<CloudReleaseStage>(CloudReleaseStage::Stage::trial);
        token = std::make_unique<TestTokenVariable>(QByteArray(LoopbackCloudServer::testToken));
        cloud = std::make_unique<LoopbackCloudServer>();
        cloud->server.setHandler([](const LoopbackHttpsServer::Request& r) { return cloudServiceReply(r); });
    }
    LoopbackHttpsServer& server() const { return cloud ? cloud->server : productServer->server; }
    // From now on the trial server holds each POST until the gate is released, then answers it.
    std::shared_ptr<PostGate> holdPosts()
    {
        gate = std::make_shared<PostGate>();
        server().setHandler([gate = gate](const LoopbackHttpsServer::Request& r) {
            if (r.method == "POST") {
                ++gate->held;
                std::unique_lock lock(gate->mutex);
                gate->opened.wait(lock, [&] { return gate->open; });
            }
            return cloudServiceReply(r);
        });
        return gate;
    }

    // The class opened in its window as the teacher opens its file, in the step chosen from the
    // menu ("step.marking", "step.linking").
    ProjectMainWindow* openClass(const Project& project, const QString& step)
    {
        if (project.students.isEmpty())
            return nullptr;
        ProjectMainWindow* w = open(projectFile(QStringLiteral("klas-4b.zervik"), project));
        if (!w) {
            ADD_FAILURE() << "the class did not open";
            return nullptr;
        }
        hostOf(w)->resize(1366, 860);
        settle();
        ContentView* content = w->content();
        // The window's menu commands follow it once it is the active window.
        waitUntil([&] {
            menus(w)->refresh();
            const QAction* a = menus(w)->action(step);
            return a && a->isEnabled();
        }, 10000);
        if (!trigger(w, step)) {
            ADD_FAILURE() << "no enabled " << step.toStdString();
            return nullptr;
        }
        const bool mounted = waitUntil([&] {
            return step == QLatin1String("step.linking") ? linkPaneOf(content) != nullptr
                                                          : dynamic_cast<GradingStepPane*>(content->workspace()) != nullptr;
        }, 30000);
        if (!mounted)
            ADD_FAILURE() << "the step's pane was not mounted";
        return mounted ? w : nullptr;
    }
    ProjectDocument& documentOf(ProjectMainWindow* w) { return w->document(); }
    const Student& pupil(ProjectMainWindow* w, const QString& name) { return *named(documentOf(w).project(), name); }

    // The POST bodies the server got so far.
    QList<QByteArray> posted() const
    {
        QList<QByteArray> bodies;
        for (const LoopbackHttpsServer::Request& r : server().requests())
            if (r.method == "POST")
                bodies.append(r.body);
        return bodies;
    }
    // Whether a body carries a pupil's name or identifier, or the project's scan identifier.
    static bool carriesIdentity(const QByteArray& body, const Project& project)
    {
        const QByteArray upper = body.toUpper();
        for (const Student& s : project.students)
            if (body.contains(s.name.toUtf8()) || upper.contains(s.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()))
                return true;
        for (const ScanFile& scan : project.scans)
            if (upper.contains(scan.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()))
                return true;
        return false;
    }

    // Clicks a button that opens a pop-up menu and, in the menu, the enabled item titled `title`.
    bool choosePopupItem(QAbstractButton* button, const QString& title)
    {
        if (!button || !button->isVisible() || !button->isEnabled()) {
            std::printf("[cloud] the menu button is %s\n", !button ? "missing" : !button->isVisible() ? "hidden" : "disabled");
            return false;
        }
        bool chosen = false;
        QStringList offered;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll.stop();
            for (QAction* a : menu->actions())
                if (a->text() == title && a->isEnabled()) {
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                    chosen = true;
                    return;
                }
            for (QAction* a : menu->actions())
                offered << a->text() + (a->isEnabled() ? "" : " (uit)");
            menu->close();
        });
        poll.start();
        count(2);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        turn(30);
        if (!chosen)
            std::printf("[cloud] the menu offers: %s\n", qPrintable(offered.join(" | ")));
        return chosen;
    }
    // Ticks a check box as the mouse does, on its indicator.
    bool tick(QCheckBox* box)
    {
        if (!box || !box->isVisible() || !box->isEnabled())
            return false;
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        count();
        turn(20);
        return true;
    }
    // Under X: the window (a sheet, the panel or the project window) shot in the run's appearance.
    void look(QWidget* window, const QString& name)
    {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            shotOf(window, name + (dark ? "-dark" : "-light"));
    }
    // A key pressed in the window, the window active as after a click into it.
    void key(ProjectMainWindow* w, int key)
    {
        QWidget* host = hostOf(w);
        if (QApplication::activeWindow() != host) {
            host->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(host, 3000));
        }
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == host ? focus : host, Qt::Key(key));
        count();
        turn(30);
    }

    // The grade step's answer of the pupil selected with a click in its sidebar.
    GradingStepPane* gradingAnswer(ProjectMainWindow* w, const QString& name, const QString& question)
    {
        auto* grading = dynamic_cast<GradingStepPane*>(w->content()->workspace());
        if (!grading || !chooseAnswer(w->content(), grading, pupil(w, name).id, question))
            return nullptr;
        return grading;
    }
    // The marks the grade step's scan draws over the page for the machine, pending the teacher.
    bool drawsPending(GradingStepPane* grading, const PageRef& page, qsizetype marks)
    {
        return waitUntil([&] {
            for (QScrollArea* area : grading->findChildren<QScrollArea*>())
                if (auto* scan = dynamic_cast<ScanScrollView*>(area); scan && scan->isVisible())
                    if (ScanPaperView* paper = scan->paper(page))
                        return paper->state().reviewMarks.size() == marks;
            return false;
        }, 5000);
    }
    // The run sheet the window opened, once it shows its preparation: the send button with the
    // estimate, or the error.
    CloudAssessmentRunSheet* preparedRunSheet()
    {
        CloudAssessmentRunSheet* sheet = nullptr;
        const bool ready = waitUntil([&] {
            sheet = shown<CloudAssessmentRunSheet>();
            if (!sheet)
                return false;
            if (const std::optional<QString>& error = sheet->state().error())
                return sheet->contentText().contains(*error);
            return sheet->sendButton()->isVisible() && sheet->sendButton()->isEnabled() &&
                   sheet->contentText().contains(QStringLiteral("Geschatte tokens"));
        }, 120000);
        return ready ? sheet : nullptr;
    }
    // The run sheet of an item of the grade step's cloud menu, for the answer on show, once prepared.
    CloudAssessmentRunSheet* runSheetFrom(GradingStepPane* grading, const QString& item)
    {
        return choosePopupItem(grading->sidebar()->automaticOptions(), item) ? preparedRunSheet() : nullptr;
    }
    // The batch dialog the window opened, once a preparation is on show with its confirmation.
    CloudBatchDialog* preparedBatch()
    {
        CloudBatchDialog* dialog = nullptr;
        const bool ready = waitUntil([&] {
            dialog = shown<CloudBatchDialog>();
            return dialog && dialog->state().preparation() && !dialog->state().preparing() && dialog->privacyCheck() &&
                   dialog->privacyCheck()->isVisible();
        }, 120000);
        return ready ? dialog : nullptr;
    }
    // The latest batch job of the app, once it has ended.
    std::optional<CloudBatchRunner::Job> finishedJob(const QUuid& id)
    {
        if (!waitUntil([&] { return CloudBatchRunner::shared().job(id) && !CloudBatchRunner::shared().isRunning(id); }, 60000))
            return std::nullopt;
        return *CloudBatchRunner::shared().job(id);
    }
    QUuid newestJob() const
    {
        const QList<CloudBatchRunner::Job>& jobs = CloudBatchRunner::shared().jobs();
        return jobs.isEmpty() ? QUuid() : jobs.back().id;
    }

    bool dark = false;
    QPalette previousPalette;
    std::unique_ptr<CloudReleaseStage> stage;
    std::unique_ptr<TestTokenVariable> token;
    std::unique_ptr<LoopbackCloudServer> cloud;
    // The product server of a signed-in teacher: the account's issuer and the cloud service.
    std::unique_ptr<LoopbackAccountServer> productServer;
    std::shared_ptr<PostGate> gate;
};

// The app of a synthetic-pilot build whose teacher signed in earlier (the member token in the
// keychain): the window's client is the account's, on the product server.
class CloudRoadSignedIn : public CloudRoad {
protected:
    void startService() override
    {
        stage = std::make_unique<CloudReleaseStage>(CloudReleaseStage::Stage::syntheticPilot);
        productServer = std::make_unique<LoopbackAccountServer>();
        productServer->server.setHandler([issuer = productServer->issuer(), admits = admitsGrading](const LoopbackHttpsServer::Request& r) {
            const QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue(QStringLiteral("action"));
            if (action == QLatin1String("app-session"))
                return r.header("Authorization") ? LoopbackAccountServer::jsonReply(LoopbackAccountServer::memberSession(issuer))
                                                 : LoopbackHttpsServer::Reply::withStatus(401);
            if (action == QLatin1String("app-quota"))
                return cloudJsonReply(quotaObject(1250000, 937500));
            if (!*admits && r.method == "GET" && r.path().endsWith(QStringLiteral("/capabilities"))) {
                QJsonObject capabilities = contractCapabilities();
                QJsonObject assessment = capabilities["assessment"].toObject();
                assessment["supportedKinds"] = QJsonArray{"linkQuestions"};
                capabilities["assessment"] = assessment;
                return cloudJsonReply(capabilities);
            }
            return cloudServiceReply(r, QStringLiteral("openai"));
        });
        keychain.setItem(QStringLiteral("eu.velmora.zervikon.account-member"), QString::fromLatin1(AccountTokenVault::accountName),
                         LoopbackAccountServer::memberToken('a').toUtf8());
    }
    // Whether the product service takes grading requests (its capabilities).
    std::shared_ptr<std::atomic<bool>> admitsGrading = std::make_shared<std::atomic<bool>>(true);
};

TEST_F(CloudRoad, ARunIsReviewedAndWrittenASecondCorrectorIsTakenOverAndANameStaysHome)
{
    const Project klas = cloudRoadClass(road::classFolder);
    ProjectMainWindow* w = openClass(klas, "step.marking");
    ASSERT_TRUE(w);
    ProjectDocument& doc = documentOf(w);

    // Chloë's 4a, not graded yet: "Huidige opgave automatisch zervikon…" from the row's menu.
    setStage("run");
    GradingStepPane* grading = gradingAnswer(w, chloe, "4a");
    ASSERT_TRUE(grading);
    CloudAssessmentRunSheet* sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave automatisch zervikon…"));
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(sheet->state().prepared());
    const int images = int(sheet->state().prepared()->previewPages.size());
    EXPECT_GE(images, 2) << "her answer and the correction model";
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Start lokale proef"));
    const QString ready = sheet->contentText();
    EXPECT_TRUE(ready.contains(QStringLiteral("Controleer alle uitsneden. Gebruik voor deze lokale proef alleen fictief leerlingwerk.")));
    EXPECT_TRUE(ready.contains(QStringLiteral("Het volledige correctiemodel wordt meegestuurd.")));
    EXPECT_TRUE(posted().isEmpty()) << "nothing leaves before the press";
    look(sheet, "run-ready");

    // Sent: the reply becomes a draft to review; nothing is written before the confirmation.
    const int steps = doc.undoStack().count();
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->review() != nullptr || sheet->state().error(); }, 20000));
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    ASSERT_EQ(posted().size(), 1);
    EXPECT_FALSE(carriesIdentity(posted().front(), klas));
    EXPECT_EQ(doc.undoStack().count(), steps);
    CloudGradingReview* review = sheet->review();
    const CloudGradingDraft draft = *sheet->state().draft();
    ASSERT_EQ(draft.strikes.size(), 2);
    EXPECT_EQ(review->scoreLabel()->text(), QStringLiteral("1/3"));
    look(sheet, "run-review");

    // The second cross off, the first one's comment typed anew, confirmed.
    ASSERT_TRUE(tick(review->strikeToggle(draft.strikes[1].id)));
    EXPECT_EQ(review->scoreLabel()->text(), QStringLiteral("2/3"));
    QPlainTextEdit* comment = review->commentField(draft.strikes[0].id);
    ASSERT_TRUE(comment);
    comment->setFocus();
    QTest::keyClick(comment, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(comment, QStringLiteral("Teken klopt niet."));
    count();
    ASSERT_TRUE(clickButton(review->confirmButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000)) << "one target: the sheet closes";
    EXPECT_EQ(doc.undoStack().count(), steps + 1);
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Correctievoorstel bevestigen"));
    const Student& graded = pupil(w, chloe);
    EXPECT_EQ(graded.scores.value("4a"), 2);
    QList<ErrorMark> crosses;
    for (const ErrorMark& m : graded.marks)
        if (m.questionID == "4a")
            crosses.append(m);
    ASSERT_EQ(crosses.size(), 1);
    EXPECT_EQ(crosses[0].comment, QStringLiteral("Teken klopt niet."));
    EXPECT_EQ(crosses[0].kindOnPaper(), CorrectionMarkKind::deduction);
    ASSERT_TRUE(graded.followThroughNotes);
    EXPECT_EQ(graded.followThroughNotes->size(), 1) << "the follow-through at the cross that stayed";

    // A second corrector on her graded 5: its review waits on the answer.
    setStage("tweede corrector");
    ASSERT_TRUE(gradingAnswer(w, chloe, "5"));
    const qint64 teacher = pupil(w, chloe).scores.value("5");
    sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave tweede corrector…"));
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    EXPECT_TRUE(sheet->contentText().contains(
        QStringLiteral("De afgebeelde correctietekens en opmerkingen gaan mee. Controleer ook die op persoonsgegevens.")));
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->state().reviewStatus().has_value() || sheet->state().error(); }, 20000));
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    EXPECT_TRUE(waitUntil([&] { return sheet->contentText().contains(QStringLiteral("Bekijk de oranje suggestie bij deze opgave in Zervikon.")); }, 3000))
        << sheet->contentText().toStdString();
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Tweede corrector"));
    ASSERT_TRUE(pupil(w, chloe).secondCorrection("5"));
    look(sheet, "second-corrector");
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    ASSERT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));
    // The scan shows the second corrector's crosses and its explanation; Return takes them over.
    const SecondCorrection open = *pupil(w, chloe).secondCorrection("5");
    ASSERT_TRUE(open.revision);
    EXPECT_TRUE(drawsPending(grading, open.parts.front().page, open.revision->marks.size() + 1));
    look(hostOf(w), "second-correction-open");
    key(w, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !pupil(w, chloe).secondCorrection("5"); }, 3000));
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Tweede correctie verwerken"));
    EXPECT_EQ(pupil(w, chloe).scores.value("5"), std::min<qint64>(teacher + 1, 4)) << "the second corrector's revision";

    // Eva's 6 carries the teacher's "Goed zo, Eva!": the screen keeps it home, nothing is sent.
    setStage("persoonsgegevens");
    const qsizetype sent = posted().size();
    ASSERT_TRUE(gradingAnswer(w, eva, "6"));
    sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave tweede corrector…"));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->state().error(),
              CloudAssessmentPayload::PreparationError(CloudAssessmentPayload::PreparationError::Case::sensitiveText)
                  .errorDescription());
    EXPECT_FALSE(sheet->sendButton()->isVisible());
    EXPECT_TRUE(sheet->contentText().contains(QStringLiteral("In een uitsnede zijn mogelijk persoonsgegevens aangetroffen.")));
    look(sheet, "personal-data");
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    EXPECT_EQ(posted().size(), sent);
    for (const QByteArray& body : posted())
        EXPECT_FALSE(carriesIdentity(body, klas));

    // A second corrector on Chloë's 5 stopped while its request is on the wire stores no review
    // when the reply comes; a draft of her 4b turned down ("Verwerp voorstel") writes nothing.
    setStage("gestopt");
    holdPosts();
    const int before = doc.undoStack().count();
    ASSERT_TRUE(gradingAnswer(w, chloe, "5"));
    sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave tweede corrector…"));
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return gate->held.load() == 1; }, 20000)) << "the request on the wire";
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Stop"));
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));
    gate->release();
    ASSERT_TRUE(gradingAnswer(w, chloe, "4b"));
    sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave automatisch zervikon…"));
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->review() != nullptr || sheet->state().error(); }, 20000));
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    ASSERT_TRUE(clickButton(sheet->review()->rejectButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000)) << "one target: the sheet closes";
    settle();
    EXPECT_EQ(doc.undoStack().count(), before);
    EXPECT_FALSE(pupil(w, chloe).scores.contains("4b"));
    EXPECT_FALSE(pupil(w, chloe).secondCorrection("5")) << "the stopped run's late review";
    EXPECT_EQ(gate->held.load(), 2);
}

TEST_F(CloudRoad, ALinkingRunOnAPupilsSetBecomesProposalsOfTheLinkStep)
{
    Project klas = cloudRoadClass(road::classFolder);
    unlinkPupil(klas, chloe);
    ProjectMainWindow* w = openClass(klas, "step.linking");
    ASSERT_TRUE(w);
    ContentView* content = w->content();
    ProjectDocument& doc = documentOf(w);

    // Her set picked with a click on one of her questions, then the recognition menu's cloud run.
    const QUuid id = pupil(w, chloe).id;
    const auto clickQuestion = [&](const QString& label) {
        LinkStepPane* link = linkPaneOf(content);
        const QRect rect = link->questionList()->revealedRect(LinkStepListRows::key(StudentQuestionRow{id, label}));
        if (rect.isEmpty())
            return false;
        QTest::mouseClick(link->questionList()->viewport(), Qt::LeftButton, {}, rect.center());
        count();
        return waitUntil([&] { return content->controller().state().studentID == id && content->controller().state().questionNumber == label; }, 3000);
    };
    ASSERT_TRUE(clickQuestion("1"));
    const auto openRun = [&] {
        return chooseActionMenuItem(content, linkPaneOf(content)->recognitionRow()->optionsButton(),
                                    QStringLiteral("Huidige set via de cloud herkennen…"));
    };
    const int steps = doc.undoStack().count();

    // A post refused for want of quota (402): the client's sentence, nothing written.
    server().setHandler([](const LoopbackHttpsServer::Request& r) {
        return r.method == "POST" ? LoopbackHttpsServer::Reply::withStatus(402) : cloudServiceReply(r);
    });
    ASSERT_TRUE(openRun());
    CloudAssessmentRunSheet* sheet = preparedRunSheet();
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->state().error().has_value(); }, 20000));
    EXPECT_EQ(*sheet->state().error(), QStringLiteral("Er is onvoldoende quotum voor deze taak."));
    EXPECT_TRUE(waitUntil([&] { return sheet->contentText().contains(*sheet->state().error()); }, 3000));
    EXPECT_FALSE(sheet->sendButton()->isVisible()) << "no second try in the same sheet";
    EXPECT_EQ(doc.undoStack().count(), steps);
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    ASSERT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));
    ASSERT_EQ(posted().size(), 1);

    // The service answering: the found regions staged.
    server().setHandler([](const LoopbackHttpsServer::Request& r) { return cloudServiceReply(r); });
    ASSERT_TRUE(openRun());
    sheet = preparedRunSheet();
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    look(sheet, "linking-run-ready");
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->state().linkCount().has_value() || sheet->state().error(); }, 20000));
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    EXPECT_EQ(*sheet->state().linkCount(), 3) << "the three regions the server found";
    EXPECT_TRUE(waitUntil([&] { return sheet->contentText().contains(QStringLiteral("3 opgavevoorstellen")); }, 3000))
        << sheet->contentText().toStdString();
    EXPECT_EQ(doc.undoStack().count(), steps + 1);
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Cloudvoorstellen"));
    ASSERT_EQ(posted().size(), 2);
    for (const QByteArray& body : posted())
        EXPECT_FALSE(carriesIdentity(body, klas));
    look(sheet, "linking-run-done");
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    ASSERT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));

    // The link step offers each found region as the question's proposal: question 1 accepted.
    const LinkingValues& linking = doc.derived().linking();
    for (const QString label : {"1", "2a", "2b"})
        EXPECT_TRUE(linking.ranges(pupil(w, chloe)).proposedRange(label)) << label.toStdString();
    EXPECT_FALSE(linking.ranges(pupil(w, chloe)).linkedRange("1"));
    ASSERT_TRUE(clickQuestion("2a"));
    ASSERT_TRUE(clickQuestion("1"));
    ASSERT_TRUE(waitUntil([&] { return linkPaneOf(content)->proposalBar()->isVisible(); }, 3000));
    look(hostOf(w), "linking-run-proposal");
    ASSERT_TRUE(clickButton(linkPaneOf(content)->acceptButton()));
    EXPECT_TRUE(waitUntil([&] { return doc.derived().linking().ranges(pupil(w, chloe)).linkedRange("1").has_value(); }, 3000));
}

TEST_F(CloudRoad, AGradingBatchLeavesProposalsTheTeacherTakesOverAndTheTaskPanelListsIt)
{
    const Project klas = cloudRoadClass(road::classFolder);
    ProjectMainWindow* w = openClass(klas, "step.marking");
    ASSERT_TRUE(w);
    ContentView* content = w->content();
    ProjectDocument& doc = documentOf(w);
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());

    // The row's main button: the batch of every answer not graded yet, Sem's 1 (under his name)
    // left out with its reason.
    setStage("batch");
    ASSERT_TRUE(waitUntil([&] { return grading->sidebar()->automaticGrading()->isEnabled(); }, 3000));
    ASSERT_TRUE(clickButton(grading->sidebar()->automaticGrading()));
    CloudBatchDialog* dialog = preparedBatch();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->state().mode(), CloudAssessmentRun::Mode::grading);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("window-sheet"));
    const CloudBatchPreparation preparation = *dialog->state().preparation();
    QStringList items;
    for (const CloudBatchPreparedItem& item : preparation.items())
        items << item.localTitle;
    EXPECT_EQ(items, QStringList({chloe + QString::fromUtf8(" · Opgave 4a"), chloe + QString::fromUtf8(" · Opgave 4b")}));
    EXPECT_TRUE(dialog->shownText().contains(QStringLiteral("2 deelverzoeken · %1 afbeeldingen").arg(preparation.imageCount())))
        << dialog->shownText().toStdString();
    ASSERT_TRUE(dialog->quotaBar());
    EXPECT_TRUE(dialog->quotaBar()->isVisible()) << "the estimate against the trial's quota";
    ASSERT_TRUE(dialog->exclusionsToggle());
    EXPECT_EQ(dialog->exclusionsToggle()->text(), QStringLiteral("Niet meegenomen: 1"));
    ASSERT_TRUE(clickButton(dialog->exclusionsToggle()));
    const QString reason =
        CloudAssessmentPayload::PreparationError(CloudAssessmentPayload::PreparationError::Case::answerInPrivateArea)
            .errorDescription();
    EXPECT_TRUE(dialog->shownText().contains(QString::fromUtf8("Sem Bakker · Opgave 1: ") + reason))
        << dialog->shownText().toStdString();
    look(dialog, "grading-batch");

    // Sent as a job of the task centre; each reply stored as the answer's proposal.
    EXPECT_FALSE(dialog->startButton()->isEnabled()) << "not before the privacy check";
    ASSERT_TRUE(tick(dialog->privacyCheck()));
    const QUuid pulse = BackgroundTasks::shared().launchPulse();
    const QUuid before = newestJob();
    ASSERT_TRUE(clickButton(dialog->startButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudBatchDialog>(); }, 3000));
    const QUuid job = newestJob();
    ASSERT_NE(job, before);
    EXPECT_NE(BackgroundTasks::shared().launchPulse(), pulse) << "the batch flies into the task button";
    const std::optional<CloudBatchRunner::Job> done = finishedJob(job);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, CloudBatchRunner::Status::partial) << "one answer left out";
    EXPECT_EQ(done->excludedCount, 1);
    EXPECT_EQ(BackgroundTasks::shared().lastOutcome(), BackgroundTaskOutcome::partial) << "the task centre's row ended";
    ASSERT_TRUE(pupil(w, chloe).automaticGradingProposals);
    EXPECT_EQ(QSet<QString>(pupil(w, chloe).automaticGradingProposals->keyBegin(), pupil(w, chloe).automaticGradingProposals->keyEnd()),
              QSet<QString>({"4a", "4b"}));
    EXPECT_FALSE(pupil(w, chloe).scores.contains("4a")) << "a proposal is no grade";
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Cloudresultaten"));
    for (const QByteArray& body : posted())
        EXPECT_FALSE(carriesIdentity(body, klas));

    // Her 4b graded by hand meanwhile ("niet gemaakt"): taking over every proposal writes 4a and
    // keeps the outdated one.
    ASSERT_TRUE(gradingAnswer(w, chloe, "4b"));
    const AutomaticGradingProposal proposal = pupil(w, chloe).automaticGradingProposals->value("4b");
    ASSERT_FALSE(proposal.previewMarks().isEmpty());
    EXPECT_TRUE(drawsPending(grading, proposal.previewMarks().front().page, proposal.previewMarks().size()))
        << "the proposal's crosses on the scan";
    look(hostOf(w), "grading-batch-proposal");
    key(w, Qt::Key_N);
    ASSERT_TRUE(waitUntil([&] { return pupil(w, chloe).isNotAttempted("4b"); }, 3000));
    const int steps = doc.undoStack().count();
    ASSERT_TRUE(choosePopupItem(grading->sidebar()->automaticOptions(), QStringLiteral("Alle zervikvoorstellen overnemen")));
    EXPECT_TRUE(waitUntil([&] { return pupil(w, chloe).scores.contains("4a"); }, 3000));
    EXPECT_EQ(doc.undoStack().count(), steps + 1);
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Zervikvoorstellen overnemen"));
    EXPECT_EQ(pupil(w, chloe).scores.value("4a"), 1) << "three points, two crosses";
    ASSERT_TRUE(pupil(w, chloe).automaticGradingProposals);
    EXPECT_EQ(pupil(w, chloe).automaticGradingProposals->keys(), QStringList{"4b"});
    EXPECT_TRUE(pupil(w, chloe).isNotAttempted("4b"));
    // C on her 4b turns the outdated proposal down; her own "niet gemaakt" stays.
    ASSERT_TRUE(gradingAnswer(w, chloe, "4b"));
    key(w, Qt::Key_C);
    EXPECT_TRUE(waitUntil([&] { return !pupil(w, chloe).automaticGradingProposals; }, 3000));
    EXPECT_TRUE(pupil(w, chloe).isNotAttempted("4b"));

    // Ctrl+9: the panel's recent batches list the job; a click opens its outcomes.
    setStage("taken");
    ASSERT_TRUE(trigger(w, "backgroundTasks"));
    ASSERT_TRUE(BackgroundTasks::shared().panel() && BackgroundTasks::shared().panel()->isVisible());
    CloudBatchHistoryRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "background-tasks-panel")
                for (CloudBatchHistoryRow* r : top->findChildren<CloudBatchHistoryRow*>())
                    if (r->isVisible() && r->shownText().startsWith(QStringLiteral("Automatisch zervikon")))
                        row = r;
        return row != nullptr;
    }, 3000));
    EXPECT_TRUE(row->shownText().contains(QStringLiteral("Gedeeltelijk verwerkt"))) << row->shownText().toStdString();
    ASSERT_TRUE(clickButton(row->disclosureButton()));
    EXPECT_TRUE(row->isOpen());
    EXPECT_TRUE(row->shownText().contains(QStringLiteral("2 van 2 verwerkt"))) << row->shownText().toStdString();
    EXPECT_TRUE(row->shownText().contains(QStringLiteral("1 uitgesloten")));
    EXPECT_TRUE(row->shownText().contains(chloe + QString::fromUtf8(" · Opgave 4a")));
    look(row->window(), "task-panel");
    trigger(w, "backgroundTasks");
}

TEST_F(CloudRoad, ALinkingBatchStagesFrameProposalsThatTheReviewSheetRemovesOrApplies)
{
    Project klas = cloudRoadClass(road::classFolder);
    unlinkPupil(klas, chloe);
    unframeReferences(klas);
    ProjectMainWindow* w = openClass(klas, "step.linking");
    ASSERT_TRUE(w);
    ContentView* content = w->content();
    ProjectDocument& doc = documentOf(w);

    // "Opgaven herkennen (cloud)": the sources chosen are her first sheet (its page of the scan) and
    // the test's first page.
    setStage("batch");
    SidebarRecognitionRow* recognition = linkPaneOf(content)->recognitionRow();
    ASSERT_TRUE(waitUntil([&] { return recognition->mainButton()->isEnabled(); }, 3000));
    ASSERT_TRUE(clickButton(recognition->mainButton()));
    CloudBatchDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shown<CloudBatchDialog>()) && dialog->state().initialized(); }, 5000));
    EXPECT_EQ(dialog->state().mode(), CloudAssessmentRun::Mode::linking);
    ASSERT_TRUE(clickButton(dialog->selectAllButton()));
    EXPECT_EQ(dialog->selectAllButton()->text(), QStringLiteral("Selecteer alles"));
    const QStringList wanted{chloe + QString::fromUtf8(" · Pagina ") + QString::number(pupil(w, chloe).pages.front().pageIndex + 1),
                             QString::fromUtf8("Toets · Pagina 1")};
    for (const QString& title : wanted) {
        QCheckBox* box = nullptr;
        for (QCheckBox* b : dialog->rowChecks())
            if (b->text() == title)
                box = b;
        QStringList rows;
        for (QCheckBox* b : dialog->rowChecks())
            rows << b->text();
        ASSERT_TRUE(box) << title.toStdString() << " among " << rows.mid(0, 60).join(" | ").toStdString();
        ASSERT_TRUE(tick(box)) << title.toStdString();
    }
    dialog = preparedBatch();
    ASSERT_TRUE(dialog);
    const CloudBatchPreparation& preparation = *dialog->state().preparation();
    ASSERT_EQ(preparation.items().size(), 1);
    EXPECT_TRUE(preparation.exclusions().isEmpty()) << preparation.exclusions().front().reason.toStdString();
    EXPECT_EQ(preparation.imageCount(), 2);
    EXPECT_TRUE(waitUntil([&] { return dialog->previewImageCount() == 2; }, 10000));
    look(dialog, "linking-batch");
    ASSERT_TRUE(tick(dialog->privacyCheck()));
    const QUuid before = newestJob();
    ASSERT_TRUE(clickButton(dialog->startButton()));
    const QUuid job = newestJob();
    ASSERT_NE(job, before);
    ASSERT_TRUE(finishedJob(job));
    EXPECT_EQ(CloudBatchRunner::shared().job(job)->mode, CloudAssessmentRun::Mode::linking);
    ASSERT_EQ(posted().size(), 1);
    EXPECT_FALSE(carriesIdentity(posted().front(), klas));

    // Two frames staged as proposals, saved with the project; the sidebar offers their review.
    ASSERT_TRUE(doc.project().cloudLinkingProposals);
    ASSERT_EQ(doc.project().cloudLinkingProposals->size(), 2);
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Cloudresultaten"));
    ASSERT_TRUE(waitUntil([&] { return linkPaneOf(content)->cloudReviewButton()->isVisible(); }, 3000));
    look(hostOf(w), "linking-batch-staged");
    const auto openReview = [&]() -> CloudLinkingReview* {
        CloudLinkingReview* sheet = nullptr;
        if (!clickButton(linkPaneOf(content)->cloudReviewButton()) ||
            !waitUntil([&] { return (sheet = shown<CloudLinkingReview>()) && sheet->isClassified(); }, 10000))
            return nullptr;
        return sheet;
    };
    QUuid hers, test;
    for (const CloudFrameProposal& p : *doc.project().cloudLinkingProposals)
        (p.source.kind == CloudAssessmentPayload::Source::Kind::student ? hers : test) = p.id;
    ASSERT_FALSE(hers.isNull() || test.isNull());

    // Both current, clear of confirmed frames and sure: ticked from the start, the page drawn with
    // the frame. The test's frame unticked, hers removed.
    CloudLinkingReview* sheet = openReview();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Cloudvoorstellen controleren"));
    // The render may have finished while the sheet was being classified, before anything listened.
    QSignalSpy drawn(sheet->preview(), &CloudLinkingFramePreview::imageShown);
    const auto shownPage = [&] { return drawn.count() > 0 || !sheet->preview()->image().isNull(); };
    EXPECT_TRUE(shownPage() || waitUntil(shownPage, 10000)) << "the page with its frame";
    EXPECT_EQ(sheet->state().ready, (QSet<QUuid>{hers, test}));
    EXPECT_EQ(sheet->state().selected, sheet->state().ready);
    EXPECT_EQ(sheet->selectAllButton()->text(), QStringLiteral("Deselecteer alles"));
    look(sheet, "linking-review");
    ASSERT_TRUE(tick(sheet->toggle(test)));
    EXPECT_EQ(sheet->state().selected, QSet<QUuid>{hers});
    ASSERT_TRUE(clickButton(sheet->removeButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudLinkingReview>(); }, 3000));
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Voorstellen afwijzen"));
    ASSERT_EQ(doc.project().cloudLinkingProposals->size(), 1);
    EXPECT_EQ(doc.project().cloudLinkingProposals->front().id, test);
    EXPECT_FALSE(doc.derived().linking().ranges(pupil(w, chloe)).linkedRange("1")) << "the removed proposal placed nothing";

    // Opened again: the test's frame taken over, in one step.
    sheet = openReview();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->state().selected, QSet<QUuid>{test});
    ASSERT_TRUE(sheet->applyButton()->isEnabled());
    const int steps = doc.undoStack().count();
    ASSERT_TRUE(clickButton(sheet->applyButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudLinkingReview>(); }, 3000));
    EXPECT_EQ(doc.undoStack().count(), steps + 1);
    ASSERT_TRUE(doc.project().cloudLinkingProposals);
    EXPECT_TRUE(doc.project().cloudLinkingProposals->isEmpty()) << "kept as an empty list";
    const Question& one = doc.project().questions.front();
    EXPECT_EQ(one.number, QStringLiteral("1"));
    ASSERT_EQ(one.exerciseParts.value_or(QList<ReferenceFragment>{}).size(), 1) << "the test's frame of question 1";
    EXPECT_EQ(one.exerciseParts->front().page, 0);
    EXPECT_EQ(one.exerciseFrameOrigin, Question::ReferenceFrameOrigin::manual) << "taken over by the teacher";
    EXPECT_FALSE(linkPaneOf(content)->cloudReviewButton()->isVisible());
}

TEST_F(CloudRoad, ASecondCorrectorBatchStoresItsReviewsAndABatchStoppedFromTheTaskPanelWritesNothing)
{
    const Project klas = cloudRoadClass(road::classFolder);
    ProjectMainWindow* w = openClass(klas, "step.marking");
    ASSERT_TRUE(w);
    ProjectDocument& doc = documentOf(w);
    auto* grading = dynamic_cast<GradingStepPane*>(w->content()->workspace());

    // "Tweede corrector" from the row's menu: on the pupils' tab only Chloë, with all her questions.
    setStage("tweede corrector");
    ASSERT_TRUE(choosePopupItem(grading->sidebar()->automaticOptions(), QStringLiteral("Tweede corrector")));
    CloudBatchDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = shown<CloudBatchDialog>()) && dialog->state().initialized(); }, 5000));
    EXPECT_EQ(dialog->state().mode(), CloudAssessmentRun::Mode::secondCorrector);
    QTest::mouseClick(dialog->tabPicker(), Qt::LeftButton, {}, dialog->tabPicker()->segmentRect(1).center().toPoint());
    count();
    ASSERT_TRUE(waitUntil([&] { return dialog->state().tab() == CloudBatchDialog::Tab::students; }, 3000));
    ASSERT_TRUE(clickButton(dialog->selectAllButton())) << "every pupil selected at first: none now";
    QCheckBox* hers = nullptr;
    for (QCheckBox* box : dialog->rowChecks())
        if (box->text() == chloe)
            hers = box;
    ASSERT_TRUE(tick(hers));
    dialog = preparedBatch();
    ASSERT_TRUE(dialog);
    const CloudBatchPreparation preparation = *dialog->state().preparation();
    ASSERT_FALSE(preparation.items().isEmpty());
    for (const CloudBatchPreparedItem& item : preparation.items()) {
        EXPECT_TRUE(item.localTitle.startsWith(chloe)) << item.localTitle.toStdString();
        EXPECT_FALSE(item.localTitle.endsWith(QStringLiteral("Opgave 4a")) || item.localTitle.endsWith(QStringLiteral("Opgave 4b")))
            << "her answers not graded yet have nothing to check";
    }
    look(dialog, "second-corrector-batch");
    ASSERT_TRUE(tick(dialog->privacyCheck()));
    const QUuid before = newestJob();
    ASSERT_TRUE(clickButton(dialog->startButton()));
    const QUuid reviewJob = newestJob();
    ASSERT_NE(reviewJob, before);
    const std::optional<CloudBatchRunner::Job> reviewed = finishedJob(reviewJob);
    ASSERT_TRUE(reviewed);
    EXPECT_EQ(reviewed->mode, CloudAssessmentRun::Mode::secondCorrector);
    EXPECT_EQ(posted().size(), preparation.items().size()) << "one request per answer, one after another";
    // Each review waits on its answer: the score stays the teacher's until it is taken over.
    ASSERT_TRUE(pupil(w, chloe).secondCorrections);
    EXPECT_EQ(pupil(w, chloe).secondCorrections->size(), preparation.items().size());
    for (const QString& number : pupil(w, chloe).secondCorrections->keys())
        EXPECT_EQ(pupil(w, chloe).scores.value(number), named(klas, chloe)->scores.value(number)) << number.toStdString();
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Cloudresultaten"));
    for (const QByteArray& body : posted())
        EXPECT_FALSE(carriesIdentity(body, klas));
    // C on one of them turns the second corrector down: the review goes, the teacher's score stays.
    const QString first = pupil(w, chloe).secondCorrections->firstKey();
    ASSERT_TRUE(gradingAnswer(w, chloe, first));
    key(w, Qt::Key_C);
    EXPECT_TRUE(waitUntil([&] { return !pupil(w, chloe).secondCorrection(first); }, 3000));
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Tweede correctie verwerken"));
    EXPECT_EQ(pupil(w, chloe).scores.value(first), named(klas, chloe)->scores.value(first));
    EXPECT_EQ(pupil(w, chloe).secondCorrections.value_or(QMap<QString, SecondCorrection>{}).size(),
              preparation.items().size() - 1);

    // A grading batch whose first request the server holds: stopped from the task panel's row,
    // it ends cancelled and its late reply reaches nothing.
    setStage("gestopt");
    holdPosts();
    const qsizetype sent = posted().size();
    ASSERT_TRUE(clickButton(grading->sidebar()->automaticGrading()));
    dialog = preparedBatch();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(tick(dialog->privacyCheck()));
    ASSERT_TRUE(clickButton(dialog->startButton()));
    const QUuid stopped = newestJob();
    ASSERT_NE(stopped, reviewJob);
    ASSERT_TRUE(waitUntil([&] { return gate->held.load() == 1; }, 20000)) << "the first request on the wire";
    const int steps = doc.undoStack().count();
    ASSERT_TRUE(trigger(w, "backgroundTasks"));
    BackgroundTaskRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "background-tasks-panel" && top->isVisible())
                for (BackgroundTaskRow* r : top->findChildren<BackgroundTaskRow*>())
                    if (r->isVisible() && r->shown().projectName == QStringLiteral("Cloudbatch") && r->stopButton()->isVisible())
                        row = r;
        return row != nullptr;
    }, 3000));
    EXPECT_EQ(row->shown().line.value_or(QString()), QStringLiteral("0 van 2 verwerkt"));
    look(row->window(), "task-panel-running");
    ASSERT_TRUE(clickButton(qobject_cast<QAbstractButton*>(row->stopButton())));
    gate->release();
    const std::optional<CloudBatchRunner::Job> cancelled = finishedJob(stopped);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->status, CloudBatchRunner::Status::cancelled);
    EXPECT_TRUE(cancelled->outcomes.isEmpty());
    EXPECT_EQ(BackgroundTasks::shared().lastOutcome(), BackgroundTaskOutcome::cancelled);
    settle();
    EXPECT_EQ(posted().size(), sent + 1) << "no request after the stop";
    EXPECT_FALSE(pupil(w, chloe).automaticGradingProposals && !pupil(w, chloe).automaticGradingProposals->isEmpty())
        << "the late reply is dropped";
    EXPECT_EQ(doc.undoStack().count(), steps);
    trigger(w, "backgroundTasks");
}

// A signed-in teacher's run goes to the product server: the sheet names where the images go, the
// service admits the request and the quota covers it right before the post, the request carries
// the privacy review, and the approved draft is written.
TEST_F(CloudRoadSignedIn, ATeachersRunIsAdmittedRightBeforeItLeavesAndCarriesThePrivacyReview)
{
    const Project klas = cloudRoadClass(road::classFolder);
    ProjectMainWindow* w = openClass(klas, "step.marking");
    ASSERT_TRUE(w);
    ProjectDocument& doc = documentOf(w);
    ASSERT_TRUE(waitUntil([&] { return app->account().isSignedIn(); }, 15000)) << "the stored session, checked at launch";
    ASSERT_TRUE(waitUntil([&] { return w->content()->controller().cloudClient() != nullptr; }, 3000));

    GradingStepPane* grading = gradingAnswer(w, chloe, "4a");
    ASSERT_TRUE(grading);
    CloudAssessmentRunSheet* sheet = runSheetFrom(grading, QStringLiteral("Huidige opgave automatisch zervikon…"));
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    const QString ready = sheet->contentText();
    bool pilot = false;
    for (const QLabel* label : sheet->findChildren<QLabel*>())
        pilot |= label->isVisible() && label->text() == QStringLiteral("Cloudproef · Alleen fictief leerlingwerk");
    EXPECT_TRUE(pilot) << "the pilot's notice under the title";
    EXPECT_TRUE(ready.contains(QStringLiteral("Controleer de afbeeldingen die worden verstuurd.")));
    EXPECT_TRUE(ready.contains(QStringLiteral("Deze afbeeldingen gaan naar de EU-API van OpenAI.")));
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Verstuur uitsneden"));
    EXPECT_EQ(sheet->state().quota()->remaining, 937500);
    // Shown as a Dutch teacher reads numbers, whatever the system's locale.
    EXPECT_TRUE(ready.contains(QStringLiteral("937.500"))) << ready.toStdString();
    look(sheet, "signed-in-run-ready");

    // Sent: capabilities and quota asked again right before the post.
    server().clearRequests();
    ASSERT_TRUE(clickButton(sheet->sendButton()));
    ASSERT_TRUE(waitUntil([&] { return sheet->review() != nullptr || sheet->state().error(); }, 20000));
    ASSERT_FALSE(sheet->state().error()) << sheet->state().error()->toStdString();
    QStringList asked;
    for (const LoopbackHttpsServer::Request& r : server().requests()) {
        const QString action = QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue(QStringLiteral("action"));
        asked << QString::fromLatin1(r.method) + u' ' + (action.isEmpty() ? r.path() : action);
    }
    EXPECT_EQ(asked, QStringList({"GET /api/cloud/v1/capabilities", "GET app-quota", "POST /api/cloud/v1/assessment"}));
    ASSERT_EQ(posted().size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(posted().front()).object();
    EXPECT_EQ(body["privacyReview"].toObject()["version"].toInt(), 1) << posted().front().left(200).toStdString();
    EXPECT_FALSE(carriesIdentity(posted().front(), klas));

    ASSERT_TRUE(clickButton(sheet->review()->confirmButton()));
    EXPECT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));
    EXPECT_EQ(doc.undoStack().undoText(), QStringLiteral("Correctievoorstel bevestigen"));
    EXPECT_EQ(pupil(w, chloe).scores.value("4a"), 1) << "three points, two crosses";

    // A service that takes no grading yet: the send button held back with its reason, nothing posted.
    *admitsGrading = false;
    const qsizetype sent = posted().size();
    ASSERT_TRUE(gradingAnswer(w, chloe, "4b"));
    ASSERT_TRUE(choosePopupItem(grading->sidebar()->automaticOptions(), QStringLiteral("Huidige opgave automatisch zervikon…")));
    const QString notReleased = QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
    ASSERT_TRUE(waitUntil([&] { return (sheet = shown<CloudAssessmentRunSheet>()) && sheet->contentText().contains(notReleased); }, 30000))
        << (sheet ? sheet->contentText().toStdString() : "no sheet");
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    look(sheet, "signed-in-not-released");
    ASSERT_TRUE(clickButton(sheet->closeButton()));
    ASSERT_TRUE(waitUntil([&] { return !shown<CloudAssessmentRunSheet>(); }, 3000));
    EXPECT_EQ(posted().size(), sent);
    EXPECT_FALSE(pupil(w, chloe).scores.contains("4b"));
}
