/*
 * Sends real mouse events to a page view and follows them into the document and back to the
 * screen. An event reaches a canvas callback, which changes a copy of the project and writes it;
 * valueChanged then runs render, which hands the new marks to the view. The undo stack serves as
 * the count of writes. Page sizes and images arrive later than the first render, so the test waits
 * for both before it clicks.
 */
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/Grading/CorrectionEdits.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/ProjectBuilder.h"

#include <QTest>
#include <gtest/gtest.h>

namespace zv {

// A page stack bound to a document through the correction edits: the callbacks write the
// document, and every write renders the canvas again from the new project.
TEST(ScanCanvasBinding, AClickAndADragOnThePageStackAreOneUndoStepEach)
{
    test::ProjectBuilder builder;
    const int scan = builder.scan(2);
    builder.student("Sem Bakker", builder.pages(scan, {0, 1}));
    builder.question("1", 3);
    MarkingDocument value;
    value.project = builder.project;
    ProjectDocument document(value);

    ScanPageSizeCache cache;
    ScanCanvas canvas;
    const ScanFile& file = document.project().scans.front();
    canvas.sources = {{file.id, file.data()}};
    canvas.pages = document.project().students.front().pages;
    canvas.pageSizeCache = &cache;
    canvas.index = canvas.pages.front();
    canvas.navigationID = QUuid::createUuid();
    canvas.activeQuestion = QString("1");
    // The change works on a copy and is written only when it returns true, so a refused edit
    // leaves neither a changed document nor an undo step.
    const auto edit = [&document](const std::function<bool(Project&)>& change) {
        MarkingDocument copy = document.value();
        if (change(copy.project))
            document.write(copy, QString());
    };
    canvas.callbacks.onMark = [&](PageRef page, QPointF point) {
        edit([&](Project& p) {
            return CorrectionEdits::placeMark(p, 0, p.questions[0], page, point, GradingMethod::deductive).has_value();
        });
    };
    canvas.callbacks.onMoveStroke = [&](QUuid mark, QPointF point) {
        edit([&](Project& p) { return CorrectionEdits::moveStroke(p, 0, mark, point); });
    };
    canvas.callbacks.onSaveComment = [&](QUuid mark, QString text) {
        edit([&](Project& p) { return CorrectionEdits::saveComment(p, mark, text, Timestamp{}); });
    };
    canvas.callbacks.onRemoveMark = [&](QUuid mark) {
        edit([&](Project& p) {
            // The canvas knows a mark by its id alone. Its student and question are looked up
            // first, and a mark that is no longer found ends in no write.
            const auto at = CorrectionEdits::locateMark(p, mark);
            return at && CorrectionEdits::removeMark(p, at->student, mark, at->question);
        });
    };

    ScanScrollView view;
    view.resize(800, 600);
    view.show();
    // Only the marks are taken anew from the document; the other canvas inputs stay as set above.
    // The short wait lets the event loop handle what the update posted.
    const auto render = [&] {
        canvas.marks = document.project().students.front().marks;
        view.update(canvas);
        QTest::qWait(1);
    };
    // With the view as context object, the connection ends when the view is destroyed.
    QObject::connect(&document, &ProjectDocument::valueChanged, &view, render);
    // Nothing has been written yet, so the first render has to be called by hand.
    render();
    for (int i = 0; i < 1000 && cache.isMeasuring(canvas.pages.front()); ++i)
        QTest::qWait(5);
    QTest::qWait(5);
    // Fetched only after measuring: pages laid out again with their real sizes get new page views,
    // and an earlier pointer could be stale.
    ScanPaperView* paper = view.paper(canvas.pages.front());
    ASSERT_TRUE(paper);
    // Marks are placed only once the page shows its image.
    for (int i = 0; i < 2000 && paper->image().isNull(); ++i)
        QTest::qWait(5);
    ASSERT_FALSE(paper->image().isNull());

    // A click on the paper places one mark: one write.
    const QPoint at = paper->toWidget(QPointF(paper->state().pageSize.width() * 0.3,
                                              paper->state().pageSize.height() * 0.4)).toPoint();
    QTest::mouseClick(paper, Qt::LeftButton, {}, at);
    QTest::qWait(1);
    ASSERT_EQ(document.undoStack().count(), 1);
    const QList<ErrorMark> marks = document.project().students.front().marks;
    ASSERT_EQ(marks.size(), 1);
    // The click point was rounded to whole pixels, hence the tolerance.
    EXPECT_NEAR(marks[0].x, 0.3, 0.01);
    EXPECT_NEAR(marks[0].y, 0.4, 0.01);
    // The question is worth 3 points and one deduction takes off 1.
    EXPECT_EQ(document.project().students.front().scores.value("1"), 2);
    EXPECT_EQ(paper->state().marks.size(), 1);

    // Dragging the mark writes once, at the release.
    QTest::mousePress(paper, Qt::LeftButton, {}, at);
    // The eight steps end at (40, 16), the point of the release, and the undo count must stay at 1
    // throughout.
    for (int step = 1; step <= 8; ++step) {
        QTest::mouseMove(paper, at + QPoint(step * 5, step * 2));
        EXPECT_EQ(document.undoStack().count(), 1);
    }
    QTest::mouseRelease(paper, Qt::LeftButton, {}, at + QPoint(40, 16));
    QTest::qWait(1);
    EXPECT_EQ(document.undoStack().count(), 2);
    const ErrorMark moved = document.project().students.front().marks.front();
    EXPECT_GT(moved.x, marks[0].x);
    EXPECT_GT(moved.y, marks[0].y);

    // Undo takes the drag back, and the canvas follows.
    document.undoStack().undo();
    QTest::qWait(1);
    // Undo restores the stored number itself, so the comparison is exact. On an empty list
    // value(0) gives a default mark instead of failing an index check.
    EXPECT_EQ(paper->state().marks.value(0).x, marks[0].x);
}

} // namespace zv
