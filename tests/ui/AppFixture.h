#pragma once
// A running app (without its event loop) over in-memory preferences, a manual clock and fake
// panels; it closes every window and document when the test ends.
#include "Platform/Document/DocumentController.h"
#include "Platform/Document/WindowTabHost.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/AppMenus.h"
#include "Zervikon/MainWindow/ProjectMainWindow.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "tests/support/Fakes.h"
#include "tests/support/OnlineFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zv::test {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        DocumentController::shared().setReadsInBackground(false);
        DocumentController::shared().setAutosaveDelay(std::chrono::milliseconds(0));
        DocumentController::shared().setRecoveryFolder(dir.filePath("Herstel"));
        app = std::make_unique<AppController>(*ZervikonApplication::instance(), &presenter, &alerts, updates);
    }
    void TearDown() override
    {
        presenter.keepChoice = DocumentPresenter::KeepChoice::discard;
        presenter.saveChoices = {DocumentPresenter::SaveChoice::discard};
        for (Document* d : DocumentController::shared().documents())
            DocumentController::shared().closeDocument(*d);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->close();
        settle();
        app.reset();
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    ProjectMainWindow* open(const QString& path)
    {
        Document* opened = nullptr;
        DocumentController::shared().openDocument(path, true, [&](const DocumentController::OpenResult& r) { opened = r.document; });
        settle();
        return opened && !opened->windows().isEmpty() ? qobject_cast<ProjectMainWindow*>(opened->windows().first()) : nullptr;
    }
    QString projectFile(const QString& name, const Project& p = classProject()) { return writeProjectFile(dir.filePath(name), p); }
    static WindowTabHost* hostOf(QWidget* page) { return WindowTabHost::hostOf(page); }
    static AppMenus* menus(QWidget* page) { return AppMenus::of(*WindowTabHost::hostOf(page)); }

    ScopedPreferences prefs;
    // The saved lists and exam papers of this test only.
    ScopedAppData appData;
    // The account of a plain build with its keychain in memory: signed out.
    test::MemoryKeychain keychain;
    ScopedMainScheduler clock;
    FakePresenter presenter;
    FakeAlerts alerts;
    QTemporaryDir dir;
    // What the app builds its update controller over; none: the app's information file.
    std::optional<ZervikonUpdater::Setup> updates;
    std::unique_ptr<AppController> app;
};

} // namespace zv::test
