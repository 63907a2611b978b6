// The window's alerts as the desktop shows them: a sheet over the window whose icon says whether it
// asks or reports a failure, whose Return and Escape keys press the buttons the alert names, and
// whose answer is the index of the button pressed.
#include "Zervikon/MainWindow/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zv;

TEST(MessageBoxAlerts, TheIconAndTheKeysFollowTheAlertsButtons)
{
    using Role = WindowAlertButton::Role;
    const WindowAlertButton ok{QStringLiteral("OK")};
    WindowAlertButton download{QStringLiteral("Download Qwen")};
    download.isDefault = true;
    const WindowAlertButton without{QStringLiteral("Herken zonder Qwen")};
    const WindowAlertButton cancel{QStringLiteral("Annuleer"), Role::cancel};
    const WindowAlertButton breakLinks{QStringLiteral("Verbreek koppelingen"), Role::destructive};
    struct Case {
        const char* name;
        QList<WindowAlertButton> buttons;
        QMessageBox::Icon icon;
        Qt::Key key;
        std::optional<int> answer;
    };
    const Case cases[] = {
        {"a failure notice", {ok}, QMessageBox::Critical, Qt::Key_Return, 0},
        {"a question: Return takes its default", {download, without, cancel}, QMessageBox::Warning, Qt::Key_Return, 0},
        {"a question: Escape cancels", {download, without, cancel}, QMessageBox::Warning, Qt::Key_Escape, 2},
        {"no default: Return cancels", {without, cancel}, QMessageBox::Warning, Qt::Key_Return, 1},
        {"a destructive confirmation", {cancel, breakLinks}, QMessageBox::Warning, Qt::Key_Return, 0},
    };
    QWidget window;
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MessageBoxAlerts alerts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::optional<int>> answered;
        alerts.present(&window, WindowAlert{QStringLiteral("Titel"), QStringLiteral("Tekst"), c.buttons},
                       [&](std::optional<int> index) { answered = index; });
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("window-alert"));
        ASSERT_TRUE(box);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_EQ(box->icon(), c.icon);
        QTest::keyClick(box, c.key);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, 2000));
        EXPECT_EQ(*answered, c.answer);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
