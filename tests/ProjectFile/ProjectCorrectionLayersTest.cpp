// Which marks, score labels and curl numbers land on which page.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/ProjectFile/ProjectCorrectionLayers.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
namespace L = zv::ProjectCorrectionLayers;

namespace {

// Each test starts from one scan of three pages, questions "1" (at most 3 points) and "2" (at most
// 4), and one student who holds p0 and p1. No student holds p2, so a test can ask for it and see
// what a page without corrections gets.
struct CorrectionLayers : ::testing::Test {
    Preferences preferences;
    Project project;
    // Has to stay above p0, p1 and p2: members are initialised in the order they are declared, and
    // the page references are built from this id.
    QUuid scan = QUuid::createUuid();
    PageRef p0{scan, 0}, p1{scan, 1}, p2{scan, 2};

    void SetUp() override
    {
        Preferences::setStandardForTesting(&preferences);
        // The pages belong to a scan of the project, so the linking sets can show them.
        project.scans.append(test::scanWithPages(3, scan));
        for (const auto& [number, maximum] : {std::pair{"1", 3}, std::pair{"2", 4}}) {
            Question q;
            q.id = QUuid::createUuid();
            q.number = QString::fromLatin1(number);
            q.maxPoints = maximum;
            project.questions.append(q);
        }
        Student s;
        s.id = QUuid::createUuid();
        s.name = QStringLiteral("Sanne");
        s.pages = {p0, p1};
        project.students.append(s);
        // Matches the student's own pages and order; the test that needs the two to differ sets
        // its own groups.
        project.manualLinkingSets = QList<QList<PageRef>>{{p0, p1}};
    }
    // The fixture and its preferences are destroyed after each test, so the global pointer must be
    // reset before that.
    void TearDown() override { Preferences::setStandardForTesting(nullptr); }

    // A reference into the project's list, so changes made through it reach the code under test.
    // Adding a student may move the list and leave an earlier reference dangling.
    Student& student() { return project.students[0]; }
    QSet<PageRef> all() const { return {p0, p1, p2}; }
};

// The horizontal position is fixed at 0.4; tests vary the question, the page and the height.
ErrorMark markOn(const QString& question, PageRef page, double y)
{
    ErrorMark m = ErrorMark::create(question, page, 0.4, y);
    return m;
}

} // namespace

// A page has an entry only when something is drawn on it. With footers that is each requested
// page; without them only p0 remains, because the label of question 1 lands there.
TEST_F(CorrectionLayers, EmptyRequestsAndPagesWithoutContentHaveNoEntry)
{
    student().scores = {{QStringLiteral("1"), 2}};
    student().questionPages = {{QStringLiteral("1"), p0}};
    // No page requested means no entry, even though the student has a score to show.
    EXPECT_TRUE(L::pageCorrections(project, {}, false, false, std::nullopt).isEmpty());
    EXPECT_EQ(L::pageCorrections(project, all(), false, false, std::nullopt).size(), 3); // a footer on every page
    ProjectExportOptions withoutFooter;
    withoutFooter.setIncludesFooter(false);
    project.exportOptions = withoutFooter;
    const auto layers = L::pageCorrections(project, all(), false, false, std::nullopt);
    EXPECT_FALSE(layers.contains(p2));
    EXPECT_FALSE(layers.contains(p1));
    ASSERT_TRUE(layers.contains(p0));
    // Stops the test before the index below if the list is empty.
    ASSERT_EQ(layers[p0].scores.size(), 1);
    EXPECT_EQ(layers[p0].scores[0].questionID, QStringLiteral("1"));
}

// Marks are drawn whether or not the question has been graded, while a label needs a score or, as
// a later test shows, a "not attempted" entry.
TEST_F(CorrectionLayers, StudentWithoutScoresGetsMarksButNoLabels)
{
    student().marks = {markOn(QStringLiteral("1"), p1, 0.5)};
    const auto layers = L::pageCorrections(project, all(), false, false, std::nullopt);
    ASSERT_TRUE(layers.contains(p1));
    EXPECT_EQ(layers[p1].marks.size(), 1);
    EXPECT_TRUE(layers[p1].scores.isEmpty());
    EXPECT_TRUE(L::scanScoreLabels(project, student(), all(), false).isEmpty());
}

// Goes through the sources of a label's position: a placement by hand, a mark of the question, and
// a linked region. The labels come in the order of the questions, so index 0 is question 1
// throughout.
TEST_F(CorrectionLayers, LabelPagesAndPositions)
{
    student().scores = {{QStringLiteral("1"), 2}, {QStringLiteral("2"), 3}};
    // Question 1 has a placed label; question 2 a mark on page 1.
    student().scorePlacements = QMap<QString, ScorePlacement>{{QStringLiteral("1"), {p1, QPointF(1.0, 0.5), 0.2}}};
    student().marks = {markOn(QStringLiteral("2"), p1, 0.7)};
    QList<ScanScoreLabel> labels = L::scanScoreLabels(project, student(), all(), false);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0].page, p1);
    // An x of exactly 1.0 is still on the page; the 1.01 tried further down is not.
    EXPECT_EQ(labels[0].score.origin, QPointF(1.0, 0.5));
    EXPECT_EQ(labels[0].score.snappedCenterX, 0.2);
    EXPECT_EQ(labels[0].score.maximum, 3);
    EXPECT_FALSE(labels[0].score.anchor);
    EXPECT_EQ(labels[1].page, p1);
    // Without a placement the label of question 2 takes its height, 0.7, from the mark. Its x is
    // 0.09 and not the mark's 0.4, so it stands near the edge of the page and not beside the mark.
    EXPECT_EQ(labels[1].score.anchor, QRectF(0.09, 0.7, 0, 0));
    EXPECT_EQ(labels[1].score.marginCenterX, 0.085);

    // An origin outside the page is passed over: the label falls back to the unframed page.
    (*student().scorePlacements)[QStringLiteral("1")].origin = QPointF(1.01, 0.5);
    labels = L::scanScoreLabels(project, student(), all(), false);
    EXPECT_FALSE(labels[0].score.origin);
    EXPECT_EQ(labels[0].page, p1); // the stored placement's page still wins the unframed page
    (*student().scorePlacements)[QStringLiteral("1")].origin = QPointF(0.5, -0.1);
    // The vertical range is checked too: x is fine here, and y = -0.1 alone rules the origin out.
    EXPECT_FALSE(L::scanScoreLabels(project, student(), all(), false)[0].score.origin);

    // A linked region gives the page of its first part and the frame.
    student().scorePlacements.reset();
    // The placements were reset just above because a stored placement also decides the page; now
    // the region is the one source left for question 1.
    QuestionBoundaryOverride region;
    region.parts = QList<ScanFragment>{{p1, QRectF(0.05, 0.2, 0.9, 0.3)}, {p0, QRectF(0.05, 0.6, 0.9, 0.3)}};
    student().questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{{QStringLiteral("1"), region}};
    labels = L::scanScoreLabels(project, student(), all(), false);
    EXPECT_EQ(labels[0].page, p1); // the first part of the region, in its stored order
    EXPECT_EQ(labels[0].score.questionFrame, QRectF(0.05, 0.2, 0.9, 0.3));
}

// Labels with nothing but a question page are stacked in columns of 36. With even steps of 0.025,
// row 0 is at 0.035 and row 35 at 0.035 + 35 × 0.025 = 0.91. The 37th label starts a new column at
// the top, 0.075 further right.
TEST_F(CorrectionLayers, FallbackGridColumns)
{
    Student& s = student();
    s.questionPages.clear();
    project.questions.clear();
    for (int i = 0; i < 37; ++i) {
        Question q;
        q.id = QUuid::createUuid();
        q.number = QString::number(i + 1);
        q.maxPoints = 1;
        project.questions.append(q);
        s.scores.insert(q.number, 1);
        s.questionPages.insert(q.number, p0);
    }
    const QList<ScanScoreLabel> labels = L::scanScoreLabels(project, s, all(), false);
    ASSERT_EQ(labels.size(), 37);
    EXPECT_EQ(labels[0].score.anchor->topLeft(), QPointF(0.025, 0.035));
    // Compared with a tolerance because the value comes from repeated steps, which need not give
    // exactly 0.91 in floating point.
    EXPECT_NEAR(labels[35].score.anchor->y(), 0.91, 1e-12);
    EXPECT_EQ(labels[35].score.anchor->x(), 0.025);
    EXPECT_NEAR(labels[36].score.anchor->x(), 0.1, 1e-12);
    EXPECT_EQ(labels[36].score.anchor->y(), 0.035);
}

// A question marked as not attempted gets a label of 0 points without an entry in the scores. The
// last argument selects the overprint; there a question page is not enough, and without a region
// the label is left out.
TEST_F(CorrectionLayers, NotAttemptedQuestionsOnTheOverprintNeedARegion)
{
    student().notAttempted = QSet<QString>{QStringLiteral("2")};
    student().questionPages = {{QStringLiteral("2"), p1}};
    const QList<ScanScoreLabel> a4 = L::scanScoreLabels(project, student(), all(), false);
    ASSERT_EQ(a4.size(), 1);
    EXPECT_EQ(a4[0].page, p1);
    EXPECT_EQ(a4[0].score.earned, 0);
    EXPECT_TRUE(a4[0].score.notAttempted);
    EXPECT_TRUE(L::scanScoreLabels(project, student(), all(), true).isEmpty());
}

// When a comment is stored for another page than its label, the result is split in two: the label
// without the comment, then an entry on the comment's page that does not draw the score again.
TEST_F(CorrectionLayers, ScoreCommentsOnAnotherPage)
{
    student().scores = {{QStringLiteral("1"), 2}};
    student().questionPages = {{QStringLiteral("1"), p0}};
    student().scoreComments = QMap<QString, ScoreComment>{{QStringLiteral("1"), {QStringLiteral("Zie achterkant"), {}, p1, {}}}};
    const QList<ScanScoreLabel> both = L::scanScoreLabels(project, student(), all(), false);
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].page, p0);
    EXPECT_FALSE(both[0].score.comment);
    EXPECT_EQ(both[1].page, p1);
    EXPECT_FALSE(both[1].score.drawsScore);
    EXPECT_EQ(both[1].score.comment->text, QStringLiteral("Zie achterkant"));
    // The comment's page not requested: only the label, without the comment.
    const QList<ScanScoreLabel> one = L::scanScoreLabels(project, student(), {p0}, false);
    ASSERT_EQ(one.size(), 1);
    EXPECT_FALSE(one[0].score.comment);
}

// A mark whose comment stands on another page is split into one layer per page: the glyph stays on
// p0 and a note goes to p1. Marks that need no split come back unchanged as a single layer.
TEST_F(CorrectionLayers, MarkLayersPerPage)
{
    ErrorMark glyph = markOn(QStringLiteral("1"), p0, 0.3);
    glyph.comment = QStringLiteral("Zie blad 2");
    glyph.commentPage = p1;
    glyph.commentOrigin = QPointF(0.2, 0.2);
    const QList<ErrorMark> layers = glyph.pageLayers();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[0].page, p0);
    EXPECT_FALSE(layers[0].comment);
    EXPECT_FALSE(layers[0].commentOrigin);
    EXPECT_EQ(layers[1].page, p1);
    // Marks the second layer as text alone, so the glyph does not appear on both pages.
    EXPECT_EQ(layers[1].noteOnly, true);
    EXPECT_EQ(layers[1].commentOrigin, QPointF(0.2, 0.2));
    EXPECT_FALSE(layers[1].commentPage);
    // Both layers keep the id of the mark they come from, so either one leads back to it.
    EXPECT_EQ(layers[0].id, layers[1].id);

    // A note has no glyph to leave behind on p0, so the layer on the comment's page is the only
    // one.
    ErrorMark note = glyph;
    note.noteOnly = true;
    EXPECT_EQ(note.pageLayers().size(), 1);
    EXPECT_EQ(note.pageLayers()[0].page, p1);
    ErrorMark samePage = glyph;
    samePage.commentPage = p0;
    EXPECT_EQ(samePage.pageLayers(), QList<ErrorMark>{samePage});
    // With an empty text there is nothing to put on p1, so the stored comment page has no effect.
    ErrorMark empty = glyph;
    empty.comment = QString();
    EXPECT_EQ(empty.pageLayers(), QList<ErrorMark>{empty});

    // Follow-through and question notes draw too, on the pages of their layers.
    student().marks = {glyph};
    student().questionNotes = QList<ErrorMark>{markOn(QStringLiteral("2"), p1, 0.8)};
    const auto pages = L::pageCorrections(project, {p1}, false, false, std::nullopt);
    ASSERT_TRUE(pages.contains(p1));
    // One is the note layer of the glyph, the other the question note. The glyph's own layer is on
    // p0, which was not requested.
    EXPECT_EQ(pages[p1].marks.size(), 2);
    EXPECT_TRUE(pages[p1].curlNumbers.isEmpty()); // "numberGradingCurls" is off
}

// The order of the score pages comes from the linking groups and not from the student's list,
// which is reversed here on purpose.
TEST_F(CorrectionLayers, ScorePagesFollowTheLinkingSets)
{
    project.manualLinkingSets = QList<QList<PageRef>>{{p0, p1, p2}};
    student().pages = {p2, p1, p0};
    QList<PageRef> shown;
    for (const QList<PageRef>& set : ManualLinkingSets::groups(project))
        shown += set;
    EXPECT_EQ(L::scorePages(project, student()), shown);
    // Without this difference the check above would also pass if the student's own order were
    // used.
    EXPECT_NE(shown, student().pages);
}

// Adds one source at a time and leaves the earlier ones in place, which shows their rank: a mark
// outranks the question page, and a stored placement outranks the mark. The placement here has no
// origin; its page is enough.
TEST_F(CorrectionLayers, UnframedCorrectionPage)
{
    Student& s = student();
    const QSet<PageRef> within{p0, p1};
    EXPECT_FALSE(L::unframedCorrectionPage(project, s, QStringLiteral("1"), within)); // ungraded
    s.scores = {{QStringLiteral("1"), 1}};
    s.questionPages = {{QStringLiteral("1"), p1}};
    EXPECT_EQ(L::unframedCorrectionPage(project, s, QStringLiteral("1"), within), p1);
    s.marks = {markOn(QStringLiteral("1"), p0, 0.5)};
    EXPECT_EQ(L::unframedCorrectionPage(project, s, QStringLiteral("1"), within), p0);
    s.scorePlacements = QMap<QString, ScorePlacement>{{QStringLiteral("1"), {p1, {}, {}}}};
    EXPECT_EQ(L::unframedCorrectionPage(project, s, QStringLiteral("1"), within), p1);
    // No source points to p2, so there is no answer; the function does not fall back on an
    // arbitrary page of the set.
    EXPECT_FALSE(L::unframedCorrectionPage(project, s, QStringLiteral("1"), {p2}));
}
