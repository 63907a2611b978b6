// Screenshots of the run sheet on the 4B class against the loopback test server, light and dark:
// the request prepared on this machine ready to send, the grading draft the server's reply
// became, and the link count of a linking run. Runs only on the xcb platform.
#include "tests/support/Appearance.h"
#include "tests/support/CloudFixtures.h"
#include "tests/support/PreparationFixtures.h"
#include "Zervikon/CloudSheets/CloudAssessmentRunSheet.h"
#include "Zervikon/CloudSheets/CloudGradingReview.h"
#include "Zervikon/CloudRun/CloudRunClientService.h"

#include <QApplication>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace CloudRunSheetScreenshotTest {

// The 300 ms of event processing come between showing and grabbing, because a grab made at once
// could miss layout still queued. The picture's name is added to the failure message.
void saveSheet(QWidget& widget, const QString& name)
{
    widget.show();
    QTest::qWait(300);
    EXPECT_TRUE(widget.grab().toImage().save(screenshotFolder() + "/" + name + ".png")) << name.toStdString();
}

// The test server's reply: a grading of the asked question with two strikes on the first sent
// crop, a comment and a follow-through on the first; regions of every asked question on the first
// crop for a linking request.
QJsonObject serverReply(const CloudAssessmentPayload::Request& request)
{
    // Starts from a complete valid reply made for this very request, so the code below has to
    // replace just the part that matters for the kind.
    QJsonObject reply = validAssessmentReply(request, QStringLiteral("synthetic"));
    // first() below needs at least one page and one question; without them the plain valid reply
    // goes back unchanged.
    if (request.pages.isEmpty() || request.questions.isEmpty())
        return reply;
    // QUuid writes braces by default, and the reply uses the form without them.
    const QString page = request.pages.first().id.toString(QUuid::WithoutBraces);
    const QString number = request.questions.first().number;
    if (request.kind == CloudAssessmentPayload::Kind::gradeQuestion) {
        // Never more strikes than points: a one-point question gets one strike, and a question of
        // 0 points gets none and so no follow-through either.
        const qint64 strikes = std::min<qint64>(2, request.questions.first().maxPoints);
        QJsonArray list;
        for (qint64 i = 0; i < strikes; ++i)
            list.append(QJsonObject{{"pageID", page},
                                    {"x", 0.35 + 0.25 * double(i)},
                                    {"y", 0.45},
                                    {"evidence", i == 0 ? "Het minteken valt weg in de tweede regel."
                                                        : "De eenheid ontbreekt bij het antwoord."},
                                    {"comment", i == 0 ? "Let op het teken." : "Eenheid?"}});
        // The score has to agree with the strikes. With 3 points and two strikes, an additive
        // request gets 2 and a deductive one 3 - 2 = 1.
        QJsonObject assessment{{"questionNumber", number},
                               {"status", "proposed"},
                               {"score", request.additive.value_or(false) ? strikes
                                                                          : request.questions.first().maxPoints - strikes},
                               {"strikes", list}};
        // The position repeats that of the first strike, (0.35, 0.45), so that the follow-through
        // belongs to it. Move both together.
        if (strikes > 0)
            assessment["followThrough"] = QJsonObject{{"pageID", page},
                                                      {"x", 0.35},
                                                      {"y", 0.45},
                                                      {"evidence", "Daarna correct doorgerekend."},
                                                      {"steps", QJsonArray{"x = −6 + 4", "x = −2"}}};
        reply["assessment"] = assessment;
    } else if (request.kind == CloudAssessmentPayload::Kind::linkQuestions) {
        QJsonArray regions;
        // At most three regions fit. They start at 0.10, 0.38 and 0.66 and are 0.24 high, so the
        // last ends at 0.90 with gaps of 0.04 between them; a fourth would run past the page's
        // lower edge.
        for (qsizetype i = 0; i < std::min<qsizetype>(3, request.questions.size()); ++i)
            regions.append(QJsonObject{
                {"questionNumber", request.questions[i].number},
                {"pageID", page},
                {"bounds", QJsonObject{{"x", 0.06}, {"y", 0.1 + 0.28 * double(i)}, {"width", 0.88}, {"height", 0.24}}},
                {"confidence", 0.86}});
        reply["regions"] = regions;
    }
    // A request of any other kind gets the fixture's reply as it is.
    return reply;
}

void shoot(const Project& klas, bool dark)
{
    const QString suffix = dark ? "dark" : "light";
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(dark ? darkPalette() : lightPalette());

    // A named local, so the object lives until shoot() returns and covers both sheets below.
    CloudReleaseStage stage(CloudReleaseStage::Stage::trial);
    LoopbackCloudServer cloud;
    // The handler decodes the body that really arrived, so the reply carries the page ids and
    // questions of that request and needs no knowledge of the test.
    cloud.server.setHandler([](const LoopbackHttpsServer::Request& r) {
        return cloudJsonReply(serverReply(CloudAssessmentPayload::Request::decode(r.body)));
    });
    // One service serves both sheets, and the link callback further down uses it too.
    const auto service = CloudRun::clientService(std::make_shared<CloudAssessmentClient>(LoopbackCloudServer::client()));

    // Chloë's question 4a, its correction taken away: the answer lies in the lower half of her
    // second sheet.
    Project project = klas;
    project.cloudTrialFixture = true;
    // Found by name, with fromUtf8 because the literal holds an accented letter. The iterator is
    // mutable, since her correction is removed through it.
    const auto chloe = std::find_if(project.students.begin(), project.students.end(),
                                    [](const Student& s) { return s.name == QString::fromUtf8("Chloë de Bruijn"); });
    ASSERT_NE(chloe, project.students.end());
    Student& pupil = *chloe;
    const auto fourA = std::find_if(project.questions.cbegin(), project.questions.cend(),
                                    [](const Question& q) { return q.number == QLatin1String("4a"); });
    ASSERT_NE(fourA, project.questions.cend());
    const Question& question = *fourA;
    // Must come before the copies: the callback and the run each take the project by value, and a
    // later reset would leave the old correction in them.
    pupil.resetCorrection(question.number);
    CloudAssessmentRunCallbacks callbacks;
    callbacks.currentProject = [project] { return project; };
    {
        const CloudAssessmentRun run(project, CloudAssessmentRun::Mode::grading,
                                     {{CloudAssessmentRun::GradingTarget{pupil.id, pupil.name, question, false}}},
                                     GradingMethod::deductive);
        CloudAssessmentRunSheet sheet(run, service, callbacks);
        // Set before show(), because Qt does not apply a new modality to a window that is already
        // visible.
        sheet.setWindowModality(Qt::NonModal);
        sheet.show();
        // Waits for either end of the preparation, the send button or an error, so that a failure
        // ends the wait at once and does not use up the two minutes. The checks after it tell
        // which of the two it was.
        const bool ready = QTest::qWaitFor(
            [&] { return sheet.sendButton()->isVisible() || sheet.state().error().has_value(); }, 120000);
        EXPECT_TRUE(ready);
        EXPECT_FALSE(sheet.state().error()) << sheet.state().error().value_or(QString()).toStdString();
        QTest::qWait(400);
        saveSheet(sheet, "cloud-run-klas-ready-" + suffix);
        // Without this guard a disabled button would ignore the click, and the wait below would
        // run its full 20 seconds for nothing.
        if (sheet.sendButton()->isVisible() && sheet.sendButton()->isEnabled()) {
            sheet.sendButton()->click();
            // The click makes a round trip to the loopback server, and either a review or an error
            // ends it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.review() != nullptr || sheet.state().error(); }, 20000));
            EXPECT_FALSE(sheet.state().error()) << sheet.state().error().value_or(QString()).toStdString();
            QTest::qWait(500);
            saveSheet(sheet, "cloud-run-klas-draft-" + suffix);
        }
    }
    {
        // Her pages with no question linked or corrected yet.
        Project unlinked = project;
        // Looks her up again by id in the copy. `pupil` refers to `project`, and changing her
        // through that would alter the wrong class.
        const auto her = std::find_if(unlinked.students.begin(), unlinked.students.end(),
                                      [&](const Student& s) { return s.id == pupil.id; });
        her->questionBoundaryOverrides.reset();
        her->questionPages.clear();
        her->scores.clear();
        her->marks.clear();
        // Starts at -1, so a callback that never ran can be told apart from one that found 0
        // links.
        int links = -1;
        CloudAssessmentRunCallbacks linking = callbacks;
        linking.currentProject = [unlinked] { return unlinked; };
        // Captures the locals by reference, which holds because the sheet is declared after them
        // and is destroyed first. The proposals go into a throwaway copy; `unlinked` stays as it
        // was and only the count goes back to the sheet.
        linking.onLink = [&](const CloudRun::Reply& reply, const CloudRun::Prepared& prepared) {
            Project copy = unlinked;
            links = service->proposeLinks(reply, prepared, unlinked, copy);
            return links;
        };
        // A single target takes all her pages, as a set, so a page listed twice would count once.
        const CloudAssessmentRun run(
            unlinked, CloudAssessmentRun::Mode::linking,
            {{CloudAssessmentRun::LinkingTarget{pupil.name, QSet<PageRef>(pupil.pages.cbegin(), pupil.pages.cend())}}},
            GradingMethod::deductive);
        CloudAssessmentRunSheet sheet(run, service, linking);
        sheet.setWindowModality(Qt::NonModal);
        sheet.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return sheet.sendButton()->isVisible() || sheet.state().error().has_value(); }, 120000));
        if (sheet.sendButton()->isVisible() && sheet.sendButton()->isEnabled()) {
            sheet.sendButton()->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet.state().linkCount() || sheet.state().error(); }, 20000));
        }
        EXPECT_FALSE(sheet.state().error()) << sheet.state().error().value_or(QString()).toStdString();
        QTest::qWait(400);
        // Checks the callback's own count as well as the sheet: this fails both when no link was
        // proposed and when onLink was not called.
        EXPECT_GT(links, 0);
        saveSheet(sheet, "cloud-run-klas-linked-" + suffix);
    }
    // Both sheets are gone by now, so the change back does not touch them.
    QApplication::setPalette(previous);
}

} // namespace CloudRunSheetScreenshotTest

TEST(XvfbScreenshot, CloudRunSheetOnTheClassAgainstTheTestServer)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    const Project klas = framedClassProject(QStringLiteral(ZERVIKON_SHARED_DATA) + "/klas-4b");
    // Stops before shoot(), which looks for a particular pupil and question in the class.
    ASSERT_FALSE(klas.students.isEmpty());
    CloudRunSheetScreenshotTest::shoot(klas, false);
    CloudRunSheetScreenshotTest::shoot(klas, true);
}
