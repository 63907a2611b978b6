/*
 * Works out what the assign step's sidebar shows from the project, without changing it. scanSets
 * numbers the scan sets, finds their owners and sorts them; visibility takes those sets, adds
 * origins, suggestions and statuses, and keeps the pages that pass the search. Both rely on
 * pageOwners, so a page has the same owner in the order, the status and the search text. Reference
 * pages and unassigned students have their own filters, independent of the sets.
 */
#include "Zervikon/AssignStep/AssignScanSets.h"

#include "Zervikon/Workflow/SuggestedNames.h"

#include "Zervikon/Linking/LinkingValues.h"

#include <algorithm>

namespace zv::AssignScanSets {

// The values are indexes into project.students, so they hold only as long as that list is
// unchanged. For a page held by students 0 and 2, the second insert writes 0 again.
QHash<PageRef, qsizetype> pageOwners(const Project& project)
{
    QHash<PageRef, qsizetype> owners;
    for (qsizetype i = 0; i < project.students.size(); ++i)
        for (const PageRef& p : project.students[i].pages)
            owners.insert(p, owners.value(p, i)); // the first holder wins
    return owners;
}

QList<AssignmentScanSet> scanSets(const Project& project, StudentSort sort)
{
    return scanSets(LinkingValues(project), sort);
}

QList<AssignmentScanSet> scanSets(const LinkingValues& linking, StudentSort sort)
{
    const Project& project = linking.project();
    const QList<ManualLinkingSets::OrderedSet> ordered = linking.orderedSets();
    const QHash<PageRef, qsizetype> owners = pageOwners(project);
    QList<AssignmentScanSet> sets;
    sets.reserve(ordered.size());
    QList<std::optional<qsizetype>> ownerOf;
    ownerOf.reserve(ordered.size());
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        // The number comes from the linking order and is kept when the sets are sorted by name, so
        // Set 3 remains Set 3 wherever it ends up.
        AssignmentScanSet set{ordered[i].anchor, i + 1, ordered[i].pages, std::nullopt, false};
        std::optional<qsizetype> owner;
        bool mixed = false;
        qsizetype owned = 0;
        for (const PageRef& p : set.pages) {
            const auto it = owners.constFind(p);
            if (it == owners.cend())
                continue;
            ++owned;
            if (!owner)
                owner = *it;
            else if (*owner != *it)
                mixed = true;
        }
        // Pages of two different students leave the set without an owner: it shows its number and
        // sorts with the unowned sets.
        if (mixed)
            owner.reset();
        if (owner) {
            set.ownerName = project.students[*owner].name;
            // One owned page is enough for the name, but the set is linked only when all pages are
            // owned: 3 out of 4 gives a name and isLinked false.
            set.isLinked = owned == set.pages.size();
        }
        sets.append(std::move(set));
        ownerOf.append(owner);
    }
    if (sort == StudentSort::workbook)
        return sets;

    // Rank of each student in the chosen name order.
    QHash<QUuid, qsizetype> rank;
    const QList<Student> byName = StudentSorting::ordered(project.students, sort);
    // If an id occurs twice, the first and best rank is kept.
    for (qsizetype i = 0; i < byName.size(); ++i)
        rank.insert(byName[i].id, rank.value(byName[i].id, i));
    // Only these keys are sorted. The comparison reads sets by index, so sets has to stay in place
    // until the sorted copy is made.
    QList<std::pair<std::optional<qsizetype>, qsizetype>> keys; // (rank, index)
    keys.reserve(sets.size());
    for (qsizetype i = 0; i < sets.size(); ++i) {
        std::optional<qsizetype> r;
        if (ownerOf[i] && sets[i].ownerName)
            if (const auto it = rank.constFind(project.students[*ownerOf[i]].id); it != rank.cend())
                r = *it;
        keys.append({r, i});
    }
    // Sets with a ranked owner come first, by rank; equal ranks and unowned sets go by number.
    // With set 1 unowned, set 2 at rank 1 and set 3 at rank 0, the result is 3, 2, 1.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        if (a.first.has_value() != b.first.has_value())
            return a.first.has_value();
        if (a.first && *a.first != *b.first)
            return *a.first < *b.first;
        return sets[a.second].number < sets[b.second].number;
    });
    QList<AssignmentScanSet> sorted;
    sorted.reserve(sets.size());
    for (const auto& k : keys)
        sorted.append(sets[k.second]);
    return sorted;
}

// Sheets and the pages on them are counted from one: with groups (0, 1) and (2), page index 2
// becomes Blad 2, pagina 1. A page in no group falls back to its own number in the file.
QHash<PageRef, AssignmentScanOrigin> pageOrigins(const Project& project)
{
    QHash<PageRef, AssignmentScanOrigin> origins;
    for (const ScanFile& scan : project.scans) {
        QHash<qint64, QString> labels;
        qint64 sheet = 0;
        for (const QList<qint64>& group : scan.physicalSheetGroups()) {
            ++sheet;
            qint64 position = 0;
            for (const qint64 index : group)
                labels.insert(index, QStringLiteral("Blad %1, pagina %2").arg(sheet).arg(++position));
        }
        for (const PageRef& p : scan.pages()) {
            const auto it = labels.constFind(p.pageIndex);
            origins.insert(p, {scan.name, it != labels.cend() ? *it : QStringLiteral("Pagina %1").arg(p.pageIndex + 1)});
        }
    }
    return origins;
}

QString setTitle(const AssignmentScanSet& set)
{
    return set.ownerName ? *set.ownerName : QStringLiteral("Set %1").arg(set.number);
}

QStringList modelSuggestedNames(const Project& project, const PageRef& page, const std::optional<QSet<QString>>& roster)
{
    return suggestedRosterNames(project, page, roster);
}

// The order of the steps matters: suggestions are made only for pages without an owner, statuses
// need those suggestions, and the filter needs both. Statuses cover the pages of all given sets,
// including those the filter hides.
AssignmentScanVisibility visibility(const Project& project, const QList<AssignmentScanSet>& sets,
                                    const SidebarSearch& search, bool issuesOnly)
{
    AssignmentScanVisibility v;
    v.origins = pageOrigins(project);
    const QHash<PageRef, qsizetype> owners = pageOwners(project);
    QSet<QString> roster;
    for (const Student& s : project.students) {
        // When two students share a name, the name leads to the first of them.
        if (!v.rosterByName.contains(s.name))
            v.rosterByName.insert(s.name, s.id);
        roster.insert(s.name);
    }
    if (!project.ocr.isEmpty()) {
        for (auto it = project.ocr.cbegin(); it != project.ocr.cend(); ++it) {
            if (owners.contains(it.key()))
                continue;
            const QStringList names = modelSuggestedNames(project, it.key(), roster);
            if (!names.isEmpty())
                v.suggestions.insert(it.key(), names.first());
        }
    }
    for (const AssignmentScanSet& set : sets) {
        for (const PageRef& p : set.pages) {
            // The first match decides: linked, then proposed, then unresolved. A page without a
            // recognition result, or whose names have not been searched yet, gets no status.
            if (owners.contains(p)) {
                v.statuses.insert(p, LinkStatus::linked);
            } else if (v.suggestions.contains(p)) {
                v.statuses.insert(p, LinkStatus::proposed);
            } else if (const auto a = project.ocr.constFind(p); a != project.ocr.cend()) {
                // If the result does not record whether the search was completed, having at least
                // one box counts as searched.
                const bool searched = a->nameSearchComplete ? *a->nameSearchComplete
                                                            : (a->boxes && !a->boxes->isEmpty());
                if (searched)
                    v.statuses.insert(p, LinkStatus::unresolved);
            }
        }
    }
    const bool everything = search.isEmpty();
    for (const AssignmentScanSet& set : sets) {
        const QString title = setTitle(set);
        // A match on the title shows the whole set, though issuesOnly can still remove pages from
        // it.
        const bool titleMatches = everything || search.matches(title, true);
        AssignmentScanVisibility::Set shown{set, {}};
        for (qsizetype i = 0; i < set.pages.size(); ++i) {
            const PageRef& p = set.pages[i];
            // Counted within the full set, so page 3 is still shown as 3 when pages 1 and 2 are
            // filtered out.
            const qint64 n = i + 1;
            if (issuesOnly) {
                const auto status = v.statuses.constFind(p);
                // Linked pages and pages without a status are not issues.
                if (status == v.statuses.cend() || (*status != LinkStatus::proposed && *status != LinkStatus::unresolved))
                    continue;
            }
            bool visible = titleMatches;
            if (!visible) {
                QString name;
                if (const auto o = owners.constFind(p); o != owners.cend())
                    name = project.students[*o].name;
                else
                    name = v.suggestions.value(p);
                const AssignmentScanOrigin origin = v.origins.value(p);
                // Joined into one text, so a search is tested against the title, page number,
                // owner or suggested name, and origin together.
                const QString text = QStringList{title, QStringLiteral("Pagina %1").arg(n), name, origin.title,
                                                 origin.fileName}
                                         .join(QLatin1Char(' '));
                visible = search.matches(text, true);
            }
            if (visible)
                shown.pages.append({n, p});
        }
        if (!shown.pages.isEmpty())
            v.sets.append(std::move(shown));
    }
    return v;
}

// The index counts from zero, the searched text from one: index 2 is found as Pagina 3.
bool referencePageMatches(InputKind kind, qint64 index, const SidebarSearch& search)
{
    return search.matches(inputKindTitle(kind) + QStringLiteral(" Pagina %1").arg(index + 1), true);
}

// Looks only at status and search; which students count as unassigned is up to the caller. They
// keep the order in which they were passed.
QList<UnassignedStudentSection> unassignedStudentSections(const QList<Student>& students, const SidebarSearch& search)
{
    QList<UnassignedStudentSection> sections;
    const std::array<std::optional<StudentAssignmentStatus>, 4> order{
        std::nullopt, StudentAssignmentStatus::makeup, StudentAssignmentStatus::exempt, StudentAssignmentStatus::missing};
    for (const auto& status : order) {
        UnassignedStudentSection section{status, status ? title(*status) : QStringLiteral("Nog toe te wijzen"), {}};
        // A search that matches the section's title shows all its students; otherwise each name
        // has to match. Sections left empty are dropped.
        const bool all = search.matches(section.title);
        for (const Student& s : students)
            if (s.assignmentStatus == status && (all || search.matches(s.name)))
                section.students.append(s);
        if (!section.students.isEmpty())
            sections.append(std::move(section));
    }
    return sections;
}

} // namespace zv::AssignScanSets
