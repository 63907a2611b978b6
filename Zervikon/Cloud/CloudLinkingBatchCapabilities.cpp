/*
 * Turns the service's capabilities JSON into plain values, then answers from those values alone
 * whether a linking batch or an assessment of one kind may be sent. Decoding does not judge the
 * contract: a wrong version or limit is stored as it stands and only makes the later questions
 * answer false. Without decoding, the default schema version 0 already refuses everything.
 */
#include "Zervikon/Cloud/CloudLinkingBatchCapabilities.h"

#include "Zervikon/Cloud/CloudJsonFields_p.h"

#include <QSet>

namespace zv {

namespace {

const QString syntheticMode = QStringLiteral("synthetic");
const QString reviewedMode = QStringLiteral("reviewed");

// The set drops repeats, so it is smaller than the list when a value returns: two times "reviewed"
// gives 1 against 2.
bool hasDuplicates(const QStringList& list) { return QSet<QString>(list.cbegin(), list.cend()).size() != list.size(); }

QStringList stringList(const CloudJson::Fields& f, const char* key)
{
    QStringList out;
    const QJsonArray array = f.array(key);
    for (qsizetype i = 0; i < array.size(); ++i)
        out.append(f.stringElement(array, i, key));
    return out;
}

} // namespace

bool CloudLinkingBatchCapabilities::validDataModes(const std::optional<QStringList>& modes)
{
    // The empty list needs its own test, because all_of holds for an empty range and would let it
    // through.
    if (!modes || modes->isEmpty() || hasDuplicates(*modes))
        return false;
    return std::all_of(modes->cbegin(), modes->cend(),
                       [](const QString& m) { return m == syntheticMode || m == reviewedMode; });
}

bool CloudLinkingBatchCapabilities::supportsLinking() const
{
    // Only maxImages and maxBodyBytes may vary, within their ranges: 20 images pass and 21 fail,
    // and the body may reach 16 MiB (16 x 1024 x 1024). The other fields must match exactly.
    const Linking& l = linkingRecognitionBatch;
    return schemaVersion == 1 && validDataModes(l.allowedDataModes) && l.supported && l.schemaVersion == 1
           && l.privacyReviewVersion == 1 && l.maxImages >= 1 && l.maxImages <= 20 && l.maxBodyBytes >= 1
           && l.maxBodyBytes <= 16'777'216 && l.coordinateSpace == QLatin1String("topLeftNormalizedCrop")
           && l.responseEnvelope == QLatin1String("proposal") && l.reservationBase == linkingReservationBase
           && l.reservationPerImage == reservationPerImage && l.maxOutputTokens == 12000;
}

bool CloudLinkingBatchCapabilities::permitsLinking(bool isSyntheticFixture) const
{
    // supportsLinking must come first: it proves that the optional mode list is filled before the
    // arrow reads it.
    return supportsLinking()
           && linkingRecognitionBatch.allowedDataModes->contains(isSyntheticFixture ? syntheticMode : reviewedMode);
}

bool CloudLinkingBatchCapabilities::permitsAssessment(CloudAssessmentPayload::Kind kind, bool isSyntheticFixture) const
{
    if (schemaVersion != 1 || !assessment)
        return false;
    const Assessment& a = *assessment;
    if (a.schemaVersion != 1 || a.privacyReviewVersion != 1 || !validDataModes(a.allowedDataModes))
        return false;
    // One unknown or repeated kind refuses the whole offer, even when the requested kind is listed
    // too. An empty list passes here and fails at the next test.
    if (hasDuplicates(a.supportedKinds)
        || !std::all_of(a.supportedKinds.cbegin(), a.supportedKinds.cend(),
                        [](const QString& k) { return CloudAssessmentPayload::kindFromRaw(k).has_value(); }))
        return false;
    if (!a.supportedKinds.contains(CloudAssessmentPayload::rawValue(kind)))
        return false;
    return a.allowedDataModes.contains(isSyntheticFixture ? syntheticMode : reviewedMode);
}

CloudLinkingBatchCapabilities CloudLinkingBatchCapabilities::decode(const QByteArray& json)
{
    const CloudJson::Fields f(CloudJson::parseObject(json));
    CloudLinkingBatchCapabilities c;
    c.schemaVersion = f.integer("schemaVersion");
    if (f.has("assessment")) {
        const CloudJson::Fields a = f.object("assessment");
        c.assessment = Assessment{a.integer("schemaVersion"), a.integer("privacyReviewVersion"),
                                  stringList(a, "supportedKinds"), stringList(a, "allowedDataModes")};
    }
    const CloudJson::Fields l = f.object("linkingRecognitionBatch");
    Linking& linking = c.linkingRecognitionBatch;
    linking.supported = l.boolean("supported");
    // A missing key stays distinct from an empty list, and validDataModes refuses both.
    if (l.has("allowedDataModes"))
        linking.allowedDataModes = stringList(l, "allowedDataModes");
    linking.schemaVersion = l.integer("schemaVersion");
    linking.maxImages = l.integer("maxImages");
    linking.maxBodyBytes = l.integer("maxBodyBytes");
    linking.maxOutputTokens = l.integer("maxOutputTokens");
    linking.privacyReviewVersion = l.integer("privacyReviewVersion");
    linking.reservationBase = l.integer("reservationBase");
    linking.reservationPerImage = l.integer("reservationPerImage");
    linking.coordinateSpace = l.string("coordinateSpace");
    linking.responseEnvelope = l.string("responseEnvelope");
    return c;
}

} // namespace zv
