/*
 * Drives a search field inside a small parent widget with simulated keys and clicks, to pin when
 * it accepts focus, when it reports a changed query and how its tint colours the selection. The
 * parent stands for the window around the field and records the keys that reach it, which shows
 * what the field consumes and what it passes on.
 */
#include "Zervikon/Chrome/SidebarSearchField.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace zv;

namespace SidebarSearchFieldTest {

struct Sidebar : QWidget {
    QList<int> keys;
    // Qt hands a key press to the parent when the focused child ignores it, so this list holds the
    // keys the field did not consume, plus those sent to the sidebar directly.
    void keyPressEvent(QKeyEvent* e) override { keys.append(e->key()); }
};

void show(QWidget& w)
{
    w.show();
    w.activateWindow();
    // Keyboard focus exists only in an active window, and the events that bring it are queued, so
    // both this call and the processing below come before any focus check.
    QApplication::setActiveWindow(&w);
    QApplication::processEvents();
}

} // namespace SidebarSearchFieldTest

using namespace SidebarSearchFieldTest;

TEST(SidebarSearchField, TakesTheFocusOnlyWhenClickedTabbedIntoOrAsked)
{
    Sidebar sidebar;
    sidebar.resize(300, 200);
    auto* field = new SidebarSearchField("Zoek opgave of leerling", QColor(228, 4, 119), &sidebar);
    field->setGeometry(10, 10, 260, 26);
    show(sidebar);
    EXPECT_FALSE(field->hasFocus()); // the window does not hand it the first focus
    EXPECT_EQ(field->accessibleName(), "Zoek opgave of leerling");

    QTest::keyClick(&sidebar, Qt::Key_Tab);
    EXPECT_TRUE(field->hasFocus());
    field->clearFocus();
    field->setFocus(); // a program's wish without request
    EXPECT_FALSE(field->hasFocus());
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(field->hasFocus());
    field->clearFocus();
    field->requestFocus();
    EXPECT_TRUE(field->hasFocus());
}

TEST(SidebarSearchField, EscapeAndTheClearButtonEmptyTheQueryAndKeepTheFocus)
{
    Sidebar sidebar;
    sidebar.resize(300, 200);
    auto* field = new SidebarSearchField("Zoek leerling", QColor(23, 58, 121), &sidebar);
    field->setGeometry(10, 10, 260, 26);
    QStringList written;
    QObject::connect(field, &SidebarSearchField::queryChanged, [&](const QString& q) { written.append(q); });
    show(sidebar);
    field->requestFocus();

    EXPECT_FALSE(field->clearAction()->isVisible());
    QTest::keyClicks(field, "Zoe");
    EXPECT_EQ(written, (QStringList{"Z", "Zo", "Zoe"}));
    EXPECT_TRUE(field->clearAction()->isVisible());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->query(), "");
    EXPECT_EQ(written.last(), "");
    EXPECT_TRUE(field->hasFocus());
    // The first Escape had text to clear and was consumed; with nothing left to clear, the next
    // one travels on.
    EXPECT_TRUE(sidebar.keys.isEmpty());
    QTest::keyClick(field, Qt::Key_Escape); // empty: the window's
    EXPECT_EQ(sidebar.keys, QList<int>{Qt::Key_Escape});

    // A query set by the program shows without a write-back.
    written.clear();
    field->setQuery("Daan");
    EXPECT_EQ(field->text(), "Daan");
    EXPECT_TRUE(written.isEmpty());
    field->clearAction()->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(written, QStringList{""});
    EXPECT_TRUE(field->hasFocus());

    field->setQuery("Eva");
    field->setEnabled(false);
    // A disabled field ignores the request to clear, so text and query both keep Eva.
    field->clearSidebarQuery();
    EXPECT_EQ(field->text(), "Eva");
    EXPECT_EQ(field->query(), "Eva");
}

TEST(SidebarSearchField, SelectionInTheTint)
{
    SidebarSearchField field("Zoek bestand of pagina", QColor(120, 47, 154));
    QColor selection = field.palette().color(QPalette::Active, QPalette::Highlight);
    // The highlight is translucent, and rgb() leaves alpha out, so the colour is compared here and
    // the opacity separately.
    EXPECT_EQ(selection.rgb(), QColor(120, 47, 154).rgb());
    EXPECT_NEAR(selection.alphaF(), 0.35, 0.01);
    field.setTint(QColor(181, 220, 23));
    EXPECT_EQ(field.palette().color(QPalette::Active, QPalette::Highlight).rgb(), QColor(181, 220, 23).rgb());
}
