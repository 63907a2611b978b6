/*
 * Holds a locally prepared batch as plain values and decides whether one item still matches the
 * project it was cut from. Building a batch hashes the items' approval digests once, so a caller
 * can later compare that digest with the approved one. Counts and the estimate are taken from the
 * items' preview pages at each call. The currency test compares the snapshot with the current
 * project in steps: shared project parts, the student pages behind the images, and for a graded
 * answer its grading basis and linked fragments. The first difference ends it with false.
 */
#include "Zervikon/CloudRun/CloudBatchPreparation.h"

#include "Platform/Crypto/Digest.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/AutomaticGradingProposal.h"
#include "Zervikon/Model/ExactEquality.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QStringList>

#include <algorithm>

namespace zv {

namespace {

// Arrays that share one buffer need no content comparison, so two copies of an unchanged project
// compare quickly even when their files are large.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    return a.has_value() == b.has_value() && (!a || sameBytes(*a, *b));
}

// Sorting makes the comparison ignore list order, while count and duplicates still matter: Bo, An
// equals An, Bo, but An, An differs from An.
template <class T, class F> QStringList sortedNames(const QList<T>& list, F name)
{
    QStringList names;
    names.reserve(list.size());
    for (const T& element : list)
        names.append(name(element));
    std::sort(names.begin(), names.end());
    return names;
}

// The project parts every item of a batch is cut from.
bool sameProjectParts(const Project& a, const Project& b)
{
    // Students and scans are compared by name alone here; the contents that matter to one item are
    // checked per page and per answer in stillCurrent.
    return sameBytes(a.exercise, b.exercise) && sameBytes(a.solution, b.solution) && a.questions == b.questions &&
           sortedNames(a.students, [](const Student& s) { return s.name; }) ==
               sortedNames(b.students, [](const Student& s) { return s.name; }) &&
           sortedNames(a.scans, [](const ScanFile& s) { return s.name; }) ==
               sortedNames(b.scans, [](const ScanFile& s) { return s.name; }) &&
           a.className == b.className && a.workbookName == b.workbookName &&
           exactlyEqual(a.manualNameRegions, b.manualNameRegions) && a.manualLinkingSets == b.manualLinkingSets &&
           a.ungroupedLinkingPages == b.ungroupedLinkingPages && a.linkingPageOrder == b.linkingPageOrder;
}

const ScanFile* scanFile(const Project& project, const QUuid& id)
{
    for (const ScanFile& scan : project.scans)
        if (scan.id == id)
            return &scan;
    return nullptr;
}

// Empty when the page has no OCR entry or no exam header, so a name box that appears or disappears
// counts as a change.
std::optional<QRectF> nameBox(const Project& project, const PageRef& page)
{
    const auto it = project.ocr.constFind(page);
    if (it == project.ocr.constEnd() || !it->examHeader)
        return std::nullopt;
    return it->examHeader->name;
}

// The ids follow the order of the student list. For a page with two owners, swapping those
// students in the list already makes the result differ.
QList<QUuid> owners(const Project& project, const PageRef& page)
{
    QList<QUuid> ids;
    for (const Student& s : project.students)
        if (s.pages.contains(page))
            ids.append(s.id);
    return ids;
}

bool sameStudentPage(const PageRef& page, const Project& snapshot, const Project& current)
{
    if (!current.allPages().contains(page))
        return false;
    const ScanFile* before = scanFile(snapshot, page.scanID);
    const ScanFile* now = scanFile(current, page.scanID);
    // A scan missing on one side is a change. Missing on both sides passes this test, and the null
    // pointers are then skipped below.
    if (bool(before) != bool(now))
        return false;
    if (before && (!sameBytes(before->data(), now->data()) || before->bookletPageGroups != now->bookletPageGroups ||
                   before->overprintSheets != now->overprintSheets))
        return false;
    return exactlyEqual(nameBox(snapshot, page), nameBox(current, page)) &&
           owners(snapshot, page) == owners(current, page);
}

const Student* studentWithID(const Project& project, const QUuid& id)
{
    for (const Student& s : project.students)
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace

CloudBatchPreparedItem::CloudBatchPreparedItem(Target target, QString localTitle, CloudAssessmentPayload::Prepared prepared)
    : id(QUuid::createUuid()), target(std::move(target)), localTitle(std::move(localTitle)), prepared(std::move(prepared))
{
}

CloudBatchExclusion::CloudBatchExclusion(QString title, QString reason)
    : id(QUuid::createUuid()), title(std::move(title)), reason(std::move(reason))
{
}

CloudBatchPreparation::CloudBatchPreparation(QList<CloudBatchPreparedItem> items, QList<CloudBatchExclusion> exclusions)
    : items_(std::move(items)), exclusions_(std::move(exclusions))
{
    // Read from items_, because the parameter has been moved from. Order counts, so swapping two
    // items gives another digest; exclusions do not enter it.
    QStringList digests;
    digests.reserve(items_.size());
    for (const CloudBatchPreparedItem& item : items_)
        digests.append(item.prepared.approvalDigest());
    digest_ = QString::fromLatin1(
        crypto::Digest::of(crypto::Digest::Algorithm::sha256, digests.join(QLatin1Char('/')).toUtf8()).toHex());
}

qint64 CloudBatchPreparation::imageCount() const
{
    qint64 count = 0;
    for (const CloudBatchPreparedItem& item : items_)
        count += item.prepared.previewPages().size();
    return count;
}

CloudRecognitionEstimate CloudBatchPreparation::estimate(CloudAssessmentRun::Mode mode, qint64 quota) const
{
    using Role = CloudAssessmentPayload::Role;
    qint64 work = 0, cropped = 0;
    for (const CloudBatchPreparedItem& item : items_) {
        for (const CloudAssessmentPayload::Image& image : item.prepared.previewPages()) {
            if (image.role != Role::work)
                continue;
            ++work;
            const auto location = item.prepared.localLocation(image.id);
            // A crop height of exactly 0.5 still counts as cropped, 0.51 does not. An image
            // without a local location counts as a whole page.
            if (location && location->crop.height() <= 0.5)
                ++cropped;
        }
    }
    CloudRecognitionEstimate estimate;
    estimate.scanPages = work;
    estimate.croppedScanPages = cropped;
    // Every image that is not student work is a reference: 7 images with 5 of work leave 2.
    estimate.referencePages = imageCount() - work;
    estimate.questions = items_.size();
    estimate.availableQuota = quota;
    if (mode != CloudAssessmentRun::Mode::linking)
        estimate.grading = CloudGradingVolume{items_.size(), work, estimate.referencePages};
    return estimate;
}

bool CloudBatchPreparation::stillCurrent(const CloudBatchPreparedItem& item, const Project& snapshot,
                                         const Project& current)
{
    using Kind = CloudAssessmentPayload::Source::Kind;
    if (!sameProjectParts(snapshot, current))
        return false;
    const CloudAssessmentPayload::Prepared& prepared = item.prepared;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        const auto location = prepared.localLocation(image.id);
        // An image whose origin cannot be traced cannot be compared, so the item is treated as
        // outdated.
        if (!location)
            return false;
        if (location->source.kind == Kind::student && !sameStudentPage(location->source.page, snapshot, current))
            return false;
    }
    const CloudBatchPreparedItem::Grading* grading = item.grading();
    if (!grading)
        return true;

    const Student* before = studentWithID(snapshot, grading->studentID);
    const Student* now = studentWithID(current, grading->studentID);
    if (!before || !now)
        return false;
    const QString& number = grading->question.number;
    // The basis is built separately from each project and then compared, so a change to what this
    // answer's grading rests on rejects the item.
    if (!(AutomaticGradingProposal::basisOf(*before, snapshot, number) ==
          AutomaticGradingProposal::basisOf(*now, current, number)))
        return false;

    // The student's pages in the order of the current linking groups; the placement of the
    // questions is worked out afresh from this list.
    QList<PageRef> pages;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(current))
        for (const PageRef& page : group)
            if (now->pages.contains(page))
                pages.append(page);
    const std::optional<ScanQuestionRange> range = studentQuestionPlacement(current, *now, pages).linkedRange(number);
    if (!range)
        return false;

    // The fragments that were really cut, in preview order, must equal the parts the question is
    // linked to now. A range of two parts against one prepared fragment fails, and so does the
    // same pair in another order.
    QList<ScanFragment> fragments;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        if (image.role != CloudAssessmentPayload::Role::work)
            continue;
        const auto location = prepared.localLocation(image.id);
        if (location && location->source.kind == Kind::student)
            fragments.append(ScanFragment{location->source.page, location->requestedCrop});
    }
    return range->parts == fragments;
}

} // namespace zv
