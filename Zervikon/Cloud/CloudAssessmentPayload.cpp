/*
 * Writes a request as canonical JSON, reads it back, hashes it for approval and merges recognition
 * requests. Sealing stores a copy of the request with its bytes and digest. Later reads compare
 * the live payload with that copy: on a match they use the stored form, otherwise they write the
 * JSON again. The digest therefore follows the payload's present content, and a change after
 * approval shows up as a different digest.
 */
#include "Zervikon/Cloud/CloudAssessmentPayload.h"

#include "Platform/Crypto/Digest.h"
#include "Zervikon/Cloud/CanonicalJsonWriter.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudJsonFields_p.h"

namespace zv::CloudAssessmentPayload {

namespace {

// Indexed by the enum's integer value, so the order must match Kind: gradeQuestion is 1 and gives
// the second name. kindFromRaw and roleFromRaw loop to a fixed 3, so a new enumerator needs a name
// here and a higher bound there.
constexpr const char* kindNames[] = {"linkQuestions", "gradeQuestion", "reviewQuestion"};
constexpr const char* roleNames[] = {"work", "exam", "solution"};

// Keys are written in ascending order, and an unset groupID is left out rather than written as
// null. Both choices are part of the hashed bytes, so changing either changes the digest of the
// same image.
void writeImage(CanonicalJsonWriter& w, const Image& image)
{
    w.beginObject();
    w.key("dataBase64");
    w.base64(image.data);
    if (image.groupID) {
        w.key("groupID");
        w.uuid(*image.groupID);
    }
    w.key("height");
    w.integer(image.height);
    w.key("id");
    w.uuid(image.id);
    w.key("mimeType");
    w.string(image.mimeType);
    w.key("role");
    w.string(rawValue(image.role));
    w.key("width");
    w.integer(image.width);
    w.endObject();
}

QByteArray base64Field(const CloudJson::Fields& fields, const char* key)
{
    // The abort option makes a character outside the Base64 alphabet an error. Without it Qt would
    // skip such characters and return altered image data.
    auto decoded = QByteArray::fromBase64Encoding(fields.string(key).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fields.fail(key, "expected Base64");
    return std::move(*decoded);
}

} // namespace

QString rawValue(Kind kind) { return QString::fromLatin1(kindNames[int(kind)]); }
QString rawValue(Role role) { return QString::fromLatin1(roleNames[int(role)]); }

// The match is exact and case-sensitive. Both decoders, for requests and replies, turn an empty
// result into a decode failure.
std::optional<Kind> kindFromRaw(const QString& raw)
{
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(kindNames[i]))
            return Kind(i);
    return std::nullopt;
}

std::optional<Role> roleFromRaw(const QString& raw)
{
    for (int i = 0; i < 3; ++i)
        if (raw == QLatin1String(roleNames[i]))
            return Role(i);
    return std::nullopt;
}

// The approval digest covers these bytes, so key order and the treatment of unset fields must stay
// stable. A new Request field has to be written here to be covered by the approval.
QByteArray Request::canonicalJSON() const
{
    CanonicalJsonWriter w;
    w.beginObject();
    if (additive) {
        w.key("additive");
        w.boolean(*additive);
    }
    w.key("kind");
    w.string(rawValue(kind));
    w.key("pages");
    w.beginArray();
    for (const Image& image : pages)
        writeImage(w, image);
    w.endArray();
    if (priorCorrection) {
        w.key("priorCorrection");
        w.beginObject();
        w.key("notAttempted");
        w.boolean(priorCorrection->notAttempted);
        w.key("score");
        // Unlike the other optional values, a missing score is written as an explicit null, so a
        // prior correction always carries both of its keys.
        if (priorCorrection->score)
            w.integer(*priorCorrection->score);
        else
            w.null();
        w.endObject();
    }
    if (privacyReview) {
        w.key("privacyReview");
        w.beginObject();
        w.key("version");
        w.integer(privacyReview->version);
        w.endObject();
    }
    w.key("questions");
    w.beginArray();
    for (const ExpectedQuestion& q : questions) {
        w.beginObject();
        w.key("maxPoints");
        w.integer(q.maxPoints);
        w.key("number");
        w.string(q.number);
        w.endObject();
    }
    w.endArray();
    w.key("requestID");
    w.uuid(requestID);
    w.key("schemaVersion");
    w.integer(schemaVersion);
    w.endObject();
    return w.take();
}

// Checks presence, types and known names; numbers are taken over as read. fail() has to leave the
// function by exception, since the optional kind and role are dereferenced right after it.
Request Request::decode(const QByteArray& json)
{
    const CloudJson::Fields fields(CloudJson::parseObject(json));
    Request r;
    r.schemaVersion = fields.integer("schemaVersion");
    r.requestID = fields.uuid("requestID");
    const std::optional<Kind> kind = kindFromRaw(fields.string("kind"));
    if (!kind)
        fields.fail("kind", "unknown kind");
    r.kind = *kind;
    const QJsonArray questions = fields.array("questions");
    for (qsizetype i = 0; i < questions.size(); ++i) {
        const CloudJson::Fields q = fields.element(questions, i, "questions");
        r.questions.append(ExpectedQuestion{q.string("number"), q.integer("maxPoints")});
    }
    const QJsonArray pages = fields.array("pages");
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const CloudJson::Fields p = fields.element(pages, i, "pages");
        Image image;
        image.id = p.uuid("id");
        const std::optional<Role> role = roleFromRaw(p.string("role"));
        if (!role)
            p.fail("role", "unknown role");
        image.role = *role;
        image.mimeType = p.string("mimeType");
        image.data = base64Field(p, "dataBase64");
        image.width = p.integer("width");
        image.height = p.integer("height");
        image.groupID = p.optionalUUID("groupID");
        r.pages.append(image);
    }
    if (fields.has("privacyReview"))
        r.privacyReview = PrivacyReview{fields.object("privacyReview").integer("version")};
    if (fields.has("priorCorrection")) {
        const CloudJson::Fields prior = fields.object("priorCorrection");
        r.priorCorrection = PriorCorrection{prior.optionalInteger("score"), prior.boolean("notAttempted")};
    }
    r.additive = fields.optionalBoolean("additive");
    return r;
}

// The form holds its own copy of the payload, so later edits to the caller's request cannot alter
// it. Copies of the result share one immutable form. If writing throws, seal() has not yet
// assigned anything and the earlier form stays in place.
CanonicalPayload CanonicalPayload::of(const Request& payload)
{
    auto form = std::make_shared<Form>();
    form->payload = payload;
    form->bytes = payload.canonicalJSON();
    form->digest = QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, form->bytes).toHex());
    CanonicalPayload canonical;
    canonical.form_ = std::move(form);
    return canonical;
}

// The returned pointer is owned by form_ and must not outlive it. The comparison is spelled out
// per field, so a new field in Request or Image has to be added here; otherwise a change to it
// would still yield the old bytes and digest.
const CanonicalPayload::Form* CanonicalPayload::formFor(const Request& payload) const
{
    if (!form_)
        return nullptr;
    const Request& a = form_->payload;
    const Request& b = payload;
    if (a.schemaVersion != b.schemaVersion || a.requestID != b.requestID || a.kind != b.kind
        || a.questions != b.questions || a.privacyReview != b.privacyReview || a.priorCorrection != b.priorCorrection
        || a.additive != b.additive || a.pages.size() != b.pages.size())
        return nullptr;
    // The page counts were found equal above, so one index is valid in both lists. Order counts:
    // the same images in another order are a mismatch.
    for (qsizetype i = 0; i < a.pages.size(); ++i) {
        const Image& x = a.pages[i];
        const Image& y = b.pages[i];
        // Image bytes by identity first: copies of the prepared value share them.
        if (x.id != y.id || x.role != y.role || x.mimeType != y.mimeType || x.width != y.width || x.height != y.height
            || x.groupID != y.groupID || (!x.data.isSharedWith(y.data) && x.data != y.data))
            return nullptr;
    }
    return form_.get();
}

// Example: seal, then set additive to true. formFor() finds the difference, the digest is taken
// over the new JSON, and it no longer equals the sealed one. Only an encode error becomes an empty
// string here, while canonicalPayload() lets it through.
QString Prepared::approvalDigest() const
{
    if (const CanonicalPayload::Form* form = canonical.formFor(payload))
        return form->digest;
    try {
        const QByteArray written = payload.canonicalJSON();
        return QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, written).toHex());
    } catch (const json::EncodeError&) {
        return {};
    }
}

QByteArray Prepared::canonicalPayload() const
{
    if (const CanonicalPayload::Form* form = canonical.formFor(payload))
        return form->bytes;
    return payload.canonicalJSON();
}

Request Prepared::request(bool privacyReviewConfirmed) const
{
    if (!privacyReviewConfirmed)
        throw PreparationError(PreparationError::Case::reviewRequired);
    // The marker goes on a copy, so payload and its approval digest stay as they were. For a
    // review request the returned value thus has other canonical bytes than the approved payload;
    // for the other kinds they are equal.
    Request r = payload;
    if (r.kind == Kind::reviewQuestion)
        r.privacyReview = PrivacyReview{1};
    return r;
}

std::optional<LocalImageLocation> Prepared::localLocation(const QUuid& imageID) const
{
    const auto it = locations.constFind(imageID);
    return it == locations.cend() ? std::nullopt : std::optional(*it);
}

std::optional<QString> Prepared::localQuestionNumber(const QString& sentNumber) const
{
    const auto it = questionLabels.constFind(sentNumber);
    return it == questionLabels.cend() ? std::nullopt : std::optional(*it);
}

// An unknown image and an image without text lines both give an empty list.
QList<PDFTextBox> Prepared::localTextBoxes(const QUuid& imageID) const { return textBoxes.value(imageID); }

// All checks run before anything is merged, and the inputs are never modified, so a failure leaves
// them usable as they were.
Prepared combineRecognition(const QList<Prepared>& requests)
{
    using Case = PreparationError::Case;
    if (requests.isEmpty())
        throw PreparationError(Case::emptyScope);
    const Prepared& first = requests.first();
    for (const Prepared& p : requests) {
        if (p.payload.kind != Kind::linkQuestions)
            throw PreparationError(Case::emptyScope);
        // Requests over other questions cannot share one reply: no selection of the teacher's.
        if (p.questionLabels != first.questionLabels)
            throw CloudAssessmentError::invalidResponse();
    }

    QList<Image> images;
    for (const Prepared& p : requests)
        images += p.payload.pages;
    if (images.size() > maximumImages)
        throw PreparationError(Case::limitExceeded);
    // Counts raw PNG bytes, not the longer Base64 text. Five images of 2,097,152 bytes make
    // 10,485,760 and pass; six make 12,582,912 and fail. A total equal to the limit passes.
    qint64 total = 0;
    for (const Image& image : images)
        total += image.data.size();
    if (total > maximumTotalImageBytes)
        throw PreparationError(Case::limitExceeded);
    // Locations and text boxes are keyed by image id, so two images with one id could not be told
    // apart afterwards. A duplicate is reported as limitExceeded.
    QSet<QUuid> ids;
    for (const Image& image : images) {
        if (ids.contains(image.id))
            throw PreparationError(Case::limitExceeded);
        ids.insert(image.id);
    }

    // When several requests hold an entry for the same id, the one from the earliest request is
    // kept.
    Prepared merged;
    for (const Prepared& p : requests) {
        for (auto it = p.locations.cbegin(); it != p.locations.cend(); ++it)
            if (!merged.locations.contains(it.key()))
                merged.locations.insert(it.key(), it.value());
        for (auto it = p.textBoxes.cbegin(); it != p.textBoxes.cend(); ++it)
            if (!merged.textBoxes.contains(it.key()))
                merged.textBoxes.insert(it.key(), it.value());
    }
    merged.payload.schemaVersion = 1;
    // The new id is part of the canonical JSON, so the merged request has its own digest, and the
    // digests of its parts do not carry over.
    merged.payload.requestID = QUuid::createUuid();
    merged.payload.kind = Kind::linkQuestions;
    merged.payload.questions = first.payload.questions;
    merged.payload.pages = images;
    merged.questionLabels = first.questionLabels;
    // One request that is not a fixture makes the whole result not a fixture.
    merged.isSyntheticFixture = std::all_of(requests.cbegin(), requests.cend(),
                                            [](const Prepared& p) { return p.isSyntheticFixture; });
    // Sealing comes last, since a payload field set after it would make every read write the JSON
    // again.
    merged.seal();
    return merged;
}

} // namespace zv::CloudAssessmentPayload
