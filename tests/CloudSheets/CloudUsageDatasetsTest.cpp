// The usage datasets of the cloud preview and the pages whose top half is left out.
#include "tests/support/ProjectBuilder.h"
#include "Zervikon/CloudSheets/CloudUsageDatasets.h"
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

using namespace zv;

namespace CloudUsageDatasetsTest {

// Two scans: Anna holds scan 0 pages 0-1, Bram scan 0 page 2, Cas scan 1 pages 0-1; three questions.
struct Fixture {
    Fixture()
    {
        a = b.scan(3);
        c = b.scan(2);
        b.student(QStringLiteral("Anna"), b.pages(a, {0, 1}));
        b.student(QStringLiteral("Bram"), b.pages(a, {2}));
        b.student(QStringLiteral("Cas"), b.pages(c, {0, 1}));
        for (const char* q : {"1", "2", "3"})
            b.question(QString::fromLatin1(q), 3);
    }
    PageRef page(int scan, qint64 i) const { return b.page(scan, i); }
    Project& project() { return b.project; }
    Student& student(int i) { return b.project.students[i]; }
    // The answer's place on the student's pages as a boundary override of `parts` crops.
    void locate(int s, const QString& q, int parts)
    {
        QList<ScanFragment> fragments;
        for (int i = 0; i < parts; ++i)
            fragments.append({student(s).pages.value(i % student(s).pages.size()), QRectF(0.1, 0.1 + 0.2 * i, 0.8, 0.15)});
        if (!student(s).questionBoundaryOverrides)
            student(s).questionBoundaryOverrides.emplace();
        (*student(s).questionBoundaryOverrides)[q].parts = fragments;
    }
    // A solution frame (and `exercise` exercise frames) for the question.
    void frame(int q, int exercise)
    {
        Question& question = b.project.questions[q];
        question.setReferenceParts(QList<ReferenceFragment>{{0, QRectF(0.1, 0.1, 0.8, 0.2)}}, InputKind::solution,
                                   Question::ReferenceFrameOrigin::manual);
        QList<ReferenceFragment> parts;
        for (int i = 0; i < exercise; ++i)
            parts.append({i, QRectF(0.1, 0.1, 0.8, 0.2)});
        if (exercise > 0)
            question.setReferenceParts(parts, InputKind::exercise, Question::ReferenceFrameOrigin::manual);
    }
    test::ProjectBuilder b;
    int a = 0, c = 0;
};

TEST(CloudPrivacyPages, FirstPagesOfSheetsAndPagesWithNameFields)
{
    Fixture f;
    // Without booklets, page order, name regions or headers: the first pages of the linking sheets.
    const QSet<PageRef> plain = CloudPrivacyPages::pagesToCrop(f.project());
    QSet<PageRef> firsts;
    for (const QList<PageRef>& sheet : BookletSupport::linkingSheets(f.project()))
        firsts.insert(sheet.front());
    EXPECT_EQ(plain, firsts);

    // Given groups replace the sheets; empty groups give nothing; a name region and an exam header
    // with a name field add their pages, and a page that is also first of its group counts once.
    const QList<QList<PageRef>> groups{{f.page(f.a, 1), f.page(f.a, 0)}, {}};
    f.project().manualNameRegions = QMap<PageRef, QRectF>{{f.page(f.a, 1), QRectF(0, 0, 0.5, 0.1)}};
    f.project().ocr[f.page(f.c, 1)].examHeader = ExamPaperHeader{QRectF(0, 0, 0.4, 0.1), {}, {}};
    f.project().ocr[f.page(f.a, 2)].examHeader = ExamPaperHeader{std::nullopt, QRectF(0, 0, 0.4, 0.1), {}};
    EXPECT_EQ(CloudPrivacyPages::pagesToCrop(f.project(), groups), (QSet<PageRef>{f.page(f.a, 1), f.page(f.c, 1)}));
}

TEST(CloudRecognitionDataset, CountsPagesAndTheSelection)
{
    Fixture f;
    const qint64 cropped = CloudPrivacyPages::pagesToCrop(f.project()).size();
    const PageRef foreign{QUuid::createUuid(), 0};
    const CloudRecognitionDataset d(f.project(), {f.page(f.a, 0), f.page(f.a, 1), foreign}, 4);
    EXPECT_EQ(d.scanPages, 5);
    EXPECT_EQ(d.selectedScanPages, 2);
    EXPECT_EQ(d.croppedScanPages, cropped);
    EXPECT_EQ(d.referencePages, 4);
    EXPECT_EQ(d.questions, 3);
    EXPECT_TRUE(d.offersSelection());
    const CloudRecognitionEstimate all = d.estimate(false, 9000), selection = d.estimate(true, 9000);
    EXPECT_EQ(all.scanPages, 5);
    EXPECT_EQ(selection.scanPages, 2);
    EXPECT_EQ(selection.croppedScanPages, d.croppedSelectedScanPages);
    EXPECT_EQ(selection.availableQuota, 9000);
    EXPECT_FALSE(selection.grading);

    // Selecting every page, or none, offers no selection and the estimate covers everything.
    const QList<PageRef> every = f.project().allPages();
    for (const QSet<PageRef>& chosen : {QSet<PageRef>(every.cbegin(), every.cend()), QSet<PageRef>{foreign}}) {
        const CloudRecognitionDataset e(f.project(), chosen, 0);
        EXPECT_FALSE(e.offersSelection());
        EXPECT_EQ(e.estimate(true, 0).scanPages, 5);
    }
}

TEST(CloudGradingDataset, CountsOpenLocatedAnswersWithASolutionFrame)
{
    Fixture f;
    // Without solution frames nothing qualifies.
    f.locate(0, "1", 2);
    EXPECT_EQ(CloudGradingDataset(f.project(), std::nullopt, std::nullopt, 2, 1).remaining, CloudGradingVolume{});

    f.frame(0, 2); // question 1: 1 solution + 2 exercise crops
    f.frame(1, 0); // question 2: 1 solution crop; question 3 has no frame
    f.locate(1, "1", 1);
    f.locate(2, "1", 3);
    f.locate(0, "2", 1);
    f.locate(0, "3", 1);
    f.student(2).scores.insert(QStringLiteral("1"), 2); // Cas's answer 1 is graded already
    const CloudGradingDataset d(f.project(), f.student(0).id, QStringLiteral("1"), 2, 1);
    // Anna 1 (2 crops, 3 refs), Anna 2 (1 crop, 1 ref), Bram 1 (1 crop, 3 refs).
    EXPECT_EQ(d.remaining, (CloudGradingVolume{3, 4, 7}));
    EXPECT_EQ(d.current, (CloudGradingVolume{1, 2, 3}));
    EXPECT_TRUE(d.offersSelection());
    EXPECT_EQ(d.estimate(true, 100).grading, d.current);
    EXPECT_EQ(d.estimate(false, 100).grading, d.remaining);
    EXPECT_EQ(d.estimate(true, 100).scanPages, 0);

    // A current answer that is graded, unlocated or without a solution frame stays zero and the
    // selection falls back to everything.
    for (const QString& q : {QStringLiteral("3"), QStringLiteral("9")}) {
        const CloudGradingDataset e(f.project(), f.student(0).id, q, 2, 1);
        EXPECT_EQ(e.current, CloudGradingVolume{});
        EXPECT_FALSE(e.offersSelection());
        EXPECT_EQ(e.estimate(true, 0).grading, e.remaining);
    }
    const CloudGradingDataset graded(f.project(), f.student(2).id, QStringLiteral("1"), 2, 1);
    EXPECT_EQ(graded.current, CloudGradingVolume{});

    // When the only remaining answer is the current one there is no selection to offer.
    Fixture g;
    g.frame(0, 0);
    g.locate(0, "1", 1);
    const CloudGradingDataset only(g.project(), g.student(0).id, QStringLiteral("1"), 0, 1);
    EXPECT_EQ(only.remaining.answers, 1);
    EXPECT_FALSE(only.offersSelection());
}

} // namespace CloudUsageDatasetsTest
