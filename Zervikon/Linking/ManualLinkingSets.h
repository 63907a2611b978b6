#pragma once
// The teacher's own grouping and order of the page sets. Stateless functions over the four
// manual-linking fields of the project; every change of the grouping rewrites both orders.
// Each editing operation comes with a can-operation that is true exactly when it would change
// the project; the operation changes the project in place and returns whether it did.
#include "Zervikon/Model/PageRef.h"

#include <QList>
#include <QSet>

namespace zv {
struct Project;

namespace ManualLinkingSets {

struct OrderedSet {
    PageRef anchor; // the set's earliest page in scan order
    QList<PageRef> pages;
    friend bool operator==(const OrderedSet&, const OrderedSet&) = default;
};

// The sets in display order with their anchors, from the project's linking sheets (or the given
// ones, BookletSupport::linkingSheets of the project). Computed on each call: a caller that asks
// often takes them from LinkingValues.
QList<OrderedSet> orderedSets(const Project& project);
QList<OrderedSet> orderedSets(const Project& project, const QList<QList<PageRef>>& sheets);
// The sets in display order, each with its pages in display order.
QList<QList<PageRef>> groups(const Project& project);
QList<QList<PageRef>> groups(const QList<OrderedSet>& orderedSets);

// Folds together the sets that belong to one student alone.
void mergeAssignedSets(Project& project);

bool canGroup(const QSet<PageRef>& pages, const Project& project);
bool group(const QSet<PageRef>& pages, Project& project);

bool canMove(const QSet<PageRef>& pages, const PageRef& target, const Project& project);
bool move(const QSet<PageRef>& pages, const PageRef& target, Project& project);

bool canMergeSet(const QSet<PageRef>& pages, const PageRef& target, const Project& project);
bool mergeSet(const QSet<PageRef>& pages, const PageRef& target, Project& project);

bool canSplit(const QSet<PageRef>& pages, const Project& project);
bool split(const QSet<PageRef>& pages, Project& project);
// The pages a split would take from their students; empty when no split is possible.
QSet<PageRef> pagesDetachedBySplit(const QSet<PageRef>& pages, const Project& project);

bool canReorder(const PageRef& page, const PageRef& target, bool after, const Project& project);
bool reorder(const PageRef& page, const PageRef& target, bool after, Project& project);

bool canReorderPages(const QSet<PageRef>& pages, const PageRef& target, bool after, const Project& project);
bool reorderPages(const QSet<PageRef>& pages, const PageRef& target, bool after, Project& project);

// Takes pages that leave the project out of the grouping and out of both orders.
void removePages(const QSet<PageRef>& pages, Project& project);

} // namespace ManualLinkingSets
} // namespace zv
