/*
 * Turns cloud replies into project changes: linked regions, grading drafts, marks on paper and
 * second-corrector reviews. Reply positions are fractions of a sent image and are mapped through
 * its crop to fractions of the student page. Functions that take both a snapshot and the current
 * project compare the two and throw projectChanged on a difference, while a reply that breaks the
 * rules throws invalidResponse. A draft is approved and then applied; a review is stored first and
 * resolved later. Checks that throw run before the current project is written, so a failed call
 * leaves it as it was.
 */
#include "Zervikon/CloudReview/CloudAssessmentResults.h"

#include "Platform/Pdf/PdfStructure.h"
#include "Zervikon/Cloud/CloudAssessmentError.h"
#include "Zervikon/Cloud/CloudLinkGeometry.h"
#include "Zervikon/Grading/GradingMarks.h"
#include "Zervikon/Grading/GradingRules.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/CorrectionLayout.h"
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace zv::CloudAssessmentResults {

namespace {

using Source = CloudAssessmentPayload::Source;
using SourceKind = Source::Kind;
using Role = CloudAssessmentPayload::Role;
using CloudAssessmentPayload::LocalImageLocation;
using PDFSupport::commentLayout;
using PDFSupport::correctionInk;

// [[noreturn]] matters for both helpers: the callers dereference optionals and pointers right
// after a failed test has called one of them.
[[noreturn]] void projectChanged() { throw CloudAssessmentError::projectChanged(); }
[[noreturn]] void invalidReply() { throw CloudAssessmentError::invalidResponse(); }

constexpr qsizetype maximumEvidenceLength = 400;
constexpr qsizetype maximumReviewCommentLength = 240;
// A fraction of the page side: on a page 600 points wide, a region must be at least 3.6 points
// wide.
constexpr double leastRegionExtent = 0.006;

// Gives the first match, or -1 when no student has the id.
qsizetype studentIndex(const Project& project, const QUuid& id)
{
    for (qsizetype i = 0; i < project.students.size(); ++i)
        if (project.students[i].id == id)
            return i;
    return -1;
}

// The pointer leads into project.students, so it must not be used after that list has been
// changed.
const Student* studentWithID(const Project& project, const QUuid& id)
{
    const qsizetype i = studentIndex(project, id);
    return i < 0 ? nullptr : &project.students[i];
}

// Null when no question has the number; the pointer leads into project.questions.
const Question* questionNumbered(const Project& project, const QString& number)
{
    for (const Question& q : project.questions)
        if (q.number == number)
            return &q;
    return nullptr;
}

const ScanFile* scanWithID(const Project& project, const QUuid& id)
{
    for (const ScanFile& s : project.scans)
        if (s.id == id)
            return &s;
    return nullptr;
}

// Both absent, or the same bytes (shared buffers compare without reading them).
bool sameDocument(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->constData() == b->constData() || *a == *b;
}

bool sameReferenceDocuments(const Project& snapshot, const Project& current)
{
    return sameDocument(snapshot.exercise, current.exercise) && sameDocument(snapshot.solution, current.solution);
}

bool unitValue(double v) { return v >= 0 && v <= 1; } // false for NaN

// The student page of an image, when it has one.
std::optional<PageRef> studentPage(const CloudAssessmentPayload::Prepared& prepared, const QUuid& imageID)
{
    const std::optional<LocalImageLocation> location = prepared.localLocation(imageID);
    if (!location || location->source.kind != SourceKind::student)
        return std::nullopt;
    return location->source.page;
}

// A reply position in the image mapped through the location's crop.
QPointF mappedPoint(const LocalImageLocation& location, double x, double y)
{
    // With a crop starting at x = 0.25 and 0.5 wide, a reply x of 0.4 lands at 0.25 + 0.4 * 0.5 =
    // 0.45 of the page.
    const QRectF& c = location.crop;
    return {c.x() + x * c.width(), c.y() + y * c.height()};
}

// The student's pages in linking order.
QList<PageRef> linkingOrderedPages(const Project& project, const Student& student)
{
    // The groups set the order and the student's list only filters them, so a page that is in no
    // group is missing from the result.
    const QSet<PageRef> own(student.pages.cbegin(), student.pages.cend());
    QList<PageRef> pages;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(project))
        for (const PageRef& page : group)
            if (own.contains(page))
                pages.append(page);
    return pages;
}

// The work images of the request in request order, each with its student page; throws
// invalidResponse for a work image without a student location.
QList<std::pair<QUuid, PageRef>> sentWorkPages(const CloudAssessmentPayload::Prepared& prepared)
{
    // A page appears once for each work image cut from it, so callers that need distinct pages
    // must remove repeats themselves.
    QList<std::pair<QUuid, PageRef>> pages;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        if (image.role != Role::work)
            continue;
        const std::optional<PageRef> page = studentPage(prepared, image.id);
        if (!page)
            invalidReply();
        pages.append({image.id, *page});
    }
    return pages;
}

// The single write at the end of an operation that has worked on a copy of the student. It throws
// before writing when the student is no longer in the project.
void replaceStudent(Project& project, const Student& student)
{
    const qsizetype i = studentIndex(project, student.id);
    if (i < 0)
        projectChanged();
    project.students[i] = student;
}

// Key for one answer, that is one student and one question. Equality and qHash must cover the same
// members, or equal links could land in different places of the hash.
struct Link {
    QUuid studentID;
    QString number;
    friend bool operator==(const Link&, const Link&) = default;
};
size_t qHash(const Link& link, size_t seed = 0) noexcept { return qHashMulti(seed, link.studentID, link.number); }

// Chosen places for the texts as fractions of the page. An empty member means that no place was
// chosen for that text.
struct NoteOrigins {
    std::optional<QPointF> note;
    std::optional<QPointF> comment;
};

// Where the follow-through note (and the strike's comment) go beside the handwriting: right or
// left of the recognised lines at the strike's height inside a sent crop, else next to the
// comment's own frame.
NoteOrigins followThroughOrigins(const CloudGradingDraft::FollowThrough& followThrough, const QString& text,
                                 const std::optional<QString>& comment,
                                 const CloudAssessmentPayload::Prepared& prepared, const std::optional<QSizeF>& size)
{
    // Without a usable page size nothing can be measured, so both places stay empty.
    if (!size || size->width() <= 16 || size->height() <= 16)
        return {};
    const double W = size->width(), H = size->height();
    // The layout is worked out in page units, because text frames have a real size; the results
    // are divided by W and H again at the end.
    const QPointF P(followThrough.point.x() * W, followThrough.point.y() * H);
    const QRectF page(0, 0, W, H);
    const QColor ink = correctionInk();
    // Both layouts are made only to measure the frames. The comment's frame is used again as the
    // anchor of the fallback at the end.
    const QRectF commentFrame = comment ? commentLayout(*comment, P, std::nullopt, page, ink, 0).frame : QRectF();
    const QRectF noteFrame = commentLayout(text, P, std::nullopt, page, ink, 0).frame;
    // Height of the stacked block: a note of 30 and a comment of 20 need 30 + 20 + 8 = 58.
    const double needed = noteFrame.height() + (comment ? commentFrame.height() + 8 : 0);
    const double blockWidth = std::max(noteFrame.width(), comment ? commentFrame.width() : 0.0);

    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        if (image.role != Role::work)
            continue;
        const std::optional<LocalImageLocation> location = prepared.localLocation(image.id);
        if (!location || location->source.kind != SourceKind::student || location->source.page != followThrough.page)
            continue;
        const QRectF& crop = location->crop;
        const QPointF u = followThrough.point;
        // Left and top edges belong to the crop, right and bottom edges do not, so a point on the
        // edge shared by two adjoining crops falls in only one of them.
        if (!(u.x() >= crop.left() && u.x() < crop.right() && u.y() >= crop.top() && u.y() < crop.bottom()))
            continue;
        const QRectF K(crop.x() * W, crop.y() * H, crop.width() * W, crop.height() * H);
        // The block starts 6 above the strike but is pushed up to end inside the crop. With a crop
        // from 100 to 300, a height of 50 and a strike at 290, it starts at min(250, 284) = 250.
        const double noteY = std::max(K.top(), std::min(K.bottom() - needed, P.y() - 6));
        std::optional<double> minX, maxX;
        for (const PDFTextBox& box : prepared.localTextBoxes(image.id)) {
            // Written as a negated comparison so that a NaN confidence is skipped too.
            if (!(box.confidence >= 0.45f))
                continue;
            const std::optional<QRectF> mapped = location->originalBounds(box.bounds);
            if (!mapped)
                continue;
            const QRectF line(mapped->x() * W, mapped->y() * H, mapped->width() * W, mapped->height() * H);
            // Only lines that touch the block's height band matter; writing above or below it
            // cannot be covered by the block.
            if (!(line.top() <= noteY + needed && line.bottom() >= noteY))
                continue;
            // Widens the span to the outermost left and right edges of the lines in the band.
            minX = std::min(minX.value_or(line.left()), line.left());
            maxX = std::max(maxX.value_or(line.right()), line.right());
        }
        // With no recognised line in the band there is nothing to place the block beside, and a
        // block taller than the crop cannot fit. In both cases the next image is tried.
        if (!minX || needed > K.height())
            continue;
        // The block stays 16 clear of both the strike and the lines. With the strike at 200 and
        // the lines ending at 320 it starts at 336, and a width of 100 then needs the crop to
        // reach 436.
        const double right = std::max(P.x(), *maxX) + 16;
        const double left = std::min(P.x(), *minX) - 16 - blockWidth;
        // The whole width must lie inside the crop and keep 6 from the page edges.
        const auto fits = [&](double X) {
            return X >= std::max(K.left(), 6.0) && X + blockWidth <= std::min(K.right(), W - 6);
        };
        std::optional<double> X;
        // Right is preferred when both sides fit; when neither does, a later crop of the same page
        // may still do.
        if (fits(right))
            X = right;
        else if (fits(left))
            X = left;
        else
            continue;
        NoteOrigins origins;
        // The note stands on top and the strike's comment 8 below it, both at the same left edge.
        origins.note = QPointF(*X / W, std::max(noteY, 0.0) / H);
        if (comment)
            origins.comment = QPointF(*X / W, std::max(noteY + noteFrame.height() + 8, 0.0) / H);
        return origins;
    }
    // The fallback hangs on the comment's frame, so without a comment there is no place to offer.
    if (!comment)
        return {};
    // Below the comment if that leaves 6 at the foot of the page, else above it. On a page 842
    // high, a comment ending at 800 and a note of 40 would reach 848, past 836, so the note goes
    // above.
    double y = commentFrame.bottom() + 8;
    if (y + noteFrame.height() > H - 6)
        y = commentFrame.top() - 8 - noteFrame.height();
    // Only the note gets a place here; the comment's origin stays empty.
    NoteOrigins origins;
    origins.note = QPointF(noteFrame.left() / W, std::max(y, 0.0) / H);
    return origins;
}

} // namespace

// ---- the shared owner check --------------------------------------------------------------------

Student unchangedOwner(const PageRef& page, const Project& snapshot, const Project& current)
{
    // The page must have exactly one owner now: a second one, or none, means the project can no
    // longer say whose work was sent.
    const Student* owner = nullptr;
    for (const Student& s : current.students) {
        if (!s.pages.contains(page))
            continue;
        if (owner)
            projectChanged();
        owner = &s;
    }
    if (!owner)
        projectChanged();
    const Student* before = studentWithID(snapshot, owner->id);
    // The whole page list must match, order included, so adding or moving another page of this
    // student also counts as a change.
    if (!before || before->pages != owner->pages)
        projectChanged();
    // A student may still list a page that the project itself no longer has.
    if (!current.allPages().contains(page))
        projectChanged();
    const ScanFile* scan = scanWithID(current, page.scanID);
    const ScanFile* scanBefore = scanWithID(snapshot, page.scanID);
    // The scan's bytes are compared as well, because a file replaced under the same id would leave
    // every reference intact.
    if (!scan || !scanBefore || !sameDocument(scan->data(), scanBefore->data()))
        projectChanged();
    // Returned by value, so the caller's copy stays valid when current.students changes.
    return *owner;
}

// ---- link proposals ------------------------------------------------------------------------------

int proposeLinks(const QList<CloudAssessmentResponse::Region>& regions,
                 const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot, Project& current)
{
    // Regions name questions by number, so the list of questions has to be the same as when the
    // request was made.
    if (snapshot.questions != current.questions || !sameReferenceDocuments(snapshot, current) ||
        !canRecognizeScanQuestions(current))
        projectChanged();

    // Gives each page its rank in linking order, 0, 1, 2 and so on; a page met again keeps its
    // first rank.
    QHash<PageRef, qsizetype> orderKey;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(current))
        for (const PageRef& page : group)
            if (!orderKey.contains(page))
                orderKey.insert(page, orderKey.size());

    // Every sent work page is checked here, even one that no region of the reply names. ownedPages
    // holds each page once, in request order.
    QHash<PageRef, Student> owners;
    QList<PageRef> ownedPages;
    for (const auto& [imageID, page] : sentWorkPages(prepared)) {
        Q_UNUSED(imageID);
        if (!owners.contains(page))
            ownedPages.append(page);
        owners.insert(page, unchangedOwner(page, snapshot, current));
    }

    // Placements are worked out once per student. They stay right because `current` is not written
    // until the loop over the regions has ended.
    QHash<QUuid, StudentQuestionPlacement> placements;
    QHash<Link, QList<ScanFragment>> links;
    QList<Link> linkOrder;
    for (const CloudAssessmentResponse::Region& region : regions) {
        if (!unitValue(region.confidence))
            invalidReply();
        // The reply uses the request's question number, which has to be translated back to the
        // project's own.
        const std::optional<QString> number = prepared.localQuestionNumber(region.questionNumber);
        if (!number)
            invalidReply();
        const std::optional<LocalImageLocation> location = prepared.localLocation(region.pageID);
        if (!location || location->source.kind != SourceKind::student)
            invalidReply();
        const QRectF sent(region.bounds.x, region.bounds.y, region.bounds.width, region.bounds.height);
        // The bounds are mapped as sent first, so a rectangle that the location refuses is
        // rejected before completeBounds sees it.
        if (!location->originalBounds(sent))
            invalidReply();
        const QRectF completed =
            CloudLinkGeometry::completeBounds(sent, region.questionNumber, prepared.localTextBoxes(region.pageID));
        const std::optional<QRectF> R = location->originalBounds(completed);
        // The size is tested after completion and mapping, on the page and not in the image. The
        // negated comparisons also reject NaN.
        if (!R || !(R->height() >= leastRegionExtent) || !(R->width() >= leastRegionExtent))
            invalidReply();
        const PageRef& page = location->source.page;
        // owners holds only pages of work images, so a region on another kind of student image is
        // refused.
        const auto owner = owners.constFind(page);
        if (owner == owners.cend())
            invalidReply();

        // `owner` is the student as checked above, and the placement is looked up by id so that
        // several regions of one student share it.
        auto placement = placements.find(owner->id);
        if (placement == placements.end())
            placement = placements.insert(
                owner->id, studentQuestionPlacement(current, *owner, linkingOrderedPages(current, *owner)));
        const bool suppressed = current.suppressedStudentQuestionPages &&
                                current.suppressedStudentQuestionPages->value(page).contains(*number);
        // An answer that is already linked, already corrected or suppressed on this page keeps its
        // state. The region is passed over without an error, as the reply itself is valid.
        if (placement->linkedRange(*number) || owner->hasCorrection(*number) || suppressed)
            continue;
        const Link link{owner->id, *number};
        auto fragments = links.find(link);
        // QHash has no fixed order, so linkOrder records the order in which the answers first
        // appear.
        if (fragments == links.end()) {
            linkOrder.append(link);
            fragments = links.insert(link, {});
        }
        const ScanFragment fragment{page, *R};
        // Exact repeats are dropped; rectangles that merely overlap are all kept.
        if (!fragments->contains(fragment))
            fragments->append(fragment);
    }

    // From here on `current` is written; the reply checks have all passed by now.
    for (const Link& link : linkOrder) {
        QList<ScanFragment> fragments = links.value(link);
        const auto key = [&](const PageRef& p) { return orderKey.value(p, std::numeric_limits<qsizetype>::max()); };
        // Reading order: page rank first, then top edge, then left edge. Pages without a rank go
        // last and are ordered among themselves by PageRef.
        std::stable_sort(fragments.begin(), fragments.end(), [&](const ScanFragment& a, const ScanFragment& b) {
            if (a.page != b.page) {
                const qsizetype ka = key(a.page), kb = key(b.page);
                return ka != kb ? ka < kb : a.page < b.page;
            }
            if (a.bounds.top() != b.bounds.top())
                return a.bounds.top() < b.bounds.top();
            return a.bounds.left() < b.bounds.left();
        });
        // Earlier cloud bounds of this question are cleared from all sent pages of the student.
        // Otherwise a page that the new reply does not name would keep its old rectangle. Pages
        // that were not sent are left alone.
        for (const PageRef& page : ownedPages) {
            if (owners.value(page).id != link.studentID)
                continue;
            auto analysis = current.ocr.find(page);
            if (analysis != current.ocr.end() && analysis->cloudQuestionBounds)
                analysis->cloudQuestionBounds->remove(link.number);
        }
        // Groups the sorted fragments by page, so each page's rectangles stay in reading order.
        QList<PageRef> pages;
        QHash<PageRef, QList<QRectF>> rectangles;
        for (const ScanFragment& f : fragments) {
            if (!rectangles.contains(f.page))
                pages.append(f.page);
            rectangles[f.page].append(f.bounds);
        }
        for (const PageRef& page : pages) {
            // A page without an entry starts from a default analysis; an existing one keeps its
            // other fields.
            PageAnalysis analysis = current.ocr.value(page);
            if (!analysis.cloudQuestionBounds)
                analysis.cloudQuestionBounds.emplace();
            analysis.cloudQuestionBounds->insert(link.number, rectangles.value(page));
            analysis.questionSearchComplete = true;
            current.ocr.insert(page, analysis);
        }
    }
    // Counts answers, not regions: three regions for one question of one student count as 1.
    return int(linkOrder.size());
}

// ---- grading drafts ------------------------------------------------------------------------------

CloudGradingDraft gradingDraft(const CloudAssessmentResponse::Assessment& assessment,
                               const CloudAssessmentPayload::Prepared& prepared, const QUuid& studentID,
                               const Question& question)
{
    using Status = CloudAssessmentResponse::Assessment::Status;
    // Only a proposed status leads to a draft; this case has its own error so that the caller can
    // tell it from a malformed reply.
    if (assessment.status != Status::proposed)
        throw CloudAssessmentError(CloudAssessmentError::Case::needsReview);
    // An unknown number gives an empty optional, which never equals the question's number.
    if (prepared.localQuestionNumber(assessment.questionNumber) != question.number)
        invalidReply();
    const qint64 maximum = question.maxPoints;
    if (!assessment.score || *assessment.score < 0 || *assessment.score > maximum)
        invalidReply();
    // Each strike is worth one point, so there can be no more strikes than points, nor more than
    // the draft's own limit.
    if (assessment.strikes.size() > std::min<qint64>(CloudGradingDraft::maximumStrikes, maximum))
        invalidReply();

    CloudGradingDraft draft;
    draft.id = QUuid::createUuid();
    draft.studentID = studentID;
    draft.questionNumber = question.number;
    draft.maximum = maximum;
    draft.isAdditive = prepared.isAdditive();
    draft.suggestsNotAttempted = assessment.notAttempted.value_or(false);
    // Not attempted must stand alone: a score of 0, no strikes and no follow-through. The draft is
    // then complete.
    if (draft.suggestsNotAttempted) {
        if (*assessment.score != 0 || !assessment.strikes.isEmpty() || assessment.followThrough)
            invalidReply();
        return draft;
    }
    const qint64 strikes = assessment.strikes.size();
    // The score must follow from the strikes. With a maximum of 5 and two strikes, an additive
    // draft must say 2 and a deductive one 3.
    if (*assessment.score != (draft.isAdditive ? strikes : maximum - strikes))
        invalidReply();

    for (const auto& s : assessment.strikes) {
        if (!unitValue(s.x) || !unitValue(s.y))
            invalidReply();
        const std::optional<LocalImageLocation> location = prepared.localLocation(s.pageID);
        if (!location || location->source.kind != SourceKind::student)
            invalidReply();
        const QPointF point = mappedPoint(*location, s.x, s.y);
        const PageRef& page = location->source.page;
        // Compared after mapping, so strikes from two overlapping crops can clash as well. Points
        // must be distinct because the follow-through finds its strike by page and point.
        if (std::any_of(draft.strikes.cbegin(), draft.strikes.cend(), [&](const CloudGradingDraft::Strike& earlier) {
                return earlier.page == page && earlier.point == point;
            }))
            invalidReply();
        // Evidence is required, from 1 to 400 characters; a comment is optional and only has an
        // upper limit.
        const qsizetype evidence = CloudDraftText::characterCount(s.evidence);
        if (evidence < 1 || evidence > maximumEvidenceLength ||
            (s.comment && CloudDraftText::characterCount(*s.comment) > CloudGradingDraft::maximumCommentLength))
            invalidReply();
        CloudGradingDraft::Strike strike;
        // This id is carried over to the mark that paperMarks makes from the strike.
        strike.id = QUuid::createUuid();
        strike.page = page;
        strike.point = point;
        strike.comment = s.comment;
        strike.evidence = s.evidence;
        draft.strikes.append(strike);
    }
    if (const auto& f = assessment.followThrough) {
        if (!unitValue(f->x) || !unitValue(f->y))
            invalidReply();
        const std::optional<LocalImageLocation> location = prepared.localLocation(f->pageID);
        if (!location || location->source.kind != SourceKind::student)
            invalidReply();
        const QPointF point = mappedPoint(*location, f->x, f->y);
        const PageRef& page = location->source.page;
        // A follow-through has to sit on one of the strikes above, since its note is later
        // attached to that strike.
        if (std::none_of(draft.strikes.cbegin(), draft.strikes.cend(), [&](const CloudGradingDraft::Strike& s) {
                return s.page == page && s.point == point;
            }))
            invalidReply();
        // The evidence is only required to be there; the draft keeps the page, the point and the
        // steps.
        if (f->evidence.isEmpty() || !CloudGradingDraft::validSteps(f->steps))
            invalidReply();
        draft.followThrough = CloudGradingDraft::FollowThrough{page, point, f->steps};
    }
    return draft;
}

QMap<PageRef, QSizeF> pageSizes(const CloudAssessmentPayload::Prepared& prepared, const Project& project)
{
    // Pages are collected per scan first, so each PDF is opened once however many of its pages
    // were sent.
    QMap<QUuid, QSet<qint64>> pagesByScan;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages())
        if (const std::optional<PageRef> page = studentPage(prepared, image.id))
            pagesByScan[page->scanID].insert(page->pageIndex);
    QMap<PageRef, QSizeF> sizes;
    for (auto it = pagesByScan.cbegin(); it != pagesByScan.cend(); ++it) {
        const ScanFile* scan = scanWithID(project, it.key());
        // A scan or page that is not found gets no size. followThroughOrigins then chooses no
        // place for the texts on that page.
        if (!scan)
            continue;
        try {
            const pdf::Structure document = pdf::Structure::open(scan->data());
            for (const qint64 index : it.value())
                if (index >= 0 && index < document.pageCount())
                    sizes.insert(PageRef{it.key(), index}, document.geometry(int(index)).cropBox.size());
        } catch (const pdf::PdfError&) {
            // A scan that does not open gives no sizes.
        }
    }
    return sizes;
}

QList<ErrorMark> paperMarks(const CloudGradingDraft::Approval& approval,
                            const CloudAssessmentPayload::Prepared& prepared, const QMap<PageRef, QSizeF>& pageSizes)
{
    QList<ErrorMark> marks;
    // One mark per approved strike, with the strike's id, so that the note below can refer to it.
    for (const CloudGradingDraft::Strike& s : approval.strikes) {
        ErrorMark mark;
        mark.id = s.id;
        mark.questionID = approval.questionNumber;
        mark.page = s.page;
        mark.x = s.point.x();
        mark.y = s.point.y();
        mark.comment = s.comment;
        mark.kind = approval.isAdditive ? CorrectionMarkKind::addition : CorrectionMarkKind::deduction;
        marks.append(mark);
    }
    if (!approval.followThrough || marks.isEmpty())
        return marks;
    const CloudGradingDraft::FollowThrough& f = *approval.followThrough;
    // The strike is found again by its page and point, as the follow-through holds no strike id.
    const auto trigger = std::find_if(marks.begin(), marks.end(), [&](const ErrorMark& m) {
        return m.page == f.page && m.x == f.point.x() && m.y == f.point.y();
    });
    // Without that strike, for instance when it is not among the approved ones, the marks are
    // returned without the note.
    if (trigger == marks.end())
        return marks;
    const QString text = f.steps.join(u'\n');
    const auto size = pageSizes.constFind(f.page);
    const NoteOrigins origins = followThroughOrigins(
        f, text, trigger->comment, prepared, size == pageSizes.cend() ? std::nullopt : std::optional(*size));
    // Set only when the comment shares a block with the note beside the handwriting. `trigger`
    // must not be used after the append below, which may move the list's elements.
    trigger->commentOrigin = origins.comment;
    // The note takes the strike's own point and keeps the chosen text position apart in
    // commentOrigin; sourceStrikeID ties the two marks together.
    ErrorMark note;
    note.id = QUuid::createUuid();
    note.questionID = approval.questionNumber;
    note.page = f.page;
    note.x = f.point.x();
    note.y = f.point.y();
    note.comment = text;
    note.commentOrigin = origins.note;
    note.noteOnly = true;
    note.sourceStrikeID = trigger->id;
    marks.append(note);
    return marks;
}

void apply(const CloudGradingDraft::Approval& approval, const CloudGradingDraft& draft,
           const CloudAssessmentPayload::Prepared& prepared, const Project& snapshot, GradingMethod defaultMethod,
           Project& current)
{
    Q_UNUSED(defaultMethod);
    // The approval has to belong to this very draft, with the same student, question and maximum.
    if (approval.draftID != draft.id || approval.studentID != draft.studentID ||
        approval.questionNumber != draft.questionNumber || approval.maximum != draft.maximum)
        projectChanged();
    const QString& number = approval.questionNumber;
    const Student* student = studentWithID(current, approval.studentID);
    const Student* before = studentWithID(snapshot, approval.studentID);
    const Question* question = questionNumbered(current, number);
    const Question* questionBefore = questionNumbered(snapshot, number);
    // Student and question must exist on both sides, and the question record must be the same as
    // when it was sent.
    if (!student || !before || !question || !questionBefore || *question != *questionBefore)
        projectChanged();
    if (question->maxPoints != approval.maximum || approval.isAdditive != prepared.isAdditive())
        projectChanged();
    // A grading method settled in the meantime could turn the same strikes from deductions into
    // additions.
    if (current.establishedGradingMethod(*student, number) != snapshot.establishedGradingMethod(*before, number))
        projectChanged();
    // An answer that was given points while the request was out is not overwritten.
    if (student->hasPointCorrection(number) || !sameReferenceDocuments(snapshot, current))
        projectChanged();
    const qint64 strikes = approval.strikes.size();
    if (strikes > approval.maximum)
        projectChanged();
    // Not attempted is accepted only if the draft suggested it, and then with 0 points. Otherwise
    // the points must follow from the strikes: with a maximum of 4 and three strikes, 1 when
    // deductive and 3 when additive.
    if (approval.notAttempted ? !draft.suggestsNotAttempted || approval.awardedPoints() != 0
                              : approval.awardedPoints() != (approval.isAdditive ? strikes : approval.maximum - strikes))
        projectChanged();

    // Rebuilds what was sent from the requested crops, in request order, because the linked parts
    // must equal it exactly.
    QList<ScanFragment> sent;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages())
        if (const std::optional<PageRef> page = studentPage(prepared, image.id))
            sent.append(ScanFragment{*page, prepared.localLocation(image.id)->requestedCrop});
    const std::optional<ScanQuestionRange> range =
        studentQuestionPlacement(current, *student, linkingOrderedPages(current, *student)).linkedRange(number);
    // A region that was linked anew, moved or unlinked since then means the grade was given for
    // other work.
    if (!range || range->parts != sent)
        projectChanged();
    // The parts can match while the scan underneath was replaced, so each page's owner and bytes
    // are checked as well.
    for (const ScanFragment& f : sent)
        if (unchangedOwner(f.page, snapshot, current).id != approval.studentID)
            projectChanged();

    // All changes go into this copy; `current` is written only by replaceStudent at the end.
    Student changed = *student;
    changed.rememberGradingMethod(approval.isAdditive ? GradingMethod::additive : GradingMethod::deductive, number);
    // A blank answer is recorded by its number alone: no score is stored and no marks are added.
    if (approval.notAttempted) {
        if (!changed.notAttempted)
            changed.notAttempted.emplace();
        changed.notAttempted->insert(number);
    } else {
        const QList<ErrorMark> marks = paperMarks(approval, prepared, pageSizes(prepared, current));
        QList<ErrorMark> checked;
        // The rules are asked about the full set, so marks that the answer already has count along
        // with the new ones.
        for (const ErrorMark& m : changed.marks)
            if (m.questionID == number)
                checked.append(m);
        checked.append(marks);
        if (!GradingRules::accepts(approval.awardedPoints(), checked, approval.maximum))
            invalidReply();
        const std::optional<QList<ErrorMark>> ticked = prepareGradingMarks(changed, marks, number);
        if (!ticked)
            invalidReply();
        changed.scores.insert(number, approval.awardedPoints());
        QList<ErrorMark> notes;
        // Marks that draw a glyph go with the student's marks, the others into the separate list
        // of follow-through notes.
        for (const ErrorMark& m : *ticked)
            (m.drawsCorrectionGlyph() ? changed.marks : notes).append(m);
        if (!notes.isEmpty()) {
            if (!changed.followThroughNotes)
                changed.followThroughNotes.emplace();
            changed.followThroughNotes->append(notes);
        }
    }
    replaceStudent(current, changed);
}

// ---- second-corrector reviews -----------------------------------------------------------------------

std::optional<QList<ScanFragment>> secondCorrectionParts(const Project& project, const Student& student,
                                                         const QString& number)
{
    // Empty when the question is not linked for this student, which differs from every list of
    // parts that callers compare with.
    const std::optional<ScanQuestionRange> range =
        studentQuestionPlacement(project, student, linkingOrderedPages(project, student)).linkedRange(number);
    if (!range)
        return std::nullopt;
    return range->parts;
}

void storeReview(const CloudAssessmentResponse::Review& review,
                 const std::optional<CloudAssessmentResponse::Assessment>& assessment,
                 const CloudAssessmentPayload::Prepared& prepared, const QUuid& studentID, const Question& question,
                 const Project& snapshot, Project& current)
{
    const QString& number = question.number;
    const Student* student = studentWithID(current, studentID);
    const Student* before = studentWithID(snapshot, studentID);
    if (!student || !before)
        projectChanged();
    // The basis is the correction that the review was asked about. There must have been one, and
    // it must still be the same, or the review would judge a grade that no longer stands.
    const std::optional<SecondCorrection::Basis> basis = before->secondCorrectionBasis(number);
    if (!basis || student->secondCorrectionBasis(number) != basis)
        projectChanged();
    if (current.establishedGradingMethod(*student, number) != snapshot.establishedGradingMethod(*before, number))
        projectChanged();
    const Question* currentQuestion = questionNumbered(current, number);
    if (!currentQuestion || *currentQuestion != question || !sameReferenceDocuments(snapshot, current))
        projectChanged();
    // Unlike the parts in `apply`, these come only from work images. Each page must still belong
    // to this student.
    QList<ScanFragment> parts;
    for (const CloudAssessmentPayload::Image& image : prepared.previewPages()) {
        if (image.role != Role::work)
            continue;
        const std::optional<PageRef> page = studentPage(prepared, image.id);
        if (!page || unchangedOwner(*page, snapshot, current).id != studentID)
            projectChanged();
        parts.append(ScanFragment{*page, prepared.localLocation(image.id)->requestedCrop});
    }
    // Without any work image there is nothing to tie the review to; with some, they must equal the
    // linked parts in order.
    if (parts.isEmpty() || secondCorrectionParts(current, *student, number) != parts)
        projectChanged();

    Student changed = *student;
    using Status = CloudAssessmentResponse::Review::Status;
    // A confirmation may carry nothing else. It stores nothing and removes a review that was still
    // open for this question.
    if (review.status == Status::confirmed) {
        if (assessment || review.comment || review.pageID || review.x || review.y)
            invalidReply();
        if (changed.secondCorrections)
            changed.secondCorrections->remove(number);
        replaceStudent(current, changed);
        return;
    }

    // A review that is not a confirmation must explain itself: after trimming, a single line of 1
    // to 240 characters.
    const QString comment = review.comment ? CloudDraftText::trimmed(*review.comment) : QString();
    if (comment.isEmpty() || CloudDraftText::characterCount(comment) > maximumReviewCommentLength ||
        CloudDraftText::hasLineBreak(comment))
        invalidReply();
    PageRef page;
    QPointF point;
    // The position comes whole or not at all; a page and x without a y are refused in the last
    // branch.
    if (review.pageID && review.x && review.y) {
        if (!unitValue(*review.x) || !unitValue(*review.y))
            invalidReply();
        const std::optional<LocalImageLocation> location = prepared.localLocation(*review.pageID);
        if (!location || location->source.kind != SourceKind::student)
            invalidReply();
        page = location->source.page;
        point = mappedPoint(*location, *review.x, *review.y);
    } else if (!review.pageID && !review.x && !review.y) {
        // Without a position the explanation goes to the top centre of the first part: with a left
        // edge at 0.1 and a width of 0.6, x is 0.4.
        page = parts.first().page;
        point = QPointF(parts.first().bounds.center().x(), parts.first().bounds.top());
    } else {
        invalidReply();
    }

    // Stays empty when the reply brings no assessment; the stored review is then a remark without
    // a new score.
    std::optional<SecondCorrection::Revision> revision;
    if (assessment) {
        // The assessment passes through the same checks as an ordinary grading, so a revision
        // obeys the same score and strike rules.
        const CloudGradingDraft draft = gradingDraft(*assessment, prepared, studentID, question);
        const std::optional<QStringList> steps =
            draft.followThrough ? std::optional(draft.followThrough->steps) : std::nullopt;
        // The draft is approved just as it came, with its initial strikes and its own steps.
        const std::optional<CloudGradingDraft::Approval> approval =
            draft.approval(draft.initialStrikeIDs(), {}, steps, draft.suggestsNotAttempted);
        if (!approval)
            invalidReply();
        // The marks are placed now, while the images and their text boxes are at hand, because
        // resolveReview gets no `prepared`.
        revision = SecondCorrection::Revision{approval->awardedPoints(), approval->notAttempted,
                                              paperMarks(*approval, prepared, pageSizes(prepared, current))};
    }

    ErrorMark explanation;
    explanation.id = QUuid::createUuid();
    explanation.questionID = number;
    explanation.page = page;
    explanation.x = point.x();
    explanation.y = point.y();
    // The comment holds no line break, so it takes up exactly the last line below the heading.
    explanation.comment = SecondCorrection::explanationHeading(revision, question.maxPoints) + u'\n' + comment;
    explanation.noteOnly = true;

    SecondCorrection stored;
    // Parts and maximum are kept so that resolveReview can tell whether the answer is still the
    // one that was reviewed.
    stored.basis = *basis;
    stored.parts = parts;
    stored.maximum = question.maxPoints;
    stored.explanation = explanation;
    stored.revision = revision;
    stored.proposedGradingMethod = prepared.isAdditive() ? GradingMethod::additive : GradingMethod::deductive;
    if (!changed.secondCorrections)
        changed.secondCorrections.emplace();
    // Replaces an earlier review of the same question, so there is at most one for each number.
    changed.secondCorrections->insert(number, stored);
    replaceStudent(current, changed);
}

bool resolveReview(bool accept, const QUuid& studentID, const Question& question, Project& current)
{
    const QString& number = question.number;
    const Student* student = studentWithID(current, studentID);
    if (!student)
        return false;
    // False means that there was nothing to resolve, and `current` is left untouched.
    const std::optional<SecondCorrection> open = student->secondCorrection(number);
    if (!open)
        return false;
    Student changed = *student;
    // The review is closed whether it is accepted or not. Rejecting it, or accepting one without a
    // revision, changes nothing else in the student's grading.
    changed.secondCorrections->remove(number);
    if (accept && open->revision) {
        const SecondCorrection::Revision& revision = *open->revision;
        // Time may have passed since the review was stored, so maximum, parts and grading rules
        // are tested again. On a throw the review stays open, as only the copy has lost it.
        if (open->maximum != question.maxPoints || secondCorrectionParts(current, *student, number) != open->parts ||
            !GradingRules::accepts(revision.notAttempted ? 0 : revision.score, revision.marks, open->maximum))
            projectChanged();
        const std::optional<QList<ErrorMark>> marks = prepareGradingMarks(changed, revision.marks, number);
        if (!marks)
            invalidReply();
        // When the stored review names no method, the project's method for this answer is used,
        // with deductive as the default.
        changed.rememberGradingMethod(
            open->proposedGradingMethod.value_or(current.gradingMethodFor(*student, number, GradingMethod::deductive)),
            number);
        const auto ofQuestion = [&](const ErrorMark& m) { return m.questionID == number; };
        // The revision replaces the old correction. The old marks must go before the new ones are
        // added, since both carry this question's number and would be removed together.
        changed.marks.removeIf(ofQuestion);
        if (changed.followThroughNotes)
            changed.followThroughNotes->removeIf(ofQuestion);
        QList<ErrorMark> notes;
        // The same split as in `apply`: glyph marks here, other texts with the follow-through
        // notes.
        for (const ErrorMark& m : *marks)
            if (m.drawsCorrectionGlyph())
                changed.marks.append(m);
            else
                notes.append(m);
        changed.recordCurlRemoval(number);
        if (!notes.isEmpty()) {
            if (!changed.followThroughNotes)
                changed.followThroughNotes.emplace();
            changed.followThroughNotes->append(notes);
        }
        // Score and not-attempted state exclude each other: a blank answer loses its score, and a
        // scored one leaves both the not-attempted and the missing-work sets.
        if (revision.notAttempted) {
            if (!changed.notAttempted)
                changed.notAttempted.emplace();
            changed.notAttempted->insert(number);
            changed.scores.remove(number);
        } else {
            if (changed.notAttempted)
                changed.notAttempted->remove(number);
            if (changed.missingWorkQuestions)
                changed.missingWorkQuestions->remove(number);
            changed.scores.insert(number, revision.score);
        }
    }
    replaceStudent(current, changed);
    // True also for a rejected review: it says that a review was closed, not that the grade
    // changed.
    return true;
}

} // namespace zv::CloudAssessmentResults
