// The groups of pages a question recognition run reads together, and their preparation.
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/Recognition/QuestionRecognitionGroup.h"

#include <gtest/gtest.h>

using namespace zv;

namespace {

const QString q1 = QStringLiteral("1"), q2 = QStringLiteral("2"), q3 = QStringLiteral("3"), q4 = QStringLiteral("4");

QString upper(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

} // namespace

TEST(QuestionRecognitionGroup, StudentsFirstThenTheUntakenRestOfEachSet)
{
    test::ProjectBuilder b;
    const int scan = b.scan(6);
    for (const QString& q : {q1, q2, q3, q4})
        b.question(q, 3);
    auto page = [&](qint64 i) { return b.page(scan, i); };
    Project& p = b.project;
    p.manualLinkingSets = QList<QList<PageRef>>{{page(0), page(1)}, {page(2), page(3)}, {page(4), page(5)}};
    b.student(QStringLiteral("Anna"), {page(2), page(0), page(1), page(0)});
    b.student(QStringLiteral("Bram"), {page(2)});                          // taken by Anna
    b.student(QStringLiteral("Cas"), {PageRef{QUuid::createUuid(), 0}}); // in no set
    Student& anna = p.students[0];

    // 1: a saved anchor inside its range; 2: a saved anchor outside its part, a recognised one
    // inside; 3: parts over two pages, first on page 2, no anchor; 4: missing work.
    anna.questionPages = {{q1, page(0)}, {q2, page(1)}, {q4, page(1)}};
    anna.questionAnchors = QMap<QString, QRectF>{{q1, QRectF(0.05, 0.3, 0.03, 0.02)}, {q2, QRectF(0.05, 0.8, 0.03, 0.02)}};
    const QRectF smallPart(0.2, 0.5, 0.01, 0.005);
    anna.questionBoundaryOverrides = QMap<QString, QuestionBoundaryOverride>{
        {q2, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{page(1), QRectF(0, 0.1, 1, 0.3)}}}},
        {q3, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{page(2), smallPart}, {page(1), QRectF(0, 0.6, 1, 0.2)}}}},
    };
    p.ocr[page(1)].recognizedQuestionAnchors = QMap<QString, QRectF>{{q2, QRectF(0.05, 0.15, 0.03, 0.02)}};
    anna.notAttempted = QSet<QString>{q4};
    anna.missingWorkQuestions = QSet<QString>{q4};

    const QList<QuestionRecognitionGroup> groups = QuestionRecognitionGroup::groups(p);
    ASSERT_EQ(groups.size(), 3);
    const QuestionRecognitionGroup& first = groups[0];
    EXPECT_EQ(first.id, upper(anna.id));
    EXPECT_EQ(first.pages, (QList<PageRef>{page(0), page(1), page(2)}));
    EXPECT_EQ(first.known, (QMap<QString, PageRef>{{q1, page(0)}, {q2, page(1)}, {q3, page(2)}}));
    EXPECT_TRUE(exactlyEqual(first.anchors.value(q1), QRectF(0.05, 0.3, 0.03, 0.02)));
    EXPECT_TRUE(exactlyEqual(first.anchors.value(q2), QRectF(0.05, 0.15, 0.03, 0.02)));
    EXPECT_TRUE(exactlyEqual(first.anchors.value(q3), smallPart)); // the corner rectangle, cut to the part
    EXPECT_EQ(first.framedPages, (QSet<PageRef>{page(0), page(1), page(2)}));
    EXPECT_EQ(first.missingWork, QSet<QString>{q4});

    // Page 3 is left of the second set, the third set is untaken; Bram and Cas get no group.
    EXPECT_EQ(groups[1].id, QStringLiteral("set-%1-3").arg(upper(p.scans[0].id)));
    EXPECT_EQ(groups[1].pages, QList<PageRef>{page(3)});
    EXPECT_EQ(groups[2].id, QStringLiteral("set-%1-4").arg(upper(p.scans[0].id)));
    EXPECT_EQ(groups[2].pages, (QList<PageRef>{page(4), page(5)}));
    EXPECT_TRUE(groups[2].known.isEmpty() && groups[2].framedPages.isEmpty() && groups[2].missingWork.isEmpty());

    // A big enough part gets the 0.025 × 0.012 corner.
    anna.questionBoundaryOverrides->insert(q3, QuestionBoundaryOverride{.parts = QList<ScanFragment>{{page(2), QRectF(0.2, 0.5, 0.6, 0.3)}}});
    EXPECT_TRUE(exactlyEqual(QuestionRecognitionGroup::groups(p)[0].anchors.value(q3), QRectF(0.2, 0.5, 0.025, 0.012)));
}

TEST(QuestionRecognitionGroup, SheetFronts)
{
    const ScanFile booklet(QUuid::createUuid(), QStringLiteral("boekje.pdf"), QByteArray("not opened"),
                           QList<QList<qint64>>{{0, 1, 2, 3}}, std::nullopt, std::nullopt, 6);
    PageAnalysis named;
    named.examHeader = ExamPaperHeader{QRectF(0.36, 0.03, 0.5, 0.06), std::nullopt, std::nullopt};
    PageAnalysis unnamed;
    unnamed.examHeader = ExamPaperHeader{std::nullopt, QRectF(0.8, 0.03, 0.1, 0.06), std::nullopt};
    auto front = [&](qint64 index, const PageAnalysis* a) {
        return QuestionRecognitionGroup::sheetFront(booklet, PageRef{booklet.id, index}, a);
    };
    EXPECT_EQ(front(0, nullptr), true);
    EXPECT_EQ(front(2, &named), false); // inside a confirmed sheet the header does not count
    EXPECT_EQ(front(5, &named), true);
    EXPECT_EQ(front(5, &unnamed), std::nullopt);
    EXPECT_EQ(front(5, nullptr), std::nullopt);
}

TEST(QuestionRecognitionGroup, PreparesThePagesThatCanBePrepared)
{
    const ScanFile scan = test::blankScan(QStringLiteral("voorbereiden.pdf"), 2);
    const ScanFile unreadable = test::scanWithPages(3);
    QMap<PageRef, PageAnalysis> ocr;
    ocr.insert(PageRef{scan.id, 1}, test::answerPage({test::AnswerBlock{q1, 0.3}}));
    QuestionRecognitionGroup group;
    group.pages = {PageRef{scan.id, 1}, PageRef{scan.id, 5}, PageRef{unreadable.id, 0}, PageRef{QUuid::createUuid(), 0},
                   PageRef{scan.id, 0}};
    const QList<LocalQuestionRecognition::Page> prepared = group.prepare({scan, unreadable}, ocr);
    ASSERT_EQ(prepared.size(), 2);
    EXPECT_EQ(prepared[0].ref, (PageRef{scan.id, 1}));
    EXPECT_EQ(prepared[0].answerLines, *ocr.value(PageRef{scan.id, 1}).boxes);
    EXPECT_EQ(prepared[1].ref, (PageRef{scan.id, 0}));
    EXPECT_TRUE(prepared[1].answerLines.isEmpty());

    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW((void)group.prepare({scan}, ocr, {}, stopped.get_token()), CancellationError);
}
