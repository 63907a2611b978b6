/*
 * Places a student's questions on the scan pages by turning label anchors into vertical regions.
 * The constructor first looks up strong label anchors for pages where a link has no usable anchor;
 * after that the placement is only read. Each range query makes a Context, whose linkedRange and
 * proposedRange go through their sources in order of precedence and share range as the step from
 * an anchor to regions. range ends the start page at the next question's anchor and follows the
 * answer onto later pages. Page anchors and label markers are cached in the Context, so ranges and
 * linkedQuestions use one Context for all their questions.
 */
#include "Zervikon/QuestionLayout/StudentQuestionPlacement.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/QuestionLayout/QuestionColumnLayout.h"
#include "Zervikon/QuestionLayout/StudentQuestionLocations.h"

#include <algorithm>
#include <utility>

namespace zv {

namespace {

// Minimum recognition confidence of a label anchor that counts without a recognition run.
constexpr float strongQuestionOCRConfidence = 0.7f;
// A region begins this far above its anchor's top; a recognised end lies at least this far below it.
constexpr double anchorLeading = 0.012;
// A region ends this far above the next question's anchor.
constexpr double nextAnchorGap = 0.006;
// A region reaching below this may continue on the next page.
constexpr double continuationBottom = 0.98;
// A continuation band reaching this low lets the answer run on to the page after.
constexpr double continuationOnward = 0.74;

// The rectangle clipped to the page; none when it is not usable there.
std::optional<QRectF> usable(const QRectF& rect)
{
    const auto clipped = ScanFragment{PageRef{}, rect}.clippedToPage();
    return clipped ? std::optional(clipped->bounds) : std::nullopt;
}

// Null stands for both an unset table and a missing key, so callers can test and use the value in
// one condition. The pointer goes into the table and lasts only while that is unchanged.
template <class V> const V* entry(const std::optional<QMap<QString, V>>& table, const QString& key)
{
    if (!table)
        return nullptr;
    const auto it = table->constFind(key);
    return it == table->cend() ? nullptr : &*it;
}

} // namespace

// The per-call work of a placement: the anchors of each page and the label lines found at any
// confidence are looked up once however many questions ask for them.
class StudentQuestionPlacement::Context {
public:
    // Holds a reference, so a Context must not outlive its placement; the public methods make one
    // on the stack for each call.
    explicit Context(const StudentQuestionPlacement& p) : p_(p) {}

    std::optional<ScanQuestionRange> linkedRange(const QString& number);
    bool hasLinkedRange(const QString& number);
    std::optional<ScanQuestionRange> proposedRange(const QString& number);

private:
    struct Labelled {
        QString label;
        QRectF rect;
    };
    struct PageAnchors {
        QList<Labelled> linked;   // the anchors of the questions placed on the page
        QList<Labelled> proposed; // proposed anchors of the labels without one
    };

    bool suppressed(const PageRef& page, const QString& number) const
    {
        const auto it = p_.suppressedPages_.constFind(page);
        return it != p_.suppressedPages_.cend() && it->contains(number);
    }
    const PageAnalysis* analysis(const PageRef& page) const
    {
        const auto it = p_.analyses_.constFind(page);
        return it == p_.analyses_.cend() ? nullptr : &*it;
    }
    const QuestionBoundaryOverride* override(const QString& number) const
    {
        return entry(p_.student_.questionBoundaryOverrides, number);
    }
    bool linkedTo(const QString& number, const PageRef& page) const
    {
        const auto it = p_.student_.questionPages.constFind(number);
        return it != p_.student_.questionPages.cend() && *it == page;
    }
    QList<ScanFragment> visibleParts(const QList<ScanFragment>& parts, const QString& number) const
    {
        // With nothing suppressed the list goes back as it is, without building a second one.
        if (std::none_of(parts.cbegin(), parts.cend(), [&](const ScanFragment& f) { return suppressed(f.page, number); }))
            return parts;
        QList<ScanFragment> visible;
        for (const ScanFragment& f : parts)
            if (!suppressed(f.page, number))
                visible.append(f);
        return visible;
    }

    std::optional<QRectF> linkedAnchor(const QString& number, const PageRef& page) const;
    // The result refers into a QHash that a call for another page may grow, so finish with it
    // before calling pageAnchors again.
    const PageAnchors& pageAnchors(const PageRef& page);
    QList<QRectF> anchors(const PageRef& page, const QString& number, bool proposed);
    std::optional<ScanQuestionRange> range(const PageRef& start, const QRectF& anchor, std::optional<double> end,
                                           const QString& number, bool proposed);
    // Kept in a hash of its own, so range can fill pageAnchors_ while proposedRange still holds a
    // marker from here.
    const QMap<QString, QRectF>& markers(const PageRef& page);

    const StudentQuestionPlacement& p_;
    QHash<PageRef, PageAnchors> pageAnchors_;
    QHash<PageRef, QMap<QString, QRectF>> markers_;
};

std::optional<QRectF> StudentQuestionPlacement::Context::linkedAnchor(const QString& number, const PageRef& page) const
{
    if (suppressed(page, number))
        return std::nullopt;
    // A saved anchor is stored without a page and belongs to the page the question is linked to,
    // hence the test. An anchor that is not usable falls through to the recognised one, and that
    // one to the strong label reading.
    if (linkedTo(number, page))
        if (const QRectF* saved = entry(p_.student_.questionAnchors, number))
            if (auto rect = usable(*saved))
                return rect;
    if (const PageAnalysis* a = analysis(page))
        if (const QRectF* recognised = entry(a->recognizedQuestionAnchors, number))
            if (auto rect = usable(*recognised))
                return rect;
    const auto strong = p_.strongOCR_.constFind(page);
    if (strong != p_.strongOCR_.cend()) {
        const auto it = strong->constFind(number);
        if (it != strong->cend())
            return usable(*it);
    }
    return std::nullopt;
}

const StudentQuestionPlacement::Context::PageAnchors& StudentQuestionPlacement::Context::pageAnchors(const PageRef& page)
{
    auto found = pageAnchors_.constFind(page);
    if (found != pageAnchors_.cend())
        return *found;
    PageAnchors anchors;
    QSet<QString> anchored;
    for (const QString& q : p_.questionNumbers_) {
        if (suppressed(page, q))
            continue;
        std::optional<QRectF> rect;
        const QuestionBoundaryOverride* o = override(q);
        // Stored parts settle the matter alone: when none of them lies on this page the question
        // has no anchor here, even if it is linked to the page. Otherwise a saved fragment on the
        // page goes before the linked anchor. For parts, the first usable one in stored order is
        // taken.
        if (o && o->parts) {
            for (const ScanFragment& part : *o->parts)
                if (part.page == page)
                    if ((rect = usable(part.bounds)))
                        break;
        } else {
            if (o && o->fragments) {
                const auto it = o->fragments->constFind(page);
                if (it != o->fragments->cend())
                    rect = usable(*it);
            }
            if (!rect && linkedTo(q, page))
                rect = linkedAnchor(q, page);
        }
        if (rect) {
            anchors.linked.append(Labelled{q, *rect});
            anchored.insert(q);
        }
    }
    // A proposal counts only for a label that got no anchor above, so one question never bounds
    // others from two places. The keys are taken as they come, including labels that are not among
    // the question numbers.
    if (const PageAnalysis* a = analysis(page); a && a->proposedQuestionAnchors)
        for (auto it = a->proposedQuestionAnchors->cbegin(); it != a->proposedQuestionAnchors->cend(); ++it)
            if (!anchored.contains(it.key()) && !suppressed(page, it.key()))
                if (const auto rect = usable(it.value()))
                    anchors.proposed.append(Labelled{it.key(), *rect});
    return *pageAnchors_.insert(page, std::move(anchors));
}

QList<QRectF> StudentQuestionPlacement::Context::anchors(const PageRef& page, const QString& number, bool proposed)
{
    const PageAnchors& all = pageAnchors(page);
    QList<QRectF> rects;
    rects.reserve(all.linked.size() + (proposed ? all.proposed.size() : 0));
    // The question's own label is left out, since its own anchor must not end its region. Proposed
    // anchors join only for a proposed range, so a machine guess cannot shorten a linked one.
    for (const Labelled& l : all.linked)
        if (l.label != number)
            rects.append(l.rect);
    if (proposed)
        for (const Labelled& l : all.proposed)
            if (l.label != number)
                rects.append(l.rect);
    return rects;
}

const QMap<QString, QRectF>& StudentQuestionPlacement::Context::markers(const PageRef& page)
{
    auto found = markers_.constFind(page);
    // A page without analysis gets an empty map, which is cached like any other result.
    if (found == markers_.cend())
        found = markers_.insert(page, StudentQuestionLocations::find(analysis(page), p_.questionNumbers_, 0));
    return *found;
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::Context::range(const PageRef& start, const QRectF& anchorRect,
                                                                           std::optional<double> end,
                                                                           const QString& number, bool proposed)
{
    // A start page outside pages_ has no place in the reading order to continue from, so it gives
    // no range, just as an anchor that is off the page does.
    const qsizetype startIndex = p_.pages_.indexOf(start);
    const auto clipped = usable(anchorRect);
    if (startIndex < 0 || !clipped)
        return std::nullopt;
    const QRectF anchor = *clipped;

    QList<QRectF> others = anchors(start, number, proposed);
    QList<QRectF> boxes = others;
    boxes.append(anchor);
    // The split is worked out with this anchor included. When there is one, only anchors on the
    // same side of it can end the region, so a question that begins lower in the other column does
    // not cut this one short.
    if (const auto split = QuestionColumnLayout::split(boxes)) {
        const bool anchorLeft = anchor.center().x() < *split;
        others.removeIf([&](const QRectF& r) { return (r.center().x() < *split) != anchorLeft; });
    }
    std::optional<double> next;
    // An anchor that starts above this one's bottom is passed over, so a label on the same line
    // does not end the region at once.
    for (const QRectF& r : others)
        if (r.top() >= anchor.bottom())
            next = next ? std::min(*next, r.top()) : r.top();
    if (next)
        *next -= nextAnchorGap;

    const double top = std::max(anchor.top() - anchorLeading, 0.0);
    std::optional<double> validEnd;
    // For an anchor from 0.30 to 0.33 an end of 0.50 is taken, while 0.31 is dropped for cutting
    // through the label. The bound on top matters when top was held at 0: the region then still
    // gets a height of at least 0.012.
    if (end && *end <= 1 && *end >= std::max(anchor.bottom(), top + anchorLeading))
        validEnd = end;
    // Anchor 0.30 to 0.33 with the next at 0.60 gives a region from 0.288 to 0.594, and a valid
    // end of 0.50 shortens it to 0.50. The inner maximum protects the label: a next anchor at
    // 0.333 less the gap would give 0.327, so the region ends at 0.33.
    const double bottom = next ? std::min(std::max(anchor.bottom(), *next), validEnd.value_or(1.0)) : validEnd.value_or(1.0);
    if (!(top < bottom))
        return std::nullopt;

    QMap<PageRef, QRectF> regions;
    regions.insert(start, QRectF(0, top, 1, bottom - top));
    if (bottom > continuationBottom) {
        // The lambda returns a reference, so a page without boxes needs an empty list that
        // outlives the call.
        static const QList<PDFTextBox> noLines;
        auto linesOf = [&](const PageRef& page) -> const QList<PDFTextBox>& {
            const PageAnalysis* a = analysis(page);
            return a && a->boxes ? *a->boxes : noLines;
        };
        // Each page is judged against the one before it: that page must have writing near its
        // bottom, below the top of this answer's region there. Both variables therefore move along
        // with the loop.
        PageRef previous = start;
        double previousTop = top;
        for (qsizetype i = startIndex + 1; i < p_.pages_.size(); ++i) {
            const PageRef& page = p_.pages_[i];
            std::optional<double> heading;
            // The highest anchor of another question on the page, with no split into columns here;
            // the band must end above it.
            for (const QRectF& r : anchors(page, number, proposed))
                heading = heading ? std::min(*heading, r.top()) : r.top();
            const auto band =
                StudentQuestionLocations::continuationRegion(linesOf(previous), linesOf(page), previousTop, heading);
            if (!band)
                break;
            regions.insert(page, *band);
            // A heading means that another question begins on this page, and a band that ends
            // above 0.74 leaves the rest of the page free; the answer stops in both cases. A band
            // from 0.10 to 0.80 without a heading leads on to the next page.
            if (heading || band->bottom() < continuationOnward)
                break;
            previous = page;
            previousTop = band->top();
        }
    }

    auto result = ScanQuestionRange::fromRegions(regions, p_.pages_, proposed);
    if (!result)
        return std::nullopt;
    // When the override cannot be applied, the range found from the anchor stays as it is.
    if (const QuestionBoundaryOverride* o = override(number))
        if (auto adjusted = result->adjusting(*o, p_.pages_))
            result = std::move(adjusted);
    // Suppressed pages come out last. The walk above does pass through them, so a part on the page
    // after a suppressed one is kept.
    return ScanQuestionRange::fromParts(visibleParts(result->parts, number), p_.pages_, proposed);
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::Context::linkedRange(const QString& number)
{
    const Student& s = p_.student_;
    if (s.isMissingWork(number))
        return std::nullopt;
    // Stored parts replace everything else, so the link and its anchor are not even looked at.
    const QuestionBoundaryOverride* o = override(number);
    if (o && o->parts)
        return ScanQuestionRange::fromParts(visibleParts(*o->parts, number), p_.pages_, false);

    const auto linked = s.questionPages.constFind(number);
    // An anchor that leads to no range does not end the search; the saved boundaries below get
    // their turn. On success they are not needed, as range has already applied the override.
    if (linked != s.questionPages.cend())
        if (const auto anchor = linkedAnchor(number, *linked)) {
            const PageAnalysis* a = analysis(*linked);
            const double* end = a ? entry(a->recognizedQuestionEnds, number) : nullptr;
            if (auto r = range(*linked, *anchor, end ? std::optional(*end) : std::nullopt, number, false))
                return r;
        }

    std::optional<ScanQuestionRange> saved;
    if (o)
        saved = ScanQuestionRange::fromSavedBoundaries(*o, p_.pages_);
    // Plain fragments are the last source; without an override an empty map goes in.
    if (!saved)
        saved = ScanQuestionRange::fromRegions(o && o->fragments ? *o->fragments : QMap<PageRef, QRectF>(), p_.pages_, false);
    if (!saved)
        return std::nullopt;
    return ScanQuestionRange::fromParts(visibleParts(saved->parts, number), p_.pages_, false);
}

bool StudentQuestionPlacement::Context::hasLinkedRange(const QString& number)
{
    // Has to agree with linkedRange in every branch, because linkedQuestions promises the same
    // numbers as the keys of ranges().linked.
    if (p_.student_.isMissingWork(number))
        return false;
    // Stored parts make the range as they are: it exists when one of them is kept.
    const QuestionBoundaryOverride* o = override(number);
    if (o && o->parts)
        return ScanQuestionRange::keepsAPart(visibleParts(*o->parts, number), p_.pages_);
    return linkedRange(number).has_value();
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::Context::proposedRange(const QString& number)
{
    const Student& s = p_.student_;
    if (s.isMissingWork(number))
        return std::nullopt;

    // Cloud frames go first and are gathered over all pages before a range is made, so an answer
    // spread over two pages becomes one range. They are used as they are, without cutting at other
    // questions or applying the override.
    QList<ScanFragment> cloud;
    for (const PageRef& page : p_.pages_) {
        if (suppressed(page, number))
            continue;
        if (const PageAnalysis* a = analysis(page))
            if (const QList<QRectF>* rects = entry(a->cloudQuestionBounds, number))
                for (const QRectF& r : *rects)
                    cloud.append(ScanFragment{page, r});
    }
    if (!cloud.isEmpty())
        if (auto r = ScanQuestionRange::fromParts(cloud, p_.pages_, true))
            return r;

    const auto linkedIt = s.questionPages.constFind(number);
    // A link to a page outside pages_ is treated as no link, since range could not place it.
    const std::optional<PageRef> linked = linkedIt != s.questionPages.cend() && p_.pages_.contains(*linkedIt)
                                              ? std::optional(*linkedIt)
                                              : std::nullopt;
    auto fromRecognition = [&](const PageRef& page) -> std::optional<ScanQuestionRange> {
        if (suppressed(page, number))
            return std::nullopt;
        const PageAnalysis* a = analysis(page);
        if (!a)
            return std::nullopt;
        QList<QRectF> candidates;
        if (const QRectF* anchor = entry(a->proposedQuestionAnchors, number))
            candidates.append(*anchor);
        // The list order is the order of preference: the proposed anchor, then the proposed line,
        // then the suggested line. The indices are stored apart from the boxes, so each is checked
        // against the current list before use; one out of range is skipped.
        for (const auto* indices : {&a->proposedQuestionLineIndices, &a->suggestedQuestionLineIndices})
            if (const qint64* index = entry(*indices, number))
                if (a->boxes && *index >= 0 && *index < a->boxes->size())
                    if (const auto anchor = StudentQuestionLocations::labelAnchor(a->boxes->at(*index), number))
                        candidates.append(*anchor);
        const double* end = entry(a->proposedQuestionEnds, number);
        // The first candidate that gives a range wins. An anchor off the page thus gives way to
        // the next candidate instead of ending the search.
        for (const QRectF& candidate : candidates)
            if (auto r = range(page, candidate, end ? std::optional(*end) : std::nullopt, number, true))
                return r;
        return std::nullopt;
    };
    if (linked)
        if (auto r = fromRecognition(*linked))
            return r;
    // The remaining pages follow in reading order. The linked page has already been tried and is
    // left out.
    for (const PageRef& page : p_.pages_)
        if (!(linked && page == *linked))
            if (auto r = fromRecognition(page))
                return r;

    // The last resort reads only the linked page. The suppression test is needed before range:
    // that drops the part on a suppressed start page, but could still return a continuation on a
    // later one.
    if (!linked || suppressed(*linked, number))
        return std::nullopt;
    // These markers are accepted from confidence 0 up, unlike those in strongOCR_, and so serve a
    // proposal only.
    const QMap<QString, QRectF>& found = markers(*linked);
    const auto marker = found.constFind(number);
    if (marker == found.cend())
        return std::nullopt;
    const PageAnalysis* a = analysis(*linked);
    const double* end = a ? entry(a->recognizedQuestionEnds, number) : nullptr;
    return range(*linked, *marker, end ? std::optional(*end) : std::nullopt, number, true);
}

StudentQuestionPlacement::StudentQuestionPlacement(Student student, QList<PageRef> pages, QList<QString> questionNumbers,
                                                   QMap<PageRef, PageAnalysis> analyses,
                                                   QMap<PageRef, QSet<QString>> suppressedPages)
    : student_(std::move(student)), pages_(std::move(pages)), analyses_(std::move(analyses)),
      suppressedPages_(std::move(suppressedPages)), questionNumbers_(std::move(questionNumbers))
{
    // Pages with a linked question whose saved and recognised anchors are both unusable there.
    QList<PageRef> needed;
    // The parameters have been moved from by now, so the body must read the members.
    for (auto it = student_.questionPages.cbegin(); it != student_.questionPages.cend(); ++it) {
        const QString& number = it.key();
        const PageRef& page = it.value();
        const auto suppressedHere = suppressedPages_.constFind(page);
        if (suppressedHere != suppressedPages_.cend() && suppressedHere->contains(number))
            continue;
        // Tests the same two sources as linkedAnchor, and the two must stay in step. Otherwise
        // linkedAnchor could come to its third source for a page that was not read here.
        bool anchored = false;
        if (const QRectF* saved = entry(student_.questionAnchors, number))
            anchored = usable(*saved).has_value();
        const auto a = analyses_.constFind(page);
        if (!anchored && a != analyses_.cend())
            if (const QRectF* recognised = entry(a->recognizedQuestionAnchors, number))
                anchored = usable(*recognised).has_value();
        if (!anchored && !needed.contains(page) && pages_.contains(page))
            needed.append(page);
    }
    for (const PageRef& page : needed) {
        const auto a = analyses_.constFind(page);
        // All question numbers are looked up, not only the one that needed the page, because find
        // decides per page which label belongs to which question. A page without analysis gets an
        // empty map.
        strongOCR_.insert(page, StudentQuestionLocations::find(a == analyses_.cend() ? nullptr : &*a, questionNumbers_,
                                                               strongQuestionOCRConfidence));
    }
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::linkedRange(const QString& question) const
{
    // The caches go away with this Context; a caller who wants many questions shares them through
    // ranges.
    return Context(*this).linkedRange(question);
}

std::optional<ScanQuestionRange> StudentQuestionPlacement::proposedRange(const QString& question) const
{
    return Context(*this).proposedRange(question);
}

StudentQuestionRanges StudentQuestionPlacement::ranges() const
{
    Context context(*this);
    StudentQuestionRanges result;
    QSet<QString> done;
    for (const QString& number : questionNumbers_) {
        // A repeated number would give the same ranges again, so it is worked out once.
        if (done.contains(number))
            continue;
        done.insert(number);
        // The two are found independently: a number can end up in both maps, in one or in neither.
        if (auto r = context.linkedRange(number))
            result.linked.insert(number, std::move(*r));
        if (auto r = context.proposedRange(number))
            result.proposed.insert(number, std::move(*r));
    }
    return result;
}

QSet<QString> StudentQuestionPlacement::linkedQuestions() const
{
    Context context(*this);
    QSet<QString> linked;
    // The test on linked comes first, so a repeated number that was already found costs no second
    // lookup.
    for (const QString& number : questionNumbers_)
        if (!linked.contains(number) && context.hasLinkedRange(number))
            linked.insert(number);
    return linked;
}

StudentQuestionPlacement studentQuestionPlacement(const Project& project, const Student& student, const QList<PageRef>& pages)
{
    // Project order is kept, because pageAnchors and the matching of labels go through the numbers
    // in this order.
    QList<QString> numbers;
    numbers.reserve(project.questions.size());
    for (const Question& q : project.questions)
        numbers.append(q.number);
    // An unset suppression table means that nothing is suppressed.
    return StudentQuestionPlacement(student, pages, std::move(numbers), project.ocr,
                                    project.suppressedStudentQuestionPages.value_or(QMap<PageRef, QSet<QString>>()));
}

StudentQuestionRanges studentQuestionRanges(const Project& project, const Student& student, const QList<PageRef>& pages)
{
    return studentQuestionPlacement(project, student, pages).ranges();
}

} // namespace zv
