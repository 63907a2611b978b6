/*
 * Turns the bytes of a linking reply into a checked list of outcomes, in passes that must keep
 * their order. The JSON is parsed, its key sets and containers are checked, its values are read
 * into typed structs, and only then is each outcome compared with the manifest. The typed reading
 * relies on the shape pass, because Qt's toArray() and toObject() give an empty container for a
 * value of another type instead of failing. Faults of shape or content throw Invalid, while
 * unparsable text and mistyped values throw json::DecodeError; either one discards the whole
 * reply.
 */
#include "Zervikon/Cloud/LinkingRecognitionContract.h"

#include "Platform/Json/JsonReader.h" // DecodeError

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <string>

namespace zv::LinkingRecognitionContract {

// The switch has no default, so a compiler can warn when a new role lacks a case; the empty string
// is returned only for a value outside the enumerators.
QString rawValue(Role role)
{
    switch (role) {
    case Role::studentWork: return QStringLiteral("student_work");
    case Role::examQuestions: return QStringLiteral("exam_questions");
    case Role::markScheme: return QStringLiteral("mark_scheme");
    }
    return {};
}

// Inverts rawValue() by trying each role, so the spellings live in one place. The match is exact
// and case-sensitive. A new role must also be added to this list, or its string is read as
// unknown.
std::optional<Role> roleFromRaw(const QString& raw)
{
    for (Role r : {Role::studentWork, Role::examQuestions, Role::markScheme})
        if (rawValue(r) == raw)
            return r;
    return std::nullopt;
}

QString rawValue(Status status)
{
    switch (status) {
    case Status::completed: return QStringLiteral("completed");
    case Status::needsReview: return QStringLiteral("needs_review");
    case Status::excluded: return QStringLiteral("excluded");
    case Status::failed: return QStringLiteral("failed");
    case Status::cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// Works like roleFromRaw(): a new status needs an entry in this list as well as a case in
// rawValue().
std::optional<Status> statusFromRaw(const QString& raw)
{
    for (Status s : {Status::completed, Status::needsReview, Status::excluded, Status::failed, Status::cancelled})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

// The edges are compared without tolerance: x 0.5 with width 0.5 reaches exactly 1 and passes,
// while x 0.9 with width 0.2 is refused rather than clipped.
bool Rect::valid() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height) && x >= 0 &&
           y >= 0 && width > 0 && height > 0 && x + width <= 1 && y + height <= 1;
}

// The text is the same for every case; callers tell the faults apart with invalidCase().
const char* Invalid::what() const noexcept
{
    return "linking reply refused";
}

namespace {

using InvalidCase = Invalid::Case;
[[noreturn]] void refuseReply(InvalidCase c) { throw Invalid(c); }

// 1 to 80 bytes of ASCII letters, digits, "_" and "-".
bool validRef(const QString& ref)
{
    // QString::size() counts UTF-16 units, which equals the byte count here because the test below
    // admits ASCII only.
    if (ref.isEmpty() || ref.size() > 80)
        return false;
    return std::all_of(ref.cbegin(), ref.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
    });
}

// Counts grapheme clusters, not UTF-16 units, so a letter followed by a combining accent counts as
// one. The finder starts at position 0 and returns -1 past the end, which stops the loop and gives
// 0 for empty text.
qsizetype contractCharacterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// The key set holds every required key and nothing but required and optional ones.
bool keysFit(const QJsonObject& object, std::initializer_list<QLatin1String> required,
             std::initializer_list<QLatin1String> optional = {})
{
    for (const QLatin1String key : required)
        if (!object.contains(key))
            return false;
    // The first loop finds missing keys and this one finds unknown keys. A key whose value is null
    // still counts as present; the typed reading deals with nulls.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString key = it.key();
        const auto is = [&](QLatin1String k) { return key == k; };
        if (std::none_of(required.begin(), required.end(), is) && std::none_of(optional.begin(), optional.end(), is))
            return false;
    }
    return true;
}

// The untyped shape of the whole reply; value types are left to the typed reading.
void checkShape(const QJsonDocument& document)
{
    if (!document.isObject())
        refuseReply(InvalidCase::schema);
    const QJsonObject top = document.object();
    if (!keysFit(top, {QLatin1String("schemaVersion"), QLatin1String("jobRef"), QLatin1String("outcomes")}))
        refuseReply(InvalidCase::schema);
    const QJsonValue outcomes = top.value(QLatin1String("outcomes"));
    // The limit is tested before any outcome is looked at, which bounds the work of the later
    // passes.
    if (!outcomes.isArray() || outcomes.toArray().size() > maximumOutcomes)
        refuseReply(InvalidCase::schema);
    for (const QJsonValue& outcome : outcomes.toArray()) {
        if (!outcome.isObject())
            refuseReply(InvalidCase::schema);
        const QJsonObject o = outcome.toObject();
        if (!keysFit(o,
                     {QLatin1String("sourceRef"), QLatin1String("documentRole"), QLatin1String("logicalPageRef"),
                      QLatin1String("status"), QLatin1String("frames")},
                     {QLatin1String("errorCode")}))
            refuseReply(InvalidCase::schema);
        const QJsonValue frames = o.value(QLatin1String("frames"));
        // The limit applies to each outcome separately and counts exact repeats, which are dropped
        // only later.
        if (!frames.isArray() || frames.toArray().size() > maximumFrames)
            refuseReply(InvalidCase::schema);
        for (const QJsonValue& frame : frames.toArray()) {
            if (!frame.isObject())
                refuseReply(InvalidCase::schema);
            const QJsonObject f = frame.toObject();
            if (!keysFit(f, {QLatin1String("rect"), QLatin1String("needsReview")},
                         {QLatin1String("exerciseRef"), QLatin1String("suggestedExerciseLabel"),
                          QLatin1String("reviewReason")}))
                refuseReply(InvalidCase::schema);
            const QJsonValue rect = f.value(QLatin1String("rect"));
            if (!rect.isObject() || !keysFit(rect.toObject(), {QLatin1String("x"), QLatin1String("y"),
                                                               QLatin1String("width"), QLatin1String("height")}))
                refuseReply(InvalidCase::schema);
        }
    }
}

// The typed reading, as a plain decoder does it: required keys present and not null, optional
// keys absent or null, every value of its type.
[[noreturn]] void mistyped(const std::string& path, const char* reason) { throw json::DecodeError(path, reason); }

// QJsonObject::value() gives Undefined for an absent key and Null for an explicit null, so the
// error can name which it was. The path prefix ends with its own dot, as in
// "outcomes[2].frames[0].rect.width".
QJsonValue requiredValue(const QJsonObject& o, const char* key, const std::string& path)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        mistyped(path + key, v.isNull() ? "null" : "missing");
    return v;
}

QString requiredString(const QJsonObject& o, const char* key, const std::string& path)
{
    const QJsonValue v = requiredValue(o, key, path);
    if (!v.isString())
        mistyped(path + key, "expected a string");
    return v.toString();
}

// An absent key and an explicit null both become nullopt, so later checks need not distinguish
// them. An empty string stays a present value.
std::optional<QString> optionalString(const QJsonObject& o, const char* key, const std::string& path)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        mistyped(path + key, "expected a string");
    return v.toString();
}

double requiredNumber(const QJsonObject& o, const char* key, const std::string& path)
{
    const QJsonValue v = requiredValue(o, key, path);
    if (!v.isDouble())
        mistyped(path + key, "expected a number");
    return v.toDouble();
}

Response readResponse(const QJsonObject& top)
{
    Response response;
    const QJsonValue version = requiredValue(top, "schemaVersion", "");
    const double v = version.toDouble();
    if (!version.isDouble() || v != std::floor(v) || std::abs(v) > 9.0e15)
        mistyped("schemaVersion", "expected an integer");
    response.schemaVersion = qint64(v);
    response.jobRef = requiredString(top, "jobRef", "");
    // The conversion cannot hide a wrong type here, since checkShape() has already required an
    // array; the same holds for the object and frame conversions below.
    const QJsonArray outcomes = requiredValue(top, "outcomes", "").toArray();
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const std::string path = "outcomes[" + std::to_string(i) + "].";
        const QJsonObject o = outcomes.at(i).toObject();
        Outcome outcome;
        outcome.sourceRef = requiredString(o, "sourceRef", path);
        const std::optional<Role> role = roleFromRaw(requiredString(o, "documentRole", path));
        if (!role)
            mistyped(path + "documentRole", "unknown role");
        outcome.documentRole = *role;
        outcome.logicalPageRef = requiredString(o, "logicalPageRef", path);
        const std::optional<Status> status = statusFromRaw(requiredString(o, "status", path));
        if (!status)
            mistyped(path + "status", "unknown status");
        outcome.status = *status;
        outcome.errorCode = optionalString(o, "errorCode", path);
        const QJsonArray frames = requiredValue(o, "frames", path).toArray();
        for (qsizetype j = 0; j < frames.size(); ++j) {
            const std::string framePath = path + "frames[" + std::to_string(j) + "].";
            const QJsonObject f = frames.at(j).toObject();
            Frame frame;
            const QJsonObject r = requiredValue(f, "rect", framePath).toObject();
            const std::string rectPath = framePath + "rect.";
            // Braced initialisers are evaluated left to right, so with several bad numbers the
            // error names the first in the order x, y, width, height. The range of the rectangle
            // is not tested until acceptedFrames().
            frame.rect = {requiredNumber(r, "x", rectPath), requiredNumber(r, "y", rectPath),
                          requiredNumber(r, "width", rectPath), requiredNumber(r, "height", rectPath)};
            frame.exerciseRef = optionalString(f, "exerciseRef", framePath);
            frame.suggestedExerciseLabel = optionalString(f, "suggestedExerciseLabel", framePath);
            const QJsonValue needsReview = requiredValue(f, "needsReview", framePath);
            if (!needsReview.isBool())
                mistyped(framePath + "needsReview", "expected a Boolean");
            frame.needsReview = needsReview.toBool();
            frame.reviewReason = optionalString(f, "reviewReason", framePath);
            outcome.frames.append(std::move(frame));
        }
        response.outcomes.append(std::move(outcome));
    }
    return response;
}

// The frames an outcome keeps: each checked, exact repeats of an earlier one dropped.
QList<Frame> acceptedFrames(const Outcome& outcome, const Manifest& manifest)
{
    QList<Frame> accepted;
    // One bad frame refuses the whole reply, even when it would have been dropped as a repeat.
    for (const Frame& frame : outcome.frames) {
        if (!frame.rect.valid())
            refuseReply(InvalidCase::geometry);
        if (frame.exerciseRef) {
            // The reference must be one the manifest offered and also be well formed, so a
            // malformed reference in the manifest itself can never be accepted.
            if (!manifest.exerciseRefs.contains(*frame.exerciseRef) || !validRef(*frame.exerciseRef))
                refuseReply(InvalidCase::reference);
        } else if (!frame.suggestedExerciseLabel) {
            // A frame must point at something: a known exercise, a suggested label, or both.
            refuseReply(InvalidCase::reference);
        }
        if (frame.suggestedExerciseLabel) {
            const qsizetype n = contractCharacterCount(*frame.suggestedExerciseLabel);
            // An empty label is refused even when the frame also has an exerciseRef.
            if (n < 1 || n > 80)
                refuseReply(InvalidCase::reference);
        }
        if (frame.reviewReason && contractCharacterCount(*frame.reviewReason) > 300)
            refuseReply(InvalidCase::reference);
        // needsReview and reviewReason are left out of the comparison. If two frames share
        // rectangle, reference and label but only the second asks for review, the first is kept
        // and the second's flag and reason are lost.
        const bool repeated = std::any_of(accepted.cbegin(), accepted.cend(), [&](const Frame& earlier) {
            return earlier.rect == frame.rect && earlier.exerciseRef == frame.exerciseRef &&
                   earlier.suggestedExerciseLabel == frame.suggestedExerciseLabel;
        });
        if (!repeated)
            accepted.append(frame);
    }
    return accepted;
}

} // namespace

Response decode(const QByteArray& data, const Manifest& manifest)
{
    // Tested before parsing, so an oversized reply costs no parsing work.
    if (data.size() > maximumBytes)
        refuseReply(InvalidCase::oversized);
    // These checks and the duplicate test below concern the manifest, not the reply; a bad
    // manifest is reported as a schema fault too.
    if (!validRef(manifest.jobRef) || manifest.entries.size() > maximumOutcomes)
        refuseReply(InvalidCase::schema);
    // The map holds pointers into manifest.entries, valid because the manifest is const and
    // outlives this call. Unique source references are required, since each one must lead to a
    // single entry.
    QHash<QString, const Entry*> entries;
    for (const Entry& entry : manifest.entries) {
        if (entries.contains(entry.sourceRef))
            refuseReply(InvalidCase::schema);
        entries.insert(entry.sourceRef, &entry);
    }

    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw json::DecodeError("", parseError.errorString().toStdString());
    checkShape(document);
    const Response reply = readResponse(document.object());
    // Any whole-number version decodes, so version 2 is refused here as a reference fault and not
    // as a decoding error.
    if (reply.schemaVersion != 1 || reply.jobRef != manifest.jobRef)
        refuseReply(InvalidCase::reference);

    Response result;
    result.schemaVersion = 1;
    result.jobRef = reply.jobRef;
    QSet<QString> answered;
    for (const Outcome& outcome : reply.outcomes) {
        if (!validRef(outcome.sourceRef) || !validRef(outcome.logicalPageRef))
            refuseReply(InvalidCase::reference);
        // value() gives a null pointer for an unknown source, which the next test refuses. Role
        // and page must match as well, so a reply cannot attach one image's result to another
        // page.
        const Entry* entry = entries.value(outcome.sourceRef);
        if (!entry || entry->documentRole != outcome.documentRole || entry->logicalPageRef != outcome.logicalPageRef)
            refuseReply(InvalidCase::reference);
        // A second outcome for a source is refused even if identical to the first, unlike repeated
        // frames, which are merged.
        if (answered.contains(outcome.sourceRef))
            refuseReply(InvalidCase::duplicate);
        answered.insert(outcome.sourceRef);
        if (outcome.errorCode && contractCharacterCount(*outcome.errorCode) > 60)
            refuseReply(InvalidCase::schema);
        Outcome accepted = outcome;
        switch (outcome.status) {
        case Status::excluded:
        case Status::failed:
        case Status::cancelled:
            // Statuses without a usable result may not carry frames. Completed and needsReview may
            // have an empty list.
            if (!outcome.frames.isEmpty())
                refuseReply(InvalidCase::status);
            break;
        case Status::completed:
        case Status::needsReview:
            accepted.frames = acceptedFrames(outcome, manifest);
            break;
        }
        result.outcomes.append(std::move(accepted));
    }
    // Images the reply left out are added as failed, after the answered ones. With entries A, B, C
    // and a reply for C only, the result order is C, A, B, so callers must match by sourceRef and
    // not by position. Unknown and duplicate sources were refused above, which makes the final
    // count equal the manifest's.
    for (const Entry& entry : manifest.entries) {
        if (answered.contains(entry.sourceRef))
            continue;
        Outcome missing;
        missing.sourceRef = entry.sourceRef;
        missing.documentRole = entry.documentRole;
        missing.logicalPageRef = entry.logicalPageRef;
        missing.status = Status::failed;
        missing.errorCode = QStringLiteral("missing_outcome");
        result.outcomes.append(std::move(missing));
    }
    return result;
}

} // namespace zv::LinkingRecognitionContract
