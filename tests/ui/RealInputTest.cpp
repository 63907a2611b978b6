// The real-input support itself: a click, a right press and release, and keys reach a window as
// the X server sends them.
#include "tests/ui/RealInputFixture.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv::test {
namespace {

class ButtonLog : public QPushButton {
public:
    using QPushButton::QPushButton;
    QList<QEvent::Type> events;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        events << e->type();
        QPushButton::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        events << e->type();
        QPushButton::mouseReleaseEvent(e);
    }
};

using XvfbRealInput = RealInputFixture;

TEST_F(XvfbRealInput, ClicksAndKeysReachTheWindowThroughTheServer)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new ButtonLog(QStringLiteral("Knop"));
    auto* field = new QLineEdit;
    layout->addWidget(button);
    layout->addWidget(field);
    window.resize(320, 160);
    ASSERT_TRUE(x.activate(&window));

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    x.click(button);
    ASSERT_TRUE(x.waitFor([&] { return clicks == 1; }));
    EXPECT_EQ(button->events, (QList<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));

    // A right press and release arrive as two events, the release after the press.
    button->events.clear();
    x.moveTo(button);
    x.press(Qt::RightButton);
    x.settle();
    EXPECT_EQ(button->events, QList<QEvent::Type>{QEvent::MouseButtonPress});
    x.release(Qt::RightButton);
    ASSERT_TRUE(x.waitFor([&] { return button->events.size() == 2; }));

    x.click(field);
    ASSERT_TRUE(x.waitFor([&] { return field->hasFocus(); }));
    x.type(QStringLiteral("Opgave 1"));
    x.key(Qt::Key_Left, Qt::ShiftModifier);
    x.key(Qt::Key_Backspace);
    ASSERT_TRUE(x.waitFor([&] { return field->text() == QStringLiteral("Opgave "); })) << field->text().toStdString();
}

} // namespace
} // namespace zv::test
