/*
 * Converts a transfer plan to and from JSON, derives a digest from that JSON, and checks a
 * selection before it is confirmed. `confirm` first tests the ids against the entries and then
 * stores the plan's id and digest beside them, which ties the selection to the plan's exact
 * content. The digest is taken over the output of `toJson`, so changing a key, a number format or
 * the order of the entries there gives the same plan another digest.
 */
#include "Zervikon/SchoolService/SomtodayPlan.h"

#include "Platform/Crypto/Digest.h"
#include "Platform/Json/JsonObjectFields.h"
#include "Zervikon/Online/SomtodayTransferError.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace zv {

namespace {

using Readiness = SomtodayPlan::Entry::Readiness;

// One table serves both directions, so writing and reading can't drift apart. The strings end up
// in the JSON: after renaming one, JSON written before is rejected and digests differ.
constexpr std::pair<Readiness, const char*> readinessNames[] = {
    {Readiness::ready, "ready"},
    {Readiness::equal, "equal"},
    {Readiness::existingDifferent, "existingDifferent"},
    {Readiness::requiresMapping, "requiresMapping"},
    {Readiness::missing, "missing"},
    {Readiness::ambiguous, "ambiguous"},
    {Readiness::invalidGrade, "invalidGrade"},
    {Readiness::readOnly, "readOnly"},
};

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 referenceDateMSecs = 978307200000;

// `QUuid` writes lower-case digits, so the upper-casing is part of the bytes that get hashed.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

// `fromString` reports malformed text by returning a null id, which means that a null UUID written
// out in full is refused as well.
QUuid uuidOf(const json::ObjectFields& fields, const char* key)
{
    const QUuid id = QUuid::fromString(fields.string(key));
    if (id.isNull())
        throw json::DecodeError(fields.pathOf(key), "Invalid UUID");
    return id;
}

SomtodayTransferError invalidSelection() { return SomtodayTransferError(SomtodayTransferError::Case::invalidSelection); }

} // namespace

QString readinessRawValue(Readiness readiness)
{
    for (const auto& [r, name] : readinessNames)
        if (r == readiness)
            return QString::fromLatin1(name);
    return {};
}

// The comparison is case-sensitive, so "Ready" gives no value.
std::optional<Readiness> readinessFromRawValue(const QString& raw)
{
    for (const auto& [r, name] : readinessNames)
        if (raw == QLatin1String(name))
            return r;
    return std::nullopt;
}

QJsonObject SomtodayPlan::Entry::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), uuidText(id)},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("readiness"), readinessRawValue(readiness)}};
    // An absent optional leaves its key out instead of writing null. Absent and empty text
    // therefore give different JSON, and different digests.
    if (targetName)
        o.insert(QStringLiteral("targetName"), *targetName);
    if (targetStudentID)
        o.insert(QStringLiteral("targetStudentID"), *targetStudentID);
    if (expectedValue)
        o.insert(QStringLiteral("expectedValue"), *expectedValue);
    if (newGrade)
        o.insert(QStringLiteral("newGrade"), newGrade->toJson());
    return o;
}

SomtodayPlan::Entry SomtodayPlan::Entry::fromJson(const QJsonObject& object, const std::string& path)
{
    const json::ObjectFields f(object, path);
    Entry e;
    e.id = uuidOf(f, "id");
    e.name = f.string("name");
    e.targetName = f.optionalString("targetName");
    e.targetStudentID = f.optionalString("targetStudentID");
    e.expectedValue = f.optionalString("expectedValue");
    // Null counts as absent here, whereas a `newGrade` of any other shape has to be a readable
    // grade.
    if (!f.isAbsentOrNull("newGrade"))
        e.newGrade = SomtodayGrade::fromJson(f.object("newGrade").json());
    const auto readiness = readinessFromRawValue(f.string("readiness"));
    if (!readiness)
        throw json::DecodeError(f.pathOf("readiness"), "Unknown readiness");
    e.readiness = *readiness;
    return e;
}

QJsonObject SomtodayPlan::toJson() const
{
    QJsonArray list;
    for (const Entry& e : entries)
        list.append(e.toJson());
    // The time is written as fractional seconds: 1500 ms after the reference date becomes 1.5.
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("context"), context.toJson()},
                       {QStringLiteral("sourceRevision"), sourceRevision},
                       {QStringLiteral("entries"), list},
                       {QStringLiteral("createdAt"), double(createdAt.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0}};
}

SomtodayPlan SomtodayPlan::fromJson(const QJsonObject& object)
{
    const json::ObjectFields f(object);
    SomtodayPlan plan;
    plan.id = uuidOf(f, "id");
    plan.context = SomtodayContext::fromJson(f.object("context").json(), "context");
    plan.sourceRevision = f.string("sourceRevision");
    const QJsonValue list = object.value(QStringLiteral("entries"));
    if (!list.isArray())
        throw json::DecodeError("entries", "Expected an array");
    int index = 0;
    for (const QJsonValue& value : list.toArray()) {
        // The index goes into the error path, so a fault in the third entry is reported under
        // `entries[2]`.
        const std::string path = "entries[" + std::to_string(index++) + "]";
        if (!value.isObject())
            throw json::DecodeError(path, "Expected an object");
        plan.entries.append(Entry::fromJson(value.toObject(), path));
    }
    // Rounding keeps the milliseconds intact over a round trip. In floating point 1.005 * 1000
    // lands just below 1005, and cutting it off would give 1004.
    plan.createdAt = QDateTime::fromMSecsSinceEpoch(referenceDateMSecs + qint64(std::llround(f.number("createdAt") * 1000)),
                                                    Qt::UTC);
    return plan;
}

QByteArray SomtodayPlan::canonicalJson() const
{
    // QJsonObject keeps its keys sorted, so the compact form has them in ascending order at every
    // level; slashes are escaped as well.
    QByteArray bytes = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    // Compact JSON has slashes only inside strings, so a replacement over all the bytes leaves
    // valid JSON: "5/6" becomes "5\/6".
    bytes.replace("/", "\\/");
    return bytes;
}

QByteArray SomtodayPlan::digest() const
{
    return crypto::Digest::of(crypto::Digest::Algorithm::sha256, canonicalJson());
}

// Entries that are `existingDifferent` may be selected but are not in this set, so replacing a
// differing grade takes an explicit choice.
QSet<QUuid> SomtodayPlan::defaultSelectedIDs() const
{
    QSet<QUuid> ids;
    for (const Entry& e : entries)
        if (e.readiness == Readiness::ready)
            ids.insert(e.id);
    return ids;
}

bool SomtodayPlan::isSelectable(const QSet<QUuid>& selectedIDs) const
{
    // The subset test below holds for an empty set, so that case has to be refused separately.
    if (selectedIDs.isEmpty())
        return false;
    QSet<QUuid> selectable;
    for (const Entry& e : entries)
        if (e.maySelect())
            selectable.insert(e.id);
    // True only if every selected id is in the set. With A and B selectable, choosing A and C
    // fails, whether C is read-only or not in the plan at all.
    return selectable.contains(selectedIDs);
}

// The digest is computed at this moment, so comparing it with a later `digest()` shows whether the
// plan has changed since.
SomtodayPlan::Confirmation SomtodayPlan::confirm(const QSet<QUuid>& selectedIDs, const QDateTime& now) const
{
    if (!isSelectable(selectedIDs))
        throw invalidSelection();
    return Confirmation{id, selectedIDs, digest(), now};
}

} // namespace zv
