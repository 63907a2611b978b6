// The prepared cloud batch: its digest, image count and usage estimate, and the staleness test
// of one prepared item against a changed project.
#include "tests/support/CloudBatchFixtures.h"
#include "tests/support/PdfBuilder.h"
#include "Platform/Crypto/Digest.h"
#include "Zervikon/CloudRun/CloudBatchPreparation.h"
#include "Zervikon/Model/Project.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zv;
using Source = CloudAssessmentPayload::Source;
using Mode = CloudAssessmentRun::Mode;

namespace {

// Gives the hash as hexadecimal text, 64 characters for the 32 bytes, which is the form digest()
// is compared in.
QString batchSha256(const QByteArray& bytes)
{
    return QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, bytes).toHex());
}

} // namespace

TEST(CloudBatchPreparation, TheDigestCoversTheItemsInOrderAndNotTheExclusions)
{
    test::BatchClass c;
    const CloudBatchPreparation empty;
    // A batch without items still has a digest, that of zero bytes, and not an empty string.
    EXPECT_EQ(empty.digest(), batchSha256({}));
    EXPECT_EQ(empty.imageCount(), 0);

    const CloudBatchPreparedItem a = test::gradingItem(c.project, c.anna(), "1");
    const CloudBatchPreparedItem b = test::gradingItem(c.project, c.bram(), "1");
    const CloudBatchPreparation ab({a, b}, {});
    // The hash runs over the approval digests of the items, joined with a slash and without one at
    // the end. Swapping or dropping an item therefore changes it.
    EXPECT_EQ(ab.digest(), batchSha256((a.prepared.approvalDigest() + "/" + b.prepared.approvalDigest()).toUtf8()));
    EXPECT_EQ(ab.digest().size(), 64);
    EXPECT_NE(CloudBatchPreparation({b, a}, {}).digest(), ab.digest());
    EXPECT_NE(CloudBatchPreparation({a}, {}).digest(), ab.digest());
    EXPECT_EQ(CloudBatchPreparation({a, b}, {CloudBatchExclusion("Cas · 1", "Geen regio.")}).digest(), ab.digest());
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(ab.imageCount(), 4); // a work crop and a solution page each
}

TEST(CloudBatchPreparation, TheEstimateCountsWorkCropsReferencesAndAGradingVolume)
{
    const CloudRecognitionEstimate none = CloudBatchPreparation().estimate(Mode::secondCorrector, 900);
    EXPECT_EQ(none.scanPages + none.croppedScanPages + none.referencePages + none.questions, 0);
    EXPECT_EQ(none.availableQuota, 900);
    // The grading volume depends on the mode and not on the items: even an empty batch has one in
    // this mode, filled with zeros.
    ASSERT_TRUE(none.grading);
    EXPECT_EQ(none.grading->answers + none.grading->answerFragments + none.grading->referenceFragments, 0);

    test::BatchClass c;
    CloudBatchPreparedItem item = test::gradingItem(c.project, c.anna(), "1");
    // Three work crops: half the page high (cropped), a little more (not), no location (not).
    CloudAssessmentPayload::Prepared& p = item.prepared;
    const QUuid first = p.payload.pages.front().id;
    // A height of exactly 0.5 still counts as cropped. The next image, at 0.5001, just misses it.
    p.locations[first].crop = QRectF(0, 0, 1, 0.5);
    CloudAssessmentPayload::Image taller = p.payload.pages.front();
    taller.id = QUuid::createUuid();
    p.payload.pages.append(taller);
    p.locations.insert(taller.id, {Source::student(c.page(1)), QRectF(0, 0, 1, 0.5001), QRectF(0, 0, 1, 0.5001)});
    CloudAssessmentPayload::Image unplaced = taller;
    unplaced.id = QUuid::createUuid();
    // This id has no entry in locations. Such an image must still count as a scan page, but it
    // cannot count as cropped.
    p.payload.pages.append(unplaced);
    // The linking item adds an exam page, which counts as a reference and not as a scan page. With
    // the solution page of the grading item that makes two references, and the scan pages stay at
    // three.
    const CloudBatchPreparation batch({item, test::linkingItem({Source::exam(0)})}, {});

    // All counts are the same in the three modes; only the presence of the grading part differs.
    // Its answer fragments equal the scan pages (3) and its reference fragments the reference
    // pages (2).
    for (const Mode mode : {Mode::linking, Mode::grading, Mode::secondCorrector}) {
        const CloudRecognitionEstimate e = batch.estimate(mode, 1234);
        EXPECT_EQ(e.scanPages, 3);
        EXPECT_EQ(e.croppedScanPages, 1);
        EXPECT_EQ(e.referencePages, 2);
        EXPECT_EQ(e.questions, 2);
        EXPECT_EQ(e.availableQuota, 1234);
        EXPECT_EQ(bool(e.grading), mode != Mode::linking);
        if (e.grading) {
            EXPECT_EQ(e.grading->answers, 2);
            EXPECT_EQ(e.grading->answerFragments, 3);
            EXPECT_EQ(e.grading->referenceFragments, 2);
        }
    }
}

TEST(CloudBatchPreparation, AnItemStaysCurrentOnlyWhileWhatItWasCutFromIsUnchanged)
{
    // One row is one edit to the project, with the expected outcome for both kinds of item.
    struct Row {
        const char* change;
        std::function<void(test::BatchClass&)> edit;
        bool grading; // whether Anna's grading item stays current
        bool linking; // whether a linking item over Anna's page 0 and the exam stays current
    };
    // The rows fall into three groups. Edits to shared project data make both items stale, even
    // when they do not touch Anna, such as renaming Bram. Edits to Anna's own answer 1 make only
    // the grading item stale. The order of the roster, the linking set order and a score for Bram
    // leave both current. The linking page order, unlike the set order, does count.
    const QList<Row> rows{
        {"nothing", [](test::BatchClass&) {}, true, true},
        {"student renamed", [](test::BatchClass& c) { c.bram().name = "Bram J."; }, false, false},
        {"roster reordered", [](test::BatchClass& c) { c.project.students.swapItemsAt(0, 1); }, true, true},
        {"unrelated question's maximum", [](test::BatchClass& c) { c.project.questions[1].maxPoints = 9; }, false, false},
        {"exercise replaced", [](test::BatchClass& c) { c.project.exercise = test::blankPdf(3); }, false, false},
        {"solution removed", [](test::BatchClass& c) { c.project.solution.reset(); }, false, false},
        {"scan renamed", [](test::BatchClass& c) { c.project.scans[0].name = "b.pdf"; }, false, false},
        {"class renamed", [](test::BatchClass& c) { c.project.className = "4c"; }, false, false},
        {"linking set order", [](test::BatchClass& c) { c.project.linkingSetOrder = QList<PageRef>{c.page(2)}; }, true, true},
        {"linking page order",
         [](test::BatchClass& c) { c.project.linkingPageOrder = QList<PageRef>{c.page(1), c.page(0)}; }, false, false},
        {"name region", [](test::BatchClass& c) { c.project.manualNameRegions = QMap<PageRef, QRectF>{{c.page(0), {0, 0, 0.5, 0.1}}}; }, false, false},
        {"scan bytes", [](test::BatchClass& c) { c.project.scans[0].setData(test::blankPdf(4, QSizeF(600, 842))); }, false, false},
        {"page 0 shared with Bram", [](test::BatchClass& c) { c.bram().pages.prepend(c.page(0)); }, false, false},
        {"name box recognised",
         [](test::BatchClass& c) { c.project.ocr[c.page(0)].examHeader = ExamPaperHeader{QRectF(0, 0, 0.4, 0.1), {}, {}}; },
         false, false},
        {"a mark placed", [](test::BatchClass& c) { c.anna().marks.append(test::mark("1", c.page(0))); }, false, true},
        {"a score typed", [](test::BatchClass& c) { c.anna().scores.insert("1", 2); }, false, true},
        {"not attempted", [](test::BatchClass& c) { c.anna().notAttempted = QSet<QString>{"1"}; }, false, true},
        {"method chosen",
         [](test::BatchClass& c) { c.anna().rememberGradingMethod(GradingMethod::additive, "1"); }, false, true},
        {"region moved", [](test::BatchClass& c) { c.link(c.anna(), "1", {{c.page(0), QRectF(0.05, 0.2, 0.9, 0.31)}}); },
         false, true},
        {"other answer graded", [](test::BatchClass& c) { c.bram().scores.insert("1", 1); }, true, true},
    };
    for (const Row& row : rows) {
        // Each row starts from a new class, so edits do not pile up from one row to the next.
        test::BatchClass c;
        // The snapshot is a copy and must be taken before the edit; otherwise both sides would
        // hold the change and nothing would look stale.
        const Project snapshot = c.project;
        const CloudBatchPreparedItem grading = test::gradingItem(snapshot, c.anna(), "1");
        // This item covers a student page and an exam page, so it notices changes to the scan as
        // well as to the exercise.
        const CloudBatchPreparedItem linking = test::linkingItem({Source::student(c.page(0)), Source::exam(1)});
        row.edit(c);
        EXPECT_EQ(CloudBatchPreparation::stillCurrent(grading, snapshot, c.project), row.grading) << row.change;
        EXPECT_EQ(CloudBatchPreparation::stillCurrent(linking, snapshot, c.project), row.linking) << row.change;
    }
}

TEST(CloudBatchPreparation, AnImageWithoutLocationOrAnAnswerWithoutRegionIsStale)
{
    test::BatchClass c;
    CloudBatchPreparedItem item = test::gradingItem(c.project, c.anna(), "1");
    // The unchanged item must be current first; without that, the refusals below would prove
    // nothing about the change each of them makes.
    ASSERT_TRUE(CloudBatchPreparation::stillCurrent(item, c.project, c.project));
    CloudBatchPreparedItem unplaced = item;
    // Only the location is removed and the image stays in the payload, so there is no longer a way
    // to tell where it was cut from.
    unplaced.prepared.locations.remove(unplaced.prepared.payload.pages.back().id);
    EXPECT_FALSE(CloudBatchPreparation::stillCurrent(unplaced, c.project, c.project));

    // Question 2 has no linked region: nothing to grade against.
    const CloudBatchPreparedItem unlinked = test::gradingItem(c.project, c.anna(), "2");
    // Both sides are the same project here, yet the answer is no: being current requires a linked
    // region and not just the absence of differences.
    EXPECT_FALSE(CloudBatchPreparation::stillCurrent(unlinked, c.project, c.project));

    // A student missing on either side.
    Project without = c.project;
    without.students.removeFirst();
    // The student is gone from the snapshot and the current project alike. Two equal lookups that
    // both find nothing must not pass for an unchanged answer.
    EXPECT_FALSE(CloudBatchPreparation::stillCurrent(item, without, without));
}
