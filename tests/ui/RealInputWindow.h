#pragma once
// The base of the XvfbRealInput tests on project windows the app opens: the app launched, each
// project in a window of its own, active on the X server, with or without the window manager the
// run names; a right press whose menu gesture is sent from the menu's own event loop.
#include "tests/support/RealXInput.h"
#include "tests/ui/AppFixture.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <utility>

namespace zv::test {

// Calls `shown` once a menu has come up and `released` once the right button's release has been
// taken, each from the event loop that runs then (the menu's own while it is open).
class MenuGesture final : public QObject {
public:
    std::function<void(QMenu*)> shown;
    std::function<void()> released;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shown && qobject_cast<QMenu*>(watched))
            QTimer::singleShot(0, this, [this, menu = QPointer<QMenu>(qobject_cast<QMenu*>(watched))] {
                if (auto call = std::exchange(shown, {}); call && menu)
                    call(menu);
            });
        if (event->type() == QEvent::MouseButtonRelease && released && watched->isWidgetType() &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            QTimer::singleShot(0, this, [this] {
                if (auto call = std::exchange(released, {}))
                    call();
            });
        return false;
    }
};

class RealInputWindow : public AppFixture {
protected:
    // The menu open now, if any; an item of it by title; the global centre of an item.
    static QMenu* openMenu() { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }
    static QAction* itemTitled(QMenu* menu, const QString& title)
    {
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (!a->isSeparator() && a->text() == title)
                return a;
        return nullptr;
    }
    static QPoint centreOf(QMenu* menu, QAction* item) { return menu->mapToGlobal(menu->actionGeometry(item).center()); }

    void SetUp() override
    {
        AppFixture::SetUp();
        if (!x.available())
            GTEST_SKIP() << "no real X input: " << x.unavailableReason().toStdString();
        ASSERT_TRUE(x.waitForWindowManager()) << RealXInput::expectedWindowManager().toStdString();
        ASSERT_EQ(x.windowManagerRunning(), !RealXInput::expectedWindowManager().isEmpty());
        alerts.answer = false; // a confirmation asked is answered "Annuleer"
    }
    void TearDown() override
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        x.settle(20);
        AppFixture::TearDown();
    }

    // The project in a window of the app, active on the screen.
    ProjectMainWindow* show(const Project& project)
    {
        if (!std::exchange(launched_, true))
            app->launch();
        ProjectMainWindow* window = open(projectFile(QStringLiteral("klas %1.zervik").arg(++opened_), project));
        if (!window)
            return nullptr;
        window->window()->resize(1366, 840);
        if (!x.activate(window))
            return nullptr;
        x.settle(100);
        return window;
    }

    // Presses the right button at `at`: `shown` sends the rest of the gesture once the row's menu
    // is up, `released` runs once the release has been taken. Returns when no menu is open any more.
    void rightPress(const QPoint& at, std::function<void(QMenu*)> shown, std::function<void()> released = {})
    {
        MenuGesture gesture;
        gesture.shown = std::move(shown);
        gesture.released = released ? std::move(released) : [] {};
        qApp->installEventFilter(&gesture);
        // A menu left open by a fault would hold the test in its loop.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [] {
            if (QMenu* menu = openMenu())
                menu->close();
        });
        rescue.start(10000);
        x.moveTo(at);
        x.settle();
        x.press(Qt::RightButton);
        EXPECT_TRUE(x.waitFor([&] { return !gesture.shown && !gesture.released && !openMenu(); }, 12000));
        qApp->removeEventFilter(&gesture);
        if (QMenu* still = openMenu())
            still->close();
        x.settle();
    }

    RealXInput x;

private:
    bool launched_ = false;
    int opened_ = 0;
};

} // namespace zv::test
