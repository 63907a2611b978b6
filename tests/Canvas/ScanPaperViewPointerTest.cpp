/*
 * Sends synthetic mouse events to a ScanPaperView and checks which outcome each gesture has: a new
 * tick, a moved tick, a removed one, the comment editor or the score menu. The tests build a
 * PointerFixture, whose callbacks record what the view asks for and leave the view's state alone,
 * so the tick stays put however often it is clicked. Marks and callbacks use fractions of the
 * page, mouse events use widget points, and tickPoint() converts from the first to the second.
 * Some outcomes come straight from the event, while the adjacent tick needs the event loop to run
 * past the double-click interval.
 */
#include "Zervikon/Canvas/ScanPaperView.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace zv {
namespace {

// One page view at 1:1 with an image, a tick of the active question and recorded callbacks.
struct PointerFixture {
    ScanPaperView view;
    // Fractions of the page: 0.5, 0.5 is the middle, so x is 300 on the 600-point page.
    ErrorMark tick = ErrorMark::create("1", PageRef{QUuid::createUuid(), 0}, 0.5, 0.5);
    QList<QPointF> marks, strokeMoves;
    QList<QUuid> removed;
    int edits = 0;

    PointerFixture()
    {
        // The image and the widget have the same size, so one widget point is 1/600 of the page
        // width. The drag test relies on this when it turns points into fractions.
        QImage image(600, 849, QImage::Format_RGB32);
        image.fill(Qt::white);
        view.setImage(image);
        PaperViewState state;
        state.marks = {tick};
        // The tick belongs to question "1" too. A click on a tick adds an adjacent one only if its
        // question is the active one.
        state.activeQuestion = QString("1");
        view.setState(state);
        view.resize(600, 849);
        view.callbacks.onMark = [this](QPointF p) { marks.append(p); };
        view.callbacks.onSaveComment = [this](QUuid, QString) { ++edits; };
        view.callbacks.onRemoveMark = [this](QUuid id) { removed.append(id); };
        view.callbacks.onMoveStroke = [this](QUuid, QPointF p) { strokeMoves.append(p); };
        view.show();
    }
    // Works from the fixture's own copy of the tick, which no callback changes, so it still gives
    // the starting point during and after a drag.
    QPoint tickPoint() const { return view.toWidget(view.state().viewPoint({tick.x, tick.y})).toPoint(); }
};

// The events of a real double click: press, release, double-click press, release.
void doubleClick(QWidget* widget, QPoint at)
{
    const QPointF p(at);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Qt reports the buttons still held after the event, so a release carries NoButton while
        // both kinds of press carry LeftButton.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent event(type, p, widget->mapToGlobal(p), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(widget, &event);
    }
}

TEST(ScanPaperViewPointer, ClicksByDistanceMovedAndClickCount)
{
    // The limit is exclusive: a pointer that travels 2.9 points still clicks, one that travels 3
    // does not. The events are built by hand because QTest's mouse helpers take whole-pixel
    // positions and could not express 2.9.
    const struct {
        const char* name;
        QPointF travel;
        int expectedMarks;
    } clicks[] = {{"still", {0, 0}, 1}, {"2.9 points", {2.9, 0}, 1}, {"3 points", {3, 0}, 0}, {"far", {0, 40}, 0}};
    for (const auto& c : clicks) {
        PointerFixture f;
        const QPointF at(100, 100);
        QMouseEvent down(QEvent::MouseButtonPress, at, f.view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(&f.view, &down);
        // A move is caused by no button, hence NoButton, but lists the left one as held, which
        // makes it part of the press.
        QMouseEvent move(QEvent::MouseMove, at + c.travel, f.view.mapToGlobal(at + c.travel), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&f.view, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, at + c.travel, f.view.mapToGlobal(at + c.travel), Qt::LeftButton,
                       Qt::NoButton, {});
        QApplication::sendEvent(&f.view, &up);
        EXPECT_EQ(f.marks.size(), c.expectedMarks) << c.name;
    }

    // A double click on fresh paper places one tick and opens no editor; on a tick it opens the
    // tick's comment and places nothing.
    PointerFixture f;
    doubleClick(&f.view, QPoint(100, 100));
    EXPECT_EQ(f.marks.size(), 1);
    EXPECT_FALSE(f.view.isEditingComment());
    f.marks.clear();
    // The first double click was only recorded, so the fixture's tick is still the one mark in the
    // state.
    doubleClick(&f.view, f.tickPoint());
    EXPECT_TRUE(f.marks.isEmpty());
    EXPECT_TRUE(f.view.isEditingComment());
    // The first click of the pair would on its own leave an adjacent tick waiting, as the next
    // test shows. The second must call that off, or a tick would appear behind the open editor.
    EXPECT_FALSE(f.view.hasPendingAdjacentMark());
}

TEST(ScanPaperViewPointer, SingleClickOnATickAddsTheAdjacentTickLater)
{
    PointerFixture f;
    QTest::mouseClick(&f.view, Qt::LeftButton, {}, f.tickPoint());
    EXPECT_TRUE(f.marks.isEmpty());
    EXPECT_TRUE(f.view.hasPendingAdjacentMark());
    // Only after the double-click interval is it certain that no second click follows. The wait
    // runs the event loop so the delayed tick can arrive, with 50 ms to spare.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ASSERT_EQ(f.marks.size(), 1);
    EXPECT_GT(f.marks[0].x(), f.tick.x);
    // The new tick lands to the right at nearly the same height: 0.02 of 849 points is about 17
    // points.
    EXPECT_NEAR(f.marks[0].y(), f.tick.y, 0.02);

    // Another question's tick adds nothing.
    PointerFixture other;
    PaperViewState state = other.view.state();
    state.activeQuestion = QString("2");
    other.view.setState(state);
    QTest::mouseClick(&other.view, Qt::LeftButton, {}, other.tickPoint());
    EXPECT_FALSE(other.view.hasPendingAdjacentMark());
}

TEST(ScanPaperViewPointer, DraggingATickCommitsOnceAtRelease)
{
    PointerFixture f;
    const QPoint from = f.tickPoint();
    QTest::mousePress(&f.view, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&f.view, from + QPoint(step * 6, 0));
    EXPECT_TRUE(f.strokeMoves.isEmpty()); // the project is untouched during the drag
    // While the button is down the drag lives in the view's press state, and the callback hears of
    // it at release.
    ASSERT_TRUE(f.view.state().press && f.view.state().press->origin);
    QTest::mouseRelease(&f.view, Qt::LeftButton, {}, from + QPoint(60, 0));
    ASSERT_EQ(f.strokeMoves.size(), 1);
    // Ten steps of 6 points make 60, and 60 / 600 = 0.1, so the tick goes from x 0.5 to 0.6.
    EXPECT_NEAR(f.strokeMoves[0].x(), f.tick.x + 60.0 / 600, 1e-3);
    EXPECT_TRUE(f.marks.isEmpty()); // a drag is no click

    // Dragged past the page edge the glyph stays 6 points inside.
    PointerFixture edge;
    QTest::mousePress(&edge.view, Qt::LeftButton, {}, edge.tickPoint());
    QTest::mouseMove(&edge.view, edge.tickPoint() + QPoint(10, 0));
    // 598 is still inside the widget but beyond the limit of 594 points, which is 1 - 6 / 600 =
    // 0.99 of the width.
    QTest::mouseMove(&edge.view, QPoint(598, edge.tickPoint().y()));
    QTest::mouseRelease(&edge.view, Qt::LeftButton, {}, QPoint(598, edge.tickPoint().y()));
    ASSERT_EQ(edge.strokeMoves.size(), 1);
    EXPECT_LT(edge.strokeMoves[0].x(), 1.0 - 6.0 / 600 + 1e-6);
}

TEST(ScanPaperViewPointer, SecondaryClicksRemoveOrShowTheScoreMenu)
{
    PointerFixture f;
    QTest::mouseClick(&f.view, Qt::RightButton, {}, f.tickPoint());
    EXPECT_EQ(f.removed, QList<QUuid>{f.tick.id});
    f.removed.clear();
    // Control with the left button counts as a secondary click, so it removes the tick and adds
    // none.
    QTest::mouseClick(&f.view, Qt::LeftButton, Qt::ControlModifier, f.tickPoint());
    EXPECT_EQ(f.removed, QList<QUuid>{f.tick.id});
    EXPECT_TRUE(f.marks.isEmpty());

    // A score with a score-menu callback: the menu, disabled with no other score on the page.
    PointerFixture s;
    ScanScoreLabel label;
    label.questionID = "1";
    label.score.earned = 3;
    label.score.maximum = 4;
    label.score.origin = QPointF(0.05, 0.2);
    PaperViewState state = s.view.state();
    state.scores = {label};
    s.view.setState(state);
    s.view.callbacks.onAlignScores = [](QString) {};
    // The score's origin is at (30, 169.8) on this page. Six points further right and down falls
    // inside the label instead of on its corner.
    const QPoint on = s.view.toWidget(state.viewPoint(QPointF(0.05, 0.2)) + QPointF(6, 6)).toPoint();
    QTest::mouseClick(&s.view, Qt::RightButton, {}, on);
    ASSERT_TRUE(s.view.scoreMenu());
    ASSERT_EQ(s.view.scoreMenu()->actions().size(), 1);
    EXPECT_EQ(s.view.scoreMenu()->actions()[0]->text(), "Alle scores op deze pagina hierop uitlijnen");
    EXPECT_FALSE(s.view.scoreMenu()->actions()[0]->isEnabled());
    EXPECT_TRUE(s.removed.isEmpty());
    s.view.scoreMenu()->close();
}

} // namespace
} // namespace zv
