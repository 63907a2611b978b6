// The batch dialog's local preparation: packing linking pages under the sub-request and combine
// limits, the batch byte cap, exclusions with their reasons, and the grading pairs.
#include "tests/support/ProjectBuilder.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudRun/CloudBatchPacking.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::CloudBatchPacking;
using CloudAssessmentPayload::PreparationError;
using CloudAssessmentPayload::Prepared;

namespace CloudBatchPackingTest {

constexpr qint64 MiB = 1'048'576;
// The same text is expected for a page over the combine limits, for an item over the batch cap and
// for PreparationError::Case::limitExceeded, so a change in wording touches all three.
const QString tooLarge = QStringLiteral("Deze cloudtaak is te groot. Kies een kleinere selectie.");

// One buffer per size, shared by every image of that size.
QByteArray bytesOf(qint64 size)
{
    // QByteArray shares its data between copies, so dozens of images of 4 MiB take the memory of
    // one as long as nobody writes to them.
    static QHash<qint64, QByteArray> buffers;
    auto it = buffers.find(size);
    if (it == buffers.end())
        it = buffers.insert(size, QByteArray(size, 'x'));
    return *it;
}

// Makes one image per given size, each with its own id. The grading tests use it as well, although
// the payload kind is linkQuestions, because they look at sizes, titles and scopes and not at the
// payload's kind.
Prepared recognition(QList<qint64> imageSizes)
{
    Prepared p;
    p.payload.requestID = QUuid::createUuid();
    p.payload.kind = CloudAssessmentPayload::Kind::linkQuestions;
    p.questionLabels = {{QStringLiteral("1"), QStringLiteral("1")}};
    for (qint64 size : imageSizes) {
        CloudAssessmentPayload::Image image;
        image.id = QUuid::createUuid();
        image.data = bytesOf(size);
        p.payload.pages.append(image);
    }
    return p;
}

// Sources "p0", "p1", … with the given image sizes per source; the fake preparation hands them out.
struct Pages {
    explicit Pages(QList<QList<qint64>> sizes) : sizes(std::move(sizes))
    {
        // The parameter of the same name has been moved from by now, so the loop must read the
        // member through this. The index goes into both the title and the exam page, which lets
        // the fake preparation find the sizes again.
        for (int i = 0; i < this->sizes.size(); ++i)
            sources.append({QStringLiteral("p%1").arg(i), CloudAssessmentPayload::Source::exam(i)});
    }
    // Every call prepares the sources anew and leaves the sizes alone, so one Pages can be packed
    // several times with different limits.
    Packed pack(int limit = 20, Combine combine = &CloudAssessmentPayload::combineRecognition)
    {
        return packLinking(Project{}, sources, limit, prepare(), combine);
    }
    // The returned function captures this and reads sizes and failing when it is called, so the
    // Pages object must outlive it. A test may fill failing after construction.
    Prepare prepare()
    {
        return [this](const Project&, const CloudAssessmentPayload::Scope& scope, std::stop_token) {
            const auto* r = std::get_if<CloudAssessmentPayload::ScopeCase::RecognitionSources>(&scope);
            // Packing must ask for one page at a time; that is how a page that fails can be
            // excluded without taking others with it.
            EXPECT_TRUE(r && r->sources.size() == 1);
            const qint64 index = r->sources.cbegin()->pageIndex;
            if (failing.contains(index))
                throw PreparationError(PreparationError::Case::sensitiveText);
            return recognition(sizes.value(index));
        };
    }
    QList<QList<qint64>> sizes;
    QList<LinkingSource> sources;
    QSet<qint64> failing;
};

QList<QList<qint64>> uniform(int count, qint64 size) { return QList<QList<qint64>>(count, QList<qint64>{size}); }

QStringList titles(const Packed& p)
{
    QStringList t;
    for (const Item& i : p.items)
        t.append(i.title);
    return t;
}

// Counts images and not sources: two sources of 12 images each that share an item give a single
// 24.
QList<qsizetype> imageCounts(const Packed& p)
{
    QList<qsizetype> counts;
    for (const Item& i : p.items)
        counts.append(i.prepared.previewPages().size());
    return counts;
}

TEST(CloudBatchPacking, ItemLimitFromTheCapabilities)
{
    const auto with = [](qint64 maxImages) {
        CloudLinkingBatchCapabilities c;
        c.linkingRecognitionBatch.maxImages = maxImages;
        return std::optional(c);
    };
    // Without capabilities the limit is 20, and 20 is also the ceiling, so 25 becomes 20. Lower
    // values pass through unchanged, even 0 and -3; it is packLinking that copes with those.
    EXPECT_EQ(itemLimit(std::nullopt), 20);
    EXPECT_EQ(itemLimit(with(25)), 20);
    EXPECT_EQ(itemLimit(with(20)), 20);
    EXPECT_EQ(itemLimit(with(7)), 7);
    EXPECT_EQ(itemLimit(with(0)), 0);
    EXPECT_EQ(itemLimit(with(-3)), -3);
}

TEST(CloudBatchPacking, SubRequestsCloseAtTheItemLimit)
{
    // Twenty of these pages come to 2,000,000 bytes, far below 10 MiB, so here the item limit
    // alone closes a sub-request.
    Pages pages(uniform(45, 100'000));
    const Packed packed = pages.pack(20);
    EXPECT_EQ(imageCounts(packed), (QList<qsizetype>{20, 20, 5}));
    QStringList first;
    for (int i = 0; i < 20; ++i)
        first.append(QStringLiteral("p%1").arg(i));
    EXPECT_EQ(packed.items.front().title, first.join(QStringLiteral("; ")));
    EXPECT_TRUE(packed.exclusions.isEmpty());
    EXPECT_FALSE(packed.items.front().grading);

    // A limit below one acts as a limit of one: 1, 0 and -2 all put each of the 45 pages in its
    // own item, and no page is lost.
    EXPECT_EQ(pages.pack(1).items.size(), 45);
    EXPECT_EQ(pages.pack(0).items.size(), 45);
    EXPECT_EQ(pages.pack(-2).items.size(), 45);
}

TEST(CloudBatchPacking, SubRequestsCloseAtTenMebibytes)
{
    struct Case {
        const char* name;
        QList<QList<qint64>> sizes;
        QList<qsizetype> images;
    };
    // An inner list holds the images of one source. In the second case 6 + 4 MiB is exactly
    // 10,485,760 bytes and stays together, and the single byte after it opens a new sub-request. A
    // page between 10 MiB and 11,534,336 bytes is still allowed, but alone. The limit of 20 counts
    // sources: two sources with 24 images together fit, while a 25th image does not.
    const Case cases[] = {
        {"4 MiB pages: two per sub-request", uniform(5, 4 * MiB), {2, 2, 1}},
        {"exactly 10 MiB still fits", {{6 * MiB}, {4 * MiB}, {1}}, {2, 1}},
        {"one byte more closes first", {{6 * MiB}, {4 * MiB + 1}}, {1, 1}},
        {"a page of 10.5 MiB forms its own", {{MiB}, {10 * MiB + MiB / 2}, {MiB}}, {1, 1, 1}},
        {"at the combine limit of 11,534,336 bytes", {{11'534'336}, {1}}, {1, 1}},
        {"24 images fill a sub-request", {QList<qint64>(12, 10), QList<qint64>(12, 10), {10}}, {24, 1}},
        {"a pack of 24 images closes before one more", {QList<qint64>(20, 10), QList<qint64>(5, 10)}, {20, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Packed packed = Pages(c.sizes).pack();
        EXPECT_EQ(imageCounts(packed), c.images);
        EXPECT_TRUE(packed.exclusions.isEmpty());
    }
}

// A page beyond the combine limits is excluded with its true reason as it arrives; the pages after
// it are packed as usual and the batch does not fail.
TEST(CloudBatchPacking, APageBeyondTheCombineLimitsIsExcludedBeforeItJoinsAPack)
{
    struct Case {
        const char* name;
        QList<QList<qint64>> sizes;
    };
    const Case cases[] = {
        {"one byte over 11,534,336", {{MiB}, {11'534'337}, {MiB}, {MiB}}},
        {"25 images", {{MiB}, QList<qint64>(25, 10), {MiB}, {MiB}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Packed packed = Pages(c.sizes).pack();
        EXPECT_EQ(packed.exclusions, (QList<Exclusion>{{QStringLiteral("p1"), tooLarge}}));
        // The excluded p1 does not close the open pack either: p2 and p3 still join p0, and the
        // three together are only 3 MiB.
        EXPECT_EQ(titles(packed), QStringList{QStringLiteral("p0; p2; p3")});
    }
}

TEST(CloudBatchPacking, AFailingCombineExcludesItsPackAndClearsIt)
{
    Pages pages(uniform(5, 100));
    // The second pack (p2, p3) cannot be combined; p4 starts a fresh one.
    int calls = 0;
    // The counter picks the pack by the order in which packs are combined, so this test depends on
    // packs being combined one after another, in source order. Other calls go to the real combine.
    const Combine failSecond = [&calls](const QList<Prepared>& parts) {
        if (++calls == 2)
            throw PreparationError(PreparationError::Case::emptyScope);
        return CloudAssessmentPayload::combineRecognition(parts);
    };
    const Packed packed = pages.pack(2, failSecond);
    EXPECT_EQ(titles(packed), (QStringList{QStringLiteral("p0; p1"), QStringLiteral("p4")}));
    const QString reason = PreparationError(PreparationError::Case::emptyScope).errorDescription();
    // The reason is the description of the error the combine threw, repeated for each page of the
    // pack. The pages are not tried again one by one.
    EXPECT_EQ(packed.exclusions, (QList<Exclusion>{{QStringLiteral("p2"), reason}, {QStringLiteral("p3"), reason}}));

    // The final pack failing excludes its pages instead of failing the batch.
    calls = 0;
    // The return type must be written out: a lambda that only throws would be deduced as returning
    // void and would not convert to Combine.
    const Combine failAll = [](const QList<Prepared>&) -> Prepared { throw PreparationError(PreparationError::Case::limitExceeded); };
    const Packed none = Pages(uniform(3, 100)).pack(20, failAll);
    EXPECT_TRUE(none.items.isEmpty());
    // With a limit of 20 the three pages form one pack, which is only combined after the last page
    // has arrived. Its failure must still be caught at that point.
    EXPECT_EQ(none.exclusions.size(), 3);
    EXPECT_EQ(none.exclusions.front().reason, tooLarge);
}

TEST(CloudBatchPacking, TheBatchStaysUnderNinetySixMebibytes)
{
    // 24 pages that come to exactly 96 MiB are all taken; a 4 MiB page before the last would go
    // beyond and is excluded, while the smaller last one is still taken.
    QList<QList<qint64>> sizes = uniform(23, 4 * MiB);
    // The first 23 pages take 92 MiB and this one brings the total to 100 bytes below 96 MiB. The
    // next page, p24, would go beyond, and p25 with its 100 bytes lands exactly on the cap, which
    // is allowed. Of the 26 pages 25 remain.
    sizes.append(QList<qint64>{4 * MiB - 100});
    sizes.append(QList<qint64>{4 * MiB});
    sizes.append(QList<qint64>{100});
    const Packed packed = Pages(sizes).pack();
    // The images are added up over the items, because the cap applies to the whole batch while the
    // 4 MiB pages go two to a sub-request.
    qsizetype images = 0;
    for (qsizetype n : imageCounts(packed))
        images += n;
    EXPECT_EQ(images, 25);
    EXPECT_EQ(packed.exclusions, (QList<Exclusion>{{QStringLiteral("p24"), tooLarge}}));
    EXPECT_TRUE(titles(packed).last().endsWith(QStringLiteral("p25")));
}

TEST(CloudBatchPacking, FailedPagesBecomeExclusionsAndCancellationEndsTheJob)
{
    Pages pages(uniform(3, 100));
    pages.failing = {1};
    const Packed packed = pages.pack();
    // A page that fails to prepare leaves the open pack intact, so p0 and p2 end up in one item.
    EXPECT_EQ(titles(packed), QStringList{QStringLiteral("p0; p2")});
    EXPECT_EQ(packed.exclusions,
              (QList<Exclusion>{{QStringLiteral("p1"), PreparationError(PreparationError::Case::sensitiveText).errorDescription()}}));

    std::stop_source stop;
    int prepared = 0;
    // The second call both requests the stop and throws, as a preparation interrupted halfway
    // would. A CancellationError has to leave packLinking and must not become an exclusion like a
    // PreparationError.
    const Prepare cancelling = [&](const Project&, const CloudAssessmentPayload::Scope&, std::stop_token) {
        if (++prepared == 2) {
            stop.request_stop();
            throw CancellationError();
        }
        return recognition({100});
    };
    EXPECT_THROW(packLinking(Project{}, pages.sources, 20, cancelling, &CloudAssessmentPayload::combineRecognition,
                             stop.get_token()),
                 CancellationError);
    // The third page is never prepared: the job ends at the exception instead of going on with the
    // rest.
    EXPECT_EQ(prepared, 2);
}

// Anna and Bram with questions 1, 2 and 3: Anna's answer 2 is scored, Bram's 1 is not attempted.
struct Answers {
    Answers()
    {
        const int scan = b.scan(2);
        b.student(QStringLiteral("Anna"), b.pages(scan, {0}));
        b.student(QStringLiteral("Bram"), b.pages(scan, {1}));
        for (const char* q : {"1", "2", "3"})
            b.question(QString::fromLatin1(q), 3);
        // The scores are set by position, so Anna must be added before Bram.
        b.project.students[0].scores.insert(QStringLiteral("2"), 1);
        b.project.students[1].notAttempted = QSet<QString>{QStringLiteral("1")};
    }
    // Students form the outer loop and questions the inner one. The expected titles and scopes
    // below follow this order.
    QList<Answer> all() const
    {
        QList<Answer> answers;
        for (const Student& s : b.project.students)
            for (const Question& q : b.project.questions)
                answers.append({s, q});
        return answers;
    }
    // The scopes are recorded in call order and never cleared, so a test that inspects them should
    // run an Answers object once.
    Packed run(CloudAssessmentRun::Mode mode, qint64 bytes = 100)
    {
        const Prepare prepare = [this, bytes](const Project&, const CloudAssessmentPayload::Scope& scope, std::stop_token) {
            scopes.append(scope);
            return recognition({bytes});
        };
        return prepareAnswers(b.project, mode, all(), GradingMethod::additive, prepare);
    }
    test::ProjectBuilder b;
    QList<CloudAssessmentPayload::Scope> scopes;
};

TEST(CloudBatchPacking, GradingSkipsAnswersThatHaveAResult)
{
    Answers a;
    const Packed packed = a.run(CloudAssessmentRun::Mode::grading);
    EXPECT_EQ(titles(packed), (QStringList{QStringLiteral("Anna · Opgave 1"), QStringLiteral("Anna · Opgave 3"),
                                           QStringLiteral("Bram · Opgave 2"), QStringLiteral("Bram · Opgave 3")}));
    EXPECT_TRUE(packed.exclusions.isEmpty());
    // Six answers minus the two with a result leaves four. The scopes show that the skipped
    // answers were not even prepared. The assertion also guards the front() calls that follow.
    ASSERT_EQ(a.scopes.size(), 4);
    const auto* g = std::get_if<CloudAssessmentPayload::ScopeCase::Grading>(&a.scopes.front());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->target.studentID, a.b.project.students[0].id);
    EXPECT_EQ(g->target.questionNumber, QStringLiteral("1"));
    // The method passed to prepareAnswers arrives in the target both as the default and as the
    // chosen one.
    EXPECT_EQ(g->target.defaultGradingMethod, GradingMethod::additive);
    EXPECT_EQ(g->target.chosenMethod, GradingMethod::additive);
    ASSERT_TRUE(packed.items.front().grading);
    EXPECT_FALSE(packed.items.front().grading->secondCorrector);
    EXPECT_EQ(packed.items.front().grading->question.number, QStringLiteral("1"));
}

TEST(CloudBatchPacking, SecondCorrectorTakesOnlyAnswersWithPoints)
{
    Answers a;
    // Not attempted counts as a result of 0 points, so there is something to check. Together with
    // the four answers of the grading mode these two make up all six.
    const Packed packed = a.run(CloudAssessmentRun::Mode::secondCorrector);
    // Anna's scored answer 2 and Bram's not-attempted answer 1 (0 points).
    EXPECT_EQ(titles(packed), (QStringList{QStringLiteral("Anna · Opgave 2"), QStringLiteral("Bram · Opgave 1")}));
    EXPECT_TRUE(std::holds_alternative<CloudAssessmentPayload::ScopeCase::Reviewing>(a.scopes.front()));
    EXPECT_TRUE(packed.items.front().grading->secondCorrector);
}

TEST(CloudBatchPacking, GradingItemsStayUnderTheBatchCap)
{
    Answers a;
    // Four answers of 40 MiB each: the first two fit (80 MiB), the third and fourth would not.
    const Packed packed = a.run(CloudAssessmentRun::Mode::grading, 40 * MiB);
    // An item of 40 MiB is accepted here, so the limits of 10 MiB and 11,534,336 bytes for linking
    // do not apply to grading. A third item would bring the total to 120 MiB, over the cap of 96
    // MiB.
    EXPECT_EQ(packed.items.size(), 2);
    EXPECT_EQ(packed.exclusions, (QList<Exclusion>{{QStringLiteral("Bram · Opgave 2"), tooLarge},
                                                   {QStringLiteral("Bram · Opgave 3"), tooLarge}}));
}

} // namespace CloudBatchPackingTest
