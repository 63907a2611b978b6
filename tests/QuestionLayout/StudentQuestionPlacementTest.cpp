// Linked and proposed ranges of one student: regions from anchors, columns, continuations over
// pages, and the precedence of overrides, anchors, saved boundaries and machine proposals.
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <gtest/gtest.h>

using namespace zv;
using test::AnswerBlock;
using test::linesAnalysis;
using test::textLine;

namespace {

const QString q1 = QStringLiteral("1"), q2 = QStringLiteral("2"), q3 = QStringLiteral("3"), q4 = QStringLiteral("4");

// A region of a range: page index, top, bottom, left, right.
struct Region {
    // Left and right default to the full page width, so just the cases with framed parts need to
    // give them.
    qint64 page;
    double top, bottom, left = 0, right = 1;
};

// One student on four pages of one scan, questions 1 to 4, nothing linked.
struct Pupil {
    ScanFile scan = test::scanWithPages(4);
    Student student = test::student(QStringLiteral("Bram"));
    // Known to the placement whether linked or not; a test links the ones it needs.
    QList<QString> numbers{q1, q2, q3, q4};
    // Starts empty: a page without an entry has not been analysed.
    QMap<PageRef, PageAnalysis> analyses;
    QMap<PageRef, QSet<QString>> suppressed;

    // The pages are made from the scan's id, so they are filled in once the members above exist.
    Pupil() { student.pages = pages(); }
    PageRef page(qint64 i) const { return PageRef{scan.id, i}; }
    QList<PageRef> pages() const { return {page(0), page(1), page(2), page(3)}; }
    // Built anew from the present state on each call, so a test can change the pupil and ask
    // again.
    StudentQuestionPlacement placement() const { return {student, pages(), numbers, analyses, suppressed}; }

    // Links the question to the page, with a saved anchor when given.
    void link(const QString& q, qint64 i, std::optional<QRectF> anchor = std::nullopt)
    {
        // Without an anchor just the page link is stored, and the position has to come from the
        // page's analysis.
        student.questionPages.insert(q, page(i));
        if (anchor) {
            // The anchors are an optional map that must exist before it is dereferenced; it is
            // created once, so anchors linked earlier are kept.
            if (!student.questionAnchors)
                student.questionAnchors.emplace();
            student.questionAnchors->insert(q, *anchor);
        }
    }
    void overrideWith(const QString& q, QuestionBoundaryOverride o)
    {
        // As with the anchors, the map is created on first use and later overrides are added to
        // it.
        if (!student.questionBoundaryOverrides)
            student.questionBoundaryOverrides.emplace();
        student.questionBoundaryOverrides->insert(q, o);
    }
    void suppress(const QString& q, qint64 i) { suppressed[page(i)].insert(q); }
    // Creates a default analysis on first access. Assigning a complete analysis through this
    // reference replaces all that was set before, so single fields must be set after such an
    // assignment.
    PageAnalysis& analysis(qint64 i) { return analyses[page(i)]; }
};

// A label box 0.03 wide and 0.02 high; the left edge matters where tests need two columns.
QRectF anchorAt(double top, double left = 0.05) { return QRectF(left, top, 0.03, 0.02); }

void expectRegions(const std::optional<ScanQuestionRange>& range, const Pupil& s, const QList<Region>& expected)
{
    ASSERT_TRUE(range);
    // Sizes must match before the loop, which indexes both lists with the same i. Parts are
    // compared in order, so a range with its pages swapped fails.
    ASSERT_EQ(range->parts.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const ScanFragment& part = range->parts[i];
        EXPECT_EQ(part.page, s.page(expected[i].page));
        EXPECT_NEAR(part.bounds.top(), expected[i].top, 1e-9);
        EXPECT_NEAR(part.bounds.bottom(), expected[i].bottom, 1e-9);
        EXPECT_NEAR(part.bounds.left(), expected[i].left, 1e-9);
        EXPECT_NEAR(part.bounds.right(), expected[i].right, 1e-9);
    }
}

} // namespace

// A region starts 0.012 above its anchor and stops 0.006 above the next one: anchors at 0.40 and
// 0.60 give 0.388 to 0.594. A recognised end is taken without a margin, but it has to lie below
// the anchor's bottom, here 0.42, and on the page.
TEST(StudentQuestionPlacement, RegionFromAnAnchorEndsAtTheNextAnchorOrTheRecognisedEnd)
{
    struct Case {
        const char* what;
        double anchorTop;
        std::optional<double> end;
        std::optional<double> nextTop;
        Region region;
    };
    const Case cases[] = {
        {"the next anchor", 0.40, std::nullopt, 0.60, {0, 0.388, 0.594}},
        {"a recognised end before it", 0.40, 0.50, 0.60, {0, 0.388, 0.50}},
        {"an end above the anchor's bottom is ignored", 0.40, 0.41, 0.60, {0, 0.388, 0.594}},
        {"an end below the page is ignored", 0.40, 1.2, 0.60, {0, 0.388, 0.594}},
        {"the end alone", 0.40, 0.70, std::nullopt, {0, 0.388, 0.70}},
        {"an anchor at the top starts the region at 0", 0.005, std::nullopt, 0.30, {0, 0, 0.294}},
        {"an anchor above: not a next anchor", 0.40, 0.70, 0.10, {0, 0.388, 0.70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pupil s;
        s.link(q1, 0, QRectF(0.05, c.anchorTop, 0.03, 0.02));
        if (c.nextTop)
            s.link(q2, 0, anchorAt(*c.nextTop));
        if (c.end)
            s.analysis(0).recognizedQuestionEnds = QMap<QString, double>{{q1, *c.end}};
        const auto range = s.placement().linkedRange(q1);
        expectRegions(range, s, {c.region});
        EXPECT_FALSE(range->proposed);
        // The range's start repeats the page and top of its first region and names nothing
        // further.
        EXPECT_EQ(range->start, (QuestionBoundaryPosition{s.page(0), c.region.top, std::nullopt}));
    }
}

// The anchor centres stand at x 0.065 and 0.565, and the two groups overlap in height, so a column
// split is found between them. Question 3 at 0.30 lies between questions 1 and 2 in height, yet
// question 1 runs on to 0.50 - 0.006 = 0.494. The regions themselves keep the full page width.
TEST(StudentQuestionPlacement, AnAnchorInTheOtherColumnDoesNotEndTheRegion)
{
    Pupil s;
    s.link(q1, 0, anchorAt(0.20, 0.05));
    s.link(q2, 0, anchorAt(0.50, 0.05));
    s.link(q3, 0, anchorAt(0.30, 0.55));
    s.link(q4, 0, anchorAt(0.60, 0.55));
    // Two columns: question 1 runs down to question 2, question 3 down to question 4.
    expectRegions(s.placement().linkedRange(q1), s, {{0, 0.188, 0.494}});
    // Question 3 passes question 2 at 0.50 in the same way and stops at question 4: 0.60 - 0.006 =
    // 0.594.
    expectRegions(s.placement().linkedRange(q3), s, {{0, 0.288, 0.594}});
    // With three anchors there is no column split, and every anchor below counts.
    s.student.questionPages.remove(q4);
    // Dropping the page link is enough to take question 4 out, although its saved anchor is still
    // there. Question 3 now ends question 1 at 0.30 - 0.006 = 0.294.
    expectRegions(s.placement().linkedRange(q1), s, {{0, 0.188, 0.294}});
}

// A region running to the bottom of its page may go on as a band on the next page, and from there
// on a third. Each step needs writing low on the page it leaves and lines starting high enough on
// the page it enters.
TEST(StudentQuestionPlacement, ContinuationsOverFollowingPages)
{
    // The line at 0.85 is the low writing that permits a continuation; the one at 0.55 alone does
    // not, as a case below shows.
    const QList<PDFTextBox> lowOnPage{textLine(QStringLiteral("x = 4"), 0.55), textLine(QStringLiteral("dus x = 2"), 0.85)};
    auto column = [](double from, double to) {
        QList<PDFTextBox> lines;
        // Repeated adding of 0.05 gathers rounding error, and the small tolerance keeps the last
        // line from being lost. Lines are 0.03 high, so gaps of 0.02 hold them in one chain: 0.12
        // to 0.32 gives a band from 0.12 - 0.026 = 0.094 to 0.32 + 0.03 + 0.025 = 0.375.
        for (double top = from; top <= to + 1e-9; top += 0.05)
            lines.append(textLine(QStringLiteral("regel"), top, 0.1, 0.5, 0.03));
        return lines;
    };
    struct Case {
        const char* what;
        QList<PDFTextBox> first;  // page 0: question 1 from 0.5, running to the bottom
        QList<PDFTextBox> second; // page 1
        QList<PDFTextBox> third;  // page 2
        std::optional<double> end;
        std::optional<double> headingOnSecond; // another question's anchor on page 1
        QList<Region> regions;
    };
    // In the third case the loose line at 0.80 provides low writing on page 1 but stands outside
    // the chain, so it is the band's end at 0.625 that stops the walk. In the last case the band
    // is cut at the heading's own top, 0.30, without the 0.006 margin that applies between anchors
    // on one page.
    const Case cases[] = {
        {"onto the next page", lowOnPage, column(0.12, 0.32), column(0.12, 0.3), std::nullopt, std::nullopt,
         {{0, 0.488, 1}, {1, 0.094, 0.375}}},
        {"over a third page after a band reaching 0.74", lowOnPage, column(0.12, 0.77), column(0.12, 0.22), std::nullopt,
         std::nullopt, {{0, 0.488, 1}, {1, 0.094, 0.825}, {2, 0.094, 0.275}}},
        {"not over a third page after a band ending above 0.74", lowOnPage,
         column(0.12, 0.57) + QList<PDFTextBox>{textLine(QStringLiteral("losse regel"), 0.80)}, column(0.12, 0.22),
         std::nullopt, std::nullopt, {{0, 0.488, 1}, {1, 0.094, 0.625}}},
        {"a region ending at 0.98 never continues", lowOnPage, column(0.12, 0.32), {}, 0.98, std::nullopt,
         {{0, 0.488, 0.98}}},
        {"a region ending just below 0.98 may", lowOnPage, column(0.12, 0.32), {}, 0.985, std::nullopt,
         {{0, 0.488, 0.985}, {1, 0.094, 0.375}}},
        {"no writing low on the page", {textLine(QStringLiteral("x = 4"), 0.55)}, column(0.12, 0.32), {}, std::nullopt,
         std::nullopt, {{0, 0.488, 1}}},
        {"writing only in the footer zone", {textLine(QStringLiteral("z.o.z."), 0.96)}, column(0.12, 0.32), {},
         std::nullopt, std::nullopt, {{0, 0.488, 1}}},
        {"the next page starts too low", lowOnPage, column(0.36, 0.6), {}, std::nullopt, std::nullopt, {{0, 0.488, 1}}},
        {"another question on the next page ends the band and the walk", lowOnPage, column(0.12, 0.77),
         column(0.12, 0.3), std::nullopt, 0.30, {{0, 0.488, 1}, {1, 0.094, 0.30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pupil s;
        s.link(q1, 0, anchorAt(0.50));
        // The analyses are assigned before the recognised end is set below; the other way round
        // the assignment would wipe the end.
        s.analysis(0) = linesAnalysis(c.first);
        s.analysis(1) = linesAnalysis(c.second);
        s.analysis(2) = linesAnalysis(c.third);
        if (c.end)
            s.analysis(0).recognizedQuestionEnds = QMap<QString, double>{{q1, *c.end}};
        if (c.headingOnSecond)
            s.link(q2, 1, anchorAt(*c.headingOnSecond));
        const auto range = s.placement().linkedRange(q1);
        expectRegions(range, s, c.regions);
        // The range's end must move along with the continuation and lie on the page of its last
        // part.
        EXPECT_EQ(range->end.page, s.page(c.regions.back().page));
    }
}

// Every case arranges sources for question 1 and names the regions of the one that must win. Where
// two sources compete they stand at different heights or on different pages, so the result shows
// which was used.
TEST(StudentQuestionPlacement, LinkedRangePrecedence)
{
    const QRectF part(0.1, 0.3, 0.8, 0.2);
    struct Case {
        const char* what;
        std::function<void(Pupil&)> arrange;
        // Empty when question 1 must have no linked range at all.
        std::optional<QList<Region>> linked;
    };
    const Case cases[] = {
        {"a saved anchor", [](Pupil& s) { s.link(q1, 1, anchorAt(0.4)); }, QList<Region>{{1, 0.388, 1}}},
        {"explicit parts beat the anchor",
         [&](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             // The explicit parts replace the anchor's range entirely: nothing of page 1 remains,
             // and the part keeps its own left and right sides.
             s.overrideWith(q1, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{s.page(2), part}}});
         },
         QList<Region>{{2, 0.3, 0.5, 0.1, 0.9}}},
        {"parts on a suppressed page are dropped, even with an anchor",
         [&](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             s.overrideWith(q1, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{s.page(2), part}}});
             // The suppressed page is the one with the part, not the linked one. The anchor on
             // page 1 would still be usable, but saved parts rule it out even when none of them is
             // left.
             s.suppress(q1, 2);
         },
         std::nullopt},
        {"a recognised anchor",
         [](Pupil& s) {
             // Linked without an anchor, so the position can come just from the analysis of the
             // linked page.
             s.link(q1, 1);
             s.analysis(1).recognizedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         QList<Region>{{1, 0.588, 1}}},
        {"the saved anchor before the recognised one",
         [](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             s.analysis(1).recognizedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         QList<Region>{{1, 0.388, 1}}},
        {"an unusable saved anchor gives way to the recognised one",
         [](Pupil& s) {
             // A top of 1.5 lies below the page, so this anchor cannot place a region; the
             // recognised one gives 0.6 - 0.012 = 0.588.
             s.link(q1, 1, QRectF(0.05, 1.5, 0.03, 0.02));
             s.analysis(1).recognizedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         QList<Region>{{1, 0.588, 1}}},
        {"a proposed anchor is no link",
         [](Pupil& s) {
             s.link(q1, 1);
             // Such an anchor feeds the proposed range instead, as the next test but one-by-one
             // cases there show.
             s.analysis(1).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         std::nullopt},
        {"a strongly recognised label line",
         [](Pupil& s) {
             s.link(q1, 1);
             // No anchor is set here: the label line at 0.3 itself serves as one and gives 0.3 -
             // 0.012 = 0.288.
             s.analysis(1) = test::answerPage({AnswerBlock{q1, 0.3}});
         },
         QList<Region>{{1, 0.288, 1}}},
        {"a weakly recognised label line is no link",
         [](Pupil& s) {
             s.link(q1, 1);
             // The last value is the recognition confidence. At 0.6 the label line is too weak for
             // a link.
             s.analysis(1) = test::answerPage({AnswerBlock{q1, 0.3, 2, 0.6f}});
         },
         std::nullopt},
        {"suppressed on the linked page: the saved boundaries",
         [](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             // Suppression disables the anchor on page 1, so the start and end saved on page 2
             // decide the range.
             s.suppress(q1, 1);
             QuestionBoundaryOverride o;
             o.start = QuestionBoundaryPosition{s.page(2), 0.2};
             o.end = QuestionBoundaryPosition{s.page(2), 0.5};
             s.overrideWith(q1, o);
         },
         QList<Region>{{2, 0.2, 0.5}}},
        {"the anchor's range adjusted by saved fragments",
         [](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             // A saved fragment adds to the anchor's range here instead of replacing it. Page 2,
             // between the two, gets no part.
             s.overrideWith(q1, QuestionBoundaryOverride{.fragments = QMap<PageRef, QRectF>{{s.page(3), QRectF(0, 0, 1, 0.2)}}});
         },
         QList<Region>{{1, 0.388, 1}, {3, 0, 0.2}}},
        {"saved fragments alone",
         [](Pupil& s) {
             // No page link is needed when the override itself names page and bounds.
             s.overrideWith(q1, QuestionBoundaryOverride{.fragments = QMap<PageRef, QRectF>{{s.page(3), QRectF(0, 0, 1, 0.2)}}});
         },
         QList<Region>{{3, 0, 0.2}}},
        {"missing work",
         [](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             // Work counts as missing when the question is in both sets; the anchor is then
             // disregarded. The next case leaves out the second set and gets its range.
             s.student.notAttempted = QSet<QString>{q1};
             s.student.missingWorkQuestions = QSet<QString>{q1};
         },
         std::nullopt},
        {"not attempted only is placed as usual",
         [](Pupil& s) {
             s.link(q1, 1, anchorAt(0.4));
             s.student.notAttempted = QSet<QString>{q1};
         },
         QList<Region>{{1, 0.388, 1}}},
        {"linked to a page the student does not use", [](Pupil& s) { s.student.questionPages.insert(q1, PageRef{QUuid::createUuid(), 0}); },
         std::nullopt},
        {"nothing", [](Pupil&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh pupil for each case, so nothing arranged for one case reaches the next.
        Pupil s;
        c.arrange(s);
        const auto range = s.placement().linkedRange(q1);
        // What the link counts ask: whether there is a range, without building it.
        EXPECT_EQ(s.placement().linkedQuestions().contains(q1), c.linked.has_value());
        if (!c.linked) {
            EXPECT_FALSE(range);
            continue;
        }
        expectRegions(range, s, *c.linked);
        EXPECT_FALSE(range->proposed);
    }
}

// Proposals are tried in this order: cloud frames, proposed anchors, proposed label lines, and at
// last a weak marker on the linked page. The order of the cases follows that, with suppression and
// missing work checked against it.
TEST(StudentQuestionPlacement, ProposedRangePrecedence)
{
    struct Case {
        const char* what;
        std::function<void(Pupil&)> arrange;
        std::optional<QList<Region>> proposed;
    };
    const Case cases[] = {
        {"cloud frames beat everything",
         [](Pupil& s) {
             // The link and the proposed anchor both point to page 0, yet the frame on page 2 wins
             // and keeps its own sides.
             s.link(q1, 0);
             s.analysis(0).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}};
             s.analysis(2).cloudQuestionBounds = QMap<QString, QList<QRectF>>{{q1, {QRectF(0.1, 0.1, 0.8, 0.2)}}};
         },
         QList<Region>{{2, 0.1, 0.3, 0.1, 0.9}}},
        {"cloud frames on a suppressed page do not count",
         [](Pupil& s) {
             s.analysis(0).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}};
             s.analysis(2).cloudQuestionBounds = QMap<QString, QList<QRectF>>{{q1, {QRectF(0.1, 0.1, 0.8, 0.2)}}};
             // With the frame on page 2 ruled out, the search falls back to the proposed anchor on
             // page 0, which needs no link.
             s.suppress(q1, 2);
         },
         QList<Region>{{0, 0.388, 1}}},
        {"the linked page is searched first",
         [](Pupil& s) {
             // Page 0 comes earlier in the pupil's pages and has an anchor too, so page 2 can win
             // just through the link.
             s.link(q1, 2);
             s.analysis(0).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}};
             s.analysis(2).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         QList<Region>{{2, 0.588, 1}}},
        {"then the pages in order",
         [](Pupil& s) {
             s.analysis(1).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}};
             s.analysis(2).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.6)}};
         },
         QList<Region>{{1, 0.388, 1}}},
        {"a proposed end",
         [](Pupil& s) {
             s.analysis(1).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}};
             s.analysis(1).proposedQuestionEnds = QMap<QString, double>{{q1, 0.7}};
             // The recognised end at 0.5 would also fit below the anchor; a proposal takes the
             // proposed end at 0.7 instead.
             s.analysis(1).recognizedQuestionEnds = QMap<QString, double>{{q1, 0.5}};
         },
         QList<Region>{{1, 0.388, 0.7}}},
        {"another label's proposed anchor ends the proposal",
         [](Pupil& s) {
             // Question 2 is not linked anywhere. Its proposed anchor still limits the region, to
             // 0.6 - 0.006 = 0.594.
             s.analysis(1).proposedQuestionAnchors = QMap<QString, QRectF>{{q1, anchorAt(0.4)}, {q2, anchorAt(0.6)}};
         },
         QList<Region>{{1, 0.388, 0.594}}},
        {"a proposed label line; an index outside the lines is passed over",
         [](Pupil& s) {
             const QList<AnswerBlock> blocks{{q1, 0.3}};
             s.analysis(1) = test::answerPage(blocks);
             // Index 99 lies beyond the page's lines, so it must be skipped without ending the
             // search; the suggested index then finds the label line. Both are set after the
             // assignment above, which would otherwise replace them.
             s.analysis(1).proposedQuestionLineIndices = QMap<QString, qint64>{{q1, 99}};
             s.analysis(1).suggestedQuestionLineIndices = QMap<QString, qint64>{{q1, test::labelLineIndex(blocks, 0)}};
         },
         QList<Region>{{1, 0.288, 1}}},
        {"the last fallback takes a marker of any confidence on the linked page",
         [](Pupil& s) {
             s.link(q1, 1);
             // A confidence of 0.2 is too low for a linked range, but as a proposal it is accepted
             // because the page is linked.
             s.analysis(1) = test::answerPage({AnswerBlock{q1, 0.3, 2, 0.2f}});
         },
         QList<Region>{{1, 0.288, 1}}},
        {"but not on a suppressed linked page",
         [](Pupil& s) {
             s.link(q1, 1);
             s.analysis(1) = test::answerPage({AnswerBlock{q1, 0.3, 2, 0.2f}});
             // Suppressing the question on its linked page also closes this last way.
             s.suppress(q1, 1);
         },
         std::nullopt},
        {"and not without a link",
         [](Pupil& s) { s.analysis(1) = test::answerPage({AnswerBlock{q1, 0.3, 2, 0.2f}}); }, std::nullopt},
        {"missing work",
         [](Pupil& s) {
             s.analysis(2).cloudQuestionBounds = QMap<QString, QList<QRectF>>{{q1, {QRectF(0.1, 0.1, 0.8, 0.2)}}};
             s.student.notAttempted = QSet<QString>{q1};
             // Missing work overrules even cloud frames, the strongest source of a proposal.
             s.student.missingWorkQuestions = QSet<QString>{q1};
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pupil s;
        c.arrange(s);
        const auto range = s.placement().proposedRange(q1);
        if (!c.proposed) {
            EXPECT_FALSE(range);
            continue;
        }
        expectRegions(range, s, *c.proposed);
        // The flag tells callers a machine proposal from a linked range, whose cases above expect
        // false.
        EXPECT_TRUE(range->proposed);
    }
}

// Page 0 holds a label line for question 1 too, but its saved anchor makes a search there
// needless.
TEST(StudentQuestionPlacement, StrongRecognitionIsSearchedOnlyOnLinkedPagesWithoutAnchor)
{
    Pupil s;
    s.analysis(0) = test::answerPage({AnswerBlock{q1, 0.2}, AnswerBlock{q2, 0.5}});
    s.analysis(1) = test::answerPage({AnswerBlock{q3, 0.2}});
    s.link(q1, 0, anchorAt(0.2));
    // Linked without an anchor, which is what brings page 1 into the search.
    s.link(q3, 1);
    const StudentQuestionPlacement placement = s.placement();
    EXPECT_EQ(placement.strongOCR().keys(), QList<PageRef>{s.page(1)});
    // Question 2 is not linked, so its label line does not end question 1.
    expectRegions(placement.linkedRange(q1), s, {{0, 0.188, 1}});
    // The label line found on page 1 places question 3: 0.2 - 0.012 = 0.188, running to the bottom
    // of the page.
    expectRegions(placement.linkedRange(q3), s, {{1, 0.188, 1}});
}

// ranges() must give the same answers as asking question by question. Whoever changes one of the
// two ways has to keep the other in step.
TEST(StudentQuestionPlacement, AllRangesAtOnceEqualTheOneByOneAnswers)
{
    const Project p = test::placementClass(6, 12, 30);
    // Counted over all students, to prove at the end that the comparisons did not merely match
    // empty with empty.
    qsizetype linked = 0, proposed = 0;
    for (const Student& student : p.students) {
        const StudentQuestionPlacement placement = studentQuestionPlacement(p, student, student.pages);
        const StudentQuestionRanges all = placement.ranges();
        for (const Question& q : p.questions) {
            SCOPED_TRACE(q.number.toStdString());
            // Optionals are compared, so a question without a range must lack it both ways.
            EXPECT_EQ(all.linkedRange(q.number), placement.linkedRange(q.number));
            EXPECT_EQ(all.proposedRange(q.number), placement.proposedRange(q.number));
        }
        // Held in a variable because both iterators below must come from the same list; two calls
        // of keys() would give two separate lists.
        const QList<QString> keys = all.linked.keys();
        EXPECT_EQ(placement.linkedQuestions(), QSet<QString>(keys.cbegin(), keys.cend()));
        linked += all.linked.size();
        proposed += all.proposed.size();
    }
    // The generated class reaches every kind of source.
    EXPECT_GT(linked, 0);
    // Some of the 6 * 12 pairs of student and question must stay without a linked range, so that
    // the empty answer is compared as well.
    EXPECT_LT(linked, 6 * 12);
    EXPECT_GT(proposed, 0);
}
