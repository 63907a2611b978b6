// The sign-in check window and the transfer review sheet, offscreen: what each state shows, one
// window for the app, and the sheet's selection, confirmation and buttons while a transfer runs.
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotModel.h"
#include "Zervikon/SchoolService/SomtodayAuthenticationPilotWindow.h"
#include "Zervikon/SchoolService/SomtodayReviewView.h"
#include "Zervikon/SchoolService/SomtodayTransfer.h"

#include "Zervikon/Online/SomtodayFeatureAccess.h"
#include "tests/support/Appearance.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/SomtodayFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>
#include "Zervikon/Online/OnlineMaintenanceState.h"
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

using StateCase = SomtodayAuthenticationPilotModel::State::Case;
using RowState = SomtodayTransfer::RowState;

// Declared at the top of a scope, so its destructor also runs when a failed ASSERT returns early.
// Without it an open window would stay current, and the next show() would bring back that old
// window instead of starting a check.
struct ClosesPilotWindows {
    ~ClosesPilotWindows()
    {
        if (auto* w = SomtodayAuthenticationPilotWindow::current())
            w->close();
        // Deletions posted with deleteLater() wait for an event loop; sending them here carries
        // them out before the scope is left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Gives an empty string both when the label is missing and when it is hidden, so one comparison
// with a title proves text and visibility together. isVisibleTo() leaves aside whether the window
// itself is on screen.
QString panelTitle(QWidget& window)
{
    auto* title = window.findChild<QLabel*>(QStringLiteral("somtoday-panel-title"));
    return title && title->isVisibleTo(&window) ? title->text() : QString();
}

TEST(SomtodayPilotWindow, OneWindowWhoseCheckShowsItsOutcome)
{
    ClosesPilotWindows closing;
    // The maintenance state is shared by the whole process, so it is reset before the first check,
    // which might otherwise see what an earlier test left there.
    OnlineMaintenanceState::shared().resetForTesting();
    int sessions = 0;
    // Counts the sessions made, which tells a check that ended before any browser was needed from
    // one that got as far as signing in.
    const auto factory = [&sessions](const SomtodayBrowserConfiguration& c) {
        ++sessions;
        return std::make_unique<test::FakeBrowserSession>(c);
    };
    // Not signed in: the reason, no session.
    SomtodayAuthenticationPilotWindow::show(std::make_unique<SomtodayFeatureAccess>(), factory);
    SomtodayAuthenticationPilotWindow* window = SomtodayAuthenticationPilotWindow::current();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Somtoday-aanmelding controleren");
    EXPECT_GE(window->minimumWidth(), 800);
    // The state is reached through the event loop, so the test waits for it; 5000 ms is a ceiling,
    // not a fixed delay. It is an ASSERT because the texts read next belong to this state only.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::unavailable; }, 5000));
    EXPECT_EQ(panelTitle(*window), "Somtoday niet beschikbaar");
    auto* description = window->findChild<QLabel*>(QStringLiteral("somtoday-panel-description"));
    EXPECT_EQ(description->text(), "Meld je aan met je Zervikon-account om deze functie te gebruiken.");
    EXPECT_EQ(sessions, 0);

    // Opening again while open: the same window, no second check.
    SomtodayAuthenticationPilotModel* model = &window->model();
    SomtodayAuthenticationPilotWindow::show(test::grantedAccess(), factory);
    EXPECT_EQ(SomtodayAuthenticationPilotWindow::current(), window);
    EXPECT_EQ(&window->model(), model);
    // This time the access is granted, so a check that did start would create a session. The wait
    // gives it the chance to do so; without it the zero below would prove little.
    QTest::qWait(30);
    EXPECT_EQ(sessions, 0);

    // "Sluiten" closes it; the next one starts afresh and signs in.
    window->findChild<QPushButton*>(QStringLiteral("somtoday-close"))->click();
    // The window stops being current at once, before its deferred deletion is sent on the next
    // line.
    EXPECT_EQ(SomtodayAuthenticationPilotWindow::current(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SomtodayAuthenticationPilotWindow::show(test::grantedAccess(), factory);
    window = SomtodayAuthenticationPilotWindow::current();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::signingIn; }, 5000));
    EXPECT_EQ(sessions, 1);
    // The cast is unchecked and holds because the factory above makes nothing but
    // FakeBrowserSession.
    auto* fake = static_cast<test::FakeBrowserSession*>(window->model().browser());
    // The second argument says whether the navigation is a download. The panel is read straight
    // after, without a wait, so the refusal has to reach the window within this call.
    fake->decideNavigation(QUrl("https://elders.example/route"), false);
    EXPECT_EQ(panelTitle(*window), "Andere aanmeldroute gevonden");
    auto* caption = window->findChild<QLabel*>(QStringLiteral("somtoday-panel-caption"));
    EXPECT_TRUE(caption->isVisibleTo(window));
    EXPECT_EQ(caption->text(), "https://elders.example");
    window->close();
    EXPECT_EQ(SomtodayAuthenticationPilotWindow::current(), nullptr);
}

// The order of the fields matters. The transfer gets plain pointers to the page and the access, so
// both are declared before it: they are built first and destroyed last.
struct ReviewHarness {
    test::FakeGradePage page;
    std::unique_ptr<SomtodayFeatureAccess> access = test::grantedAccess();
    SomtodayTransfer transfer{&page, access.get(), [] { return QStringLiteral("rev"); }};
    int closes = 0;

    // Blocks until the plan is ready, so a test can go on with a finished plan.
    SomtodayPlan plan(const QList<SomtodayGradeSource>& sources) { return test::awaitFuture(transfer.prepare(sources, true)); }
};

// The test uses the position in this list as the position in the plan, so the view must create one
// checkbox for each entry, in entry order.
QList<QCheckBox*> boxes(QWidget& view) { return view.findChildren<QCheckBox*>(); }

TEST(SomtodayReviewView, SelectionConfirmationAndRun)
{
    ReviewHarness h;
    // Three kinds of row: Anna and Bram have an empty field and start ticked, Cas already has 6,0
    // and must be ticked by hand, and Daan cannot be written, so his box is disabled.
    h.page.rows = {test::row("s1", "Anna"), test::row("s2", "Bram"), test::row("s3", "Cas", "6,0"),
                   test::row("s4", "Daan", "", false)};
    const SomtodayPlan plan = h.plan({test::source("Anna", "s1", "10"), test::source("Bram", "s2"), test::source("Cas", "s3"),
                                      test::source("Daan", "s4")});
    SomtodayReviewView view(plan, h.transfer, [&] { ++h.closes; });
    auto* enter = view.findChild<QPushButton*>(QStringLiteral("somtoday-review-enter"));
    auto* close = view.findChild<QPushButton*>(QStringLiteral("somtoday-review-close"));
    const auto rows = boxes(view);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[0]->isChecked() && rows[1]->isChecked());
    EXPECT_FALSE(rows[2]->isChecked());
    EXPECT_TRUE(rows[2]->isEnabled());
    EXPECT_FALSE(rows[3]->isEnabled());
    // The button counts the ticked boxes: Anna and Bram make 2. With both unticked the count is 0
    // and the button is disabled.
    EXPECT_EQ(enter->text(), "2 cijfers invoeren");
    rows[0]->setChecked(false);
    rows[1]->setChecked(false);
    EXPECT_FALSE(enter->isEnabled());

    // A refused confirmation shows its reason and leaves the boxes editable.
    view.confirmSelection();
    EXPECT_EQ(view.failure(), SomtodayTransferError(SomtodayTransferError::Case::invalidSelection).errorDescription());
    EXPECT_TRUE(view.findChild<QLabel*>(QStringLiteral("somtoday-review-failure"))->isVisibleTo(&view));
    EXPECT_TRUE(rows[1]->isEnabled());
    EXPECT_FALSE(view.isSubmitted());

    // Anna and Cas are ticked, so the count is 2 again, now with a row that replaces an existing
    // grade. Bram stays out, which decides his final state below.
    rows[0]->setChecked(true);
    rows[2]->setChecked(true);
    EXPECT_EQ(enter->text(), "2 cijfers invoeren");
    bool sawRunning = false;
    // Qt calls directly connected slots in the order of connection. The view was built before this
    // connection, so its own handling of the signal can have set the button text by the time it is
    // read here.
    QObject::connect(&h.transfer, &SomtodayTransfer::changed, &view, [&] {
        if (h.transfer.isRunning()) {
            sawRunning = true;
            EXPECT_EQ(close->text(), "Stop na het huidige cijfer");
        }
    });
    // The click runs the submission at once, and no events are processed before the next checks.
    // They therefore see the sheet at the start of the run: submitted, enter button gone, boxes
    // locked.
    enter->click();
    EXPECT_TRUE(view.isSubmitted());
    EXPECT_FALSE(enter->isVisibleTo(&view));
    EXPECT_FALSE(rows[1]->isEnabled());
    EXPECT_EQ(close->text(), "Stop na het huidige cijfer");
    close->click();  // while running: asks the transfer to stop, the sheet stays
    EXPECT_EQ(h.closes, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.transfer.isRunning(); }, 5000));
    EXPECT_TRUE(sawRunning);
    // Bram was left out of the confirmed selection and ends as skipped; this differs from a
    // selected row that a stop leaves at planned.
    EXPECT_EQ(h.transfer.rowStates().value(plan.entries[1].id), RowState::skipped);
    EXPECT_EQ(close->text(), "Sluiten");
    auto* stop = view.findChild<QLabel*>(QStringLiteral("somtoday-review-stop"));
    EXPECT_TRUE(stop->isVisibleTo(&view));
    // The same button closes the sheet once the run is over, so the callback count goes from 0 to
    // 1 only now.
    close->click();
    EXPECT_EQ(h.closes, 1);
}

} // namespace
} // namespace zv

namespace zv {
namespace {

// A failed ASSERT returns from this helper only: the test is marked as failed, but the caller goes
// on to the next picture. ASSERT also requires the function to return void.
void saveShot(QWidget& widget, const QString& name)
{
    const QString path = test::screenshotFolder() + "/" + name + ".png";
    ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
}

TEST(XvfbScreenshot, SomtodayCheckWindowAndReviewSheet)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server (run through under-xvfb.sh)";
    // The palette belongs to the whole application, so the original is kept and put back after the
    // light and dark passes.
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? test::darkPalette() : test::lightPalette());
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Inside the loop, so each pass ends with its window closed and the next one starts with a
        // new window.
        ClosesPilotWindows closing;
        const auto factory = [](const SomtodayBrowserConfiguration& c) { return std::make_unique<test::FakeBrowserSession>(c); };

        // This access holds its answer back until release(), which keeps the window in its
        // checking state long enough for a picture. Only the access is moved out; the rest of
        // pending stays here to release it.
        auto pending = test::pendingAccess();
        SomtodayAuthenticationPilotWindow::show(std::move(pending.access), factory);
        SomtodayAuthenticationPilotWindow* window = SomtodayAuthenticationPilotWindow::current();
        QTest::qWait(100);
        saveShot(*window, "somtoday-check-checking-" + look);
        pending.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::signingIn; }, 5000));
        window->model().stop(SomtodayAuthenticationPilotModel::State::of(StateCase::stopped));
        QTest::qWait(50);
        saveShot(*window, "somtoday-check-stopped-" + look);
        window->close();
        // The old window has to be gone before the next show(), which would otherwise keep it and
        // ignore the new access.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        SomtodayAuthenticationPilotWindow::show(test::grantedAccess(), factory);
        window = SomtodayAuthenticationPilotWindow::current();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::signingIn; }, 5000));
        static_cast<test::FakeBrowserSession*>(window->model().browser())
            ->decideNavigation(QUrl("https://login.elders-idp.example/authorize"), false);
        QTest::qWait(50);
        saveShot(*window, "somtoday-check-blocked-" + look);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        OnlineMaintenanceState::shared().resetForTesting();
        SomtodayAuthenticationPilotWindow::show(std::make_unique<SomtodayFeatureAccess>(), factory);
        window = SomtodayAuthenticationPilotWindow::current();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->model().state().kind == StateCase::unavailable; }, 5000));
        saveShot(*window, "somtoday-check-unavailable-" + look);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The review sheet of a class: before the run, and after a run that stopped at a doubt.
        ReviewHarness h;
        // The three lists run in parallel: index 2 is Cas Visser, with 6,0 on the page and 6,8 to
        // enter. They must stay equally long, since the loop takes its bound from the names alone.
        const QStringList names{"Anna de Boer", "Bram Jansen", "Cas Visser", "Daan Smit", "Eva Mulder", "Fleur Bos",
                                "Gijs Kok", "Hanna Vos", "Ivo Peters", "Julia de Wit"};
        const QStringList current{"", "", "6,0", "7,5", "", "", "", "", "", ""};
        const QList<const char*> grades{"7,5", "8", "6,8", "7,5", "5,4", nullptr, "9,1", "6,6", "7,2", "10"};
        QList<SomtodayGradeSource> sources;
        // Some indexes make special rows: 3 has the same 7,5 on both sides, 5 has a null grade, 6
        // (Gijs Kok) cannot be written and 7 (Hanna Vos) has a source without a pupil id.
        for (int i = 0; i < names.size(); ++i) {
            const QString id = QStringLiteral("s%1").arg(i);
            h.page.rows.append(test::row(id, names[i], current[i], i != 6));
            sources.append(test::source(names[i], i == 7 ? std::nullopt : std::optional<QString>(id), grades[i]));
        }
        const SomtodayPlan plan = h.plan(sources);
        {
            // The sheet owns the layout and the review view, and its inner scope destroys them
            // before the harness whose transfer the view uses.
            QWidget sheet;
            auto* layout = new QVBoxLayout(&sheet);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* review = new SomtodayReviewView(plan, h.transfer, [] {}, &sheet);
            layout->addWidget(review);
            sheet.resize(760, 720);
            sheet.show();
            QTest::qWait(80);
            saveShot(sheet, "somtoday-review-" + look);
            // s4 is index 4, Eva Mulder, whose field is empty. Her read-back is made unknown
            // before the click, so the run stops at her and leaves later rows undone for the
            // second picture.
            h.page.readBacks[QStringLiteral("s4")] = test::FakeGradePage::ReadBack::unknown;
            review->findChild<QPushButton*>(QStringLiteral("somtoday-review-enter"))->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !h.transfer.isRunning(); }, 5000));
            QTest::qWait(50);
            saveShot(sheet, "somtoday-review-finished-" + look);
        }
    }
    QApplication::setPalette(original);
}

} // namespace
} // namespace zv
