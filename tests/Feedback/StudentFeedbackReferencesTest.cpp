// The question excerpts of the exercise and solution PDFs: frames read from the text layer, the
// recognised text where the layer holds no letter (once per page), heading locations for
// questions without frames, and the cut to 280 characters.
#include "Zervikon/Feedback/StudentFeedbackReferences.h"

#include "Platform/Tasks/Cancellation.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/ReferencePdfs.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace feedback_references_test {

// Reads one line, "Tel de getallen op", at unit height 0.49 to 0.53 of every page.
class OneLineRecognizer final : public ocr::TextRecognizer {
public:
    // Mutable because perform is const, while the tests still need to count how often a page is
    // recognised.
    mutable std::atomic<int> calls{0};
    // Ignores the image, so the outcome depends only on whether a frame touches the fixed line.
    QList<ocr::TextObservation> perform(const QImage&, const ocr::TextRequest&) const override
    {
        ++calls;
        // The box is measured from the bottom edge: 0.47 to 0.51 from below is 0.49 to 0.53 from
        // the top. A band around 0.5 runs from 0.47 to 0.51 and overlaps it; a band around 0.7
        // starts at 0.67 and does not.
        return {ocr::TextObservation{{ocr::TextCandidate{QStringLiteral("Tel de getallen op"), 0.9f}},
                                     QRectF(0.1, 0.47, 0.6, 0.04)}};
    }
};

// A band of the page around a line's baseline.
QRectF band(double baseline) { return QRectF(0.05, baseline - 0.03, 0.9, 0.04); }

// Sets the frames of one document kind only, so that a question can hold exercise and solution
// frames side by side, as question 1 does below.
void frame(Question& q, InputKind kind, const QList<zv::ReferenceFragment>& parts)
{
    q.setReferenceParts(parts, kind, Question::ReferenceFrameOrigin::manual);
}

// With 100 characters a line, three lines joined by spaces come to 302, enough to pass the limit
// of 280.
QString longLine(char letter) { return QString(100, QLatin1Char(letter)); }


TEST(FeedbackReferences, FramesTextLayerRecognitionAndLocations)
{
    // Each entry gives the text, its left edge and its baseline as fractions of the page, with an
    // optional font size. The small size keeps the lines of 100 letters within the page width.
    const QByteArray exercise = referencePdf({
        {{"Opgave 1   Los de vergelijking op", 0.1, 0.1},
         {"voor x.", 0.1, 0.14},
         {"3 4 5", 0.1, 0.5},
         {"78", 0.1, 0.7},
         {longLine('a'), 0.05, 0.8, 6},
         {longLine('b'), 0.05, 0.83, 6},
         {longLine('c'), 0.05, 0.86, 6},
         {"VIJFDE", 0.05, 0.89, 6},
         {"ZESDE", 0.05, 0.92, 6}},
        {{"Opgave 5", 0.1, 0.1}, {"Bereken de oppervlakte van de tuin.", 0.1, 0.14}},
    });
    const QByteArray solution = referencePdf({{{"1   x is vier", 0.1, 0.2}}});
    QList<Question> questions = numberedQuestions({"1", "2", "3", "4", "5", "6", "7"});
    // This frame runs from 0.06 to 0.16 and so takes in both lines of the question, at 0.1 and
    // 0.14, which must come out as one excerpt.
    frame(questions[0], InputKind::exercise, {{0, QRectF(0.05, 0.06, 0.9, 0.1)}});
    frame(questions[0], InputKind::solution, {{0, band(0.2)}});
    frame(questions[1], InputKind::exercise, {{0, band(0.5)}});                    // digits: recognised
    frame(questions[2], InputKind::exercise,
          {{0, band(0.8)}, {0, band(0.83)}, {0, band(0.86)}, {0, band(0.89)}, {0, band(0.92)}});
    frame(questions[3], InputKind::exercise, {{0, band(0.7)}});                    // digits, nothing recognised
    // The second page has text only near the top, so the band around 0.5 is empty and needs
    // recognition. The part on the page that does not exist adds nothing and does not spoil the
    // other part.
    frame(questions[6], InputKind::exercise, {{1, band(0.5)}, {7, band(0.5)}});    // no text layer there; no page 7

    const OneLineRecognizer recognizer;
    const StudentFeedbackReferences references{questions, exercise, solution};
    const FeedbackExcerpts excerpts = references.excerpts({}, recognizer);
    EXPECT_EQ(excerpts.value("1"), (QStringList{"Opgave 1 Los de vergelijking op voor x.", "1 x is vier"}))
        << "exercise first, then solution; line breaks and runs of spaces collapsed";
    EXPECT_EQ(excerpts.value("2"), QStringList{"Tel de getallen op"});
    ASSERT_EQ(excerpts.value("3").size(), 1);
    const QString cut = excerpts.value("3").first();
    EXPECT_EQ(cut.size(), 280);
    // The cut falls inside the third line: 100 letters, a space, 100 letters and a space make 202,
    // which leaves 78 letters c.
    EXPECT_EQ(cut, (longLine('a') + ' ' + longLine('b') + ' ' + longLine('c')).left(280)) << "three frames at most";
    EXPECT_EQ(excerpts.value("4"), QStringList{"78"}) << "recognition found nothing there: the digits stay";
    EXPECT_EQ(excerpts.value("5"), QStringList{"Opgave 5 Bereken de oppervlakte van de tuin."})
        << "no frame: the heading location";
    EXPECT_FALSE(excerpts.contains("6")) << "no frame, no heading";
    EXPECT_EQ(excerpts.value("7"), QStringList{"Tel de getallen op"});
    // Questions 2 and 4 both need the first page and share one result, and question 7 needs the
    // second page. The count has to be checked before the second computation below, which uses the
    // same recogniser.
    EXPECT_EQ(recognizer.calls.load(), 2) << "once per page that needs it";

    // A location on a page suppressed for the question is not used.
    QList<Question> suppressed = questions;
    // Page indices start at 0, so this is the second page, where the heading of question 5 stands.
    // With that location gone the question has no source left.
    suppressed[4].suppressedExercisePages = QSet<qint64>{1};
    const FeedbackExcerpts without = StudentFeedbackReferences{suppressed, exercise, solution}.excerpts({}, recognizer);
    EXPECT_FALSE(without.contains("5"));
}

TEST(FeedbackReferences, MissingOrBrokenDocumentsGiveNothing)
{
    QList<Question> questions = numberedQuestions({"1"});
    // The frame gives the question something to read, so the empty results below come from the
    // documents and not from a lack of frames.
    frame(questions[0], InputKind::exercise, {{0, band(0.5)}});
    const OneLineRecognizer recognizer;
    const StudentFeedbackReferences none{questions, std::nullopt, std::nullopt};
    EXPECT_TRUE(none.excerpts({}, recognizer).isEmpty());
    // One document is a PDF cut short and the other is no PDF at all. Both are treated like an
    // absent document: no exception and no excerpts.
    const StudentFeedbackReferences broken{questions, truncatedPdf(blankPdf(1), 0.2), QByteArray("niet een pdf")};
    EXPECT_TRUE(broken.excerpts({}, recognizer).isEmpty());
    // Without a page that can be drawn the recogniser must not be called.
    EXPECT_EQ(recognizer.calls.load(), 0);
}

TEST(FeedbackReferences, CancellationEndsTheComputation)
{
    QList<Question> questions = numberedQuestions({"1"});
    frame(questions[0], InputKind::exercise, {{0, band(0.1)}});
    std::stop_source stop;
    // The stop is requested before the computation starts, so the outcome does not depend on
    // timing.
    stop.request_stop();
    const StudentFeedbackReferences references{questions, referencePdf({{{"Opgave 1", 0.1, 0.1}}}), std::nullopt};
    // Cancellation must come out as an exception; an empty result would look the same as a
    // question without text.
    EXPECT_THROW(references.excerpts(stop.get_token()), CancellationError);
}

TEST(FeedbackReferences, EqualityComparesQuestionsAndBytes)
{
    const QByteArray pdf = referencePdf({{{"Opgave 1", 0.1, 0.1}}});
    const QList<Question> questions = numberedQuestions({"1", "2"});
    const StudentFeedbackReferences a{questions, pdf, std::nullopt};
    // Building the array from pointer and size copies the bytes into a new buffer, so equality has
    // to hold by content and not by shared storage.
    EXPECT_EQ(a, (StudentFeedbackReferences{questions, QByteArray(pdf.constData(), pdf.size()), std::nullopt}));
    QList<Question> changed = questions;
    // The points do not appear in any excerpt, but the questions are compared as a whole, so this
    // change counts too.
    changed[1].maxPoints += 1;
    EXPECT_NE(a, (StudentFeedbackReferences{changed, pdf, std::nullopt}));
    EXPECT_NE(a, (StudentFeedbackReferences{questions, pdf + " ", std::nullopt}));
    EXPECT_NE(a, (StudentFeedbackReferences{questions, pdf, pdf}));
}

} // namespace feedback_references_test
