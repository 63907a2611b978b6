// The cloud batch dialog as a widget, driven with real clicks: on the 4B class against the loopback
// test server (capabilities fetched, the test client's quota, the real privacy-screened
// preparation, the hand-off that starts a batch), and against scripted services for the layout,
// the start button's reasons and texts that come from the project.
#include "tests/support/ClassProject.h"
#include "tests/support/CloudFixtures.h"
#include "tests/support/GradingStepFixtures.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreparationFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WindowServices.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudSheets/CloudBatchDialog.h"
#include "Zervikon/CloudRun/CloudBatchHistoryRow.h"
#include "Zervikon/CloudSheets/CloudQuotaBar.h"
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/MainWindow/ContentView.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/ProjectWindow/CloudEntry.h"
#include "Zervikon/Session/ProjectDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>

using namespace zv;
using Mode = CloudAssessmentRun::Mode;
using CloudAssessmentPayload::PreparationError;

namespace CloudBatchDialogTest {

// Clicks the picker's segment `index`.
void pick(RoundedModePicker* picker, int index)
{
    // Sends a release with no press before it, so this relies on the picker choosing its segment
    // on the release. The segment's rectangle has fractional coordinates, hence the rounding of
    // its centre to whole pixels.
    QTest::mouseRelease(picker, Qt::LeftButton, {}, picker->segmentRect(index).center().toPoint());
}

// Scripted services: one image per scope (failing for the scan pages in `failingPages`), capabilities and
// quota as set, the start recorded.
struct Scripted {
    // An empty optional makes the quota service throw. That differs from a quota without figures
    // but with the last flag set, which stands for unlimited use.
    std::optional<CloudAssessmentResponse::Quota> quota = CloudAssessmentResponse::Quota{500000, 500000, false};
    // When false, the capabilities service throws `unavailable` instead of returning a value.
    bool capabilities = true;
    std::atomic<int> starts{0};
    // Zero-based page indexes, compared with the page of a pupil's source. With `{1}` the page
    // shown as "Pagina 2" fails, while the test page with the same index still succeeds, because
    // its source is not of the student kind.
    QSet<qint64> failingPages;

    // The lambdas keep a pointer to this object, so it must outlive the dialog that gets the
    // services. The tests declare the `Scripted` before its dialog, and destruction in reverse
    // order then ends the dialog first.
    CloudBatchDialogState::Services services()
    {
        CloudBatchDialogState::Services s;
        s.linkingCapabilities = [this](std::stop_token) {
            if (!capabilities)
                throw CloudAssessmentError(CloudAssessmentError::Case::unavailable);
            // The fixture is written out as JSON and read back by the real decoder, so a contract
            // the decoder rejects fails here as it would for a reply of the service.
            return CloudLinkingBatchCapabilities::decode(QJsonDocument(test::contractCapabilities()).toJson());
        };
        s.quota = [this](std::stop_token) {
            if (!quota)
                throw CloudAssessmentError(CloudAssessmentError::Case::unavailable);
            return *quota;
        };
        s.prepare = [this](const Project&, const CloudAssessmentPayload::Scope& scope, std::stop_token) {
            // Scopes of another kind, as in grading, skip this check and succeed whatever
            // `failingPages` holds. For recognition the first source alone is looked at, without a
            // test for an empty set, so a scope must bring at least one source; the page counts
            // expected below fit one page per call.
            if (const auto* r = std::get_if<CloudAssessmentPayload::ScopeCase::RecognitionSources>(&scope)) {
                const CloudAssessmentPayload::Source& source = *r->sources.cbegin();
                if (source.kind == CloudAssessmentPayload::Source::Kind::student &&
                    failingPages.contains(source.page.pageIndex))
                    throw PreparationError(PreparationError::Case::sensitiveText);
            }
            // The same kind of request with one image comes back for any mode. The tests on these
            // services therefore say nothing about the content of a grading request, just about
            // what the dialog does with a preparation.
            return test::preparedRequest(CloudAssessmentPayload::Kind::linkQuestions, 1);
        };
        // Merging stays the real function: it turns the separate one-image requests for the pages
        // into the single sub-request the start button test counts.
        s.combine = &CloudAssessmentPayload::combineRecognition;
        // Nothing is sent. The fresh id is never null, so to the dialog this looks like a batch
        // that did start.
        s.start = [this](const CloudBatchDialogState::StartRequest&) {
            ++starts;
            return QUuid::createUuid();
        };
        return s;
    }
};

// Two pupils, one with an ampersand in the name, and a two-page test.
Project smallClass()
{
    // Three scan pages split 2 and 1 over the pupils, plus two test pages, give the five source
    // rows the tests count. The names hold an ampersand and tags on purpose, because either would
    // change on screen if a widget read it as a shortcut or as markup.
    test::ProjectBuilder b;
    const int scan = b.scan(3);
    b.student(QStringLiteral("Anna & Bo"), b.pages(scan, {0, 1}));
    b.student(QStringLiteral("<b>Cas</b>"), b.pages(scan, {2}));
    b.question(QStringLiteral("1"), 3);
    b.question(QStringLiteral("2a"), 3);
    b.project.exercise = test::blankPdf(2);
    b.project.cloudTrialFixture = true;
    return b.project;
}

// The project is captured by value, so `currentProject` keeps returning the state the dialog was
// opened on, whatever happens to the caller's project later. Proposals for linking are dropped.
CloudBatchRunner::Callbacks callbacksOf(const Project& project)
{
    CloudBatchRunner::Callbacks c;
    c.currentProject = [project] { return project; };
    c.linkingProposal = [](const QList<LinkingRecognitionManifest::LocalProposal>&) {};
    return c;
}

// Waits until a preparation is on show with its confirmation.
bool waitReady(CloudBatchDialog& dialog)
{
    // The wait runs the event loop, which the dialog needs to get on with its work. Visibility is
    // part of the condition because the callers click the check box next. After a change of
    // selection the old confirmation is gone, so a second call waits for the new one. After 60
    // seconds it gives false, which the callers assert on.
    return QTest::qWaitFor(
        [&] {
            return dialog.state().preparation() && !dialog.state().preparing() && dialog.privacyCheck() &&
                   dialog.privacyCheck()->isVisible();
        },
        60000);
}

// The sheet's texts once the widgets it just made are shown.
QString textOf(CloudBatchDialog& dialog)
{
    QCoreApplication::processEvents();
    return dialog.shownText();
}

} // namespace CloudBatchDialogTest

using namespace CloudBatchDialogTest;

// The mode decides which controls exist and what a row stands for: a page or a pupil when linking,
// a question for the second corrector. No preparation is awaited here, since all that is checked
// is there as soon as the dialog is shown.
TEST(CloudBatchDialog, LayoutOfTheModesAndPlainProjectTexts)
{
    const Project project = smallClass();
    Scripted scripted;
    CloudBatchDialog linking(Mode::linking, project, test::LoopbackCloudServer::client(), callbacksOf(project),
                             GradingMethod::deductive, {}, scripted.services());
    linking.show();
    EXPECT_EQ(linking.width(), 650);
    EXPECT_FALSE(linking.stylePicker());
    EXPECT_EQ(linking.state().tab(), CloudBatchDialogState::Tab::sources);
    QString text = textOf(linking);
    EXPECT_TRUE(text.contains(QStringLiteral("Opgaven herkennen in de cloud")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kies de bronnen en pagina’s.")));
    EXPECT_FALSE(text.contains(QStringLiteral("EU-API van OpenAI"))); // the test client
    // The button offers to deselect, which shows that everything is selected when the dialog
    // opens.
    EXPECT_EQ(linking.selectAllButton()->text(), QStringLiteral("Deselecteer alles"));
    // Names from the project stay plain text, ampersands included.
    const QList<QCheckBox*> rows = linking.rowChecks();
    ASSERT_EQ(rows.size(), 5);
    // A single ampersand in a check box's text marks a shortcut key and is not drawn, so the
    // dialog has to double it to show one. The page number is one-based: page index 0 reads
    // "Pagina 1".
    EXPECT_EQ(rows.front()->text(), QStringLiteral("Anna && Bo · Pagina 1"));
    pick(linking.tabPicker(), 0);
    EXPECT_EQ(linking.state().tab(), CloudBatchDialogState::Tab::students);
    ASSERT_EQ(linking.rowChecks().size(), 2);
    // The tags stay in the text as typed, without escaping, since a check box draws its text
    // literally. Escaping them would put the entities on screen.
    EXPECT_EQ(linking.rowChecks()[1]->text(), QStringLiteral("<b>Cas</b>"));

    // A client for the product server instead of the test client, which makes the text name the
    // API that was absent above.
    CloudAssessmentClient production = test::LoopbackProductServer::client();
    CloudBatchDialog second(Mode::secondCorrector, project, production, callbacksOf(project), GradingMethod::additive, {},
                            scripted.services());
    second.show();
    ASSERT_TRUE(second.stylePicker());
    // Opened with the additive method, the picker must start on its second segment, so the choice
    // follows the constructor's argument and not a default of the picker.
    EXPECT_EQ(second.stylePicker()->selectedIndex(), 1);
    text = textOf(second);
    EXPECT_TRUE(text.contains(QStringLiteral("Tweede corrector")));
    EXPECT_TRUE(text.contains(QStringLiteral("Kies opgaven voor alle leerlingen, of leerlingen met al hun opgaven.")));
    EXPECT_TRUE(text.contains(QStringLiteral("EU-API van OpenAI")));
    EXPECT_EQ(second.rowChecks().size(), 2);
    EXPECT_EQ(second.rowChecks()[1]->text(), QStringLiteral("Opgave 2a"));
}

// Walks the start button through its states: disabled while preparing, disabled until confirmed,
// enabled, disabled again by a change of selection, and enabled for the new preparation. The
// failing page shows that one refused page is left out without stopping the rest.
TEST(CloudBatchDialog, TheStartButtonFollowsPreparationConfirmationAndQuota)
{
    const Project project = smallClass();
    Scripted scripted;
    scripted.failingPages = {1};
    int enqueued = 0;
    CloudBatchDialog dialog(Mode::linking, project, test::LoopbackCloudServer::client(), callbacksOf(project),
                            GradingMethod::deductive, [&] { ++enqueued; }, scripted.services());
    // The spy has to be in place before the click on start, because a signal sent earlier would
    // not be counted.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.show();
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.state().preparing(); }, 5000));
    // The scripted services are fast, so the preparation may be finished before the text is read.
    // Either outcome passes; asking for the progress text alone would make the test depend on
    // timing.
    EXPECT_TRUE(dialog.state().preparation() ||
                textOf(dialog).contains(QStringLiteral("Afbeeldingen en quotumschatting worden lokaal voorbereid…")));
    ASSERT_TRUE(waitReady(dialog));

    // Four pages in one sub-request, one page left out with its reason, closed at first.
    EXPECT_TRUE(textOf(dialog).contains(QStringLiteral("1 deelverzoeken · 4 afbeeldingen")));
    ASSERT_TRUE(dialog.exclusionsToggle());
    EXPECT_EQ(dialog.exclusionsToggle()->text(), QStringLiteral("Niet meegenomen: 1"));
    // The reason is taken from the error itself, so the test follows a change in its wording. The
    // ampersand is single here, unlike in the check box rows. Page index 1 gives "Pagina 2".
    const QString exclusion = QStringLiteral("Anna & Bo · Pagina 2: ") +
                              PreparationError(PreparationError::Case::sensitiveText).errorDescription();
    EXPECT_FALSE(textOf(dialog).contains(exclusion));
    QTest::mouseClick(dialog.exclusionsToggle(), Qt::LeftButton);
    EXPECT_TRUE(textOf(dialog).contains(exclusion));
    ASSERT_TRUE(dialog.quotaBar());
    // The previews may arrive after the preparation is on show, hence the wait. Five pages less
    // the failing one make four.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.previewImageCount() == 4; }, 5000));

    // The confirmation enables the start; any selection change clears it.
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    ASSERT_TRUE(dialog.privacyCheck());
    QTest::mouseClick(dialog.privacyCheck(), Qt::LeftButton);
    EXPECT_TRUE(dialog.state().privacyChecked());
    EXPECT_TRUE(dialog.startButton()->isEnabled());
    // A check box reacts to clicks on its indicator and label, not on the empty space beside them.
    // The default click in the centre of a wide row could miss, so the click goes 6 pixels from
    // the left at half height, on the indicator. The last row is deselected.
    QTest::mouseClick(dialog.rowChecks().back(), Qt::LeftButton, {}, QPoint(6, dialog.rowChecks().back()->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog.state().privacyChecked());
    EXPECT_FALSE(dialog.startButton()->isEnabled());
    // The check box is gone, not just unticked, until a new preparation is ready. A pointer to it
    // must not be kept over a change of selection; the test asks for it again after the wait.
    EXPECT_FALSE(dialog.privacyCheck());
    ASSERT_TRUE(waitReady(dialog));
    QTest::mouseClick(dialog.privacyCheck(), Qt::LeftButton);
    ASSERT_TRUE(dialog.startButton()->isEnabled());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    // Read right after the click without waiting, so the start, the caller's callback and the
    // acceptance of the dialog must all happen within the click, and once each.
    EXPECT_EQ(scripted.starts.load(), 1);
    EXPECT_EQ(enqueued, 1);
    EXPECT_EQ(accepted.count(), 1);
}

// Four dialogs, each with one thing changed in the services, so that every text can be tied to its
// cause. In the first two the confirmation is ticked, which leaves the refusal as the reason the
// start button stays disabled.
TEST(CloudBatchDialog, NotReleasedWithoutCapabilitiesAndQuotaShortage)
{
    const Project project = smallClass();
    Scripted scripted;
    scripted.capabilities = false;
    CloudBatchDialog dialog(Mode::grading, project, test::LoopbackProductServer::client(), callbacksOf(project),
                            GradingMethod::deductive, {}, scripted.services());
    dialog.show();
    ASSERT_TRUE(waitReady(dialog));
    EXPECT_TRUE(textOf(dialog).contains(QStringLiteral("Cloudverwerking is nog niet vrijgegeven.")));
    QTest::mouseClick(dialog.privacyCheck(), Qt::LeftButton);
    EXPECT_FALSE(dialog.startButton()->isEnabled());

    Scripted short_;
    // With 100 left, the estimate for the batch does not fit. The preparation is still made and
    // shown; the shortage shows as a text and in the start button.
    short_.quota = CloudAssessmentResponse::Quota{100000, 100, false};
    CloudBatchDialog poor(Mode::grading, project, test::LoopbackCloudServer::client(), callbacksOf(project),
                          GradingMethod::deductive, {}, short_.services());
    poor.show();
    ASSERT_TRUE(waitReady(poor));
    EXPECT_TRUE(textOf(poor).contains(
        QStringLiteral("Het geschatte verbruik is hoger dan je quotum. De batch kan mogelijk niet worden afgemaakt.")));
    // The two reasons must not be mixed up: a shortage with working capabilities does not also
    // claim that the service is not released.
    EXPECT_FALSE(textOf(poor).contains(QStringLiteral("Cloudverwerking is nog niet vrijgegeven.")));
    QTest::mouseClick(poor.privacyCheck(), Qt::LeftButton);
    EXPECT_FALSE(poor.startButton()->isEnabled());

    Scripted unlimited;
    unlimited.quota = CloudAssessmentResponse::Quota{std::nullopt, std::nullopt, true};
    CloudBatchDialog rich(Mode::grading, project, test::LoopbackCloudServer::client(), callbacksOf(project),
                          GradingMethod::deductive, {}, unlimited.services());
    rich.show();
    ASSERT_TRUE(waitReady(rich));
    EXPECT_TRUE(textOf(rich).contains(QStringLiteral("Beschikbaar quotum: onbeperkt")));
    // Without a limit there is no share to draw, so the text stands alone and the bar is absent.
    EXPECT_FALSE(rich.quotaBar());

    // The quota request failing shows the client's error and no preparation.
    Scripted failing;
    failing.quota.reset();
    CloudBatchDialog broken(Mode::grading, project, test::LoopbackCloudServer::client(), callbacksOf(project),
                            GradingMethod::deductive, {}, failing.services());
    broken.show();
    // `waitReady` would run into its timeout here, as no confirmation appears after an error. The
    // wait is for the error itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return broken.state().error().has_value(); }, 10000));
    EXPECT_TRUE(textOf(broken).contains(QStringLiteral("De clouddienst is momenteel niet beschikbaar.")));
    EXPECT_FALSE(broken.privacyCheck());

    // Escape always closes the sheet.
    QSignalSpy rejected(&broken, &QDialog::rejected);
    broken.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&broken));
    // The key goes where the keyboard focus is, as a real key press would, so a child that
    // swallowed Escape would be noticed. The focus widget is null when nothing has the focus, and
    // then the dialog itself gets the key.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &broken, Qt::Key_Escape);
    // The signal may already have come during the key press. `wait` looks for a new one and would
    // time out in that case, so the count is checked first.
    EXPECT_TRUE(rejected.count() == 1 || rejected.wait(1000));
}

// The class against the loopback test server: the capabilities are fetched from it, the test
// client's quota is used, the pages are prepared for real, and the start registers a batch.
TEST(CloudBatchDialog, LinkingTheClassAgainstTheTestServerStartsABatch)
{
    test::CloudReleaseStage stage(test::CloudReleaseStage::Stage::trial);
    test::TestTokenVariable token{QByteArray(test::LoopbackCloudServer::testToken)};
    test::LoopbackCloudServer server;
    // Everything but the capabilities gets a 503, so the batch started below cannot be completed
    // by this server. The quota of 500000 expected further on therefore does not come from a reply
    // of this handler.
    server.server.setHandler([](const test::LoopbackHttpsServer::Request& r) {
        if (r.path().endsWith(QStringLiteral("/capabilities")))
            return test::cloudJsonReply(test::contractCapabilities());
        return test::LoopbackHttpsServer::Reply::withStatus(503);
    });
    Project klas = test::classProjectFromData(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    ASSERT_FALSE(klas.students.isEmpty());
    klas.cloudTrialFixture = true;
    CloudBatchRunner runner;
    QUuid started;
    CloudBatchDialogState::Services services = CloudBatchDialogState::Services::of(test::LoopbackCloudServer::client());
    // Just the start is replaced; the other services remain the real ones for this client. The
    // batch goes to the test's own runner, where the job can be looked up by the id kept in
    // `started`. Both are captured by reference and are declared before the dialog, so they
    // outlive it.
    services.start = [&](const CloudBatchDialogState::StartRequest& r) {
        started = runner.start(r.mode, r.snapshot, r.preparation, r.approvedDigest, r.client, r.linkingCapabilities,
                               r.callbacks);
        return started;
    };
    CloudBatchDialog dialog(Mode::linking, klas, test::LoopbackCloudServer::client(), callbacksOf(klas),
                            GradingMethod::deductive, {}, services);
    dialog.show();
    // Only the first two scan pages and the first test page.
    QTest::mouseClick(dialog.selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.selectAllButton()->text(), QStringLiteral("Selecteer alles"));
    // Row `i` belongs to source item `i`, which the search below depends on. The pointers are used
    // for three clicks in a row, so the dialog must keep its row widgets when the selection
    // changes.
    const QList<QCheckBox*> rows = dialog.rowChecks();
    int exam = -1;
    for (int i = 0; i < rows.size(); ++i)
        if (dialog.state().sourceItems()[i].id == QStringLiteral("exam/0"))
            exam = i;
    ASSERT_GE(exam, 0);
    for (int i : {0, 1, exam})
        QTest::mouseClick(rows[i], Qt::LeftButton, {}, QPoint(6, rows[i]->height() / 2));
    ASSERT_TRUE(waitReady(dialog));
    ASSERT_TRUE(dialog.state().linkingCapabilities());
    EXPECT_TRUE(dialog.state().linkingCapabilities()->supportsLinking());
    EXPECT_EQ(dialog.state().quota()->remaining, 500000);
    bool askedCapabilities = false;
    for (const auto& r : server.server.requests())
        askedCapabilities |= r.method == "GET" && r.path().endsWith(QStringLiteral("/capabilities"));
    EXPECT_TRUE(askedCapabilities);
    const CloudBatchPreparation& preparation = *dialog.state().preparation();
    // When the item count is wrong, the message gives the reason of the first exclusion, the
    // likeliest clue to why nothing was left to send.
    ASSERT_EQ(preparation.items().size(), 1) << (preparation.exclusions().isEmpty()
                                                     ? std::string()
                                                     : preparation.exclusions().front().reason.toStdString());
    // The real screening decides which pages may go, so the number of images alone is not certain.
    // Two images with one exclusion pass as well as three images with none; a page that vanished
    // without a reason does not.
    EXPECT_EQ(preparation.imageCount() + preparation.exclusions().size(), 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.previewImageCount() == preparation.imageCount(); }, 10000));

    QTest::mouseClick(dialog.privacyCheck(), Qt::LeftButton);
    ASSERT_TRUE(dialog.startButton()->isEnabled());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    EXPECT_FALSE(started.isNull());
    ASSERT_TRUE(runner.job(started));
    EXPECT_EQ(runner.job(started)->mode, Mode::linking);
    EXPECT_EQ(runner.job(started)->excludedCount, preparation.exclusions().size());
    EXPECT_FALSE(dialog.isVisible());
    runner.cancel(started);
    // Cancelling need not end the job at once. The wait lets it finish while the runner, the
    // server and the captured locals still exist.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !runner.isRunning(started); }, 10000));
}

// In the window: the grading step's button opens the dialog of the mode it names as the window's sheet,
// over the window's client; Escape closes it and ends the request. Without a client there is none.
TEST(CloudBatchDialog, TheGradingStepsButtonOpensItAsTheWindowsSheet)
{
    test::CloudReleaseStage stage(test::CloudReleaseStage::Stage::trial);
    test::TestTokenVariable token{QByteArray(test::LoopbackCloudServer::testToken)};
    test::LoopbackCloudServer server;
    server.server.setHandler([](const test::LoopbackHttpsServer::Request& r) {
        if (r.path().endsWith(QStringLiteral("/capabilities")))
            return test::cloudJsonReply(test::contractCapabilities());
        return test::LoopbackHttpsServer::Reply::withStatus(503);
    });
    test::WindowServices services;
    MarkingDocument value;
    // A pupil with every question linked and none graded: the button offers the grading.
    value.project = test::framedPupil();
    ASSERT_FALSE(value.project.students.isEmpty());
    value.project.cloudTrialFixture = true;
    ProjectDocument document(value);
    ProjectMainWindow window(services.contextFor(document));
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ProjectWindowController& controller = window.content()->controller();

    // Without a client the request is dropped.
    CloudEntry::Environment none;
    // The build is marked as reviewed but no `accountClient` is set, so the missing client is the
    // one thing that can hold the dialog back.
    none.trialBuild = false;
    none.syntheticPilotBuild = false;
    none.reviewedCloudBuild = true;
    controller.setCloudEnvironment(none);
    controller.openCloudBatch(Mode::grading);
    EXPECT_FALSE(controller.state().sheetRequests.contains(WindowSheet::cloudSelection));
    EXPECT_FALSE(window.findChild<CloudBatchDialog*>());

    // A copy of the environment above with just the client added, so the difference in behaviour
    // comes from the client and not from the build flags.
    CloudEntry::Environment reviewed = none;
    const auto client = std::make_shared<CloudAssessmentClient>(test::LoopbackCloudServer::client());
    reviewed.accountClient = [client] { return client; };
    controller.setCloudEnvironment(reviewed);
    // Compares the pointers, so the controller must hand out the very client the environment gave
    // it and not another with equal settings.
    ASSERT_EQ(controller.cloudClient(), client);
    controller.selectWorkStepNow(WorkStep::marking);
    // The cast gives null if the workspace shows another step's pane, and the assertion then stops
    // the test before the pointer is used.
    auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
    ASSERT_TRUE(grading);
    QToolButton* button = grading->sidebar()->automaticGrading();
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 3000));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.findChild<CloudBatchDialog*>() != nullptr; }, 3000));
    CloudBatchDialog* dialog = window.findChild<CloudBatchDialog*>();
    EXPECT_EQ(controller.state().sheetRequests.value(WindowSheet::cloudSelection), QStringLiteral("grading"));
    EXPECT_EQ(dialog->state().mode(), Mode::grading);
    EXPECT_EQ(dialog->objectName(), QStringLiteral("window-sheet"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 3000));
    EXPECT_TRUE(dialog->state().initialized());
    EXPECT_FALSE(dialog->state().coveredAnswers().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->state().preparation().has_value(); }, 20000));

    // Closing may delete the dialog or merely hide it. The guarded pointer turns null on deletion,
    // so both count as closed; the plain `dialog` pointer must not be used after the key press.
    QPointer<CloudBatchDialog> open(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull() || !open->isVisible(); }, 3000));
    // The request has to go together with the dialog. It is the state that asks for the sheet, so
    // a leftover entry would say one is still wanted.
    EXPECT_FALSE(controller.state().sheetRequests.contains(WindowSheet::cloudSelection));
    window.prepareToClose();
}

// In the window, the grading dialog over a signed-in teacher's client on the product server, as
// the service answers: a refusal of the service or the quota shows, the start stays disabled with
// the confirmation ticked, and no batch is started or sent.
TEST(CloudBatchDialog, TheWindowsDialogHoldsBackABatchTheServiceOrQuotaRefuses)
{
    using Reply = test::LoopbackHttpsServer::Reply;
    // An empty array leaves the contract's fixture as it is; any other replaces the list of
    // supported kinds. `toObject` returns a copy, so the changed object must be put back into `c`
    // or the change would be lost.
    const auto capabilities = [](QJsonArray kinds) {
        QJsonObject c = test::contractCapabilities();
        if (!kinds.isEmpty()) {
            QJsonObject assessment = c["assessment"].toObject();
            assessment["supportedKinds"] = kinds;
            c["assessment"] = assessment;
        }
        return test::cloudJsonReply(c);
    };
    const QString notReleased = QStringLiteral("Cloudverwerking is nog niet vrijgegeven.");
    const QString shortage =
        QStringLiteral("Het geschatte verbruik is hoger dan je quotum. De batch kan mogelijk niet worden afgemaakt.");
    // One row of the table: how the server answers, and what must be seen. The flags default to
    // false, so a row names just what it expects; `starts` says whether the start button becomes
    // enabled once the confirmation is ticked.
    struct Case {
        const char* name;
        std::function<Reply()> capabilities;
        std::function<Reply()> quota;
        std::optional<QString> error; // the run's error; none: a preparation is shown
        bool notReleased = false;
        bool shortage = false;
        bool starts = false;
    };
    // After the two replies come the error, `notReleased`, `shortage` and `starts`. "quota too
    // low", for example, ends in no error, false, true: the shortage text shows, the other does
    // not, and the start stays disabled by default. The first row is the control: it shows the
    // button can be enabled in this setup.
    const Case cases[] = {
        {"released, enough quota", [&] { return capabilities({}); },
         [] { return test::cloudJsonReply(test::quotaObject(500000, 500000)); }, std::nullopt, false, false, true},
        {"capabilities refused", [] { return Reply::withStatus(503); },
         [] { return test::cloudJsonReply(test::quotaObject(500000, 500000)); }, std::nullopt, true},
        {"grading not offered", [&] { return capabilities({"linkQuestions"}); },
         [] { return test::cloudJsonReply(test::quotaObject(500000, 500000)); }, std::nullopt, true},
        {"quota too low", [&] { return capabilities({}); },
         [] { return test::cloudJsonReply(test::quotaObject(500000, 100)); }, std::nullopt, false, true},
        {"quota unavailable", [&] { return capabilities({}); }, [] { return Reply::withStatus(503); },
         QStringLiteral("De clouddienst is momenteel niet beschikbaar.")},
    };
    test::CloudReleaseStage stage(test::CloudReleaseStage::Stage::syntheticPilot);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LoopbackProductServer server;
        // The quota is recognised by its target, the capabilities by method and path, and anything
        // else gets a 404. The handler refers to the current case, which is fine because the
        // server ends with the same turn of the loop.
        server.server.setHandler([&c](const test::LoopbackHttpsServer::Request& r) {
            if (r.target.contains("app-quota"))
                return c.quota();
            if (r.method == "GET" && r.path().endsWith(QStringLiteral("/capabilities")))
                return c.capabilities();
            return Reply::withStatus(404);
        });
        test::WindowServices services;
        MarkingDocument value;
        // One pupil's booklet, every answer framed and none graded, the test and the correction model framed.
        value.project = test::bookletClass(1).project;
        // The correction model gets the same regions as the test. The optional is dereferenced
        // without a check, so each question must already have its regions for the test itself.
        for (Question& q : value.project.questions)
            q.setReferenceRegions(*q.referenceRegions(InputKind::exercise), InputKind::solution);
        value.project.cloudTrialFixture = true;
        ProjectDocument document(value);
        ProjectMainWindow window(services.contextFor(document));
        window.resize(1280, 800);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ProjectWindowController& controller = window.content()->controller();
        CloudEntry::Environment signedIn;
        signedIn.trialBuild = false;
        signedIn.syntheticPilotBuild = true;
        signedIn.reviewedCloudBuild = false;
        const auto client = std::make_shared<CloudAssessmentClient>(test::LoopbackProductServer::client());
        signedIn.accountClient = [client] { return client; };
        controller.setCloudEnvironment(signedIn);
        controller.selectWorkStepNow(WorkStep::marking);
        auto* grading = dynamic_cast<GradingStepPane*>(window.content()->workspace());
        ASSERT_TRUE(grading);
        QToolButton* button = grading->sidebar()->automaticGrading();
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->isEnabled(); }, 3000))
            << qPrintable(button->toolTip());
        // The shared runner outlives the window and the turn of the loop, so it may already hold
        // jobs. The count is taken before the dialog opens and compared afterwards, instead of
        // expecting zero.
        const qsizetype jobs = CloudBatchRunner::shared().jobs().size();
        QTest::mouseClick(button, Qt::LeftButton);
        CloudBatchDialog* dialog = nullptr;
        // The dialog is looked up anew on each poll, since it may appear some time after the
        // click. Not preparing is not enough, as that also holds before the work begins; there
        // must be a preparation or an error as well.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            dialog = window.findChild<CloudBatchDialog*>();
            return dialog && dialog->isVisible() && !dialog->state().preparing() &&
                   (dialog->state().preparation() || dialog->state().error());
        }, 20000));
        // Compares the optionals as a whole, so a case without an expected error fails on any
        // error, and the others on a missing or different text.
        EXPECT_EQ(dialog->state().error(), c.error);
        EXPECT_EQ(dialog->state().preparation().has_value(), !c.error);
        // An answer left out would alter the batch and its estimate and could hide the cause under
        // test, so each exclusion counts as a failure and is reported with its reason.
        if (dialog->state().preparation())
            for (const auto& e : dialog->state().preparation()->exclusions())
                ADD_FAILURE() << "left out: " << e.reason.toStdString();
        const QString shown = textOf(*dialog);
        if (c.error)
            EXPECT_TRUE(shown.contains(*c.error)) << qPrintable(shown);
        // Tested for equality, not just presence: the text must also be absent in the cases that
        // do not expect it.
        EXPECT_EQ(shown.contains(notReleased), c.notReleased) << qPrintable(shown);
        EXPECT_EQ(shown.contains(shortage), c.shortage) << qPrintable(shown);
        EXPECT_EQ(dialog->privacyCheck() != nullptr, !c.error);
        if (dialog->privacyCheck())
            QTest::mouseClick(dialog->privacyCheck(), Qt::LeftButton);
        EXPECT_EQ(dialog->startButton()->isEnabled(), c.starts);
        if (!c.starts) {
            // A disabled button ignores the click. The checks after it show that nothing happened
            // by another way: the dialog is still open, the shared runner has no new job, and the
            // server received no POST.
            QTest::mouseClick(dialog->startButton(), Qt::LeftButton);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(CloudBatchRunner::shared().jobs().size(), jobs);
            for (const auto& r : server.server.requests())
                EXPECT_NE(r.method, "POST") << r.target.toStdString();
        }
        window.prepareToClose();
    }
}

// Two rows are made for the same job id, one while it runs and one after it ended in part. The
// first is opened by a click, the second never is, so its open state has to be remembered outside
// the row object.
TEST(CloudBatchHistoryRow, ShowsTheJobAndOpensOntoItsOutcomes)
{
    using S = CloudBatchRunner::Status;
    CloudBatchRunner::Job job;
    job.id = QUuid::createUuid();
    job.mode = Mode::grading;
    job.status = S::running;
    job.total = 3;
    job.requestCount = 3;
    CloudBatchHistoryRow fresh(job);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fresh.isOpen());
    // A closed row shows just the title of the mode and the status; the counts appear once it is
    // opened.
    EXPECT_EQ(fresh.shownText(), QStringLiteral("Automatisch zervikon\nBezig"));
    const QLabel* symbol = fresh.findChild<QLabel*>(QStringLiteral("status-symbol"));
    ASSERT_TRUE(symbol);
    // The name of the symbol is read from a property of the label, which spares the test a
    // comparison of pictures.
    EXPECT_EQ(symbol->property("symbol").toString(), QStringLiteral("clock"));
    QTest::mouseClick(fresh.disclosureButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh.isOpen());
    // Progress counts the outcomes, of which there are none yet, against the job's total of 3.
    EXPECT_TRUE(fresh.shownText().contains(QStringLiteral("0 van 3 verwerkt")));
    EXPECT_TRUE(fresh.shownText().contains(QStringLiteral("Deelverzoeken: 3")));
    EXPECT_FALSE(fresh.shownText().contains(QStringLiteral("uitgesloten")));

    // The runner replaces the job: the new row of the same job stays open.
    job.status = S::partial;
    job.excludedCount = 2;
    // The tags at the start would vanish if the label read the title as markup. The long runs
    // without spaces make sure the title cannot fit in two lines at the width set below.
    const QString longTitle = QStringLiteral("<i>Anna</i> · Opgave 1 ") + QString(40, QLatin1Char('x')) +
                              QStringLiteral(" en nog veel meer tekst die niet in twee regels past ") + QString(80, 'y');
    // One failed and one completed outcome both count as processed, which gives "2 van 3
    // verwerkt". The two excluded ones are reported apart and do not add to that number.
    job.outcomes = {{QUuid::createUuid(), longTitle, S::failed, QStringLiteral("De clouddienst is momenteel niet beschikbaar.")},
                    {QUuid::createUuid(), QStringLiteral("Bram · Opgave 1"), S::completed, std::nullopt}};
    CloudBatchHistoryRow again(job);
    // The width is set before the row is shown, since where the title is cut depends on it.
    again.setFixedWidth(300);
    again.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(again.isOpen());
    const QString text = again.shownText();
    EXPECT_TRUE(text.contains(QStringLiteral("Gedeeltelijk verwerkt")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 van 3 verwerkt")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 uitgesloten")));
    EXPECT_TRUE(text.contains(QStringLiteral("Mislukt")));
    EXPECT_TRUE(text.contains(QStringLiteral("Voltooid")));
    const QLabel* message = again.findChild<QLabel*>(QStringLiteral("outcome-message"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A long title is cut after two lines, as plain text.
    int cut = 0;
    for (const QLabel* l : again.findChildren<QLabel*>())
        if (l->text().startsWith(QStringLiteral("<i>Anna</i>"))) {
            ++cut;
            EXPECT_EQ(l->textFormat(), Qt::PlainText);
            // The cut text ends in the single ellipsis character U+2026, not in three dots.
            EXPECT_TRUE(l->text().endsWith(QChar(0x2026)));
            // The height the text needs at the label's own width may be two line spacings, with 2
            // pixels of slack for rounding and margins.
            EXPECT_LE(l->heightForWidth(l->width()), 2 * QFontMetrics(l->font()).lineSpacing() + 2);
        }
    // Exactly one label carries the title. The count also keeps the loop from passing when it
    // finds no label at all.
    EXPECT_EQ(cut, 1);
    // Partial and failed jobs share a symbol, so the title is what tells them apart and must
    // differ.
    EXPECT_EQ(CloudBatchRunner::symbol(S::partial), CloudBatchRunner::symbol(S::failed));
    EXPECT_NE(CloudBatchRunner::title(S::partial), CloudBatchRunner::title(S::failed));
}
