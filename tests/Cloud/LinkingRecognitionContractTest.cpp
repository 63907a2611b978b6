// The linking reply contract from a table of mutated replies: the input limits, the exact key
// sets, the typed reading, references, geometry, duplicates and statuses, and the outcomes added
// for images the reply left out.
#include "Zervikon/Cloud/LinkingRecognitionContract.h"

#include "Platform/Json/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace zv {
namespace {

namespace LRC = LinkingRecognitionContract;
using InvalidCase = LRC::Invalid::Case;

// Five images and two known exercises. The standard reply answers img_1, img_3 and img_4, which
// leaves img_2 and img_5, both student work, for the decoder to fill in.
LRC::Manifest contractManifest()
{
    LRC::Manifest m;
    m.jobRef = QStringLiteral("job-7f3a");
    m.entries = {{QStringLiteral("img_1"), LRC::Role::studentWork, QStringLiteral("page-1")},
                 {QStringLiteral("img_2"), LRC::Role::studentWork, QStringLiteral("page-2")},
                 {QStringLiteral("img_3"), LRC::Role::examQuestions, QStringLiteral("exam-1")},
                 {QStringLiteral("img_4"), LRC::Role::markScheme, QStringLiteral("scheme-1")},
                 {QStringLiteral("img_5"), LRC::Role::studentWork, QStringLiteral("page-3")}};
    m.exerciseRefs = {QStringLiteral("q1"), QStringLiteral("q2a")};
    return m;
}

// The default frame spans 0.1 to 0.6 across and 0.2 to 0.5 down, as fractions of the page. An
// undefined ref leaves the exerciseRef key out, whereas a JSON null would write the key with a
// null in it.
QJsonObject contractFrame(double x = 0.1, double y = 0.2, double w = 0.5, double h = 0.3,
                          const QJsonValue& ref = QStringLiteral("q1"))
{
    QJsonObject f{{"rect", QJsonObject{{"x", x}, {"y", y}, {"width", w}, {"height", h}}}, {"needsReview", false}};
    if (!ref.isUndefined())
        f.insert("exerciseRef", ref);
    return f;
}

// Leaves out errorCode, which is optional; the cases that need it add it with setKey.
QJsonObject contractOutcome(const char* source, const char* role, const char* page, const char* status,
                            QJsonArray frames = {})
{
    return QJsonObject{{"sourceRef", source}, {"documentRole", role}, {"logicalPageRef", page},
                       {"status", status},    {"frames", frames}};
}

// Answers three of the five images.
QJsonObject contractReply()
{
    // The edits below address outcomes by position: 0 is img_1 with two frames, 1 is img_3 with
    // one, and 2 is img_4, excluded and without frames.
    return QJsonObject{
        {"schemaVersion", 1},
        {"jobRef", "job-7f3a"},
        {"outcomes",
         QJsonArray{contractOutcome("img_1", "student_work", "page-1", "completed",
                                    {contractFrame(), contractFrame(0.1, 0.55, 0.5, 0.3, QStringLiteral("q2a"))}),
                    contractOutcome("img_3", "exam_questions", "exam-1", "needs_review", {contractFrame()}),
                    contractOutcome("img_4", "mark_scheme", "scheme-1", "excluded")}}};
}

QByteArray compactJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Edits of the reply's parts.
using Edit = std::function<void(QJsonObject&)>;
QJsonObject outcomeAt(const QJsonObject& r, int i) { return r["outcomes"].toArray()[i].toObject(); }
// Qt's JSON containers are values, so an edit changes a copy. The changed outcome goes back into
// the array and the array back into the reply; skip either step and the edit is lost.
void setOutcome(QJsonObject& r, int i, const QJsonObject& o)
{
    QJsonArray a = r["outcomes"].toArray();
    a[i] = o;
    r["outcomes"] = a;
}
// Wraps an edit of one outcome as an edit of the whole reply. onFrame and onRect build on it in
// the same way, so a table row can name the deepest part it changes.
Edit onOutcome(int i, std::function<void(QJsonObject&)> edit)
{
    return [i, edit](QJsonObject& r) {
        QJsonObject o = outcomeAt(r, i);
        edit(o);
        setOutcome(r, i, o);
    };
}
// The frame must exist. Outcome 2 has none, so cases that give it a frame set the whole frames
// array instead.
Edit onFrame(int outcome, int frame, std::function<void(QJsonObject&)> edit)
{
    return onOutcome(outcome, [frame, edit](QJsonObject& o) {
        QJsonArray frames = o["frames"].toArray();
        QJsonObject f = frames[frame].toObject();
        edit(f);
        frames[frame] = f;
        o["frames"] = frames;
    });
}
// Sets one key and keeps the others, so it can also add a key that a rectangle should not have,
// such as rotation.
Edit onRect(int outcome, int frame, const char* key, QJsonValue value)
{
    return onFrame(outcome, frame, [key, value](QJsonObject& f) {
        QJsonObject rect = f["rect"].toObject();
        rect[QLatin1String(key)] = value;
        f["rect"] = rect;
    });
}
// Adds the key or replaces its value, at whichever level the wrapper around it applies: reply,
// outcome or frame. The key is held as a pointer and so must be a literal.
Edit setKey(const char* key, QJsonValue value)
{
    return [key, value](QJsonObject& o) { o[QLatin1String(key)] = value; };
}
Edit removeKey(const char* key)
{
    return [key](QJsonObject& o) { o.remove(QLatin1String(key)); };
}

// Empty tags for the two results that carry no fault kind. They have no equality operator, so the
// variant cannot be compared directly and the tests compare the text from describe.
struct Accepted {};
struct DecoderError {};
using Expected = std::variant<Accepted, InvalidCase, DecoderError>;

// Drops the decoded reply and keeps only how decoding ended. A fault in the contract and a failure
// of the JSON reader stay apart; any other exception goes on to the test.
Expected decodeResult(const QByteArray& data, const LRC::Manifest& manifest)
{
    try {
        LRC::decode(data, manifest);
        return Accepted{};
    } catch (const LRC::Invalid& e) {
        return e.invalidCase();
    } catch (const json::DecodeError&) {
        return DecoderError{};
    }
}

std::string describe(const Expected& e)
{
    if (std::holds_alternative<Accepted>(e))
        return "accepted";
    if (std::holds_alternative<DecoderError>(e))
        return "decoder error";
    // Indexed by the enum's value, so the names must follow the order in which the cases are
    // declared, with one entry for each. A case added to the enum needs its name here, or the
    // index runs past the end.
    static const char* names[] = {"oversized", "schema", "reference", "geometry", "duplicate", "status"};
    return names[int(std::get<InvalidCase>(e))];
}

// Each row edits a fresh copy of a valid reply, so its result comes from that edit alone. Review
// reasons are counted in characters as a reader sees them: 300 letters e, each with a combining
// accent, are 600 UTF-16 units and still pass, while 301 plain letters do not.
TEST(LinkingRecognitionContract, RefusesEveryMutatedReplyWithItsKindOfFault)
{
    // Lengths on either side of the error code's limit. Too long a code is a schema fault, unlike
    // a label or review reason that is too long, which counts as a reference fault.
    const QString label60(60, u'e'), label61(61, u'e');
    const struct {
        const char* name;
        Edit edit;
        Expected expected;
    } cases[] = {
        {"the reply as given", [](QJsonObject&) {}, Accepted{}},
        // Key sets.
        {"an extra top-level key", setKey("note", "x"), InvalidCase::schema},
        {"no outcomes", removeKey("outcomes"), InvalidCase::schema},
        {"outcomes an object", setKey("outcomes", QJsonObject{}), InvalidCase::schema},
        {"an outcome a text", [](QJsonObject& r) { r["outcomes"] = QJsonArray{"img_1"}; }, InvalidCase::schema},
        {"an extra outcome key", onOutcome(0, setKey("confidence", 1)), InvalidCase::schema},
        {"an outcome without frames", onOutcome(2, removeKey("frames")), InvalidCase::schema},
        {"an extra frame key", onFrame(0, 0, setKey("label", "1")), InvalidCase::schema},
        {"a frame without needsReview", onFrame(0, 0, removeKey("needsReview")), InvalidCase::schema},
        {"a rect with a fifth key", onRect(0, 0, "rotation", 0), InvalidCase::schema},
        {"a rect without height",
         onFrame(0, 0, [](QJsonObject& f) {
             // The height has to be removed from a copy of the rectangle, which then replaces the
             // old one in the frame.
             QJsonObject rect = f["rect"].toObject();
             rect.remove("height");
             f["rect"] = rect;
         }),
         InvalidCase::schema},
        {"151 frames",
         onOutcome(0, [](QJsonObject& o) {
             // The frames differ in x, so dropping repeats could not bring the number down. The
             // last starts at 0.15 and ends at 0.25, so the geometry is valid and the count is the
             // only fault.
             QJsonArray frames;
             for (int i = 0; i < 151; ++i)
                 frames.append(contractFrame(0.001 * i, 0.2, 0.1, 0.1));
             o["frames"] = frames;
         }),
         InvalidCase::schema},
        // Nulls of optional keys read as absent; a null in a required key is the decoder's.
        {"errorCode null", onOutcome(2, setKey("errorCode", QJsonValue::Null)), Accepted{}},
        {"exerciseRef null with a label",
         onFrame(0, 0, [](QJsonObject& f) {
             // The null counts as no reference, so the frame needs the label set on the next line.
             // With neither of them it would be a reference fault, as a row further down shows.
             f["exerciseRef"] = QJsonValue::Null;
             f["suggestedExerciseLabel"] = "3";
         }),
         Accepted{}},
        {"reviewReason null", onFrame(0, 0, setKey("reviewReason", QJsonValue::Null)), Accepted{}},
        {"jobRef null", setKey("jobRef", QJsonValue::Null), DecoderError{}},
        {"needsReview a text", onFrame(0, 0, setKey("needsReview", "no")), DecoderError{}},
        {"x a text", onRect(0, 0, "x", "0.1"), DecoderError{}},
        {"an unknown status", onOutcome(0, setKey("status", "done")), DecoderError{}},
        {"an unknown role", onOutcome(0, setKey("documentRole", "answer_key")), DecoderError{}},
        {"schemaVersion 1.5", setKey("schemaVersion", 1.5), DecoderError{}},
        // The job and its references.
        {"schemaVersion 2", setKey("schemaVersion", 2), InvalidCase::reference},
        {"another jobRef", setKey("jobRef", "job-other"), InvalidCase::reference},
        {"a sourceRef that was not sent", onOutcome(0, setKey("sourceRef", "img_9")), InvalidCase::reference},
        {"a sourceRef with a dot", onOutcome(0, setKey("sourceRef", "img.1")), InvalidCase::reference},
        {"another role", onOutcome(0, setKey("documentRole", "mark_scheme")), InvalidCase::reference},
        {"another logical page", onOutcome(0, setKey("logicalPageRef", "page-2")), InvalidCase::reference},
        {"an exerciseRef not sent", onFrame(0, 0, setKey("exerciseRef", "q7")), InvalidCase::reference},
        {"neither reference nor label", onFrame(0, 0, removeKey("exerciseRef")), InvalidCase::reference},
        {"an empty label",
         onFrame(0, 0, [](QJsonObject& f) {
             // The reference goes first, so that the empty label is all the frame has to name its
             // exercise.
             f.remove("exerciseRef");
             f["suggestedExerciseLabel"] = "";
         }),
         InvalidCase::reference},
        {"a label of 81 characters",
         onFrame(0, 0, [](QJsonObject& f) {
             f.remove("exerciseRef");
             f["suggestedExerciseLabel"] = QString(81, u'7');
         }),
         InvalidCase::reference},
        {"a review reason of 300 characters", onFrame(0, 0, setKey("reviewReason", QString(300, u'r'))), Accepted{}},
        {"a review reason of 301 characters", onFrame(0, 0, setKey("reviewReason", QString(301, u'r'))),
         InvalidCase::reference},
        {"a review reason of 300 accented characters",
         onFrame(0, 0, setKey("reviewReason", QString(300, u'e') .replace(u'e', QStringLiteral("e\u0301")))),
         Accepted{}},
        // Geometry.
        {"x 0.5 width 0.5",
         [](QJsonObject& r) {
             // Each onRect call returns an edit, which is applied at once to the same reply. 0.5 +
             // 0.5 reaches the right edge at exactly 1 and passes; in the next row 0.5 + 0.50001
             // goes past it.
             onRect(0, 0, "x", 0.5)(r);
             onRect(0, 0, "width", 0.5)(r);
         },
         Accepted{}},
        {"x 0.5 width 0.50001",
         [](QJsonObject& r) {
             onRect(0, 0, "x", 0.5)(r);
             onRect(0, 0, "width", 0.50001)(r);
         },
         InvalidCase::geometry},
        {"width 0", onRect(0, 0, "width", 0), InvalidCase::geometry},
        {"a negative y", onRect(0, 0, "y", -0.01), InvalidCase::geometry},
        {"past the bottom", onRect(0, 0, "height", 0.81), InvalidCase::geometry},
        // Duplicates and statuses.
        {"the same source twice",
         [](QJsonObject& r) {
             // The second outcome equals the first in all its keys and is still refused. Repeated
             // frames inside one outcome are treated differently: they are dropped without a
             // fault.
             QJsonArray a = r["outcomes"].toArray();
             a.append(a[0]);
             r["outcomes"] = a;
         },
         InvalidCase::duplicate},
        {"failed without frames", onOutcome(2, setKey("status", "failed")), Accepted{}},
        {"failed carrying one", onOutcome(2, [](QJsonObject& o) {
             // The frame itself is valid, so what is refused is the pairing of a failed status
             // with a frame.
             o["status"] = "failed";
             o["frames"] = QJsonArray{contractFrame()};
         }),
         InvalidCase::status},
        {"cancelled carrying one", onOutcome(2, [](QJsonObject& o) {
             o["status"] = "cancelled";
             o["frames"] = QJsonArray{contractFrame()};
         }),
         InvalidCase::status},
        {"an error code of 60 characters", onOutcome(2, setKey("errorCode", label60)), Accepted{}},
        {"an error code of 61 characters", onOutcome(2, setKey("errorCode", label61)), InvalidCase::schema},
    };
    const LRC::Manifest manifest = contractManifest();
    for (const auto& c : cases) {
        // Built inside the loop, so one row's edit does not reach the next.
        QJsonObject reply = contractReply();
        c.edit(reply);
        const Expected got = decodeResult(compactJson(reply), manifest);
        EXPECT_EQ(describe(got), describe(c.expected)) << c.name;
    }
}

TEST(LinkingRecognitionContract, InputLimitsComeBeforeTheReplyIsRead)
{
    const LRC::Manifest manifest = contractManifest();
    // A valid reply padded with white space to the exact limit, and one byte more.
    QByteArray exact = compactJson(contractReply());
    // Trailing spaces are legal JSON, so the reply still decodes at the limit, and the one further
    // byte is refused for its size alone.
    exact.append(QByteArray(LRC::maximumBytes - exact.size(), ' '));
    EXPECT_EQ(describe(decodeResult(exact, manifest)), "accepted");
    EXPECT_EQ(describe(decodeResult(exact + ' ', manifest)), "oversized");
    EXPECT_EQ(describe(decodeResult("not json", manifest)), "decoder error");
    EXPECT_EQ(describe(decodeResult("[]", manifest)), "schema");

    const QByteArray reply = compactJson(contractReply());
    LRC::Manifest badJob = manifest;
    // The space makes the reference malformed. It also differs from the reply's jobRef, which
    // would be a reference fault; getting schema instead shows that the manifest is checked first.
    badJob.jobRef = QStringLiteral("job 7");
    EXPECT_EQ(describe(decodeResult(reply, badJob)), "schema");
    badJob.jobRef = QString(81, u'j');
    EXPECT_EQ(describe(decodeResult(reply, badJob)), "schema");
    LRC::Manifest twice = manifest;
    // An image listed twice in the manifest is a schema fault. The duplicate kind is for a source
    // repeated in the reply.
    twice.entries.append(twice.entries.first());
    EXPECT_EQ(describe(decodeResult(reply, twice)), "schema");
    LRC::Manifest many = manifest;
    // Starts at the five entries already there and adds 2,496, for 2,501 in all. The new names are
    // all different, so the refusal comes from the number and not from a repeat.
    for (int i = many.entries.size(); i < 2501; ++i)
        many.entries.append({QStringLiteral("extra_%1").arg(i), LRC::Role::studentWork, QStringLiteral("p")});
    EXPECT_EQ(describe(decodeResult(reply, many)), "schema") << "whatever the reply holds";
}

TEST(LinkingRecognitionContract, EveryImageSentGetsExactlyOneOutcome)
{
    QJsonObject reply = contractReply();
    // A repeat of the first frame with another review flag, and a frame named by its label only.
    onOutcome(0, [](QJsonObject& o) {
        QJsonArray frames = o["frames"].toArray();
        // Same rectangle and same exerciseRef as the first frame. The review flag and reason
        // differ, but they do not make it another frame.
        QJsonObject again = contractFrame();
        again["needsReview"] = true;
        again["reviewReason"] = "onscherp";
        frames.append(again);
        // Undefined leaves the exerciseRef key out, so the label is the frame's only name.
        QJsonObject labelled = contractFrame(0.1, 0.1, 0.2, 0.05, QJsonValue::Undefined);
        labelled["suggestedExerciseLabel"] = "3b";
        frames.append(labelled);
        o["frames"] = frames;
    })(reply);
    const LRC::Response r = LRC::decode(compactJson(reply), contractManifest());
    EXPECT_EQ(r.schemaVersion, 1);
    EXPECT_EQ(r.jobRef, QStringLiteral("job-7f3a"));
    // Asserted because the checks below index up to the fifth outcome.
    ASSERT_EQ(r.outcomes.size(), 5);
    QStringList order;
    for (const LRC::Outcome& o : r.outcomes)
        order.append(o.sourceRef);
    EXPECT_EQ(order, (QStringList{"img_1", "img_3", "img_4", "img_2", "img_5"})) << "the reply's, then the missing";

    const LRC::Outcome& first = r.outcomes[0];
    // Four frames went in: the original two, the repeat and the labelled one.
    ASSERT_EQ(first.frames.size(), 3) << "the repeat is dropped";
    // The repeat's true flag is lost with it: equal frames are not merged.
    EXPECT_FALSE(first.frames[0].needsReview) << "the first of equal frames wins";
    EXPECT_EQ(first.frames[0].rect, (LRC::Rect{0.1, 0.2, 0.5, 0.3}));
    EXPECT_EQ(first.frames[1].exerciseRef, QStringLiteral("q2a"));
    EXPECT_FALSE(first.frames[2].exerciseRef);
    EXPECT_EQ(first.frames[2].suggestedExerciseLabel, QStringLiteral("3b"));
    EXPECT_EQ(r.outcomes[1].status, LRC::Status::needsReview);
    EXPECT_EQ(r.outcomes[2].status, LRC::Status::excluded);
    // The two outcomes the decoder added. They come out as failed with an error code of their own,
    // so an image the service skipped is still accounted for.
    for (int i : {3, 4}) {
        EXPECT_EQ(r.outcomes[i].status, LRC::Status::failed);
        EXPECT_EQ(r.outcomes[i].errorCode, QStringLiteral("missing_outcome"));
        EXPECT_TRUE(r.outcomes[i].frames.isEmpty());
        EXPECT_EQ(r.outcomes[i].documentRole, LRC::Role::studentWork);
    }
    // The reply says nothing about img_2, so its page and role can only come from the manifest.
    EXPECT_EQ(r.outcomes[3].logicalPageRef, QStringLiteral("page-2"));
}

TEST(LinkingRecognitionContract, RawValuesAndRectangles)
{
    // Checks both directions for each role, so the text written and the text read cannot drift
    // apart.
    for (const auto& [role, raw] : {std::pair{LRC::Role::studentWork, "student_work"},
                                    std::pair{LRC::Role::examQuestions, "exam_questions"},
                                    std::pair{LRC::Role::markScheme, "mark_scheme"}}) {
        EXPECT_EQ(LRC::rawValue(role), QLatin1String(raw));
        EXPECT_EQ(LRC::roleFromRaw(QLatin1String(raw)), role);
    }
    EXPECT_EQ(LRC::rawValue(LRC::Status::needsReview), QStringLiteral("needs_review"));
    // Reading is case-sensitive, and an unknown text gives an empty result here rather than an
    // exception.
    EXPECT_EQ(LRC::statusFromRaw(QStringLiteral("Completed")), std::nullopt);
    EXPECT_TRUE((LRC::Rect{0, 0, 1, 1}).valid());
    // Comparisons with NaN are false, so a check that only looked for values out of range would
    // let it through.
    EXPECT_FALSE((LRC::Rect{std::nan(""), 0, 0.5, 0.5}).valid());
    EXPECT_FALSE((LRC::Rect{0, 0, INFINITY, 0.5}).valid());
    // The last two numbers are width and height, not the right and bottom edges.
    EXPECT_EQ((LRC::Rect{0.1, 0.2, 0.3, 0.4}).bounds(), QRectF(0.1, 0.2, 0.3, 0.4));
}

} // namespace
} // namespace zv
