// The window's alerts as the desktop shows them: a sheet over the window whose icon says whether it
// asks or reports a failure, whose Return and Escape keys press the buttons the alert names, and
// whose answer is the index of the button pressed; in the running app, a width in which their
// names stay whole.
#include "Zervikon/Chrome/WarningNotice.h"
#include "Zervikon/MainWindow/MessageBoxAlerts.h"
#include "tests/support/Appearance.h"
#include "tests/ui/AppFixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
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

namespace {

// The lines of a word-wrapped label as it lays them out at its width.
QStringList linesOf(const QLabel& label)
{
    QString text = label.text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

using AppAlerts = zv::test::AppFixture;

} // namespace

// Over a project window of the running app, alerts with short texts and with long ones, as a
// window alert and as a warning box: the text column is a sentence wide (not a column of a word or
// two), and every name of the texts, a file name with hyphens or a quoted name, stands whole on one
// line. Light and dark.
TEST_F(AppAlerts, EveryAlertIsWideEnoughForItsNamesToStayWhole)
{
    struct Case {
        const char* name;
        QString title, message;
        QStringList names;
        bool warningBox;
    };
    const QString longFile = QStringLiteral("‘eindtoets-wiskunde-klas-4b-periode-3-herkansing-definitief-versie-2.pdf’");
    const Case cases[] = {
        {"a short failure", QStringLiteral("Actie niet uitgevoerd"), QStringLiteral("Het PDF-bestand kan niet worden geopend."),
         {QStringLiteral("PDF-bestand")}, false},
        {"a file name with hyphens", QStringLiteral("Actie niet uitgevoerd"),
         QStringLiteral("De scan ‘toets-afgekapt.pdf’ kan niet worden geopend."), {QStringLiteral("‘toets-afgekapt.pdf’")}, false},
        {"the full disk", QStringLiteral("Het project kan niet worden bewaard."),
         QStringLiteral("Er is niet genoeg ruimte op de schijf om ‘klas 4b-herkansing.zervik’ te bewaren."),
         {QStringLiteral("‘klas 4b-herkansing.zervik’")}, false},
        {"a short confirmation", QStringLiteral("Koppelingen verbreken?"), QStringLiteral("Dit verwijdert 3 koppelingen."), {}, true},
        {"a long message with a long name", QStringLiteral("Actie niet uitgevoerd"),
         QStringLiteral("Het bestand %1 kan niet worden gelezen: het is beschadigd of onvolledig. Importeer het opnieuw "
                        "vanaf de scanner of kies een ander bestand.").arg(longFile),
         {longFile}, false},
    };
    app->launch();
    ProjectMainWindow* window = open(projectFile(QStringLiteral("klas.zervik")));
    ASSERT_TRUE(window);
    QWidget* host = window->window();
    host->resize(1200, 800);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    MessageBoxAlerts alerts;
    const QPalette previous = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? zv::test::darkPalette() : zv::test::lightPalette());
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (dark ? ", dark" : ", light"));
            QMessageBox* box = nullptr;
            // The warning box runs its own loop: it is looked at and answered from there.
            const auto look = [&](QMessageBox* shown) {
                auto* detail = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
                ASSERT_TRUE(detail && detail->isVisible());
                EXPECT_GE(detail->width(), 340) << "a column of " << detail->width() << " px";
                const QStringList lines = linesOf(*detail);
                for (const QString& name : c.names)
                    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(name); }))
                        << name.toStdString() << " is broken over the lines:\n"
                        << lines.join(QLatin1Char('\n')).toStdString();
                EXPECT_TRUE(shown->grab().save(zv::test::screenshotFolder() + QStringLiteral("/alert-width-%1-%2.png")
                                                                                   .arg(++n)
                                                                                   .arg(dark ? "dark" : "light")));
            };
            if (c.warningBox) {
                QTimer::singleShot(0, [&] {
                    QTest::qWaitFor([&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }, 3000);
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!box)
                        return;
                    QTest::qWaitForWindowExposed(box);
                    look(box);
                    box->reject();
                });
                confirmDestructive(host, c.title, c.message, QStringLiteral("Verbreek koppelingen"));
                EXPECT_TRUE(box) << "no warning box";
            } else {
                alerts.present(host, WindowAlert{c.title, c.message, {WindowAlertButton{QStringLiteral("OK")}}}, [](auto) {});
                box = host->findChild<QMessageBox*>(QStringLiteral("window-alert"));
                ASSERT_TRUE(box);
                ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
                look(box);
                alerts.dismiss(host);
            }
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QApplication::setPalette(previous);
}
