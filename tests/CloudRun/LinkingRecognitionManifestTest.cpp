// The linking-batch manifest: opaque references, deduplicated images, the canonical body, the
// privacy approval digest with its re-validation, and the mapping of replies onto the pages.
#include "tests/support/CloudBatchFixtures.h"
#include "Platform/Crypto/Digest.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

#include <functional>

using namespace zv;
using Source = CloudAssessmentPayload::Source;
using Manifest = LinkingRecognitionManifest;
using ReplyStatus = LinkingRecognitionContract::Status;

namespace {

// Gives the case of a CloudAssessmentError, or nothing if the call succeeds, so a comparison with
// an expected case also fails when nothing was thrown. Other exception types pass through to the
// test framework.
std::optional<CloudAssessmentError::Case> manifestErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CloudAssessmentError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// A reply's proposal object: one outcome per (entry index, status, frames).
struct ReplyOutcome {
    // Index into the manifest's entries, not the position in the reply; the two may differ.
    int entry;
    const char* status;
    QJsonArray frames;
};

// Copies the job and image references from the given manifest, so the reply fits that manifest
// alone: references are random, and another manifest of the same batch refuses it. Each entry
// index must lie within the manifest's entries.
QByteArray replyTo(const Manifest& m, const QList<ReplyOutcome>& outcomes)
{
    QJsonArray list;
    for (const ReplyOutcome& o : outcomes) {
        const Manifest::WireImage& image = m.entries()[o.entry].wire;
        list.append(QJsonObject{{"sourceRef", image.sourceRef},
                                {"documentRole", LinkingRecognitionContract::rawValue(image.documentRole)},
                                {"logicalPageRef", image.logicalPageRef},
                                {"status", o.status},
                                {"frames", o.frames}});
    }
    return QJsonDocument(QJsonObject{{"schemaVersion", 1}, {"jobRef", m.jobRef()}, {"outcomes", list}})
        .toJson(QJsonDocument::Compact);
}

// The rectangle is in fractions of the image as sent, which means of its crop. A reference or
// label that isn't given leaves its key out of the object; no null is written.
QJsonObject frameOf(QRectF r, std::optional<QString> ref, std::optional<QString> label = std::nullopt,
                    bool needsReview = false)
{
    QJsonObject f{{"rect", QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}}},
                  {"needsReview", needsReview}};
    if (ref)
        f.insert("exerciseRef", *ref);
    if (label)
        f.insert("suggestedExerciseLabel", *label);
    return f;
}

// Looks up the map from value to key, since the references are random and a test can't know them
// beforehand. An unknown number gives an empty string; if a number repeats, the first match is
// returned.
QString refOf(const Manifest& m, const QString& number)
{
    for (auto it = m.questionRefs().cbegin(); it != m.questionRefs().cend(); ++it)
        if (it.value() == number)
            return it.key();
    return {};
}

} // namespace

TEST(LinkingRecognitionManifest, OnlyLinkingItemsWithPlacedImagesMakeAManifest)
{
    test::BatchClass c;
    const auto linking = test::linkingItem({Source::exam(0)});
    EXPECT_EQ(manifestErrorOf([&] { Manifest(CloudBatchPreparation(), c.project); }),
              CloudAssessmentError::Case::invalidResponse);
    // One grading item is enough to refuse the whole batch; it is not dropped in favour of the
    // linking item.
    EXPECT_EQ(manifestErrorOf([&] {
                  Manifest(CloudBatchPreparation({linking, test::gradingItem(c.project, c.anna(), "1")}, {}), c.project);
              }),
              CloudAssessmentError::Case::invalidResponse);
    auto unplaced = linking;
    // The images stay in the payload but no longer have a page and crop, so a reply about them
    // could not be mapped back.
    unplaced.prepared.locations.clear();
    EXPECT_EQ(manifestErrorOf([&] { Manifest(CloudBatchPreparation({unplaced}, {}), c.project); }),
              CloudAssessmentError::Case::invalidResponse);
    EXPECT_FALSE(Manifest(CloudBatchPreparation({linking}, {}), c.project).isSyntheticFixture());
    // The flag comes from the project and not from the batch: the same item gives a different
    // answer once the project is marked.
    c.project.cloudTrialFixture = true;
    EXPECT_TRUE(Manifest(CloudBatchPreparation({linking}, {}), c.project).isSyntheticFixture());
}

TEST(LinkingRecognitionManifest, ReferencesAreFreshRandomAndNeverRepeat)
{
    test::BatchClass c;
    const CloudBatchPreparation batch({test::linkingItem({Source::student(c.page(0)), Source::student(c.page(1)),
                                                          Source::exam(0), Source::solution(0)})},
                                      {});
    const QRegularExpression upperUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    // Kept outside the loop, so a reference that returns in the second manifest of the same batch
    // counts as a repeat as well.
    QSet<QString> seen;
    const auto take = [&](const QString& ref) {
        EXPECT_TRUE(upperUuid.match(ref).hasMatch()) << ref.toStdString();
        EXPECT_FALSE(seen.contains(ref)) << "repeated " << ref.toStdString();
        seen.insert(ref);
    };
    for (int round = 0; round < 2; ++round) {
        const Manifest m(batch, c.project);
        take(m.jobRef());
        for (auto it = m.questionRefs().cbegin(); it != m.questionRefs().cend(); ++it)
            take(it.key());
        for (const Manifest::Entry& e : m.entries()) {
            take(e.wire.sourceRef);
            take(e.wire.logicalPageRef);
        }
        EXPECT_EQ(m.imageCount(), 4);
    }
    // Each round takes one job reference, two question references and two for each of the four
    // images, 11 in all, so two rounds give 22 distinct values.
    EXPECT_EQ(seen.size(), 2 * (1 + 2 + 8));
}

TEST(LinkingRecognitionManifest, TheBodyIsCanonicalWithLabelsLoweredAndImagesOnceEach)
{
    test::BatchClass c;
    // Labels are trimmed and lowered: this one becomes "2a", and the next, a no-break space and a
    // tab, becomes an empty label but keeps its question.
    c.project.questions[0].number = " 2A ";
    c.project.questions[1].number = "\u00a0\t";
    // Two more questions share the number "1" under different ids. Questions are not merged by
    // label, so both appear in the body with a reference of their own.
    Question again = c.project.questions[0];
    again.id = QUuid::createUuid();
    again.number = "1";
    Question twice = again;
    twice.id = QUuid::createUuid();
    c.project.questions << again << twice;

    // The same exam page twice with the same crop and bytes is one image; another crop is another.
    auto first = test::linkingItem({Source::student(c.page(0)), Source::exam(0)});
    auto second = test::linkingItem({Source::exam(0)});
    // The items are prepared separately, so the bytes are copied to make the second exam image
    // equal to the first. In the third item only the crop then differs.
    second.prepared.payload.pages[0].data = first.prepared.payload.pages[1].data;
    auto third = test::linkingItem({Source::exam(0)});
    third.prepared.payload.pages[0].data = first.prepared.payload.pages[1].data;
    third.prepared.locations[third.prepared.payload.pages[0].id].crop = QRectF(0, 0, 1, 0.5);
    const Manifest m(CloudBatchPreparation({first, second, third}, {}), c.project);
    // Four images go in and three come out. The exam image of the second item falls together with
    // the first item's, and the entry keeps the id of the one met first.
    ASSERT_EQ(m.imageCount(), 3);
    EXPECT_EQ(m.entries()[0].id, first.prepared.payload.pages[0].id);
    EXPECT_EQ(m.entries()[1].id, first.prepared.payload.pages[1].id);
    EXPECT_EQ(m.entries()[2].id, third.prepared.payload.pages[0].id);

    const QByteArray body = m.wire().encoded();
    // Checked on the raw bytes, because the order of the keys matters here and a parsed object
    // would no longer show it.
    EXPECT_TRUE(body.startsWith("{\"images\":[{\"dataBase64\":\"")) << body.left(40).toStdString();
    EXPECT_FALSE(body.contains("privacyReview"));
    // Holds only because the labels are trimmed too; neither base64 nor the references contain a
    // space.
    EXPECT_FALSE(body.contains(' ')) << "compact";
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    // QJsonObject returns its keys sorted whatever their order in the text, so this checks which
    // keys there are.
    EXPECT_EQ(json.keys(), (QStringList{"images", "jobRef", "questions", "schemaVersion"}));
    EXPECT_EQ(json["schemaVersion"].toInt(), 1);
    const QJsonArray images = json["images"].toArray();
    ASSERT_EQ(images.size(), 3);
    const QJsonObject image = images[0].toObject();
    EXPECT_EQ(image["documentRole"].toString(), "student_work");
    EXPECT_EQ(images[1].toObject()["documentRole"].toString(), "exam_questions");
    EXPECT_EQ(image["mimeType"].toString(), "image/png");
    EXPECT_EQ(image["width"].toInt(), 8);
    EXPECT_EQ(QByteArray::fromBase64(image["dataBase64"].toString().toLatin1()), first.prepared.payload.pages[0].data);
    // The hash is taken over the image bytes, not over their base64 text.
    EXPECT_EQ(image["pageContentHash"].toString(),
              QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, first.prepared.payload.pages[0].data).toHex()));

    QStringList refs, labels;
    for (const auto& q : json["questions"].toArray()) {
        refs << q.toObject()["exerciseRef"].toString();
        labels << q.toObject()["label"].toString();
    }
    // The references are random, so the expected order can't be written down; a sorted copy stands
    // for it. The labels follow that random order and are sorted before they are compared.
    QStringList sorted = refs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(refs, sorted) << "ordered by reference, not by project order";
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"", "1", "1", "2a"}));
    EXPECT_EQ(m.wire().encoded(), body) << "deterministic";

    // Without questions the key is still there.
    Project none = c.project;
    none.questions.clear();
    EXPECT_TRUE(Manifest(CloudBatchPreparation({second}, {}), none).wire().encoded().contains("\"questions\":[]"));
}

TEST(LinkingRecognitionManifest, TheApprovalDigestIsByteStableAndBindsTheCurrentProject)
{
    test::BatchClass c;
    const CloudBatchPreparation batch({test::linkingItem({Source::student(c.page(0)), Source::exam(1)})}, {});
    const Manifest m(batch, c.project);

    using PrepCase = CloudAssessmentPayload::PreparationError::Case;
    try {
        // Approval needs an explicit confirmation. Without it there is a PreparationError, a
        // different type from the CloudAssessmentError that a changed project gives.
        m.approve(false, c.project);
        ADD_FAILURE() << "approved without confirmation";
    } catch (const CloudAssessmentPayload::PreparationError& e) {
        EXPECT_EQ(e.errorCase(), PrepCase::reviewRequired);
    }
    // Approving twice has to give the same bytes, as the references are drawn once, when the
    // manifest is made. Either approval then validates.
    const Manifest::Approved a = m.approve(true, c.project);
    const Manifest::Approved b = m.approve(true, c.project);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.privacyApprovalDigest, b.privacyApprovalDigest);
    // The digest covers the approval text and not the JSON body, so it can be put into the body
    // without having to cover itself.
    EXPECT_EQ(a.privacyApprovalDigest,
              QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, m.approvalText().toUtf8()).toHex()));
    EXPECT_NO_THROW(m.validate(a, c.project));
    EXPECT_NO_THROW(m.validate(b, c.project));
    const QJsonObject review = QJsonDocument::fromJson(a.data).object()["privacyReview"].toObject();
    EXPECT_EQ(review["payloadDigest"].toString(), a.privacyApprovalDigest);
    EXPECT_EQ(review["version"].toInt(), 1);

    // The text: version, job, questions by reference, images by source reference; one line each.
    const QStringList lines = m.approvalText().split('\n');
    // Two header lines, two questions, two images and the empty piece that split leaves after the
    // last line break.
    ASSERT_EQ(lines.size(), 2 + 2 + 2 + 1);
    EXPECT_EQ(lines[0], "zervikon-linking-v1");
    EXPECT_EQ(lines[1], m.jobRef());
    EXPECT_TRUE(lines[2].startsWith("question:") && lines[2] < lines[3]);
    EXPECT_EQ(lines.back(), "");
    QList<const Manifest::Entry*> bySource{&m.entries()[0], &m.entries()[1]};
    std::sort(bySource.begin(), bySource.end(),
              [](const Manifest::Entry* x, const Manifest::Entry* y) { return x->wire.sourceRef < y->wire.sourceRef; });
    const Manifest::WireImage& w = bySource[0]->wire;
    // Fields are joined by a bar in a fixed order; 8 and 6 are the width and height of the test
    // image. A change to order or format changes the digest.
    EXPECT_EQ(lines[4], QStringList({w.sourceRef, w.logicalPageRef, LinkingRecognitionContract::rawValue(w.documentRole),
                                     "8", "6", w.pageContentHash, "image/png"})
                            .join('|'));

    // Another manifest of the same batch has other references: its approval does not fit this one.
    const Manifest other(batch, c.project);
    // The other approval is valid for its own manifest, since the project is unchanged; it fails
    // here because its references belong to another job.
    EXPECT_EQ(manifestErrorOf([&] { m.validate(other.approve(true, c.project), c.project); }),
              CloudAssessmentError::Case::projectChanged);
    // A change to a page the images were made from.
    c.anna().pages.removeAll(c.page(0));
    EXPECT_EQ(manifestErrorOf([&] { m.approve(true, c.project); }), CloudAssessmentError::Case::projectChanged);
    EXPECT_EQ(manifestErrorOf([&] { m.validate(a, c.project); }), CloudAssessmentError::Case::projectChanged);
}

TEST(LinkingRecognitionManifest, RepliesMapOntoThePagesWithOneOutcomePerImage)
{
    test::BatchClass c;
    auto item = test::linkingItem({Source::student(c.page(0)), Source::exam(1), Source::student(c.page(2))});
    const QUuid cropped = item.prepared.payload.pages[2].id;
    // The third image shows the lower left quarter of its page, so its frames have to be scaled by
    // half and moved down by 0.5.
    item.prepared.locations[cropped].crop = QRectF(0, 0.5, 0.5, 0.5);
    const Manifest m(CloudBatchPreparation({item}, {}), c.project);
    const QString q1 = refOf(m, "1");

    // Nothing answered: every image failed as missing, no proposals.
    const QByteArray empty = replyTo(m, {});
    // An image that the reply leaves out still gets an outcome, in the order of the entries, so
    // each image is accounted for even if the service answers nothing.
    const auto missing = m.outcomes(empty);
    ASSERT_EQ(missing.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(missing[i].id, m.entries()[i].id);
        EXPECT_EQ(missing[i].status, ReplyStatus::failed);
        EXPECT_EQ(missing[i].errorCode, QString("missing_outcome"));
    }
    EXPECT_TRUE(m.proposals(empty).isEmpty());

    // The outcomes come in the order 2, 1, 0, and the results below keep that order. Entry 2
    // repeats one frame, so five frames give four proposals.
    const QByteArray reply = replyTo(
        m, {{2, "completed", {frameOf({0.5, 0.2, 0.5, 0.4}, q1), frameOf({0.5, 0.2, 0.5, 0.4}, q1)}},
            {1, "needs_review", {frameOf({0, 0, 1, 1}, q1)}},
            {0, "completed", {frameOf({0.1, 0.1, 0.3, 0.3}, std::nullopt, "3b"), frameOf({0.1, 0.5, 0.3, 0.3}, q1)}}});
    const auto outcomes = m.outcomes(reply);
    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0].source, Source::student(c.page(2)));
    EXPECT_EQ(outcomes[1].status, ReplyStatus::needsReview);
    EXPECT_EQ(outcomes[2].id, m.entries()[0].id);

    const auto proposals = m.proposals(reply);
    ASSERT_EQ(proposals.size(), 4) << "the repeated frame is one";
    // Mapped into the crop: the right edge of the image is the crop's right edge.
    EXPECT_EQ(proposals[0].source, Source::student(c.page(2)));
    // x is 0.5 * 0.5 = 0.25, y is 0.5 + 0.2 * 0.5 = 0.6, and the size is halved to 0.25 by 0.2.
    // The right edge lands on 0.5, where the crop ends.
    EXPECT_EQ(proposals[0].bounds, QRectF(0.25, 0.6, 0.25, 0.2));
    EXPECT_EQ(proposals[0].questionNumber, QString("1"));
    EXPECT_FALSE(proposals[0].needsReview);
    // The frame itself doesn't ask for review; the status of its outcome carries over to the
    // proposal.
    EXPECT_TRUE(proposals[1].needsReview) << "its outcome needs review";
    EXPECT_EQ(proposals[1].bounds, QRectF(0, 0, 1, 1));
    // Without a reference the frame belongs to no question yet. The suggested label is kept apart
    // from the question number, and the proposal needs review although its outcome was completed.
    EXPECT_FALSE(proposals[2].questionNumber);
    EXPECT_EQ(proposals[2].suggestedLabel, QString("3b"));
    EXPECT_TRUE(proposals[2].needsReview) << "no exercise reference";
    EXPECT_FALSE(proposals[3].needsReview);

    // A reply for another job is refused by the contract; nothing is mapped.
    Manifest other(CloudBatchPreparation({item}, {}), c.project);
    EXPECT_THROW(other.proposals(reply), LinkingRecognitionContract::Invalid);
    EXPECT_THROW(other.outcomes(reply), LinkingRecognitionContract::Invalid);
}
