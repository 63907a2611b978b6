// The request format: the canonical writer and the approval digest against fixed bytes, the
// request to send, the stored form of an image source, mapping reply rectangles back, merging
// recognition requests, the preparation errors and the run request.
#include "Zervikon/Cloud/CanonicalJsonWriter.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudAssessmentPayload.h"
#include "Zervikon/Cloud/CloudAssessmentRun.h"
#include "Zervikon/Cloud/CloudPreparationError.h"
#include "tests/support/CloudFixtures.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

using namespace CloudAssessmentPayload;
using PrepCase = PreparationError::Case;

// A grading request with fixed identifiers whose image bytes give "/" in their Base64 text.
Request fixedGradingRequest()
{
    Request r;
    // The identifiers go in as lower-case text and come out in capitals in the fixed bytes, so the
    // request also covers the spelling the writer uses for a UUID.
    r.requestID = QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    r.kind = Kind::gradeQuestion;
    r.questions = {ExpectedQuestion{QStringLiteral("2a"), 4}};
    Image image;
    image.id = QUuid::fromString(QStringLiteral("3b241101-e2bb-4255-8caf-4136c566a962"));
    // The length is given because the last byte is zero and a plain C string would end before it.
    // In Base64 ff ff ff becomes "////" and the lone 00 becomes "AA==".
    image.data = QByteArray("\xff\xff\xff\x00", 4);
    image.width = 8;
    image.height = 6;
    image.groupID = QUuid::fromString(QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a"));
    r.pages = {image};
    r.additive = true;
    return r;
}

// In the raw string each "\/" is two real characters, the escaped slash that the canonical form
// demands. Keys are sorted at every level, so "maxPoints" comes before "number". The MIME type,
// the role and the schema version are not set in fixedGradingRequest; they come from the defaults
// of the types, and changing a default breaks these bytes and the digest.
const QByteArray fixedGradingBytes =
    R"({"additive":true,"kind":"gradeQuestion","pages":[{"dataBase64":"\/\/\/\/AA==","groupID":"0A1B2C3D-0000-4000-8000-00000000000A","height":6,"id":"3B241101-E2BB-4255-8CAF-4136C566A962","mimeType":"image\/png","role":"work","width":8}],"questions":[{"maxPoints":4,"number":"2a"}],"requestID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","schemaVersion":1})";
// sha256 of the bytes above, computed outside the app.
const QString fixedGradingDigest = QStringLiteral("6b34d9320da726145fd16e41758b634c9c960c206789bb05679e8546e4b5baa8");

TEST(CanonicalJsonWriter, WritesCompactSortedEscapedText)
{
    CanonicalJsonWriter w;
    w.beginObject();
    w.key("a");
    w.string(QString::fromUtf8("x/y\"z\\ \n\t\x01 \xc3\xa9\xe2\x82\xac"));
    w.key("b");
    w.beginArray();
    // The smallest 64-bit number is written as a subtraction because its positive counterpart does
    // not fit a long long literal.
    w.integer(-9223372036854775807LL - 1);
    w.boolean(false);
    w.null();
    w.uuid(QUuid::fromString(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789")));
    // The bits of fb ff split into 62, 63 and 60, which gives "+", "/" and "8" plus one "=" of
    // padding. This pins the standard Base64 alphabet rather than the URL one, and the slash is
    // escaped here as well.
    w.base64(QByteArray("\xfb\xff", 2));
    w.endArray();
    w.key("c/d");
    w.beginObject();
    w.endObject();
    w.endObject();
    EXPECT_EQ(w.take(), QByteArray("{\"a\":\"x\\/y\\\"z\\\\ \\n\\t\\u0001 \xc3\xa9\xe2\x82\xac\",\"b\":[-9223372036854775808,false,"
                                   "null,\"ABCDEF01-2345-6789-ABCD-EF0123456789\",\"+\\/8=\"],\"c\\/d\":{}}"));
}

TEST(CanonicalJsonWriter, RefusesASecondFormOfTheSameValue)
{
    // Runs a write on a fresh writer and tells whether it was refused with an EncodeError, either
    // during the calls or at take(). Another exception type is not caught and fails the test.
    const auto fails = [](auto write) {
        CanonicalJsonWriter w;
        try {
            write(w);
            // A container left open can only be noticed when the text is asked for, so take() has
            // to stand inside the try.
            w.take();
        } catch (const json::EncodeError&) {
            return true;
        }
        return false;
    };
    // The writer does not sort for its caller: keys must arrive in ascending order, and "a" after
    // "b" is an error. Code that adds a field to a payload must write it at its sorted place.
    EXPECT_TRUE(fails([](CanonicalJsonWriter& w) {
        w.beginObject();
        w.key("b");
        w.integer(1);
        w.key("a");
        w.integer(2);
        w.endObject();
    })) << "keys out of order";
    EXPECT_TRUE(fails([](CanonicalJsonWriter& w) {
        w.beginObject();
        w.key("a");
        w.integer(1);
        w.key("a");
        w.integer(2);
        w.endObject();
    })) << "a repeated key";
    EXPECT_TRUE(fails([](CanonicalJsonWriter& w) {
        w.beginObject();
        w.integer(1);
    })) << "a value without a key";
    EXPECT_TRUE(fails([](CanonicalJsonWriter& w) { w.beginArray(); })) << "an open array";
}

TEST(CloudAssessmentPayload, WritesTheRequestInItsCanonicalFormAndDigest)
{
    const Request request = fixedGradingRequest();
    EXPECT_EQ(request.canonicalJSON(), fixedGradingBytes);
    // The digest is first taken from an unsealed preparation and then again after seal(), so both
    // routes must give the same fixed value.
    Prepared prepared;
    prepared.payload = request;
    EXPECT_EQ(prepared.approvalDigest(), fixedGradingDigest);
    EXPECT_TRUE(prepared.isAdditive());
    prepared.seal();
    EXPECT_EQ(prepared.approvalDigest(), fixedGradingDigest) << "written once, the same digest";
    EXPECT_EQ(prepared.canonicalPayload(), fixedGradingBytes);
    // The copy is made after sealing and so starts from the sealed state. Raising the points from
    // 4 to 5 must still show in its digest, otherwise an approval would cover bytes other than
    // those in the payload.
    Prepared edited = prepared;
    edited.payload.questions[0].maxPoints = 5;
    EXPECT_NE(edited.approvalDigest(), fixedGradingDigest) << "a payload changed after sealing is written anew";

    // A deductive grading request has no "additive" key; a review of a not-attempted answer writes
    // its score as null, and the marker when confirmed.
    Request review;
    review.requestID = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    review.kind = Kind::reviewQuestion;
    review.questions = {ExpectedQuestion{QStringLiteral("4"), 3}};
    // No score together with the not-attempted flag. The missing score is written as null, unlike
    // the unset "additive" and "privacyReview", whose keys are left out altogether.
    review.priorCorrection = PriorCorrection{std::nullopt, true};
    Prepared reviewPrepared;
    reviewPrepared.payload = review;
    EXPECT_EQ(review.canonicalJSON(),
              QByteArray(R"({"kind":"reviewQuestion","pages":[],"priorCorrection":{"notAttempted":true,"score":null},)"
                         R"("questions":[{"maxPoints":3,"number":"4"}],"requestID":"00000000-0000-4000-8000-000000000001",)"
                         R"("schemaVersion":1})"));
    // The confirmation adds "privacyReview" in sorted position, after "priorCorrection" because
    // "o" comes before "v". The rest of the text equals the unconfirmed form.
    EXPECT_EQ(reviewPrepared.request(true).canonicalJSON(),
              QByteArray(R"({"kind":"reviewQuestion","pages":[],"priorCorrection":{"notAttempted":true,"score":null},)"
                         R"("privacyReview":{"version":1},"questions":[{"maxPoints":3,"number":"4"}],)"
                         R"("requestID":"00000000-0000-4000-8000-000000000001","schemaVersion":1})"));
    const QString before = reviewPrepared.approvalDigest();
    // The result is dropped on purpose: request(true) builds a separate request with the marker,
    // and the check after it looks at whether the preparation itself kept its digest.
    reviewPrepared.request(true);
    EXPECT_EQ(reviewPrepared.approvalDigest(), before) << "the confirmation leaves the digest alone";
    // SHA-256 gives 32 bytes, written as two hexadecimal digits each.
    EXPECT_EQ(before.size(), 64);

    // The wire form reads back into the same request.
    EXPECT_EQ(Request::decode(request.canonicalJSON()), request);
    // Decoding must bring the confirmation marker back too, along with the null score.
    EXPECT_EQ(Request::decode(reviewPrepared.request(true).canonicalJSON()), reviewPrepared.request(true));
}

TEST(CloudAssessmentPayload, TheRequestToSendNeedsTheConfirmation)
{
    // Every kind is refused without confirmation, but the confirmation only leaves a trace in the
    // review request.
    for (const Kind kind : {Kind::linkQuestions, Kind::gradeQuestion, Kind::reviewQuestion}) {
        const Prepared prepared = test::preparedRequest(kind, 2);
        try {
            prepared.request(false);
            ADD_FAILURE() << "sent without confirmation";
        } catch (const PreparationError& e) {
            EXPECT_EQ(e.errorCase(), PrepCase::reviewRequired);
        }
        const Request confirmed = prepared.request(true);
        if (kind == Kind::reviewQuestion) {
            // The expected request is the prepared payload plus the marker with version 1, so a
            // confirmation that touched another field would fail here.
            Request expected = prepared.payload;
            expected.privacyReview = PrivacyReview{1};
            EXPECT_EQ(confirmed, expected);
        } else {
            EXPECT_EQ(confirmed, prepared.payload);
        }
    }
}

TEST(CloudAssessmentPayload, TwoPreparationsOfTheSameMaterialNeverShareADigest)
{
    Prepared a = test::preparedRequest(Kind::linkQuestions, 1);
    Prepared b = a;
    // The new identifier is the only difference, which shows that requestID is part of the
    // digested bytes: an approval of one preparation does not fit another one of the same images.
    b.payload.requestID = QUuid::createUuid();
    EXPECT_NE(a.approvalDigest(), b.approvalDigest());
    b = a;
    // XOR with 1 flips the lowest bit, so the byte is certain to differ whatever its value was.
    // The image needs at least 11 bytes. Writing through the index detaches the shared byte array,
    // so a keeps its own data.
    b.payload.pages[0].data[10] = char(b.payload.pages[0].data[10] ^ 1);
    EXPECT_NE(a.approvalDigest(), b.approvalDigest()) << "every image byte is covered";
}

TEST(CloudAssessmentPayload, MapsReplyRectanglesBackIntoTheCrop)
{
    LocalImageLocation location;
    // Rectangles in a reply are fractions of the crop that was sent, and the result is in
    // fractions of the page. The requested crop is set to the whole page to show that the mapping
    // starts from the actual crop.
    location.crop = QRectF(0.2, 0.4, 0.5, 0.25);
    location.requestedCrop = QRectF(0, 0, 1, 1);
    EXPECT_EQ(location.originalBounds(QRectF(0, 0, 1, 1)), location.crop);
    // Left is 0.2 + 0.5 × 0.5 = 0.45 and top is 0.4 + 0.5 × 0.25 = 0.525; the size shrinks to 0.5
    // × 0.5 = 0.25 by 0.5 × 0.25 = 0.125.
    EXPECT_EQ(location.originalBounds(QRectF(0.5, 0.5, 0.5, 0.5)), QRectF(0.45, 0.525, 0.25, 0.125));
    // In turn: no width, a left edge before the crop, a right edge at 0.6 + 0.5 = 1.1, a width
    // that is no number, and a negative height. Such a rectangle gives no result; it is not
    // clamped to the crop.
    for (const QRectF& bad : {QRectF(0, 0, 0, 0.5), QRectF(-0.1, 0, 0.5, 0.5), QRectF(0.6, 0, 0.5, 0.5),
                              QRectF(0, 0, qQNaN(), 0.5), QRectF(0, 0.2, 0.5, -0.1)})
        EXPECT_EQ(location.originalBounds(bad), std::nullopt) << bad.x() << ' ' << bad.width();
}

TEST(CloudAssessmentPayload, MergesRecognitionRequests)
{
    // Gives the case of a PreparationError, or nothing when the merge succeeds. A
    // CloudAssessmentError passes through, which is why the test with other labels further down
    // has its own try block.
    const auto fails = [](const QList<Prepared>& list) -> std::optional<PrepCase> {
        try {
            combineRecognition(list);
        } catch (const PreparationError& e) {
            return e.errorCase();
        }
        return std::nullopt;
    };
    const Prepared one = test::preparedRequest(Kind::linkQuestions, 3);
    const Prepared merged = combineRecognition({one});
    // Even a single request gets a new identifier when merged, so its earlier digest does not
    // carry over to the result.
    EXPECT_NE(merged.payload.requestID, one.payload.requestID);
    EXPECT_EQ(merged.payload.pages, one.payload.pages);
    EXPECT_EQ(merged.questionLabels, one.questionLabels);
    EXPECT_EQ(merged.locations.keys().size(), 3);
    EXPECT_FALSE(merged.payload.privacyReview || merged.payload.priorCorrection || merged.payload.additive);
    EXPECT_TRUE(merged.isSyntheticFixture);

    // Four requests of six images reach the limit of 24 exactly; one more image then goes over it.
    QList<Prepared> parts;
    for (int i = 0; i < 4; ++i)
        parts.append(test::preparedRequest(Kind::linkQuestions, 6));
    EXPECT_EQ(combineRecognition(parts).payload.pages.size(), 24) << "24 images pass";
    // Index 6 is the first image of the second request, since the first one fills 0 to 5.
    EXPECT_EQ(combineRecognition(parts).payload.pages[6], parts[1].payload.pages[0]) << "in list order";
    parts.append(test::preparedRequest(Kind::linkQuestions, 1));
    EXPECT_EQ(fails(parts), PrepCase::limitExceeded) << "25 fail";

    EXPECT_EQ(fails({}), PrepCase::emptyScope);
    Prepared otherLabels = test::preparedRequest(Kind::linkQuestions, 1);
    otherLabels.questionLabels = {{QStringLiteral("3"), QStringLiteral("3")}};
    try {
        combineRecognition({one, otherLabels});
        ADD_FAILURE() << "requests over other questions merged";
    } catch (const CloudAssessmentError& e) {
        EXPECT_EQ(e.errorCase(), CloudAssessmentError::Case::invalidResponse) << "not a selection the teacher made";
    }
    // A grading request among recognition requests is refused as an empty scope, not as an invalid
    // response.
    EXPECT_EQ(fails({one, test::preparedRequest(Kind::gradeQuestion, 1)}), PrepCase::emptyScope);
    // Six images are well under the 24 allowed, so the refusal comes from the repetition and not
    // from the count.
    EXPECT_EQ(fails({one, one}), PrepCase::limitExceeded) << "the same image twice";

    Prepared big = test::preparedRequest(Kind::linkQuestions, 1);
    qint64 oneBytes = 0;
    for (const Image& image : one.payload.pages)
        oneBytes += image.data.size();
    // The filler takes exactly the bytes that the three images of the first request leave over.
    // The limit counts raw image bytes, not their longer Base64 text, and one extra byte below
    // goes past it. The filler is no real PNG, which the merge does not mind.
    big.payload.pages[0].data = QByteArray(maximumTotalImageBytes - oneBytes, 'x');
    EXPECT_EQ(combineRecognition({one, big}).payload.pages.size(), 4) << "exactly 11 MiB pass";
    big.payload.pages[0].data.append('x');
    EXPECT_EQ(fails({one, big}), PrepCase::limitExceeded);

    // One request with real material is enough to make the merged one count as real.
    Prepared real = test::preparedRequest(Kind::linkQuestions, 1, false);
    EXPECT_FALSE(combineRecognition({one, real}).isSyntheticFixture);
}

TEST(CloudAssessmentPayload, StoresImageSourcesWithOneCaseKey)
{
    json::Writer w;
    Codec<Source>::write(w, Source::exam(2));
    EXPECT_EQ(w.bytes(), QByteArray(R"({"exam":{"_0":2}})"));
    // Parses a text into a source; a DecodeError goes on to the caller, where the tests below
    // catch it.
    const auto read = [](const char* text) {
        Source s;
        json::Document document{QByteArray(text)};
        document.read([&](json::Value& v) { Codec<Source>::read(v, s); });
        return s;
    };
    EXPECT_EQ(read(R"({"exam":{"_0":2}})"), Source::exam(2));
    EXPECT_EQ(read(R"({"solution":{"_0":0}})"), Source::solution(0));
    const QUuid scan = QUuid::createUuid();
    // The identifier is written in lower case here, while the canonical writer uses capitals; the
    // stored form must be readable this way too.
    const QByteArray student = "{\"student\":{\"_0\":{\"scanID\":\"" + scan.toByteArray(QUuid::WithoutBraces)
                               + "\",\"pageIndex\":3}}}";
    EXPECT_EQ(read(student.constData()), Source::student(PageRef{scan, 3}));
    try {
        // Each key is valid by itself. The reader must not pick one of the two, because that would
        // silently change which image is meant.
        read(R"({"exam":{"_0":2},"solution":{"_0":1}})");
        ADD_FAILURE() << "two case keys read";
    } catch (const json::DecodeError& e) {
        EXPECT_EQ(e.reason(), "Invalid number of keys found, expected one.");
    }
    // The case key alone is not enough: its "_0" value must be there, and in the next check a
    // number in quotes is not converted.
    EXPECT_THROW(read(R"({"exam":{}})"), json::DecodeError);
    EXPECT_THROW(read(R"({"exam":{"_0":"2"}})"), json::DecodeError);
}

TEST(CloudAssessmentPayload, EveryPreparationErrorHasItsOwnSentence)
{
    // The loop visits only the cases listed here, so a new case has to be added by hand together
    // with its sentence.
    const QList<std::pair<PrepCase, const char*>> sentences{
        {PrepCase::emptyScope, "Kies leerlingwerk voor de cloudtaak."},
        {PrepCase::unassignedPages, "Wijs de geselecteerde scanpagina\u2019s eerst aan \u00e9\u00e9n leerling per set toe."},
        {PrepCase::questionLabels,
         "Gebruik unieke opgavenummers met maximaal \u00e9\u00e9n letter en 0 tot en met 100 punten."},
        {PrepCase::missingAnswer, "Koppel eerst de kaders van het leerlingantwoord."},
        {PrepCase::missingSolution, "Importeer eerst het correctiemodel."},
        {PrepCase::missingCorrection, "Kijk deze opgave eerst na voordat je een tweede correctie aanvraagt."},
        {PrepCase::unknownFront, "De voorkant van een set kon lokaal niet veilig worden vastgesteld."},
        {PrepCase::answerInPrivateArea, "Een deel van dit antwoord staat in het afgeschermde gebied van de scan."},
        {PrepCase::sensitiveText, "In een uitsnede zijn mogelijk persoonsgegevens aangetroffen. De cloudtaak kan daarom "
                                  "niet worden voorbereid."},
        {PrepCase::unavailableImage, "Een afbeelding kon lokaal niet worden voorbereid of gecontroleerd."},
        {PrepCase::limitExceeded, "Deze cloudtaak is te groot. Kies een kleinere selectie."},
        {PrepCase::reviewRequired, "Controleer eerst alle uitsneden op persoonsgegevens."},
    };
    // Equal sentences would collapse into one entry, so the set reaches the size of the list only
    // if they all differ.
    QSet<QString> seen;
    for (const auto& [c, sentence] : sentences) {
        EXPECT_EQ(PreparationError(c).errorDescription(), QString::fromUtf8(sentence));
        seen.insert(PreparationError(c).errorDescription());
    }
    EXPECT_EQ(seen.size(), sentences.size());
}

TEST(CloudAssessmentRun, ModesTargetsAndScopes)
{
    using Run = CloudAssessmentRun;
    EXPECT_EQ(Run::modeFromRaw(QStringLiteral("grading")), Run::Mode::grading);
    EXPECT_EQ(Run::modeFromRaw(QStringLiteral("secondCorrector")), Run::Mode::secondCorrector);
    // Raw names are matched with their exact case, and an unknown name gives no mode instead of a
    // default.
    EXPECT_EQ(Run::modeFromRaw(QStringLiteral("Grading")), std::nullopt);
    EXPECT_EQ(Run::title(Run::Mode::linking), QStringLiteral("Opgaven herkennen in de cloud"));
    EXPECT_EQ(Run::title(Run::Mode::grading), QStringLiteral("Automatisch zervikon"));
    EXPECT_EQ(Run::title(Run::Mode::secondCorrector), QStringLiteral("Tweede corrector"));
    EXPECT_EQ(Run::step(Run::Mode::linking), WorkStep::linking);
    EXPECT_EQ(Run::step(Run::Mode::secondCorrector), WorkStep::marking);

    Question question;
    question.number = QStringLiteral("3b");
    const QUuid student = QUuid::createUuid();
    // The last field is the only difference between the two targets, and it decides whether
    // scope() gives a review or a grading.
    const Run::Target review{Run::GradingTarget{student, QStringLiteral("Sanne"), question, true}};
    const Run::Target grade{Run::GradingTarget{student, QStringLiteral("Sanne"), question, false}};
    const QSet<PageRef> pages{PageRef{QUuid::createUuid(), 1}};
    const Run::Target link{Run::LinkingTarget{QStringLiteral("Daan"), pages}};
    const GradeTarget expected{student, QStringLiteral("3b"), GradingMethod::additive, GradingMethod::additive};
    EXPECT_EQ(review.scope(GradingMethod::additive), Scope(ScopeCase::Reviewing{expected}));
    EXPECT_EQ(grade.scope(GradingMethod::additive), Scope(ScopeCase::Grading{expected}));
    // A linking scope holds only the pages; the grading method passed in plays no part in it.
    EXPECT_EQ(link.scope(GradingMethod::deductive), Scope(ScopeCase::Linking{pages}));
    EXPECT_EQ(link.name(), QStringLiteral("Daan"));
    EXPECT_EQ(review.name(), QStringLiteral("Sanne"));

    // Both runs are built from equal arguments, so a difference in their identifiers comes from
    // each run getting its own.
    const Run a(Project{}, Run::Mode::grading, {grade}, GradingMethod::deductive);
    const Run b(Project{}, Run::Mode::grading, {grade}, GradingMethod::deductive);
    EXPECT_NE(a.id, b.id);
}

} // namespace
} // namespace zv
