/*
 * Turns a linking preparation into one request under random references and maps the reply back to
 * the project's pages. The constructor fixes the references, entries and project snapshot; wire()
 * derives the body from them, approvalText() the text to digest, and approve() joins both after
 * checking that the project still matches the snapshot. Replies go through validatedResponse()
 * before outcomes() or proposals() resolve references to local sources. Request and reply must
 * therefore use the same instance, as another one made from the same preparation has different
 * references.
 */
#include "Zervikon/CloudRun/LinkingRecognitionManifest.h"

#include "Platform/Crypto/Digest.h"
#include "Zervikon/Cloud/CanonicalJsonWriter.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudPreparationError.h"

#include <QHash>

#include <algorithm>

namespace zv {

namespace {

QString sha256Hex(QByteArrayView bytes)
{
    return QString::fromLatin1(crypto::Digest::of(crypto::Digest::Algorithm::sha256, bytes).toHex());
}

// A new random UUID in its standard upper-case text form.
QString newReference() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// The switch has no default, so a compiler can warn when a role is added; the return after it
// serves only values outside the enumerators.
LinkingRecognitionContract::Role roleOf(CloudAssessmentPayload::Role role)
{
    switch (role) {
    case CloudAssessmentPayload::Role::work: return LinkingRecognitionContract::Role::studentWork;
    case CloudAssessmentPayload::Role::exam: return LinkingRecognitionContract::Role::examQuestions;
    case CloudAssessmentPayload::Role::solution: return LinkingRecognitionContract::Role::markScheme;
    }
    return LinkingRecognitionContract::Role::studentWork;
}

// Compares exactly because QRectF's own == is fuzzy and could take two slightly different crops
// for one, which would drop an image from the request.
bool sameCrop(const QRectF& a, const QRectF& b)
{
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

LinkingRecognitionManifest::LinkingRecognitionManifest(CloudBatchPreparation preparation, const Project& project)
    : preparation_(std::move(preparation)), snapshot_(project)
{
    // The parameter has been moved from, so the checks read the member. They run before any
    // reference is made, and one item of another kind rejects the whole batch.
    if (preparation_.items().isEmpty())
        throw CloudAssessmentError::invalidResponse();
    for (const CloudBatchPreparedItem& item : preparation_.items())
        if (!item.isLinking())
            throw CloudAssessmentError::invalidResponse();
    jobRef_ = newReference();
    // Keyed by the random reference, so the questions go out in the order of the references and
    // not in the project's order.
    for (const Question& question : project.questions)
        questionRefs_.insert(newReference(), question.number);

    // The images already taken, by their source, for the duplicate test.
    QHash<Source, QList<qsizetype>> seen;
    for (const CloudBatchPreparedItem& item : preparation_.items()) {
        for (const CloudAssessmentPayload::Image& image : item.prepared.previewPages()) {
            const auto location = item.prepared.localLocation(image.id);
            if (!location)
                throw CloudAssessmentError::invalidResponse();
            const QString hash = sha256Hex(image.data);
            // Holds indexes and not pointers, since entries_ may reallocate as it grows. One
            // source can appear with several crops, hence a list.
            QList<qsizetype>& same = seen[location->source];
            const bool duplicate = std::any_of(same.cbegin(), same.cend(), [&](qsizetype i) {
                return sameCrop(entries_[i].location.crop, location->crop) && entries_[i].wire.pageContentHash == hash;
            });
            // The first occurrence keeps its image id: if two items carry the same page with equal
            // crop and bytes, one entry is sent and outcomes() knows only the first id.
            if (duplicate)
                continue;
            Entry entry;
            entry.id = image.id;
            entry.location = *location;
            entry.wire.sourceRef = newReference();
            // New for each entry too, so two crops of one page go out under different page
            // references.
            entry.wire.logicalPageRef = newReference();
            entry.wire.documentRole = roleOf(image.role);
            entry.wire.pageContentHash = hash;
            entry.wire.mimeType = image.mimeType;
            entry.wire.width = image.width;
            entry.wire.height = image.height;
            entry.wire.data = image.data;
            // The size before the append is the index the new entry gets.
            same.append(entries_.size());
            entries_.append(std::move(entry));
        }
    }
}

// Labels are lower-cased and trimmed on the wire only: a stored " 3A " goes out as "3a", while
// questionRefs_ keeps the stored form for proposals().
LinkingRecognitionManifest::WireInput LinkingRecognitionManifest::wire() const
{
    WireInput input;
    input.jobRef = jobRef_;
    // The map keeps its keys in ascending order; the references are ASCII, so that is byte order.
    for (auto it = questionRefs_.cbegin(); it != questionRefs_.cend(); ++it)
        input.questions.append(WireQuestion{it.key(), it.value().toLower().trimmed()});
    input.images.reserve(entries_.size());
    for (const Entry& entry : entries_)
        input.images.append(entry.wire);
    return input;
}

// The keys are written by hand in ascending order, at the top level images, jobRef, privacyReview,
// questions, schemaVersion, so a new field has to go in at its sorted place. validate() compares
// these bytes.
QByteArray LinkingRecognitionManifest::WireInput::encoded() const
{
    CanonicalJsonWriter w;
    w.beginObject();
    w.key("images");
    w.beginArray();
    for (const WireImage& image : images) {
        w.beginObject();
        w.key("dataBase64");
        w.base64(image.data);
        w.key("documentRole");
        w.string(LinkingRecognitionContract::rawValue(image.documentRole));
        w.key("height");
        w.integer(image.height);
        w.key("logicalPageRef");
        w.string(image.logicalPageRef);
        w.key("mimeType");
        w.string(image.mimeType);
        w.key("pageContentHash");
        w.string(image.pageContentHash);
        w.key("sourceRef");
        w.string(image.sourceRef);
        w.key("width");
        w.integer(image.width);
        w.endObject();
    }
    w.endArray();
    w.key("jobRef");
    w.string(jobRef);
    // Left out entirely when unset, not written as null.
    if (privacyReview) {
        w.key("privacyReview");
        w.beginObject();
        w.key("payloadDigest");
        w.string(privacyReview->payloadDigest);
        w.key("version");
        w.integer(privacyReview->version);
        w.endObject();
    }
    w.key("questions");
    w.beginArray();
    for (const WireQuestion& question : questions) {
        w.beginObject();
        w.key("exerciseRef");
        w.string(question.exerciseRef);
        w.key("label");
        w.string(question.label);
        w.endObject();
    }
    w.endArray();
    w.key("schemaVersion");
    w.integer(schemaVersion);
    w.endObject();
    return w.take();
}

// Built from wire(), which carries no privacy review, so the digest never has to cover itself. The
// image bytes enter through their content hash.
QString LinkingRecognitionManifest::approvalText() const
{
    const WireInput input = wire();
    QString text = QLatin1String(approvalTextVersion) + QLatin1Char('\n') + jobRef_ + QLatin1Char('\n');
    for (const WireQuestion& question : input.questions)
        text += QStringLiteral("question:") + question.exerciseRef + QLatin1Char('|') + question.label + QLatin1Char('\n');
    QList<const WireImage*> images;
    images.reserve(input.images.size());
    for (const WireImage& image : input.images)
        images.append(&image);
    // Sorted by reference, as the questions already are, so the text does not depend on entry
    // order. The pointers refer into input, which outlives them.
    std::sort(images.begin(), images.end(), [](const WireImage* a, const WireImage* b) { return a->sourceRef < b->sourceRef; });
    for (const WireImage* image : images)
        text += image->sourceRef + QLatin1Char('|') + image->logicalPageRef + QLatin1Char('|') +
                LinkingRecognitionContract::rawValue(image->documentRole) + QLatin1Char('|') +
                QString::number(image->width) + QLatin1Char('|') + QString::number(image->height) + QLatin1Char('|') +
                image->pageContentHash + QLatin1Char('|') + image->mimeType + QLatin1Char('\n');
    return text;
}

LinkingRecognitionManifest::Approved LinkingRecognitionManifest::approve(bool confirmed, const Project& current) const
{
    if (!confirmed)
        throw CloudAssessmentPayload::PreparationError(CloudAssessmentPayload::PreparationError::Case::reviewRequired);
    // One changed item stops the whole batch, since all items share a single body and digest.
    for (const CloudBatchPreparedItem& item : preparation_.items())
        if (!CloudBatchPreparation::stillCurrent(item, snapshot_, current))
            throw CloudAssessmentError::projectChanged();
    Approved approved;
    approved.privacyApprovalDigest = sha256Hex(approvalText().toUtf8());
    WireInput input = wire();
    input.privacyReview = PrivacyReview{1, approved.privacyApprovalDigest};
    approved.data = input.encoded();
    // The moment is in neither the body nor the digest, which lets validate() approve again later
    // and still get equal values.
    approved.privacyApprovedAt = QDateTime::currentDateTimeUtc();
    return approved;
}

// Relies on the references being fixed at construction: with an unchanged project a second
// approval gives the same bytes. An outdated item already throws inside approve().
void LinkingRecognitionManifest::validate(const Approved& approved, const Project& current) const
{
    const Approved again = approve(true, current);
    if (again.privacyApprovalDigest != approved.privacyApprovalDigest || again.data != approved.data)
        throw CloudAssessmentError::projectChanged();
}

// Hands the decoder only this manifest's own references, with role and page for each source, so
// the reply is judged against what was sent.
LinkingRecognitionContract::Response LinkingRecognitionManifest::validatedResponse(const QByteArray& proposalData) const
{
    LinkingRecognitionContract::Manifest manifest;
    manifest.jobRef = jobRef_;
    manifest.entries.reserve(entries_.size());
    for (const Entry& entry : entries_)
        manifest.entries.append({entry.wire.sourceRef, entry.wire.documentRole, entry.wire.logicalPageRef});
    for (auto it = questionRefs_.cbegin(); it != questionRefs_.cend(); ++it)
        manifest.exerciseRefs.insert(it.key());
    return LinkingRecognitionContract::decode(proposalData, manifest);
}

QList<LinkingRecognitionManifest::LocalOutcome> LinkingRecognitionManifest::outcomes(const QByteArray& proposalData) const
{
    const LinkingRecognitionContract::Response response = validatedResponse(proposalData);
    // The pointers into entries_ hold for the whole call, as a const method does not change the
    // list.
    QHash<QString, const Entry*> bySource;
    for (const Entry& entry : entries_)
        bySource.insert(entry.wire.sourceRef, &entry);
    QList<LocalOutcome> out;
    out.reserve(response.outcomes.size());
    for (const LinkingRecognitionContract::Outcome& outcome : response.outcomes) {
        // An unknown reference yields null here, which rejects the reply instead of being skipped.
        const Entry* entry = bySource.value(outcome.sourceRef);
        if (!entry)
            throw CloudAssessmentError::invalidResponse();
        out.append(LocalOutcome{entry->id, entry->location.source, outcome.status, outcome.errorCode});
    }
    return out;
}

QList<LinkingRecognitionManifest::LocalProposal> LinkingRecognitionManifest::proposals(const QByteArray& proposalData) const
{
    const LinkingRecognitionContract::Response response = validatedResponse(proposalData);
    QHash<QString, const Entry*> bySource;
    for (const Entry& entry : entries_)
        bySource.insert(entry.wire.sourceRef, &entry);
    QList<LocalProposal> out;
    // An outcome without frames adds nothing. A throw at any frame discards the list gathered so
    // far, so a caller never gets part of a reply.
    for (const LinkingRecognitionContract::Outcome& outcome : response.outcomes) {
        for (const LinkingRecognitionContract::Frame& frame : outcome.frames) {
            const Entry* entry = bySource.value(outcome.sourceRef);
            if (!entry)
                throw CloudAssessmentError::invalidResponse();
            // The frame is relative to the sent image, which may be a crop, so the entry's
            // location converts it to the page.
            const std::optional<QRectF> bounds = entry->location.originalBounds(frame.rect.bounds());
            if (!bounds)
                throw CloudAssessmentError::invalidResponse();
            std::optional<QString> number;
            if (frame.exerciseRef) {
                const auto it = questionRefs_.constFind(*frame.exerciseRef);
                if (it == questionRefs_.constEnd())
                    throw CloudAssessmentError::invalidResponse();
                // The number as the project stores it, not the normalised label that was sent.
                number = *it;
            }
            // One reason is enough: an unflagged frame inside a needsReview outcome still needs
            // review, and so does a frame without a question reference, whose number stays empty.
            const bool needsReview =
                frame.needsReview || outcome.status == Status::needsReview || !frame.exerciseRef.has_value();
            out.append(LocalProposal{entry->location.source, *bounds, number, frame.suggestedExerciseLabel, needsReview});
        }
    }
    return out;
}

} // namespace zv
