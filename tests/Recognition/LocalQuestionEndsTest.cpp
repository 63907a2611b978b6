/*
 * Tests where the answer to a question is taken to end on the page. Each case builds pages with
 * lines of writing at known heights, places a start label per question and compares the result of
 * answerEnds with a height worked out by hand. A question without an entry in the result has no
 * known end, which is a valid outcome and not an error. The last test looks at the ink rows by
 * themselves and at a page that has only text.
 */
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace local_question_ends_test {

const QUuid endsScan("{33333333-4444-4555-8666-777777777777}");

// Heights and widths are fractions of a page of 420 by 840 pixels. The writing starts at 0.16, to
// the right of the margin at 0.125, while labels stand at 0.05 by default, inside it.
Page endsPage(qint64 index, const QList<std::pair<double, double>>& rows = {})
{
    Page page;
    page.ref = PageRef{endsScan, index};
    page.image = QImage(420, 840, QImage::Format_RGB32);
    page.image.fill(Qt::white);
    page.margin = 0.125;
    page.bodyTop = 0.145;
    page.hasBodyWork = true;
    // Lines of writing from their top to their bottom y.
    for (const auto& [top, bottom] : rows)
        page.answerLines.append(PDFTextBox{"x = 17 + 3", 0.8f, QRectF(0.16, top, 0.4, bottom - top)});
    return page;
}

// The label is 0.012 high and centred on midY, so its top lies 0.006 above that. An x beyond the
// column split puts it in the right column.
QuestionCandidate start(const Page& page, double midY, double x = 0.05)
{
    return QuestionCandidate{page.ref, QRectF(x, midY - 0.006, 0.02, 0.012), {}, 0.97, std::nullopt};
}

// Lines 0.03 apart from `from` down to a last line ending at `to`.
QList<std::pair<double, double>> block(double from, double to)
{
    // Works upwards from the last line, each line being 0.02 high. block(0.2, 0.40) gives seven
    // lines, the first from 0.20 to 0.22. The 1e-9 keeps that first line when repeated subtraction
    // lands a hair under 0.2.
    QList<std::pair<double, double>> rows;
    for (double bottom = to; bottom - 0.02 >= from - 1e-9; bottom -= 0.03)
        rows.prepend({bottom - 0.02, bottom});
    return rows;
}

TEST(LocalQuestionEnds, AnswerEndsFromTheWritingBelowTheLabel)
{
    struct Case {
        const char* what;
        QList<std::pair<double, double>> rows;
        double next; // mid y of the next label of the column; 0: none
        std::optional<double> end;
    };
    // An end lies 0.01 below the last line that counts: 0.40 gives 0.41. In the third case the gap
    // from 0.30 to 0.45 cuts off the lower block, which leaves 0.31. In the last one the next
    // label's top is at 0.384, and the end stays 0.005 above it, at 0.379.
    const Case cases[] = {
        {"one block ending at 0.40", block(0.2, 0.40), 0.55, 0.41},
        {"writing only far below the label", block(0.29, 0.35), 0.55, std::nullopt},
        {"a gap of more than 0.1 ends at the upper line", block(0.2, 0.30) + block(0.45, 0.5), 0, 0.31},
        {"the next label right under it", block(0.2, 0.40), 0.21, std::nullopt},
        {"an end never below the next label's top", block(0.2, 0.40), 0.39, 0.39 - 0.006 - 0.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Page page = endsPage(0, c.rows);
        QMap<QString, QuestionCandidate> starts{{"1", start(page, 0.2)}};
        if (c.next > 0)
            starts.insert("2", start(page, c.next));
        const QMap<QString, double> ends = answerEnds({page}, starts);
        if (c.end) {
            ASSERT_TRUE(ends.contains("1"));
            EXPECT_NEAR(ends["1"], *c.end, 1e-9);
        } else {
            EXPECT_FALSE(ends.contains("1"));
        }
    }
}

TEST(LocalQuestionEnds, TheLastAnswerOfAPageMayRunOn)
{
    struct Case {
        const char* what;
        QList<std::pair<double, double>> rows;
        QList<std::pair<double, double>> nextRows;
        double nextStart; // 0: the next page has no start
        bool ends;
    };
    // An end is left out when the answer may continue on the next page. Writing near the foot of
    // the page is enough for that, as is work at the top of the next page above its first label.
    // In the last case that work starts at 0.25, under a label at 0.2, so it belongs to question
    // 2.
    const Case cases[] = {
        {"writing down to 0.85", block(0.2, 0.85), {}, 0, false},
        {"down to 0.60, the next page empty at its top", block(0.2, 0.60), block(0.5, 0.6), 0, true},
        {"down to 0.60, work at the next page's top", block(0.2, 0.60), block(0.2, 0.3), 0, false},
        {"that work lies below the next start", block(0.2, 0.60), block(0.25, 0.3), 0.2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Page first = endsPage(0, c.rows), second = endsPage(1, c.nextRows);
        QMap<QString, QuestionCandidate> starts{{"1", start(first, 0.2)}};
        if (c.nextStart > 0)
            starts.insert("2", start(second, c.nextStart));
        EXPECT_EQ(answerEnds({first, second}, starts).contains("1"), c.ends);
        // On the last page the run-on rules do not apply.
        EXPECT_TRUE(answerEnds({first}, {{"1", start(first, 0.2)}}).contains("1"));
    }
}

TEST(LocalQuestionEnds, TheLeftColumnEndsAtItsOwnWriting)
{
    Page page = endsPage(0);
    page.columnSplit = 0.5;
    for (const auto& [top, bottom] : block(0.2, 0.4))
        page.answerLines.append(PDFTextBox{"y = 2x", 0.8f, QRectF(0.16, top, 0.3, bottom - top)});
    // The right column is written down to 0.9. If its lines counted for the left column, question
    // 1 would not end at 0.41.
    for (const auto& [top, bottom] : block(0.2, 0.9))
        page.answerLines.append(PDFTextBox{"y = 2x", 0.8f, QRectF(0.6, top, 0.3, bottom - top)});
    const QMap<QString, double> ends =
        answerEnds({page}, {{"1", start(page, 0.2)}, {"2", start(page, 0.2, 0.52)}, {"3", start(page, 0.6, 0.52)}});
    // Label 3 has its top at 0.594. The last line wholly above it ends at 0.57, which gives
    // question 2 its end at 0.58; the line from 0.58 to 0.60 already runs past that top.
    EXPECT_NEAR(ends.value("1"), 0.41, 1e-9);
    // The right column's next label stops its first answer at the writing above it.
    EXPECT_NEAR(ends.value("2"), 0.58, 1e-9);
}

TEST(LocalQuestionEnds, InkRowsLeaveOutRulesAndSpecks)
{
    Page page = endsPage(0);
    QPainter painter(&page.image);
    const auto rowsToPixels = [&](double y) { return int(y * 840); };
    painter.fillRect(QRect(100, 0, 3, 840), Qt::black);                         // a vertical rule
    painter.fillRect(QRect(0, rowsToPixels(0.3), 420, 4), Qt::black);           // a printed rule across
    painter.fillRect(QRect(150, rowsToPixels(0.5), 40, 10), Qt::black);         // writing over several rows
    painter.fillRect(QRect(150, rowsToPixels(0.7), 40, 1), Qt::black);          // one row of specks
    painter.end();
    // The rows come back as fractions of the height. The writing fills pixel rows 420 to 429, so
    // about 0.50 to 0.511, and only those may remain.
    const QList<double> rows = answerInkRows(page, 0.07, 0.96);
    ASSERT_FALSE(rows.isEmpty());
    for (const double y : rows)
        EXPECT_TRUE(y > 0.49 && y < 0.52) << y;
    // A range whose top lies below its bottom gives no rows.
    EXPECT_TRUE(answerInkRows(page, 0.9, 0.5).isEmpty());
    // A page whose image cannot be drawn ends from its text alone.
    Page blank = endsPage(0, block(0.2, 0.4));
    blank.image = QImage();
    EXPECT_NEAR(answerEnds({blank}, {{"1", start(blank, 0.2)}}).value("1"), 0.41, 1e-9);
}

} // namespace local_question_ends_test
