/*
 * Takes pages out of a project: it blanks them in the scan PDFs and clears or repairs what refers
 * to them. remove() and removePage() check the request, run removePages() on a copy and move the
 * copy back, so an exception leaves the caller's project as it was. References to the pages that
 * stay are not renumbered here; a scan records its blanked pages in removedPageIndices.
 * removeReferences() cleans the project tables and then each student, where a lost page can also
 * change question pages and scores.
 */
#include "Zervikon/Linking/BookletRemoval.h"

#include "Platform/Pdf/PdfPageEditor.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Model/Project.h"
#include "Zervikon/PDF/PDFSupportError.h"

#include <QHash>
#include <algorithm>

namespace zv::BookletRemoval {

QString InvalidSelection::description() const
{
    return QStringLiteral("De geselecteerde sets kunnen niet worden verwijderd.");
}

const char* InvalidSelection::what() const noexcept { return "De geselecteerde sets kunnen niet worden verwijderd."; }

namespace {

QSet<PageRef> toSet(const QList<PageRef>& pages) { return QSet<PageRef>(pages.cbegin(), pages.cend()); }

template <class V> void dropRemovedKeys(QMap<PageRef, V>& map, const PagePredicate& removed)
{
    map.removeIf([&](const auto& entry) { return removed(entry.key()); });
}

template <class V> void dropRemovedKeys(std::optional<QMap<PageRef, V>>& map, const PagePredicate& removed)
{
    if (map)
        dropRemovedKeys(*map, removed);
}

void dropRemovedMarks(QList<ErrorMark>& marks, const PagePredicate& removed)
{
    marks.removeIf([&](const ErrorMark& m) { return removed(m.page); });
}

// The scan with the given pages blanked out of its PDF.
ScanFile rewritten(const ScanFile& scan, const QSet<qint64>& indices)
{
    // Earlier removals are joined with the new ones, so the PDF is blanked for the full set that
    // removedPageIndices then records: {1} plus {4} gives {1, 4}.
    QSet<qint64> removed = scan.removedPageIndices.value_or(QSet<qint64>());
    removed.unite(indices);
    const auto document = pdf::PdfPageEditor::open(scan.data());
    if (!document)
        throw PDFSupportError::invalidScan(scan.name);
    QByteArray bytes;
    try {
        bytes = document->writeBlanking(removed);
    } catch (const pdf::PdfError& e) {
        // Callers are promised PDFSupportError, so errors of the PDF layer are translated here.
        throw PDFSupportError::from(e);
    }
    ScanFile out = scan;
    out.setData(std::move(bytes));
    out.removedPageIndices = removed;
    return out;
}

void removePages(const QSet<PageRef>& pages, Project& project)
{
    QHash<QUuid, QSet<qint64>> byScan;
    for (const PageRef& p : pages)
        byScan[p.scanID].insert(p.pageIndex);

    // Every PDF is rewritten before anything in the project changes.
    QList<ScanFile> scans;
    scans.reserve(project.scans.size());
    for (const ScanFile& scan : project.scans) {
        const auto it = byScan.constFind(scan.id);
        if (it == byScan.constEnd()) {
            scans.append(scan);
            continue;
        }
        // Only pages the scan shows are counted. Of four shown pages, removing none keeps the scan
        // as it is, removing two rewrites it, and removing all four leaves it out of the new list
        // and so out of the project.
        const QList<PageRef> shown = scan.pages();
        const qsizetype removing = std::count_if(shown.cbegin(), shown.cend(), [&](const PageRef& p) { return it->contains(p.pageIndex); });
        if (removing == 0) {
            scans.append(scan);
        } else if (removing < shown.size()) {
            scans.append(rewritten(scan, *it));
        }
    }
    ManualLinkingSets::removePages(pages, project);
    project.scans = scans;
    removeReferences(project, [&](const PageRef& p) { return pages.contains(p); });
}

} // namespace

// A set outside the selection comes back as given, without a check against the current groups;
// remove() makes that check when it receives the set.
QList<QList<PageRef>> targets(const QList<PageRef>& set, const QSet<PageRef>& selected, const Project& project)
{
    if (!std::any_of(set.cbegin(), set.cend(), [&](const PageRef& p) { return selected.contains(p); }))
        return {set};
    QList<QList<PageRef>> out;
    for (const QList<PageRef>& group : ManualLinkingSets::groups(project))
        if (std::any_of(group.cbegin(), group.cend(), [&](const PageRef& p) { return selected.contains(p); }))
            out.append(group);
    return out;
}

void remove(const QList<QList<PageRef>>& targets, Project& project)
{
    QList<QSet<PageRef>> groups;
    for (const QList<PageRef>& g : ManualLinkingSets::groups(project))
        groups.append(toSet(g));
    QSet<PageRef> collected;
    for (const QList<PageRef>& target : targets) {
        const QSet<PageRef> s = toSet(target);
        // Each target must equal a current group in content, whatever its order. For a group {a,
        // b}, the target [b, a] passes; [a] is incomplete, [a, a, b] fails on size, and naming the
        // group twice fails on the overlap with collected.
        if (s.isEmpty() || s.size() != target.size() || groups.isEmpty() || !groups.contains(s) || s.intersects(collected))
            throw InvalidSelection();
        collected.unite(s);
    }
    // An empty target list ends up here and is refused rather than treated as nothing to do.
    if (collected.isEmpty())
        throw InvalidSelection();
    Project changed = project;
    removePages(collected, changed);
    project = std::move(changed);
}

void removePage(const PageRef& page, Project& project)
{
    const auto scan = std::find_if(project.scans.cbegin(), project.scans.cend(), [&](const ScanFile& s) { return s.id == page.scanID; });
    if (scan == project.scans.cend() || !scan->pages().contains(page))
        throw PDFSupportError::pageUnavailable(page.pageIndex);
    Project changed = project;
    removePages({page}, changed);
    project = std::move(changed);
}

QMap<QString, qint64> maximumTable(const Project& project)
{
    QMap<QString, qint64> maximums;
    for (const Question& q : project.questions)
        if (!maximums.contains(q.number))
            maximums.insert(q.number, q.maxPoints);
    return maximums;
}

void removeReferences(Project& project, const PagePredicate& removed)
{
    dropRemovedKeys(project.ocr, removed);
    dropRemovedKeys(project.manualNameRegions, removed);
    dropRemovedKeys(project.manualExamScoreRegions, removed);
    dropRemovedKeys(project.suppressedExamFields, removed);
    dropRemovedKeys(project.suppressedStudentQuestionPages, removed);
    if (project.students.isEmpty())
        return;
    const QMap<QString, qint64> maximums = maximumTable(project);
    for (Student& student : project.students)
        removeReferences(student, removed, maximums);
}

// The order of the steps matters: losses are counted while the marks and placements are still
// there, and replacement pages are sought only after the removed marks are gone and the overrides
// are trimmed.
void removeReferences(Student& student, const PagePredicate& removed, const QMap<QString, qint64>& maximums)
{
    // 1. Pages (always written, so a student with pages loses any assignment status).
    const qsizetype pageCount = student.pages.size();
    QList<PageRef> pages = student.pages;
    pages.removeIf([&](const PageRef& p) { return removed(p); });
    student.setPages(pages);
    // Runs only when a page was really dropped, so a student who had no pages before is not
    // touched by it.
    if (student.pages.size() != pageCount)
        student.clearMissingWorkIfUnassigned();

    // 2. Paper annotations.
    dropRemovedKeys(student.examPaperAnnotationCenters, removed);

    // 3. What the removal takes away, before anything else changes.
    QSet<QString> lostQuestionPages;
    for (auto it = student.questionPages.cbegin(); it != student.questionPages.cend(); ++it)
        if (removed(it.value()))
            lostQuestionPages.insert(it.key());
    QSet<QString> lostPlacements;
    if (student.scorePlacements)
        for (auto it = student.scorePlacements->cbegin(); it != student.scorePlacements->cend(); ++it)
            if (removed(it->page))
                lostPlacements.insert(it.key());
    struct Given {
        qint64 count = 0;  // removed marks
        qint64 points = 0; // what they took or gave: +1 per deduction, -1 per addition, 0 per note
    };
    QHash<QString, Given> removedMarks;
    for (const ErrorMark& m : student.marks) {
        if (!removed(m.page))
            continue;
        Given& g = removedMarks[m.questionID];
        g.count += 1;
        // A mark without a correction glyph counts as removed but moves no points. Two deductions
        // and one addition give count 3 and points 2 - 1 = 1.
        if (m.drawsCorrectionGlyph())
            g.points += m.kindOnPaper() == CorrectionMarkKind::deduction ? 1 : -1;
    }
    QSet<QString> affected = lostQuestionPages;
    affected.unite(lostPlacements);
    for (auto it = removedMarks.cbegin(); it != removedMarks.cend(); ++it)
        affected.insert(it.key());

    // 4. Marks and notes on removed pages.
    dropRemovedMarks(student.marks, removed);
    if (student.followThroughNotes)
        dropRemovedMarks(*student.followThroughNotes, removed);
    if (student.questionNotes)
        dropRemovedMarks(*student.questionNotes, removed);

    // 5. Every override trimmed to the remaining pages.
    const QSet<PageRef> remaining = toSet(student.pages);
    if (student.questionBoundaryOverrides) {
        QMap<QString, QuestionBoundaryOverride> trimmed;
        for (auto it = student.questionBoundaryOverrides->cbegin(); it != student.questionBoundaryOverrides->cend(); ++it)
            if (auto kept = it.value().retainingPages(remaining))
                trimmed.insert(it.key(), *kept);
        student.questionBoundaryOverrides = trimmed;
    }

    // 6. Each affected question.
    for (const QString& q : affected) {
        if (lostPlacements.contains(q))
            student.scorePlacements->remove(q);
        if (lostQuestionPages.contains(q)) {
            std::optional<PageRef> page;
            std::optional<QuestionBoundaryOverride> override;
            if (student.questionBoundaryOverrides && student.questionBoundaryOverrides->contains(q))
                override = student.questionBoundaryOverrides->value(q);
            // Looks for a new page in a fixed order, the first hit winning: the first override
            // part, the override start, the first of the student's pages among its fragments, the
            // score placement, the first mark, and last the override end. Override pages are not
            // tested against remaining, which relies on the trimming in step 5.
            if (override && override->parts && !override->parts->isEmpty())
                page = override->parts->first().page;
            if (!page && override && override->start)
                page = override->start->page;
            if (!page && override && override->fragments)
                for (const PageRef& p : student.pages)
                    if (override->fragments->contains(p)) {
                        page = p;
                        break;
                    }
            // A placement or mark counts only when its page is among the student's remaining
            // pages; otherwise the question could be linked to a page the student does not have.
            if (!page && student.scorePlacements && student.scorePlacements->contains(q) &&
                remaining.contains(student.scorePlacements->value(q).page))
                page = student.scorePlacements->value(q).page;
            if (!page)
                for (const ErrorMark& m : student.marks)
                    if (m.questionID == q && remaining.contains(m.page)) {
                        page = m.page;
                        break;
                    }
            if (!page && override && override->end)
                page = override->end->page;
            if (page)
                student.questionPages.insert(q, *page);
            else
                student.questionPages.remove(q);
            // Anchor and half described a spot on the lost page, so they go even when a new page
            // was found.
            if (student.questionAnchors)
                student.questionAnchors->remove(q);
            student.questionHalves.remove(q);
        }

        // Checked after the repairs above: a question that still has a page, placement or mark
        // keeps its score entry. With none of the three, the score, not-attempted entry and
        // comment are erased and no points are given back.
        const bool hasPage = student.questionPages.contains(q);
        const bool hasPlacement = student.scorePlacements && student.scorePlacements->contains(q);
        const bool hasMark = std::any_of(student.marks.cbegin(), student.marks.cend(), [&](const ErrorMark& m) { return m.questionID == q; });
        if (!hasPage && !hasPlacement && !hasMark) {
            student.scores.remove(q);
            if (student.notAttempted)
                student.notAttempted->remove(q);
            if (student.scoreComments)
                student.scoreComments->remove(q);
            continue;
        }

        const Given given = removedMarks.value(q);
        const auto maximum = maximums.constFind(q);
        const auto score = student.scores.find(q);
        // A score changes only when marks went, a maximum of at least 0 is known and a score
        // exists; a missing score is not created.
        if (given.count >= 1 && maximum != maximums.constEnd() && *maximum >= 0 && score != student.scores.end()) {
            const qint64 m = *maximum;
            // Clamping before adding matters for a score above the maximum: with 12 of 10 and one
            // removed addition the result is 10 - 1 = 9, while a single clamp at the end would
            // give 10. With 4 of 10 and two removed deductions it is 6.
            const qint64 clamped = std::clamp(*score, qint64(0), m);
            *score = std::clamp(clamped + given.points, qint64(0), m);
        }
    }
}

} // namespace zv::BookletRemoval
