/*
 * Checks how model replies become question labels and reference matches, with a scripted reader
 * standing in for the model. A test builds a page in unit coordinates with ink at chosen points,
 * queues replies, and calls modelLabels or fallbackCandidates. It then compares both the recorded
 * request (prompt, images, token limit) and the returned candidates. Two outcomes are kept apart
 * throughout: a reply without usable content throws ReadError, while NONE or a label that was read
 * but not placed gives an empty list. Places and prompt texts are compared closely, so a change in
 * wording, image order or coordinate scaling shows up here.
 */
#include "Zervikon/Recognition/LocalQuestionPrompts.h"
#include "Zervikon/Recognition/LocalQuestionRecognition.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>

using namespace zv;
using namespace zv::LocalQuestionRecognition;

namespace local_question_prompting_test {

const PageRef promptPage{QUuid("{22222222-3333-4444-8555-666666666666}"), 1};

// A scripted reader: the replies in turn, every request kept.
struct ScriptedReader {
    struct Request {
        QString instructions, prompt;
        QList<QImage> images;
        int tokens = 0;
    };
    QList<QString> replies;
    QList<Request> requests;
    // The returned callable holds a pointer to this object, so the ScriptedReader must outlive it.
    // Replies may be refilled between calls, because they are looked up when the reader runs and
    // not when it is made.
    ModelReader reader()
    {
        return [this](const QString& instructions, const QString& prompt, const QList<QImage>& images, int tokens,
                      std::stop_token) {
            // Recorded before the reply is looked up, so a call that then throws still counts as
            // asked.
            requests.append({instructions, prompt, images, tokens});
            // takeFirst needs a list that is not empty, so one call too many ends in an exception
            // here.
            if (replies.isEmpty())
                throw std::runtime_error("no reply scripted");
            return replies.takeFirst();
        };
    }
};

// A white page of 700 × 990 pixels with ink blots at the given unit points.
QImage inkedPage(const QList<QPointF>& points)
{
    // A QImage made from a size has undefined pixels; without the white fill, stray dark ones
    // could pass for ink.
    QImage image(700, 990, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Blots are 16 pixels square and centred on their point: (0.19, 0.2345) becomes about (133,
    // 232), which covers columns 125 to 140.
    for (const QPointF& p : points)
        painter.fillRect(QRectF(p.x() * 700 - 8, p.y() * 990 - 8, 16, 16), Qt::black);
    return image;
}

Page stripPage(const QList<QPointF>& ink = {})
{
    Page page;
    page.ref = promptPage;
    page.image = inkedPage(ink);
    page.bodyTop = 0.145;
    page.hasBodyWork = true;
    // The strips share the columns 0.02 to 0.36 and overlap in height: A covers 0.136 to 0.53 and
    // B 0.5 to 0.97. Positions in a reply are relative to the strip it names, so these rectangles
    // decide where a label lands on the page.
    page.strips = {Strip{"A", QImage(100, 200, QImage::Format_RGB32), QRectF(0.02, 0.136, 0.34, 0.394)},
                   Strip{"B", QImage(100, 200, QImage::Format_RGB32), QRectF(0.02, 0.5, 0.34, 0.47)}};
    return page;
}

// Tests compare the bounds of a found candidate with those of such a label by equality, which
// shows that the optical box was taken over and not rebuilt from the model's position.
QuestionCandidate optical(const QString& reading, double confidence, double cx, double cy)
{
    // Sides of whole binary fractions, so that the centre is exactly (cx, cy).
    return QuestionCandidate{promptPage, QRectF(cx - 0.015625, cy - 0.0078125, 0.03125, 0.015625), {reading}, confidence,
                             std::nullopt};
}

TEST(LocalQuestionPrompting, InstructionsAreTheFixedTexts)
{
    // strlen counts bytes, so a character outside ASCII would count more than once. An intended
    // edit of a prompt that changes its length has to change the number here too.
    EXPECT_EQ(std::strlen(Prompts::stripInstructions), 604u);
    EXPECT_EQ(std::strlen(Prompts::tileInstructions), 637u);
    EXPECT_EQ(std::strlen(Prompts::referenceInstructions), 675u);
    EXPECT_EQ(std::strlen(Prompts::referencePromptStart), 92u);
}

TEST(LocalQuestionPrompting, ReplyUtilities)
{
    // The empty line between the two breaks disappears, but the line of three spaces survives as
    // an empty entry: empty lines are dropped before trimming, not after. The Unicode line
    // separator also ends a line.
    EXPECT_EQ(responseLines(" a|1 \r\n\r\n b \u2028c\n   \n"), (QList<QString>{"a|1", "b", "c", ""}));
    QString many;
    for (int i = 0; i < 60; ++i)
        many += QString::number(i) + u'\n';
    // Sixty lines go in and 48 come out, which bounds the work a rambling reply can cause.
    EXPECT_EQ(responseLines(many).size(), 48);
    // The length is cut as well: the text ends before the NONE behind 5000 characters, so that
    // word is lost.
    EXPECT_EQ(responseLines(QString(5000, u'x') + "\nNONE").size(), 1);

    // List marks, backticks, asterisks, brackets and quotes around a field are stripped, and empty
    // fields at the end fall away.
    EXPECT_EQ(modelFields("- `A` | 500 |250|**2a**"), (QList<QString>{"A", "500", "250", "2a"}));
    EXPECT_EQ(modelFields("r3: 2a", QChar(u':')), (QList<QString>{"r3", "2a"}));
    // The colon is only a substitute separator. Once a bar is present it stays part of the field,
    // so "2a: x" is not split.
    EXPECT_EQ(modelFields("R3|2a: x", QChar(u':')), (QList<QString>{"R3", "2a: x"}));
    EXPECT_EQ(modelFields("\u2022 [R1] | \"3\" ||"), (QList<QString>{"R1", "3"}));

    // Numbers from 1 to 99 are written with two digits to match the tile names; anything else
    // comes back as it was.
    EXPECT_EQ(tileIdentifier("R7"), "R07");
    EXPECT_EQ(tileIdentifier("r12"), "R12");
    EXPECT_EQ(tileIdentifier("R123"), "R123");
    EXPECT_EQ(tileIdentifier("R0"), "R0");
    EXPECT_EQ(tileIdentifier("7"), "7");
    EXPECT_EQ(tileIdentifier("R+5"), "R05");
    // This number is 2^64 + 7, so unchecked 64-bit arithmetic would turn it into R07 and point at
    // a real tile.
    EXPECT_EQ(tileIdentifier("R18446744073709551623"), "R18446744073709551623"); // no wrap into 1 … 99

    // NONE has to fill a line by itself, apart from markup, quotes or a full stop, but other lines
    // may stand beside it.
    EXPECT_TRUE(modelAbstains("**NONE**"));
    EXPECT_TRUE(modelAbstains("foo\nnone."));
    EXPECT_TRUE(modelAbstains("\"None\""));
    EXPECT_FALSE(modelAbstains("nothing here"));
    EXPECT_FALSE(modelAbstains("NONE of these"));

    EXPECT_EQ(replyInteger(u"1000"), 1000);
    EXPECT_EQ(replyInteger(u"-1"), -1);
    EXPECT_EQ(replyInteger(u"+12"), 12);
    EXPECT_EQ(replyInteger(u"12a"), std::nullopt);
    EXPECT_EQ(replyInteger(u""), std::nullopt);
    EXPECT_EQ(replyInteger(u"-"), std::nullopt);
    // The largest qint64 still parses, and one more gives no value instead of wrapping to a
    // negative number.
    EXPECT_EQ(replyInteger(u"9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(replyInteger(u"9223372036854775808"), std::nullopt);
    EXPECT_EQ(replyInteger(u"18446744073709551916"), std::nullopt); // 300 beyond 2^64
}

TEST(LocalQuestionPrompting, StripRepliesAreParsedStrictly)
{
    // Positions are thousandths of the strip, 0 and 1000 included, so 500 becomes 0.5. The B lines
    // fail on range or on field count and are skipped without spoiling the good ones. C passes
    // although no page has been consulted: parse does not know which strips exist.
    const QList<StripItem> items = parse("a|500|250|2A\nB|1001|10|3\nB|-1|10|3\nB|10|10\nB|1|2|3|4\nC|0|1000|x)");
    EXPECT_EQ(items, (QList<StripItem>{{"A", 0.5, 0.25, "2a"}, {"C", 0, 1, "x)"}}));
    EXPECT_EQ(parse("NONE"), QList<StripItem>());
    EXPECT_EQ(parse("A|18446744073709551916|10|3\nNONE"), QList<StripItem>());
    // With no usable line and no NONE the reply counts as unread. The long number is 2^64 + 300
    // and would look like a valid 300 if it wrapped.
    for (const char* garbled : {"", "A|1001|10|3", "A|18446744073709551916|10|3", "I see no labels", "A|x|y|3"}) {
        SCOPED_TRACE(garbled);
        EXPECT_THROW((void)parse(garbled), ReadError);
    }
}

TEST(LocalQuestionPrompting, StripPromptAndPlacement)
{
    // Ink at the place the model names, and an optical label near another one.
    Page page = stripPage({QPointF(0.19, 0.2345)});
    page.answerLines = {PDFTextBox{"3x - 12 = 2x + 5", 0.8f, QRectF(0.16, 0.225, 0.3, 0.02)}};
    const QList<QuestionCandidate> labels{optical("3", 0.91, 0.0625, 0.625), optical("5", 0.5, 0.3, 0.8)};
    ScriptedReader model;
    // In strip A, 500|250 gives x = 0.02 + 0.5 · 0.34 = 0.19 and y = 0.136 + 0.25 · 0.394 =
    // 0.2345, right on the ink. In strip B, 125|266 gives (0.0625, 0.62502), next to the optical
    // 3. 900|100 gives x = 0.326, and Z names no strip of this page.
    model.replies = {"a|500|250|2a\nB|125|266|3\nB|900|100|2b\nZ|1|1|1"};
    const QList<QuestionCandidate> found =
        modelLabels(page, model.reader(), labels, {"1", "2a", "2b", "3"}, "Physical page 1 of 2. ");
    ASSERT_EQ(model.requests.size(), 1);
    const ScriptedReader::Request& request = model.requests[0];
    EXPECT_EQ(request.instructions, QString::fromLatin1(Prompts::stripInstructions));
    EXPECT_EQ(request.tokens, 240);
    EXPECT_EQ(request.prompt, "Image 1 is the writing area. Image 2 is margin strip A. Image 3 is margin strip B.\n"
                              "Physical page 1 of 2. \nWorkbook order for context only: 1, 2a, 2b, 3.\n"
                              "Verify any OCR hints in the image: 3 at page x=62 y=625");
    ASSERT_EQ(request.images.size(), 3);
    // int(143.55) is 143, so the crop is 847 pixels high.
    EXPECT_EQ(request.images[0].height(), 990 - int(0.145 * 990)); // the writing area
    // 2a at (0.19, 0.2345) with work on its line; 3 taken over from the optical label; 2b lies
    // right of the plain reach and is dropped.
    ASSERT_EQ(found.size(), 2);
    // Looks candidates up by reading, so the order of the result does not matter. The reading must
    // be present, since the iterator is dereferenced at once.
    const auto byReading = [&](const QString& r) {
        return *std::find_if(found.cbegin(), found.cend(), [&](const QuestionCandidate& c) { return c.readings == QList<QString>{r}; });
    };
    EXPECT_NEAR(byReading("2a").bounds.center().x(), 0.19, 1e-9);
    EXPECT_NEAR(byReading("2a").bounds.center().y(), 0.2345, 1e-9);
    EXPECT_DOUBLE_EQ(byReading("2a").confidence, 0.79);
    EXPECT_EQ(byReading("3").bounds, labels[0].bounds);
    EXPECT_DOUBLE_EQ(byReading("3").confidence, 0.94);
}

TEST(LocalQuestionPrompting, StripRepliesWithoutAUsableLabel)
{
    struct Case {
        const char* reply;
        bool throws;
    };
    // 7 is not among the question numbers passed in, so the first reply has nothing usable and
    // throws. The same line followed by NONE counts as a proper answer without labels.
    for (const Case& c : {Case{"A|100|100|7", true}, Case{"A|100|100|7\nNONE", false}, Case{"garbled", true},
                          Case{"none.", false}, Case{"A|900|100|2a", false}}) {
        SCOPED_TRACE(c.reply);
        ScriptedReader model;
        model.replies = {c.reply};
        const Page page = stripPage();
        if (c.throws) {
            EXPECT_THROW((void)modelLabels(page, model.reader(), {}, {"1", "2a"}, {}), ReadError);
        } else {
            // The last reply's label lies right of 0.285: it counts as read, but is not placed.
            EXPECT_TRUE(modelLabels(page, model.reader(), {}, {"1", "2a"}, {}).isEmpty());
        }
    }
    // Without work or strips the reader is not asked.
    ScriptedReader idle;
    Page empty = stripPage();
    empty.hasBodyWork = false;
    EXPECT_TRUE(modelLabels(empty, idle.reader(), {}, {"1"}, {}).isEmpty());
    empty = stripPage();
    empty.strips.clear();
    EXPECT_TRUE(modelLabels(empty, idle.reader(), {}, {"1"}, {}).isEmpty());
    // The idle reader has no replies, so this also shows that both early returns come before the
    // model call.
    EXPECT_TRUE(idle.requests.isEmpty());
}

TEST(LocalQuestionPrompting, TilePrompt)
{
    Page page = stripPage({QPointF(0.06, 0.3), QPointF(0.06, 0.5), QPointF(0.06, 0.7)});
    // The third rectangle of a tile encloses its ink: for R01 its centre is (0.06, 0.3), the first
    // blot. The optical 2a at (0.0625, 0.3) lies inside it, which is why the prompt hints R01=2a.
    page.tiles = {Tile{"R01", QRectF(0.0, 0.273, 0.2, 0.054), QRectF(0.046, 0.292, 0.028, 0.016)},
                  Tile{"R02", QRectF(0.0, 0.473, 0.2, 0.054), QRectF(0.046, 0.492, 0.028, 0.016)},
                  Tile{"R03", QRectF(0.0, 0.673, 0.2, 0.054), QRectF(0.046, 0.692, 0.028, 0.016)}};
    page.tileSheets = {QImage(780, 116, QImage::Format_RGB32)};
    const QList<QuestionCandidate> labels{optical("2a", 0.9, 0.0625, 0.3)};
    ScriptedReader model;
    // Mixes the forms a reply may take: r1 with a colon is read as R01, and R09 names no tile and
    // is passed over.
    model.replies = {"r1: 2a\nR02|2b\nR02|3\nR03|4\nR03|4\nR09|1"};
    const QList<QuestionCandidate> found = modelLabels(page, model.reader(), labels, {"2a", "2b", "3", "4"}, "Physical page 2 of 2. ");
    ASSERT_EQ(model.requests.size(), 1);
    EXPECT_EQ(model.requests[0].instructions, QString::fromLatin1(Prompts::tileInstructions));
    EXPECT_EQ(model.requests[0].prompt,
              "Image 1 is the writing area. Later images show numbered pieces from the margin of each answer column.\n"
              "Physical page 2 of 2. \nWorkbook order for context only: 2a, 2b, 3, 4.\n"
              "OCR hints to verify against the ink: R01=2a.");
    EXPECT_EQ(model.requests[0].images.size(), 2);
    // R02 is read two ways and gives nothing; R03 read twice alike gives one.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].readings, QList<QString>{"2a"});
    EXPECT_EQ(found[0].bounds, labels[0].bounds);
    EXPECT_DOUBLE_EQ(found[0].confidence, 0.94); // 0.9 + 0.08, at most 0.94
    EXPECT_EQ(found[1].readings, QList<QString>{"4"});
    // Without an optical label to back it, a tile reading gets this lower confidence.
    EXPECT_DOUBLE_EQ(found[1].confidence, 0.65);

    ScriptedReader unusable;
    // One line names an unknown tile and the other a question not on the list, so nothing usable
    // is left.
    unusable.replies = {"R09|1\nR01|7"};
    EXPECT_THROW((void)modelLabels(page, unusable.reader(), labels, {"2a"}, {}), ReadError);
}

TEST(LocalQuestionPrompting, ReferenceRowsAndTheirPrompt)
{
    Page page = stripPage({QPointF(0.06, 0.3)});
    page.margin = 0.125;
    page.tiles = {Tile{"R01", QRectF(0, 0.273, 0.2, 0.054), QRectF(0.046, 0.292, 0.028, 0.016)},
                  Tile{"R02", QRectF(0, 0.473, 0.2, 0.054), QRectF(0.046, 0.492, 0.028, 0.016)}}; // no ink
    page.answerLines = {PDFTextBox{"4x + 7 = 31", 0.8f, QRectF(0.16, 0.29, 0.3, 0.02)},
                        PDFTextBox{"x = 6", 0.8f, QRectF(0.17, 0.31, 0.1, 0.02)},     // duplicate of the row above
                        PDFTextBox{"oppervlakte 2,45 m", 0.8f, QRectF(0.16, 0.6, 0.3, 0.02)},
                        PDFTextBox{"ok", 0.8f, QRectF(0.16, 0.7, 0.03, 0.02)},        // too narrow
                        PDFTextBox{"far right", 0.8f, QRectF(0.5, 0.8, 0.3, 0.02)}};  // beyond the margin reach
    // Rows come from inked tiles first and then from text lines at places not yet taken. Ids are
    // handed out afresh: the tile R02 has no ink and is skipped, so the "oppervlakte" line becomes
    // R02 at its left edge and mid-height, 0.6 + 0.01.
    const QList<ReferenceRow> rows = referenceRows(page, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].id, "R01");
    EXPECT_NEAR(rows[0].point.y(), 0.3, 1e-9);
    EXPECT_EQ(rows[0].text, "4x + 7 = 31");
    EXPECT_EQ(rows[1].id, "R02");
    EXPECT_EQ(rows[1].point, QPointF(0.16, 0.61));
    // An occupied place is not offered.
    EXPECT_EQ(referenceRows(page, {QRectF(0.05, 0.295, 0.02, 0.01)}).size(), 1);

    // Covers a reference with text only, one with an image and one with neither. Only question 5
    // adds an image, so the request holds two, and its prompt line names image 2.
    const QList<Reference> references{{"4", std::nullopt, {"Los op: 4x + 7 = 31"}},
                                      {"5", QImage(50, 50, QImage::Format_RGB32), {"De oppervlakte is 2,45 m2"}},
                                      {"6", std::nullopt, {}}};
    ScriptedReader model;
    model.replies = {"r1|4|4x + 7 = 31\nR02|5|same formula\nR02|6|2,45\nR09|4|x"};
    // R02 is named for two questions and gives nothing; R01 has its evidence in the reference.
    const QList<QuestionCandidate> first = fallbackCandidates(page, model.reader(), references, {});
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].readings, QList<QString>{"4"});
    EXPECT_NEAR(first[0].bounds.center().y(), 0.3, 1e-9);
    ASSERT_EQ(model.requests.size(), 1);
    EXPECT_EQ(model.requests[0].tokens, 180);
    EXPECT_EQ(model.requests[0].images.size(), 2);
    EXPECT_EQ(model.requests[0].prompt,
              "Image 1 is the student's writing area. The colored tags at its side identify possible rows: R01, R02.\n"
              "Question 4: Los op: 4x + 7 = 31\n"
              "Question 5 (image 2: typed exercise above worked answer when both are present): De oppervlakte is 2,45 m2\n"
              "Question 6\n"
              "OCR hints to verify on image 1:\nR01: 4x + 7 = 31\nR02: oppervlakte 2,45 m");

    model.replies = {"R01|4|4x + 7 = 31\nR02|5|2,45 m"};
    QList<QuestionCandidate> found = fallbackCandidates(page, model.reader(), references, {});
    ASSERT_EQ(found.size(), 2);
    EXPECT_DOUBLE_EQ(found[0].confidence, 0.68);
    // "same formula" occurs in neither the row nor the reference text, whereas "oppervlakte 2,45"
    // stands word for word in the row's OCR text.
    model.replies = {"R01|4|same formula\nR02|5|oppervlakte 2,45"};
    found = fallbackCandidates(page, model.reader(), references, {});
    ASSERT_EQ(found.size(), 1); // evidence without support gives no candidate
    EXPECT_EQ(found[0].readings, QList<QString>{"5"});
    // In turn: a field missing, an unknown row, an unknown question, a field too many, and an
    // empty reply.
    for (const char* reply : {"R01|4", "R07|4|x", "R01|9|x", "R01|4|x|y", ""}) {
        SCOPED_TRACE(reply);
        model.replies = {reply};
        EXPECT_THROW((void)fallbackCandidates(page, model.reader(), references, {}), ReadError);
    }
    model.replies = {"R01|9|x\nNONE"};
    EXPECT_TRUE(fallbackCandidates(page, model.reader(), references, {}).isEmpty());
    // The reader has been used above, so the count is compared with its value before the call and
    // not with zero.
    const qsizetype asked = model.requests.size();
    EXPECT_TRUE(fallbackCandidates(page, model.reader(), {}, {}).isEmpty());
    EXPECT_EQ(model.requests.size(), asked);
}

TEST(LocalQuestionPrompting, TagsSitBesideTheirRows)
{
    Page page = stripPage();
    const QList<ReferenceRow> rows{{"R01", QPointF(0.01, 0.5), std::nullopt}, {"R02", QPointF(0.999, 0.6), std::nullopt}};
    const QImage tagged = taggedWritingArea(page, rows);
    ASSERT_FALSE(tagged.isNull());
    const double h = tagged.height();
    // Tells whether a dark pixel lies in columns x0 up to but not including x1, within a band of
    // 15 rows around page height y. The page itself has no ink, so darkness can only come from a
    // tag.
    const auto dark = [&](int x0, int x1, double y) {
        // The tagged image starts at bodyTop, so page heights are rescaled: 0.5 lies (0.5 - 0.145)
        // / 0.855, about 0.415, of the way down.
        const int row = int((y - 0.145) / (1 - 0.145) * h);
        for (int x = x0; x < x1; ++x)
            for (int dy = -8; dy <= 6; ++dy)
                if (qGray(tagged.pixel(x, row + dy)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(dark(2, 33, 0.5));
    EXPECT_TRUE(dark(tagged.width() - 35, tagged.width() - 4, 0.6));
    // The tag must stay at the edge and not run into the writing.
    EXPECT_FALSE(dark(40, 600, 0.5));
}

} // namespace local_question_prompting_test
