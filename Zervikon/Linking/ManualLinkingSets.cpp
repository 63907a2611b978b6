/*
 * Orders the linking sheets for display and edits how pages are grouped. An edit that can be
 * refused first works out its whole outcome on the unchanged project; a refusal comes back as an
 * empty optional, and the can functions ask for that same outcome without storing it. The result
 * is stored in four optional project fields: manual sets, ungrouped pages, set order and page
 * order. The grouping has to be stored before the set order, and the two orders are left empty
 * when they equal the default.
 */
#include "Zervikon/Linking/ManualLinkingSets.h"

#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/PupilPageDetachment.h"
#include "Zervikon/Model/Project.h"

#include <QHash>
#include <algorithm>
#include <limits>

namespace zv::ManualLinkingSets {

namespace {

using Sets = QList<QList<PageRef>>;
using Ranks = QHash<PageRef, qsizetype>;

// One computed change of the grouping before it is stored.
struct Plan {
    // Every set after the change, in display order, not just the changed ones: storeOrder and
    // storePageOrder rebuild both orders from this list.
    Sets groups;
    // All pages of each set the change touches. The stored entries of these pages are replaced;
    // other manual sets stay as they are.
    QSet<PageRef> affected;
    // Index in project.students of the one who gains pages by a move; empty for a plain grouping
    // or when no student owns the pages looked at.
    std::optional<qsizetype> recipient;
    QSet<PageRef> detachedPages;
};

Ranks pageRanks(const QList<PageRef>& pages)
{
    Ranks ranks;
    ranks.reserve(pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (!ranks.contains(pages[i]))
            ranks.insert(pages[i], i);
    return ranks;
}

qsizetype rankOr(const Ranks& ranks, const PageRef& page, qsizetype fallback)
{
    const auto it = ranks.constFind(page);
    return it == ranks.constEnd() ? fallback : *it;
}

// Sorts the ranked pages among the places they already hold; pages without a rank stay put. With
// the set [a, b, c] and ranks c = 0, a = 1, the result is [c, b, a].
QList<PageRef> displayOrder(const QList<PageRef>& set, const Ranks& ranks)
{
    QList<std::pair<qsizetype, PageRef>> ranked;
    for (const PageRef& page : set)
        if (const auto it = ranks.constFind(page); it != ranks.constEnd())
            ranked.append({*it, page});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<PageRef> out = set;
    qsizetype next = 0;
    for (PageRef& page : out)
        if (ranks.contains(page))
            page = ranked[next++].second;
    return out;
}

QList<OrderedSet> computeOrderedSets(const Project& project, const QList<QList<PageRef>>& sheets)
{
    const Ranks ranks = pageRanks(project.linkingPageOrder.value_or(QList<PageRef>()));
    QList<OrderedSet> sets;
    for (const QList<PageRef>& natural : sheets) {
        if (natural.isEmpty())
            continue;
        // The anchor is the first page in natural order, taken before any display order, so
        // reordering pages within a set does not change its anchor.
        sets.append(OrderedSet{natural.first(), ranks.isEmpty() ? natural : displayOrder(natural, ranks)});
    }
    if (!project.linkingSetOrder || project.linkingSetOrder->isEmpty())
        return sets;
    QHash<PageRef, qsizetype> byAnchor;
    for (qsizetype i = 0; i < sets.size(); ++i)
        byAnchor.insert(sets[i].anchor, i);
    QList<OrderedSet> ordered;
    QSet<qsizetype> taken;
    // Sets named by the stored order come first, the others follow in natural order: anchors a, b,
    // c with the order [c, a] give c, a, b. An anchor that no longer starts a set, or is repeated,
    // is skipped.
    for (const PageRef& anchor : *project.linkingSetOrder) {
        const auto it = byAnchor.constFind(anchor);
        if (it == byAnchor.constEnd() || taken.contains(*it))
            continue;
        taken.insert(*it);
        ordered.append(sets[*it]);
    }
    for (qsizetype i = 0; i < sets.size(); ++i)
        if (!taken.contains(i))
            ordered.append(sets[i]);
    return ordered;
}

QSet<PageRef> toSet(const QList<PageRef>& pages) { return QSet<PageRef>(pages.cbegin(), pages.cend()); }

bool intersects(const QList<PageRef>& pages, const QSet<PageRef>& set)
{
    return std::any_of(pages.cbegin(), pages.cend(), [&](const PageRef& p) { return set.contains(p); });
}

// Expresses the order of the sets as a list of anchors. The project must already hold the new
// grouping, because the anchors come from a fresh computation of the sheets. Pages in removing may
// still be in it and are passed over: with the sheets [p0, p1] and [p2] and p0 leaving, the
// anchors are p1 and p2.
void storeOrder(const Sets& sets, Project& project, const QSet<PageRef>& removing)
{
    QHash<PageRef, PageRef> anchorOf;
    QList<PageRef> defaults;
    for (const QList<PageRef>& natural : BookletSupport::linkingSheets(project)) {
        QList<PageRef> remaining;
        for (const PageRef& page : natural)
            if (!removing.contains(page))
                remaining.append(page);
        if (remaining.isEmpty())
            continue;
        defaults.append(remaining.first());
        for (const PageRef& page : remaining)
            anchorOf.insert(page, remaining.first());
    }
    QList<PageRef> order;
    for (const QList<PageRef>& set : sets)
        if (!set.isEmpty())
            if (const auto it = anchorOf.constFind(set.first()); it != anchorOf.constEnd())
                order.append(*it);
    if (order == defaults)
        project.linkingSetOrder.reset();
    else
        project.linkingSetOrder = order;
}

// Stores only the sets that depart from scan order, one after the other in a single list. That is
// enough, as displayOrder compares ranks only within a set. The set [p3, p1] is stored because
// page 1 comes before page 3 in the project; [p1, p3] is not.
void storePageOrder(const Sets& sets, Project& project)
{
    const Ranks ranks = pageRanks(project.allPages());
    QList<PageRef> order;
    bool anyDeviates = false;
    if (!ranks.isEmpty()) {
        constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
        for (const QList<PageRef>& set : sets) {
            bool deviates = false;
            for (qsizetype i = 0; i + 1 < set.size() && !deviates; ++i) {
                const auto next = ranks.constFind(set[i + 1]);
                deviates = next != ranks.constEnd() && *next < rankOr(ranks, set[i], unranked);
            }
            if (deviates) {
                anyDeviates = true;
                order += set;
            }
        }
    }
    if (anyDeviates)
        project.linkingPageOrder = order;
    else
        project.linkingPageOrder.reset();
}

// Replaces the grouping of the affected pages. Groups of two or more become manual sets and single
// pages become ungrouped pages, so that a booklet group or continuation run cannot join them
// again. Splitting [a, b, c] into [a, b] and [c] stores the first as a manual set and c as
// ungrouped.
void apply(const Plan& plan, Project& project, const QSet<PageRef>& removing)
{
    Sets kept;
    if (project.manualLinkingSets)
        for (const QList<PageRef>& set : *project.manualLinkingSets)
            if (plan.affected.isEmpty() || !intersects(set, plan.affected))
                kept.append(set);
    QSet<PageRef> ungrouped = project.ungroupedLinkingPages.value_or(QSet<PageRef>());
    ungrouped.subtract(plan.affected);
    for (const QList<PageRef>& set : plan.groups) {
        if (!intersects(set, plan.affected))
            continue;
        if (set.size() >= 2)
            kept.append(set);
        else if (set.size() == 1)
            ungrouped.insert(set.first());
    }
    project.manualLinkingSets = kept.isEmpty() ? std::nullopt : std::optional(kept);
    project.ungroupedLinkingPages = ungrouped.isEmpty() ? std::nullopt : std::optional(ungrouped);
    storeOrder(plan.groups, project, removing);
    storePageOrder(plan.groups, project);
}

// Owning a page is not required: a question page, a mark on paper, a score placement or a comment
// placed on a page counts as well.
bool hasWork(const Student& s, const QSet<PageRef>& group)
{
    for (const PageRef& p : s.pages)
        if (group.contains(p))
            return true;
    for (const PageRef& p : s.questionPages)
        if (group.contains(p))
            return true;
    for (const ErrorMark& m : s.paperMarks())
        if (group.contains(m.page))
            return true;
    if (s.scorePlacements)
        for (const ScorePlacement& sp : *s.scorePlacements)
            if (group.contains(sp.page))
                return true;
    if (s.scoreComments)
        for (const ScoreComment& c : *s.scoreComments)
            if (c.page && group.contains(*c.page))
                return true;
    return false;
}

bool hasCompatibleOwners(const QSet<PageRef>& group, const Project& project)
{
    int withWork = 0;
    for (const Student& s : project.students)
        if (hasWork(s, group) && ++withWork >= 2)
            return false;
    return true;
}

// The given pages in display order: the sets in order, each set's pages in order.
QList<PageRef> inDisplayOrder(const QSet<PageRef>& pages, const Sets& sets)
{
    QList<PageRef> out;
    for (const QList<PageRef>& set : sets)
        for (const PageRef& p : set)
            if (pages.contains(p))
                out.append(p);
    return out;
}

// Puts the merged pages in the order of sourceOrder and, with a custom page order, carries over
// the order that pages of one former set had among themselves. If [p2, p0] was a set and p1 joins,
// scan order gives [p0, p1, p2]; p0 and p2 then swap places and the result is [p2, p1, p0].
QList<PageRef> mergedPages(const QSet<PageRef>& merged, const Sets& previous, const QList<PageRef>& sourceOrder,
                           bool hasCustomOrder)
{
    QList<PageRef> result;
    for (const PageRef& p : sourceOrder)
        if (merged.contains(p))
            result.append(p);
    if (!hasCustomOrder)
        return result;
    const Ranks ranks = pageRanks(sourceOrder);
    constexpr qsizetype unranked = std::numeric_limits<qsizetype>::max();
    QHash<PageRef, PageRef> image;
    for (const QList<PageRef>& set : previous) {
        QList<PageRef> own;
        for (const PageRef& p : set)
            if (merged.contains(p))
                own.append(p);
        if (own.size() < 2)
            continue;
        QList<PageRef> sorted = own;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const PageRef& a, const PageRef& b) {
            return rankOr(ranks, a, unranked) < rankOr(ranks, b, unranked);
        });
        for (qsizetype k = 0; k < sorted.size(); ++k)
            image.insert(sorted[k], own[k]);
    }
    for (PageRef& p : result)
        if (const auto it = image.constFind(p); it != image.constEnd())
            p = *it;
    return result;
}

// Without a target the pages form a set of their own at the place of the first set they touch;
// with one they join the target's set. wholeSet demands that the pages are exactly one present
// set. The result is empty when a page is not in the project, nothing would change or two students
// have work on the merged pages.
std::optional<Plan> mergePlan(const QSet<PageRef>& pages, const std::optional<PageRef>& target, bool wholeSet,
                              const Project& project)
{
    if (pages.isEmpty())
        return std::nullopt;
    const QList<PageRef> all = project.allPages();
    const QSet<PageRef> present = toSet(all);
    if (!std::all_of(pages.cbegin(), pages.cend(), [&](const PageRef& p) { return present.contains(p); }))
        return std::nullopt;
    const Sets sets = groups(project);
    if (wholeSet && std::none_of(sets.cbegin(), sets.cend(), [&](const QList<PageRef>& s) { return toSet(s) == pages && s.size() == pages.size(); }))
        return std::nullopt;

    qsizetype receiving = -1;
    for (qsizetype i = 0; i < sets.size() && receiving < 0; ++i)
        if (target ? sets[i].contains(*target) : intersects(sets[i], pages))
            receiving = i;
    if (receiving < 0)
        return std::nullopt;

    QSet<PageRef> merged = pages;
    if (target)
        merged.unite(toSet(sets[receiving]));
    if (merged == toSet(sets[receiving]))
        return std::nullopt;
    if (!hasCompatibleOwners(merged, project))
        return std::nullopt;
    // Refuses when a student would have pages both in the new set and outside it. Owned pages that
    // are no longer in the project do not count.
    for (const Student& s : project.students) {
        const bool ownsMerged = std::any_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& p) { return merged.contains(p); });
        const bool ownsOther = std::any_of(s.pages.cbegin(), s.pages.cend(),
                                           [&](const PageRef& p) { return present.contains(p) && !merged.contains(p); });
        if (ownsMerged && ownsOther)
            return std::nullopt;
    }

    Plan plan;
    for (const QList<PageRef>& set : sets)
        if (intersects(set, merged))
            plan.affected.unite(toSet(set));

    QList<PageRef> newSet;
    if (target) {
        // A move looks for the owner of the receiving set only; a whole-set merge also accepts the
        // owner of the set being moved, who then gains the target's pages. hasCompatibleOwners has
        // left at most one candidate.
        const QSet<PageRef> probe = wholeSet ? merged : toSet(sets[receiving]);
        for (qsizetype i = 0; i < project.students.size() && !plan.recipient; ++i) {
            const Student& s = project.students[i];
            if (std::any_of(s.pages.cbegin(), s.pages.cend(), [&](const PageRef& p) { return probe.contains(p); }))
                plan.recipient = i;
        }
    }
    if (plan.recipient || wholeSet)
        newSet = inDisplayOrder(merged, sets);
    else
        newSet = mergedPages(merged, sets, all, project.linkingPageOrder.has_value());

    // The new set goes before what is left of the receiving set. Grouping b and c from [a, b] and
    // [c, d] gives [b, c], [a], [d].
    for (qsizetype i = 0; i < sets.size(); ++i) {
        if (i == receiving)
            plan.groups.append(newSet);
        QList<PageRef> rest;
        for (const PageRef& p : sets[i])
            if (!merged.contains(p))
                rest.append(p);
        if (!rest.isEmpty())
            plan.groups.append(rest);
    }
    return plan;
}

// Stores the plan and then extends the recipient's pages. assigning limits the additions to the
// moved pages; without it every page of the set is added. Pages the student already has keep their
// place and new ones follow in set order.
void applyMove(const Plan& plan, const std::optional<QSet<PageRef>>& assigning, const PageRef& target, Project& project)
{
    apply(plan, project, {});
    if (!plan.recipient)
        return;
    const auto set = std::find_if(plan.groups.cbegin(), plan.groups.cend(), [&](const QList<PageRef>& s) { return s.contains(target); });
    if (set == plan.groups.cend())
        return;
    Student& recipient = project.students[*plan.recipient];
    QList<PageRef> pages = recipient.pages;
    for (const PageRef& p : *set)
        if ((!assigning || assigning->contains(p)) && !pages.contains(p))
            pages.append(p);
    recipient.setPages(pages);
}

std::optional<Plan> splitPlan(const QSet<PageRef>& pages, const Project& project)
{
    if (pages.isEmpty())
        return std::nullopt;
    const Sets sets = groups(project);
    for (qsizetype i = 0; i < sets.size(); ++i) {
        const QList<PageRef>& set = sets[i];
        const QSet<PageRef> members = toSet(set);
        // At least one page has to stay behind; splitting off the whole set is refused.
        if (!members.contains(pages) || members.size() <= pages.size())
            continue;
        QList<PageRef> remaining, detached;
        for (const PageRef& p : set)
            (pages.contains(p) ? detached : remaining).append(p);
        Plan plan;
        plan.groups = sets;
        plan.groups[i] = remaining;
        plan.groups.insert(i + 1, detached);
        plan.affected = members;
        // A student loses the split-off pages only when also owning a page that stays. With c
        // split from [a, b, c], an owner of all three loses c, but an owner of c alone keeps it.
        for (const Student& s : project.students) {
            if (!intersects(remaining, toSet(s.pages)))
                continue;
            for (const PageRef& p : s.pages)
                if (pages.contains(p))
                    plan.detachedPages.insert(p);
        }
        return plan;
    }
    return std::nullopt;
}

std::optional<Sets> reorderedSets(const PageRef& page, const PageRef& target, bool after, const Project& project)
{
    const Sets sets = groups(project);
    const auto source = std::find_if(sets.cbegin(), sets.cend(), [&](const QList<PageRef>& s) { return s.contains(page); });
    if (source == sets.cend() || source->contains(target))
        return std::nullopt;
    Sets shortened = sets;
    const QList<PageRef> moving = shortened.takeAt(source - sets.cbegin());
    // Searched again after the removal, since positions may have shifted: moving A after C in [A,
    // B, C] leaves [B, C], so A goes in at 2.
    const auto at = std::find_if(shortened.cbegin(), shortened.cend(), [&](const QList<PageRef>& s) { return s.contains(target); });
    if (at == shortened.cend())
        return std::nullopt;
    shortened.insert((at - shortened.cbegin()) + (after ? 1 : 0), moving);
    if (shortened == sets)
        return std::nullopt;
    return shortened;
}

// Pages can move only within the target's own set, and they keep their order among themselves.
// Moving a and c after d in [a, b, c, d] leaves [b, d] and gives [b, d, a, c].
std::optional<Sets> pagesReordered(const QSet<PageRef>& pages, const PageRef& target, bool after, const Project& project)
{
    if (pages.isEmpty() || pages.contains(target))
        return std::nullopt;
    Sets sets = groups(project);
    const auto it = std::find_if(sets.begin(), sets.end(), [&](const QList<PageRef>& s) { return s.contains(target); });
    if (it == sets.end())
        return std::nullopt;
    const QSet<PageRef> members = toSet(*it);
    if (!members.contains(pages))
        return std::nullopt;
    QList<PageRef> moving, rest;
    for (const PageRef& p : *it)
        (pages.contains(p) ? moving : rest).append(p);
    QList<PageRef> result = rest;
    const qsizetype at = result.indexOf(target) + (after ? 1 : 0);
    for (qsizetype k = 0; k < moving.size(); ++k)
        result.insert(at + k, moving[k]);
    if (result == *it)
        return std::nullopt;
    *it = result;
    return sets;
}

} // namespace

QList<OrderedSet> orderedSets(const Project& project)
{
    return computeOrderedSets(project, BookletSupport::linkingSheets(project));
}

QList<OrderedSet> orderedSets(const Project& project, const QList<QList<PageRef>>& sheets)
{
    return computeOrderedSets(project, sheets);
}

QList<QList<PageRef>> groups(const Project& project) { return groups(orderedSets(project)); }

QList<QList<PageRef>> groups(const QList<OrderedSet>& sets)
{
    QList<QList<PageRef>> out;
    out.reserve(sets.size());
    for (const OrderedSet& s : sets)
        out.append(s.pages);
    return out;
}

// Joins the sets that belong to one and the same student into the first of them. Pages without an
// owner do not prevent this, but a set with two owners stays as it is. Sets [a], [b], [c] with a
// and c owned by one student and b by another become [a, c], [b].
void mergeAssignedSets(Project& project)
{
    QHash<PageRef, QSet<QUuid>> owners;
    for (const Student& s : project.students)
        for (const PageRef& p : s.pages)
            owners[p].insert(s.id);
    if (owners.isEmpty())
        return;

    Sets merged;
    QHash<QUuid, qsizetype> positionOf;
    QSet<PageRef> affected;
    for (const QList<PageRef>& set : groups(project)) {
        QSet<QUuid> setOwners;
        for (const PageRef& p : set)
            setOwners.unite(owners.value(p));
        if (setOwners.size() == 1) {
            const QUuid owner = *setOwners.cbegin();
            if (const auto at = positionOf.constFind(owner); at != positionOf.constEnd()) {
                affected.unite(toSet(set));
                affected.unite(toSet(merged[*at]));
                merged[*at] += set;
                continue;
            }
            positionOf.insert(owner, merged.size());
        }
        merged.append(set);
    }
    if (!affected.isEmpty())
        apply(Plan{merged, affected, std::nullopt, {}}, project, {});
}

bool canGroup(const QSet<PageRef>& pages, const Project& project)
{
    return pages.size() >= 2 && mergePlan(pages, std::nullopt, false, project).has_value();
}

bool group(const QSet<PageRef>& pages, Project& project)
{
    if (pages.size() < 2)
        return false;
    const auto plan = mergePlan(pages, std::nullopt, false, project);
    if (!plan)
        return false;
    apply(*plan, project, {});
    return true;
}

bool canMove(const QSet<PageRef>& pages, const PageRef& target, const Project& project)
{
    return mergePlan(pages, target, false, project).has_value();
}

bool move(const QSet<PageRef>& pages, const PageRef& target, Project& project)
{
    const auto plan = mergePlan(pages, target, false, project);
    if (!plan)
        return false;
    applyMove(*plan, pages, target, project);
    return true;
}

bool canMergeSet(const QSet<PageRef>& pages, const PageRef& target, const Project& project)
{
    return mergePlan(pages, target, true, project).has_value();
}

bool mergeSet(const QSet<PageRef>& pages, const PageRef& target, Project& project)
{
    const auto plan = mergePlan(pages, target, true, project);
    if (!plan)
        return false;
    applyMove(*plan, std::nullopt, target, project);
    return true;
}

bool canSplit(const QSet<PageRef>& pages, const Project& project) { return splitPlan(pages, project).has_value(); }

QSet<PageRef> pagesDetachedBySplit(const QSet<PageRef>& pages, const Project& project)
{
    const auto plan = splitPlan(pages, project);
    return plan ? plan->detachedPages : QSet<PageRef>();
}

bool split(const QSet<PageRef>& pages, Project& project)
{
    const auto plan = splitPlan(pages, project);
    if (!plan)
        return false;
    apply(*plan, project, {});
    // When the detachment returns true, the name suggestions of the detached pages are cleared
    // too; pages without an analysis are skipped.
    if (PupilPageDetachment::apply(project, plan->detachedPages))
        for (const PageRef& p : plan->detachedPages)
            if (auto it = project.ocr.find(p); it != project.ocr.end()) {
                it->suggestedName.reset();
                it->suggestedNames.reset();
            }
    return true;
}

bool canReorder(const PageRef& page, const PageRef& target, bool after, const Project& project)
{
    return reorderedSets(page, target, after, project).has_value();
}

bool reorder(const PageRef& page, const PageRef& target, bool after, Project& project)
{
    const auto sets = reorderedSets(page, target, after, project);
    if (!sets)
        return false;
    // Membership stays the same, so only the set order is written.
    storeOrder(*sets, project, {});
    return true;
}

bool canReorderPages(const QSet<PageRef>& pages, const PageRef& target, bool after, const Project& project)
{
    return pagesReordered(pages, target, after, project).has_value();
}

bool reorderPages(const QSet<PageRef>& pages, const PageRef& target, bool after, Project& project)
{
    const auto sets = pagesReordered(pages, target, after, project);
    if (!sets)
        return false;
    // The set order needs no update: its anchors follow natural order, not display order.
    storePageOrder(*sets, project);
    return true;
}

// Call this while the pages are still in the project: the sheets list only present pages, and what
// remains of a set is found through them. Removing b from [a, b, c] stores [a, c] as a manual set,
// even if the old one came from a booklet group; removing b from [a, b] leaves a ungrouped. The
// scans and the students are not changed here.
void removePages(const QSet<PageRef>& pages, Project& project)
{
    if (pages.isEmpty())
        return;
    Plan plan;
    plan.affected = pages;
    for (const QList<PageRef>& set : groups(project)) {
        if (!intersects(set, pages)) {
            plan.groups.append(set);
            continue;
        }
        plan.affected.unite(toSet(set));
        QList<PageRef> rest;
        for (const PageRef& p : set)
            if (!pages.contains(p))
                rest.append(p);
        if (!rest.isEmpty())
            plan.groups.append(rest);
    }
    apply(plan, project, pages);
}

} // namespace zv::ManualLinkingSets
