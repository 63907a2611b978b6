/*
 * Merges recognised regions into a copy of the current questions by comparing each question with
 * its state when recognition started. A first pass over the questions collects their new frames,
 * notes which ones may be written and groups part questions that carry the same full-width frame.
 * Groups whose new frames divide that shared frame cleanly become writable too, and a last pass
 * writes the frames. The order matters: a group can only be judged once the frames of all its
 * parts are known.
 */
#include "Zervikon/Recognition/ReferenceRecognitionMerge.h"

#include "Zervikon/Model/QuestionRegions.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace zv::ReferenceRecognitionMerge {

namespace {

// One full-width frame that several part questions of one number carry.
struct LegacyFrame {
    // Both fields take part in equality and hashing, so 3a and 3b share a key only if their frames
    // are identical, and 4a with that same frame gets a key of its own.
    QString family;
    ReferenceFragment part;
    friend bool operator==(const LegacyFrame&, const LegacyFrame&) = default;
    friend size_t qHash(const LegacyFrame& f, size_t seed = 0) noexcept { return qHashMulti(seed, f.family, f.part); }
};

// The label's leading run of number characters, when exactly one ASCII letter follows it.
std::optional<QString> partFamily(const QString& number)
{
    // 12b gives 12, while 12, b and 12ab give nothing.
    qsizetype n = 0;
    while (n < number.size() && number[n].isNumber())
        ++n;
    if (n == 0 || number.size() != n + 1)
        return std::nullopt;
    const QChar c = number[n];
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
        return std::nullopt;
    return number.left(n);
}

bool sameFrames(const QList<ReferenceFragment>& a, const QList<ReferenceFragment>& b)
{
    return a == b;
}


// The shared frame may be split when every part found exactly one region inside it and the regions
// follow one another from top to bottom.
bool splits(const ReferenceFragment& shared, const QList<QUuid>& ids, const QHash<QUuid, QList<ReferenceFragment>>& frames)
{
    QList<ReferenceFragment> parts;
    for (const QUuid& id : ids) {
        const QList<ReferenceFragment> own = frames.value(id);
        // A part with no region, or with regions on several pages, is left out here, and the size
        // check below then refuses the whole split.
        if (own.size() == 1)
            parts.append(own.first());
    }
    if (parts.size() != ids.size())
        return false;
    std::stable_sort(parts.begin(), parts.end(),
                     [](const ReferenceFragment& a, const ReferenceFragment& b) { return a.bounds.top() < b.bounds.top(); });
    // Allows for small differences at the edges: a shared frame from 0.30 to 0.60 down the page
    // accepts parts between 0.28 and 0.62.
    const QRectF room = shared.bounds.adjusted(-0.001, -0.02, 0.001, 0.02);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const ReferenceFragment& part = parts[i];
        if (part.page != shared.page || !room.contains(part.bounds))
            return false;
        if (i > 0) {
            const QRectF& above = parts[i - 1].bounds;
            // Each part must start strictly lower than the one above it, but may overlap it by up
            // to 0.004. A part ending at 0.500 can be followed by one starting at 0.497, not by
            // one starting at 0.490.
            if (!(part.bounds.top() > above.top()) || !(above.bottom() <= part.bounds.top() + 0.004))
                return false;
        }
    }
    return true;
}

} // namespace

QList<ReferenceFragment> recognisedFrames(const QList<ReferenceLocation>& sections, qint64 pageCount,
                                          const QSet<qint64>& suppressed)
{
    QList<ReferenceFragment> kept;
    for (const ReferenceLocation& location : sections) {
        if (location.pageIndex < 0 || location.pageIndex >= pageCount || suppressed.contains(location.pageIndex))
            continue;
        const auto clipped = ReferenceFragment{location.pageIndex, location.bounds}.clippedToPage();
        if (!clipped)
            continue;
        // Only the vertical extent of the region is kept; the frame runs from the left page edge
        // to the right one.
        kept.append({location.pageIndex, QRectF(0, clipped->bounds.top(), 1, clipped->bounds.height())});
    }
    QList<ReferenceFragment> frames;
    // The map is keyed by page and iterates in ascending order, so the first frame is the one on
    // the lowest page.
    const QMap<qint64, QRectF> regions = questionRegions(kept);
    for (auto it = regions.cbegin(); it != regions.cend(); ++it)
        frames.append({it.key(), it.value()});
    return frames;
}

QList<Question> apply(const QList<Question>& current, const QList<Question>& startedWith, InputKind kind,
                      qint64 pageCount, const QMap<QString, ReferenceLocation>& primary,
                      const QMap<QString, QList<ReferenceLocation>>& sections, bool preservesExistingFrames)
{
    // The pointers refer into startedWith, which must stay unchanged while this runs. If an id
    // occurs twice, the first question counts.
    QHash<QUuid, const Question*> started;
    for (const Question& q : startedWith)
        if (!started.contains(q.id))
            started.insert(q.id, &q);

    QSet<QUuid> replaceable;
    QHash<QUuid, QList<ReferenceFragment>> newFrames;
    QHash<LegacyFrame, QList<QUuid>> shared;
    QList<LegacyFrame> sharedOrder;
    for (const Question& q : current) {
        const Question* o = started.value(q.id);
        // Results are keyed by number, so a question that was added or renumbered since the start
        // cannot be matched to them and keeps what it has.
        if (!o || o->number != q.number)
            continue;
        const QList<ReferenceFragment> saved = q.savedReferenceParts(kind, pageCount);
        const QSet<qint64> suppressed = q.suppressedReferencePages(kind);
        const auto origin = q.referenceFrameOrigin(kind);
        // Frames, page, suppressed pages and origin must all be the same as at the start; a change
        // in one of them counts as an edit made in the meantime.
        const bool untouched = sameFrames(saved, o->savedReferenceParts(kind, pageCount)) &&
                               q.referencePage(kind) == o->referencePage(kind) &&
                               suppressed == o->suppressedReferencePages(kind) && origin == o->referenceFrameOrigin(kind);
        if (saved.isEmpty()) {
            if (!untouched)
                continue;
            replaceable.insert(q.id);
        } else {
            const ReferenceFragment& f = saved.first();
            const auto family = partFamily(q.number);
            if (!preservesExistingFrames && !origin && saved.size() == 1 && q.referencePage(kind) == f.page &&
                f.bounds.left() <= 0.001 && f.bounds.right() >= 0.999 && family) {
                const LegacyFrame key{*family, f};
                // Checked before the lookup below, which inserts the key. The separate list keeps
                // first-seen order, which a QHash does not.
                if (!shared.contains(key))
                    sharedOrder.append(key);
                // The id joins the group even if the question was edited. Such a part gets no new
                // frames further down, so splits() fails on the count and the whole group keeps
                // its shared frame.
                shared[key].append(q.id);
            }
            if (!untouched)
                continue;
        }
        // A manual origin blocks new frames even for a question that has no saved frames now.
        if (origin == Question::ReferenceFrameOrigin::manual || !primary.contains(q.number))
            continue;
        newFrames.insert(q.id, recognisedFrames(sections.value(q.number), pageCount, suppressed));
    }

    for (const LegacyFrame& frame : std::as_const(sharedOrder)) {
        const QList<QUuid>& ids = shared[frame];
        // A full-width frame held by just one part question is not shared, so it stays as it is.
        if (ids.size() >= 2 && splits(frame.part, ids, newFrames))
            for (const QUuid& id : ids)
                replaceable.insert(id);
    }

    QList<Question> result = current;
    for (Question& q : result) {
        if (!replaceable.contains(q.id))
            continue;
        const QList<ReferenceFragment> frames = newFrames.value(q.id);
        // Being replaceable is not enough: without a recognised frame the question keeps its
        // current state instead of being cleared.
        if (frames.isEmpty())
            continue;
        q.setReferencePage(frames.first().page, kind);
        q.setReferenceParts(frames, kind, Question::ReferenceFrameOrigin::automatic);
    }
    return result;
}

} // namespace zv::ReferenceRecognitionMerge
