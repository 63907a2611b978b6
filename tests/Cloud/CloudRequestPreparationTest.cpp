// Request preparation over the booklet class with scripted text readers: scopes to pieces and
// their order, the question labels, the private top half of a page, the screens (text, barcodes,
// name regions, review comments), the size limits, cancellation and the sealed request.
#include "Platform/Crypto/Digest.h"
#include "Platform/Tasks/Cancellation.h"
#include "Zervikon/Cloud/CloudRequestPreparation.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/PreparationFixtures.h"
#include "tests/support/ProjectBuilder.h"

#include <QImage>

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace CloudAssessmentPayload;
using PrepCase = PreparationError::Case;

// Reads nothing on any image, so a refusal in a test that uses it has a cause other than text
// found on the page.
const TextReader noText = [](const QImage&) { return QList<PDFTextBox>{}; };

// Runs the whole preparation and drops the result, so nullopt means that the scope would be sent.
// Other exceptions, CancellationError among them, pass through.
std::optional<PrepCase> preparationFailure(const Project& project, const Scope& scope, const TextReader& reader = noText)
{
    try {
        prepare(project, scope, reader);
    } catch (const PreparationError& e) {
        return e.errorCase();
    }
    return std::nullopt;
}

// The pages go into a set, so the order in which a test lists them is lost and the order of the
// images has to come from the preparation.
Scope linkingOf(QList<PageRef> pages) { return ScopeCase::Linking{QSet<PageRef>(pages.cbegin(), pages.cend())}; }
// The target's own method is always deductive here; chosen stands for a choice made for this one
// request and may be left out.
Scope gradingOf(const Student& s, const QString& question, std::optional<GradingMethod> chosen = std::nullopt)
{
    return ScopeCase::Grading{GradeTarget{s.id, question, GradingMethod::deductive, chosen}};
}
Scope reviewingOf(const Student& s, const QString& question)
{
    return ScopeCase::Reviewing{GradeTarget{s.id, question, GradingMethod::deductive, std::nullopt}};
}

// The payload's images carry just an id. The local location leads from that id back to the source,
// which lets the tests check the order of what is sent.
QList<Source> sentSources(const Prepared& p)
{
    QList<Source> sources;
    for (const Image& image : p.payload.pages)
        sources.append(p.localLocation(image.id)->source);
    return sources;
}

// Any pixel far redder than green: the magenta correction ink, on the blank pages of the class.
bool showsCorrectionInk(const QImage& bitmap)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        // The cast reads four bytes for each pixel, so the function fits 32-bit images only.
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            if (qRed(line[x]) - qGreen(line[x]) > 60)
                return true;
    }
    return false;
}

// Whole rendered pages of the booklet class are 1131 × 1600 pixels.
bool isWholePage(const QImage& bitmap) { return bitmap.size() == QSize(1131, 1600); }

TEST(CloudRequestPreparation, LinkingSendsTheSetsPagesTheFrontsLowerHalfAndTheReferences)
{
    const test::BookletClass c = test::bookletClass(2);
    test::ScriptedTextReader reader;
    // The pages are listed as 3, 0, 1, 2 and must come out as 0, 1, 2, 3.
    const Prepared p = prepare(c.project, linkingOf({c.page(1, 3), c.page(1, 0), c.page(1, 1), c.page(1, 2)}), reader.reader());
    const Request& r = p.payload;
    EXPECT_EQ(r.kind, Kind::linkQuestions);
    EXPECT_EQ(r.schemaVersion, 1);
    EXPECT_EQ(r.questions, (QList<ExpectedQuestion>{{"1", 3}, {"2a", 4}, {"2b", 2}, {"3", 5}}));
    EXPECT_FALSE(r.additive || r.priorCorrection || r.privacyReview);
    EXPECT_EQ(sentSources(p), (QList<Source>{Source::student(c.page(1, 0)), Source::student(c.page(1, 1)),
                                             Source::student(c.page(1, 2)), Source::student(c.page(1, 3)), Source::solution(0),
                                             Source::solution(1), Source::exam(0), Source::exam(1)}))
        << "the set in its order, then the solution, then the exercise";

    // The four pages of work share one group because they form one set; the six-page-long rest of
    // the checks below relies on this id.
    const std::optional<QUuid> group = r.pages[0].groupID;
    ASSERT_TRUE(group);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.pages[i].groupID, i < 4 ? group : std::nullopt) << i;
        EXPECT_EQ(r.pages[i].role, i < 4 ? Role::work : i < 6 ? Role::solution : Role::exam) << i;
        EXPECT_EQ(p.textBoxes.contains(r.pages[i].id), i < 4) << "text boxes only for student work";
        // The bytes are decoded again to show that the stated width and height are those of the
        // PNG itself.
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(r.pages[i].data, "PNG")) << i;
        EXPECT_EQ(decoded.size(), QSize(int(r.pages[i].width), int(r.pages[i].height))) << i;
        EXPECT_EQ(r.pages[i].mimeType, QStringLiteral("image/png"));
    }
    // The location keeps two crops: the one asked for, here the whole page, and the one really
    // sent. A caller that maps positions back to the page needs the second.
    const LocalImageLocation front = *p.localLocation(r.pages[0].id);
    EXPECT_EQ(front.crop, QRectF(0, 0.5, 1, 0.5)) << "the front of a confirmed sheet is sent as its lower half";
    EXPECT_EQ(front.requestedCrop, QRectF(0, 0, 1, 1));
    // Half of a page 1600 pixels high, at the full width.
    EXPECT_EQ(QSize(int(r.pages[0].width), int(r.pages[0].height)), QSize(1131, 800));
    EXPECT_EQ(p.localLocation(r.pages[1].id)->crop, QRectF(0, 0, 1, 1)) << "a later page of the sheet is sent whole";
    EXPECT_EQ(p.localLocation(r.pages[6].id)->requestedCrop, QRectF(0.1, 0.2, 0.8, 0.6)) << "the union of the frames on page 1";
    // Rounding to whole pixels goes inward, so no strip outside the requested frame is sent.
    EXPECT_TRUE(QRectF(0.1, 0.2, 0.8, 0.6).contains(p.localLocation(r.pages[6].id)->crop)) << "rounded inward";
    EXPECT_EQ(p.questionLabels.value("2a"), QStringLiteral("2a"));
    // The count is 4 + 1 + 4. The front needs two readings because the text found on the whole
    // page does not describe the half that is sent.
    EXPECT_FALSE(p.isSyntheticFixture);
    // Four pages read once each, the front's half again, and the four reference pieces.
    EXPECT_EQ(*reader.calls, 9);

    // Sealed once: the digest covers the canonical bytes, and a changed copy is written anew.
    const QByteArray bytes = p.canonicalPayload();
    EXPECT_EQ(bytes, r.canonicalJSON());
    EXPECT_EQ(p.approvalDigest(),
              QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, bytes).toHex()));
    Prepared changed = p;
    // Writing to the copied bytes detaches them from the original, so p keeps its own data and its
    // digest while the copy's digest must follow the change.
    changed.payload.pages[3].data[40] = char(changed.payload.pages[3].data[40] ^ 1);
    EXPECT_NE(changed.approvalDigest(), p.approvalDigest());
    EXPECT_EQ(changed.approvalDigest(),
              QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, changed.payload.canonicalJSON()).toHex()));

    const Prepared again = prepare(c.project, linkingOf({c.page(1, 1)}), noText);
    // The request id is new for each preparation and is part of the digested bytes, so equal
    // material still gives a different digest.
    EXPECT_NE(again.payload.requestID, r.requestID);
    EXPECT_NE(again.approvalDigest(), prepare(c.project, linkingOf({c.page(1, 1)}), noText).approvalDigest())
        << "two preparations of the same material never share a digest";
}

TEST(CloudRequestPreparation, RefusesLinkingSelectionsOutsideOnePupilsSets)
{
    // Linking without a set means all pages of the project, which is not the same as the empty set
    // further down. In an empty project both come to nothing to send.
    EXPECT_EQ(preparationFailure(Project{}, ScopeCase::Linking{}), PrepCase::emptyScope);
    EXPECT_EQ(preparationFailure(test::bookletClass(7).project, ScopeCase::Linking{}), PrepCase::limitExceeded) << "28 pages";
    // Six pupils give 24 pages, which just pass; two solution pages and two exercise pages bring
    // the images to 28.
    EXPECT_EQ(preparationFailure(test::bookletClass(6).project, ScopeCase::Linking{}), PrepCase::limitExceeded)
        << "24 pages pass, but with the reference pieces there are more than 24 images";

    test::BookletClass c = test::bookletClass(2);
    EXPECT_EQ(preparationFailure(c.project, linkingOf({})), PrepCase::emptyScope);
    // The scan exists but has no such page.
    EXPECT_EQ(preparationFailure(c.project, linkingOf({PageRef{c.project.scans[0].id, 99}})), PrepCase::unavailableImage);

    // A page of pupil 0's booklet given to pupil 1: the set is no longer one pupil's, even for an
    // unselected page.
    Project moved = c.project;
    // The page is taken from the first pupil before the second receives it, so it has one owner
    // throughout and the refusal is due to the split set alone.
    QList<PageRef> first = moved.students[0].pages;
    first.removeAll(c.page(0, 3));
    moved.students[0].setPages(first);
    moved.students[1].setPages(moved.students[1].pages + QList<PageRef>{c.page(0, 3)});
    EXPECT_EQ(preparationFailure(moved, linkingOf({c.page(0, 0)})), PrepCase::unassignedPages);
    // The receiving pupil's own booklet is still whole. Owning a stray page from another set does
    // not block linking it.
    EXPECT_EQ(preparationFailure(moved, linkingOf({c.page(1, 0)})), std::nullopt);

    // Pages of a set that nobody owns are refused with the same case as pages shared by two
    // pupils.
    Project unowned = c.project;
    unowned.students[0].setPages({});
    EXPECT_EQ(preparationFailure(unowned, linkingOf({c.page(0, 1)})), PrepCase::unassignedPages);
}

TEST(CloudRequestPreparation, RecognitionSendsItsSourcesWholeInKeyOrder)
{
    test::BookletClass c = test::bookletClass(1);
    c.project.questions.clear();
    // Given as a set, so the order sent comes from the keys: exam before solution before work.
    const Scope scope = ScopeCase::RecognitionSources{{Source::solution(0), Source::student(c.page(0, 1)), Source::exam(1)}};
    const Prepared p = prepare(c.project, scope, noText);
    EXPECT_EQ(sentSources(p), (QList<Source>{Source::exam(1), Source::solution(0), Source::student(c.page(0, 1))}));
    EXPECT_TRUE(p.payload.questions.isEmpty()) << "a recognition request may have no questions";
    for (const Image& image : p.payload.pages)
        EXPECT_FALSE(image.groupID);

    // The id is written in capitals without braces and the page with eight digits. The padding
    // makes text order equal to page order: without it "12" would sort before "2".
    EXPECT_EQ(sourceKey(Source::student(PageRef{QUuid::fromString(QStringLiteral("{0c10d000-0000-4000-8000-00000000b001}")), 3})),
              QStringLiteral("work/0C10D000-0000-4000-8000-00000000B001/00000003"));
    EXPECT_EQ(sourceKey(Source::exam(12)), QStringLiteral("exam/00000012"));
    EXPECT_EQ(sourceKey(Source::solution(0)), QStringLiteral("solution/00000000"));

    EXPECT_EQ(preparationFailure(c.project, ScopeCase::RecognitionSources{}), PrepCase::emptyScope);
    // The exercise has two pages, so most of these sources do not exist. That limitExceeded is
    // still the answer shows that the count is checked before the pages are opened.
    QSet<Source> many;
    for (int i = 0; i < 25; ++i)
        many.insert(Source::exam(i));
    EXPECT_EQ(preparationFailure(c.project, ScopeCase::RecognitionSources{many}), PrepCase::limitExceeded);
    // Recognition too takes a pupil's page only while it belongs to somebody.
    Project unowned = c.project;
    unowned.students.clear();
    EXPECT_EQ(preparationFailure(unowned, ScopeCase::RecognitionSources{{Source::student(c.page(0, 1))}}),
              PrepCase::unassignedPages);
}

TEST(CloudRequestPreparation, SendsQuestionNumbersInTheirNormalForm)
{
    test::BookletClass c = test::bookletClass(1);
    // Blanks and line ends are dropped and letters lowered before the label is sent, giving "3a".
    c.project.questions[1].number = QStringLiteral(" 3A\n");
    const Prepared p = prepare(c.project, linkingOf({c.page(0, 1)}), noText);
    EXPECT_EQ(p.payload.questions[1], (ExpectedQuestion{"3a", 4}));
    EXPECT_EQ(p.localQuestionNumber("3a"), QStringLiteral(" 3A\n")) << "mapped back to the label as stored";

    // In order: five digits, two letters, a dot, an empty label, and a good label with too many or
    // negative points. Labels and points share one error case.
    const QList<std::pair<QString, qint64>> refused = {{"12345", 3}, {"3ab", 3}, {"3.1", 3}, {"", 3}, {"2", 101}, {"2", -1}};
    for (const auto& [label, points] : refused) {
        Project bad = c.project;
        bad.questions[0].number = label;
        bad.questions[0].maxPoints = points;
        EXPECT_EQ(preparationFailure(bad, linkingOf({c.page(0, 1)})), PrepCase::questionLabels) << label.toStdString();
    }
    // The labels differ as stored but are both "2a" once normalised, and an answer for "2a" could
    // not be mapped back to one question.
    Project twice = c.project;
    twice.questions[0].number = QStringLiteral("2A");
    twice.questions[1].number = QStringLiteral("2a");
    EXPECT_EQ(preparationFailure(twice, linkingOf({c.page(0, 1)})), PrepCase::questionLabels);
    Project none = c.project;
    none.questions.clear();
    EXPECT_EQ(preparationFailure(none, linkingOf({c.page(0, 1)})), PrepCase::questionLabels);
    // The added labels run from 100 to 220 and are each acceptable, so it is their number that is
    // refused.
    Project tooMany = c.project;
    for (int i = 0; i < 121; ++i)
        tooMany.questions.append(test::question(QString::number(100 + i), 1));
    EXPECT_EQ(preparationFailure(tooMany, linkingOf({c.page(0, 1)})), PrepCase::questionLabels);
}

TEST(CloudRequestPreparation, GradingSendsTheAnswersPartsAndOnlyItsLowerHalfOnAPrivatePage)
{
    test::BookletClass c = test::bookletClass(1);
    const Student& s = c.pupil(0);
    const Prepared three = prepare(c.project, gradingOf(s, "3"), noText);
    EXPECT_EQ(three.payload.kind, Kind::gradeQuestion);
    EXPECT_EQ(three.payload.questions, (QList<ExpectedQuestion>{{"3", 5}}));
    // The two parts of the answer come first, then the whole solution, then just the exercise page
    // with this question's frame.
    EXPECT_EQ(sentSources(three), (QList<Source>{Source::student(c.page(0, 2)), Source::student(c.page(0, 3)),
                                                 Source::solution(0), Source::solution(1), Source::exam(1)}));
    EXPECT_TRUE(three.payload.pages[0].groupID);
    EXPECT_EQ(three.payload.pages[0].groupID, three.payload.pages[1].groupID) << "one answer, one group";
    const LocalImageLocation part = *three.localLocation(three.payload.pages[1].id);
    EXPECT_EQ(part.requestedCrop, test::frameOf3b) << "a later page of the sheet keeps its frame";
    EXPECT_TRUE(test::frameOf3b.contains(part.crop));
    // Inward rounding costs less than a pixel on each side, so less than two pixels of 1131 in
    // all.
    EXPECT_LT(test::frameOf3b.width() - part.crop.width(), 2.0 / 1131);
    EXPECT_FALSE(three.payload.additive);
    // For the deductive method the field is left out of the JSON and not written as false;
    // choosing that method explicitly makes no difference.
    EXPECT_FALSE(three.payload.canonicalJSON().contains("\"additive\""));
    EXPECT_FALSE(prepare(c.project, gradingOf(s, "3", GradingMethod::deductive), noText).payload.additive);
    // The choice for the request wins over the target's own method, which is deductive here.
    EXPECT_EQ(prepare(c.project, gradingOf(s, "3", GradingMethod::additive), noText).payload.additive, true);

    // On the sheet's front the answer must start in the lower half.
    EXPECT_EQ(preparationFailure(c.project, gradingOf(s, "1")), std::nullopt);
    Project high = c.project;
    // The frame starts at 0.4, above the middle of the front. It is refused and not trimmed,
    // because cutting it at 0.5 would send only part of the answer.
    high.students[0].questionBoundaryOverrides->insert(
        "1", QuestionBoundaryOverride{.fragments = QMap<PageRef, QRectF>{{c.page(0, 0), QRectF(0.08, 0.4, 0.84, 0.3)}}});
    EXPECT_EQ(preparationFailure(high, gradingOf(s, "1")), PrepCase::answerInPrivateArea);
    EXPECT_EQ(preparationFailure(high, reviewingOf(s, "1")), PrepCase::missingCorrection) << "ungraded comes first";

    // An unknown pupil, an unknown question and an answer without linked frames end in the same
    // case.
    EXPECT_EQ(preparationFailure(c.project, gradingOf(test::student("Onbekend"), "3")), PrepCase::missingAnswer);
    EXPECT_EQ(preparationFailure(c.project, gradingOf(s, "7")), PrepCase::missingAnswer);
    Project unlinked = c.project;
    unlinked.students[0].questionBoundaryOverrides->remove("2b");
    EXPECT_EQ(preparationFailure(unlinked, gradingOf(s, "2b")), PrepCase::missingAnswer);
    Project noSolution = c.project;
    noSolution.solution.reset();
    EXPECT_EQ(preparationFailure(noSolution, gradingOf(s, "3")), PrepCase::missingSolution);
}

TEST(CloudRequestPreparation, ReviewingSendsThePriorCorrectionDrawnOverTheCrops)
{
    test::BookletClass c = test::bookletClass(1);
    // A reference, so the edits below change the project that is prepared. The copies handed to
    // the scope helpers matter only for their id.
    Student& s = c.project.students[0];
    // A question marked as not attempted counts as corrected even without a score, and the score
    // is then written as null.
    s.notAttempted = QSet<QString>{"2b"};
    s.scores.insert("3", 4);
    ErrorMark strike = ErrorMark::create("3", c.page(0, 3), 0.5, 0.2);
    strike.comment = QStringLiteral("reken na");
    s.marks = {strike};

    const Prepared none = prepare(c.project, reviewingOf(s, "2b"), noText);
    EXPECT_EQ(none.payload.kind, Kind::reviewQuestion);
    EXPECT_TRUE(none.payload.canonicalJSON().contains("\"priorCorrection\":{\"notAttempted\":true,\"score\":null}"));

    test::ScriptedTextReader reader;
    // Reading nothing on any image, this reader serves to count calls: the crops are read once
    // plain and once with the correction drawn on them.
    const Prepared graded = prepare(c.project, reviewingOf(s, "3"), reader.reader());
    EXPECT_EQ(graded.payload.priorCorrection, (PriorCorrection{4, false}));
    const Prepared plain = prepare(c.project, gradingOf(s, "3"), noText);
    EXPECT_NE(graded.payload.pages[1].data, plain.payload.pages[1].data) << "the mark is drawn over the crop";
    // The overlay is drawn onto the crop and does not enlarge it, so the composite has the size of
    // the piece used for grading.
    EXPECT_EQ(graded.payload.pages[1].width, plain.payload.pages[1].width);
    // Two pages, two crops, two composites and three reference pieces.
    EXPECT_EQ(*reader.calls, 9);

    // A score must lie between 0 and the question's maximum. One outside it counts as no
    // correction, for 6 as for -1.
    s.scores.insert("3", 6);
    EXPECT_EQ(preparationFailure(c.project, reviewingOf(s, "3")), PrepCase::missingCorrection) << "6 of 5 points";
    s.scores.insert("3", -1);
    EXPECT_EQ(preparationFailure(c.project, reviewingOf(s, "3")), PrepCase::missingCorrection);
    s.scores.insert("3", 4);
    // The image reader finds nothing here, so the refusal comes from the comment's own text. It is
    // checked before it is drawn.
    s.marks[0].comment = QStringLiteral("Anouk, reken na");
    EXPECT_EQ(preparationFailure(c.project, reviewingOf(s, "3")), PrepCase::sensitiveText) << "a pupil's name in a comment";
    s.marks[0].comment = QStringLiteral("reken na");
    // Only the composite shows correction ink, and a text that is read on it.
    const TextReader namesOnComposite = [](const QImage& bitmap) {
        // Tells the images apart by their colour: the page and the plain crop give no text, so the
        // refusal can come only from reading the composite.
        return showsCorrectionInk(bitmap) ? QList<PDFTextBox>{{QStringLiteral("klas: 4b"), 0.9f, QRectF(0.1, 0.1, 0.3, 0.05)}}
                                          : QList<PDFTextBox>{};
    };
    EXPECT_EQ(preparationFailure(c.project, reviewingOf(s, "3"), namesOnComposite), PrepCase::sensitiveText);
}

TEST(CloudRequestPreparation, KeepsThePrivateTopHalfOfEveryPageThatCarriesAName)
{
    // A plain A4 scan: every page begins a set, and no sheet says which side is the front.
    test::ProjectBuilder b;
    // Two pages without confirmed sheets, unlike the booklets of the other tests.
    const int scan = b.scan(2);
    const int pupil = b.student(QStringLiteral("Anouk de Vries"), b.pages(scan, {0, 1}));
    b.question("1", 3);
    Project& p = b.project;
    const PageRef first = b.page(scan, 0);
    // Neither a sheet nor a name shows whether this is a front, and the request is refused instead
    // of guessing.
    EXPECT_EQ(preparationFailure(p, linkingOf({first})), PrepCase::unknownFront);

    // A full name in a line of the page's top half makes it private.
    const TextReader nameAtTop = [](const QImage& bitmap) {
        // Answers for the whole page only, since the half that is sent has another size. The
        // confidence of 0.4 shows that a poorly read name still counts.
        return bitmap.size() == QSize(1131, 1600)
                   ? QList<PDFTextBox>{{QStringLiteral("Anouk de Vries"), 0.4f, QRectF(0.4, 0.06, 0.3, 0.03)}}
                   : QList<PDFTextBox>{};
    };
    const Prepared named = prepare(p, linkingOf({first}), nameAtTop);
    // The name alone, at y 0.06, is enough to reduce the page to its lower half.
    EXPECT_EQ(named.localLocation(named.payload.pages[0].id)->crop, QRectF(0, 0.5, 1, 0.5));
    EXPECT_TRUE(named.textBoxes.value(named.payload.pages[0].id).isEmpty()) << "the half's own text, not the page's";

    // So does a name region in the top half; one that reaches into the crop refuses the page.
    p.manualNameRegions = QMap<PageRef, QRectF>{{first, QRectF(0.36, 0.04, 0.5, 0.05)}};
    // No text is read this time, so the region from y 0.04 to 0.09 is what marks the page as a
    // front.
    EXPECT_EQ(preparationFailure(p, linkingOf({first})), std::nullopt);
    // The region runs from 0.45 to 0.55 and the crop starts at 0.5, so part of the name would
    // still be sent.
    p.manualNameRegions = QMap<PageRef, QRectF>{{first, QRectF(0.36, 0.45, 0.5, 0.1)}};
    EXPECT_EQ(preparationFailure(p, linkingOf({first}), nameAtTop), PrepCase::sensitiveText);
    // 0.36 + 0.7 is 1.06, beyond the right edge. A region that is not valid refuses the page even
    // though its height would fit the top half.
    p.manualNameRegions = QMap<PageRef, QRectF>{{first, QRectF(0.36, 0.04, 0.7, 0.05)}};
    EXPECT_EQ(preparationFailure(p, linkingOf({first}), nameAtTop), PrepCase::sensitiveText) << "not a unit rectangle";

    // The page analysis's exam header gives the name region when there is no manual one.
    p.manualNameRegions.reset();
    PageAnalysis analysis;
    analysis.examHeader = ExamPaperHeader{QRectF(0.36, 0.04, 0.5, 0.05), std::nullopt, std::nullopt};
    p.ocr.insert(first, analysis);
    EXPECT_EQ(preparationFailure(p, linkingOf({first})), std::nullopt);
    // A header without a name region says nothing about the page, so the case is the same as with
    // no analysis.
    p.ocr[first].examHeader = ExamPaperHeader{};
    EXPECT_EQ(preparationFailure(p, linkingOf({first})), PrepCase::unknownFront);
    (void)pupil;
}

TEST(CloudRequestPreparation, RefusesCropsShowingBarcodesOrPersonalText)
{
    const QImage qr = test::barcodeImage(QStringLiteral("4B-17 Anouk de Vries"), 260);
    // A QR code low on page 2, and one high on the sheet's front, which is cut away.
    test::BookletClass c = test::bookletClass(1, {{1, test::scanWithCode(qr, QRectF(0.6, 0.7, 0.2, 0.14))},
                                                  {0, test::scanWithCode(qr, QRectF(0.6, 0.1, 0.2, 0.14))}});
    // The text reader returns nothing, so the code itself is detected in the image. Its contents
    // need not be read as text.
    EXPECT_EQ(preparationFailure(c.project, linkingOf({c.page(0, 1)})), PrepCase::sensitiveText);
    EXPECT_EQ(preparationFailure(c.project, linkingOf({c.page(0, 0)})), std::nullopt);
    EXPECT_EQ(preparationFailure(c.project, gradingOf(c.pupil(0), "2a")), std::nullopt) << "the frame above the code";

    // The name stands in lower case inside a longer line and must still be found.
    const TextReader fullName = [](const QImage&) {
        return QList<PDFTextBox>{{QStringLiteral("uitwerking van bram jansen"), 0.8f, QRectF(0.1, 0.8, 0.5, 0.05)}};
    };
    const test::BookletClass two = test::bookletClass(2);
    EXPECT_EQ(preparationFailure(two.project, linkingOf({two.page(0, 2)}), fullName), PrepCase::sensitiveText);
    // Silent on whole pages, so it is the text read on the crop that refuses. Its bounds are
    // empty, and the text counts without a place.
    const TextReader email = [](const QImage& bitmap) {
        return isWholePage(bitmap) ? QList<PDFTextBox>{} : QList<PDFTextBox>{{QStringLiteral("mail: a.devries@school.nl"), 0.8f, {}}};
    };
    EXPECT_EQ(preparationFailure(two.project, gradingOf(two.pupil(0), "2b"), email), PrepCase::sensitiveText);
}

TEST(CloudRequestPreparation, KeepsEachImageAndTheRequestWithinTheirByteLimits)
{
    // Pupil 0's pages 2 and 3 are incompressible noise, and page 4 shows a QR code.
    const QImage qr = test::scanWithCode(test::barcodeImage(QStringLiteral("x"), 260), QRectF(0.6, 0.7, 0.2, 0.14));
    test::BookletClass c = test::bookletClass(2, {{1, test::noiseScan(1)}, {2, test::noiseScan(2)}, {3, qr}});
    EXPECT_EQ(preparationFailure(c.project, linkingOf({c.page(0, 1)})), PrepCase::limitExceeded)
        << "a whole page of noise is more than 2 MiB of PNG";
    // Page 2 breaks the size limit and page 4 shows a code. The result is the case of the earlier
    // piece, so the error does not depend on which check would finish first.
    EXPECT_EQ(preparationFailure(c.project, linkingOf({c.page(0, 0), c.page(0, 1), c.page(0, 2), c.page(0, 3)})),
              PrepCase::limitExceeded)
        << "the first failing piece decides, not the barcode after it";

    // Crops of noise: 1131 × 496 pixels are about 1.5 MB each; seven fit into 11 MiB, eight do not.
    QMap<int, QImage> noise;
    // A different seed for each page.
    for (int i = 0; i < 8; ++i)
        noise.insert(i, test::noiseScan(10 + i));
    test::BookletClass n = test::bookletClass(2, noise);
    // One pupil gets all eight pages, and the other is then removed so that no page has two
    // owners.
    n.project.students[0].setPages(n.project.students[0].pages + n.project.students[1].pages);
    n.project.students.removeLast();
    const Student s = n.project.students[0];
    // Replaces the answer to question 3 by one strip on each of the first pages. Starting at 0.6
    // keeps the strips in the lower half, so the rule for fronts does not refuse them; 0.31 of
    // 1600 rows is 496.
    const auto answerOver = [&](int parts) {
        QMap<PageRef, QRectF> fragments;
        for (int i = 0; i < parts; ++i)
            fragments.insert(PageRef{n.project.scans[0].id, i}, QRectF(0, 0.6, 1, 0.31));
        n.project.students[0].questionBoundaryOverrides->insert("3", QuestionBoundaryOverride{.fragments = fragments});
    };
    answerOver(7);
    const Prepared seven = prepare(n.project, gradingOf(s, "3"), noText);
    qint64 total = 0;
    for (const Image& image : seven.payload.pages) {
        EXPECT_LE(image.data.size(), maximumImageBytes);
        total += image.data.size();
    }
    // The lower bound shows that seven strips really come near the limit; otherwise the refusal of
    // eight would prove little.
    EXPECT_GT(total, 10'000'000);
    EXPECT_LE(total, maximumTotalImageBytes);
    // Eight strips of some 1.5 MB are about 12 MB, and 11 MiB is 11.5 MB. Each strip is still
    // within its own limit, so the total is what refuses.
    answerOver(8);
    EXPECT_EQ(preparationFailure(n.project, gradingOf(s, "3")), PrepCase::limitExceeded);
}

TEST(CloudRequestPreparation, CompressesFullyBeforeRefusingARequestOverItsByteLimit)
{
    // Fifteen lower halves of a scanned sheet: some 12.4 MB of PNG at the fast level, 10.9 MB at
    // maximum compression.
    test::ExamPage sheet;
    sheet.questionLabels = {"1", "2"};
    sheet.lines = {"x = 17", "3x - 12 = 2x + 5"};
    const QImage scan = test::scanImage(sheet, 150);
    QMap<int, QImage> scans;
    // Four pupils with four pages each need sixteen scans; using one image for all keeps the sizes
    // equal.
    for (int i = 0; i < 16; ++i)
        scans.insert(i, scan);
    test::BookletClass c = test::bookletClass(4, scans);
    QList<PageRef> all;
    // Collected before the list is cut to one pupil, because the pages of the others are gone
    // after that.
    for (const Student& pupil : c.project.students)
        all += pupil.pages;
    c.project.students.resize(1);
    c.project.students[0].setPages(all);
    QMap<PageRef, QRectF> halves;
    // Starting at exactly 0.5 is still allowed on a front, and the halves stay clear of the
    // private top.
    for (int i = 0; i < 15; ++i)
        halves.insert(all[i], QRectF(0, 0.5, 1, 0.5));
    c.project.students[0].questionBoundaryOverrides->insert("3", QuestionBoundaryOverride{.fragments = halves});

    const Prepared p = prepare(c.project, gradingOf(c.project.students[0], "3"), noText);
    qint64 total = 0;
    for (const Image& image : p.payload.pages)
        total += image.data.size();
    // The limit lies between the two sizes given above, so the request fits only if the images
    // were compressed again at the higher level.
    EXPECT_LE(total, maximumTotalImageBytes);
    EXPECT_GT(total, 10'000'000);
    // Fifteen parts, two solution pages and one exercise page make 18 images, within the limit of
    // 24, so the count plays no part here.
    EXPECT_EQ(p.payload.pages.size(), 15 + 2 + 1);
}

TEST(CloudRequestPreparation, StopsWhenTheJobIsCancelled)
{
    const test::BookletClass c = test::bookletClass(1);
    std::stop_source stop;
    // Requested before the start, so the preparation has to look at the token and not just at its
    // results. It ends in CancellationError, which is kept apart from the refusals.
    stop.request_stop();
    EXPECT_THROW(prepare(c.project, linkingOf({c.page(0, 1)}), noText, stop.get_token()), CancellationError);

    std::stop_source during;
    std::atomic<int> calls{0};
    const TextReader stopping = [&](const QImage&) {
        // Stops the job from inside its first reading. Apart from that the selection is one that
        // can be sent, so a preparation that did not look at the token again would return
        // normally.
        if (++calls == 1)
            during.request_stop();
        return QList<PDFTextBox>{};
    };
    EXPECT_THROW(prepare(c.project, linkingOf({c.page(0, 0), c.page(0, 1), c.page(0, 2), c.page(0, 3)}), stopping,
                         during.get_token()),
                 CancellationError);
}

} // namespace
} // namespace zv
