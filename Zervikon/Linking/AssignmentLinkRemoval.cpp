/*
 * Takes question links, reference frames and exam headers off pages by editing the project in
 * place. Scan pages are first narrowed to those the project has; then the labels or fields are
 * recorded as suppressed, recognised data is stripped from the page analyses, and the pupils'
 * links and boundary overrides are trimmed to their remaining pages. Reference pages follow a
 * separate path that works on the questions themselves. Removing the name header runs the question
 * removal as well and then takes the pages from their pupils. The query functions change nothing
 * and judge by the computed question ranges.
 */
#include "Zervikon/Linking/AssignmentLinkRemoval.h"

#include "Zervikon/Model/Project.h"
#include "Zervikon/Linking/LinkingValues.h"
#include "Zervikon/Linking/ProjectQuestionRanges.h"

#include <algorithm>

namespace zv::AssignmentLinkRemoval {

namespace {

// Drops references to pages the project does not have, so that the callers record no suppression
// for them.
QSet<PageRef> presentPages(const QSet<PageRef>& pages, const Project& project)
{
    QSet<PageRef> present;
    for (const PageRef& p : project.allPages())
        if (pages.contains(p))
            present.insert(p);
    return present;
}

// Calls `visit` with every table of an analysis that is keyed by question number, and with the
// list of labels suggested without an anchor.
template <class Analysis, class Visit> void forEachQuestionTable(Analysis& a, Visit&& visit)
{
    // Reading and removing both go through this list, so a table added here is covered by both. A
    // question table of the analysis that is not listed would keep its numbers after a removal.
    visit(a.questions);
    visit(a.suggestedQuestions);
    visit(a.suggestedQuestionLineIndices);
    visit(a.proposedQuestionLineIndices);
    visit(a.cloudQuestionBounds);
    visit(a.proposedQuestionAnchors);
    visit(a.recognizedQuestionAnchors);
    visit(a.proposedQuestionEnds);
    visit(a.recognizedQuestionEnds);
    visit(a.suggestedQuestionLabelsWithoutAnchor);
}

template <class V> void collectKeys(const QMap<QString, V>& table, QSet<QString>& out)
{
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        out.insert(it.key());
}
void collectKeys(const QList<QString>& labels, QSet<QString>& out)
{
    for (const QString& label : labels)
        out.insert(label);
}
// An absent table adds nothing; a present one goes on to the overload for its contained type.
template <class T> void collectKeys(const std::optional<T>& table, QSet<QString>& out)
{
    if (table)
        collectKeys(*table, out);
}

template <class V> void removeKeys(QMap<QString, V>& table, const QSet<QString>& numbers)
{
    for (const QString& n : numbers)
        table.remove(n);
}
void removeKeys(QList<QString>& labels, const QSet<QString>& numbers)
{
    labels.removeIf([&](const QString& label) { return numbers.contains(label); });
}
// A table that becomes empty stays present as an empty one; it is not reset to absent.
template <class T> void removeKeys(std::optional<T>& table, const QSet<QString>& numbers)
{
    if (table)
        removeKeys(*table, numbers);
}

// The question numbers an analysis proposes or recognises.
QSet<QString> proposalNumbers(const PageAnalysis& a)
{
    QSet<QString> out;
    forEachQuestionTable(a, [&](const auto& table) { collectKeys(table, out); });
    return out;
}

void removeNumbers(PageAnalysis& a, const QSet<QString>& numbers)
{
    forEachQuestionTable(a, [&](auto& table) { removeKeys(table, numbers); });
}

// An override can name pages in five places: start, end, parts, fragments and sides. One hit in
// any of them is enough.
bool touches(const QuestionBoundaryOverride& o, const QSet<PageRef>& pages)
{
    if ((o.start && pages.contains(o.start->page)) || (o.end && pages.contains(o.end->page)))
        return true;
    if (o.parts && std::any_of(o.parts->cbegin(), o.parts->cend(), [&](const ScanFragment& f) { return pages.contains(f.page); }))
        return true;
    auto hasKeyIn = [&](const auto& map) {
        if (!map)
            return false;
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (pages.contains(it.key()))
                return true;
        return false;
    };
    return hasKeyIn(o.fragments) || hasKeyIn(o.sides);
}

} // namespace

bool questions(const QSet<PageRef>& pages, const Project& project) { return questions(pages, LinkingValues(project)); }

bool questions(const QSet<PageRef>& pages, const LinkingValues& linking)
{
    if (pages.isEmpty())
        return false;
    const Project& project = linking.project();
    // Ranges are computed once for the whole project; its students are read below by the same
    // index as those of the project.
    const ProjectQuestionRanges placed = projectQuestionRanges(linking);
    auto touches = [&](const ScanQuestionRange& range) {
        return std::any_of(range.fragmentPages.cbegin(), range.fragmentPages.cend(),
                           [&](const PageRef& p) { return pages.contains(p); });
    };
    for (qsizetype i = 0; i < project.students.size(); ++i) {
        const Student& student = project.students[i];
        // Pupils without one of the pages are skipped before their ranges are looked at.
        if (std::none_of(student.pages.cbegin(), student.pages.cend(), [&](const PageRef& p) { return pages.contains(p); }))
            continue;
        const StudentQuestionRanges& ranges = placed.students[i].ranges;
        for (const Question& q : project.questions) {
            const auto linked = ranges.linked.constFind(q.number);
            // A linked range settles the question: if it lies elsewhere, a proposal for the same
            // number is not consulted. Proposals count only for numbers without a link.
            if (linked != ranges.linked.cend()) {
                if (touches(*linked))
                    return true;
                continue;
            }
            const auto proposed = ranges.proposed.constFind(q.number);
            if (proposed != ranges.proposed.cend() && touches(*proposed))
                return true;
        }
    }
    return false;
}

// Works in two stages: first the suppression and the analyses of each page, then the pupils'
// links. An unknown number in `only` is still suppressed, so the first such call reports a change
// even if nothing was linked.
bool removeQuestions(const QSet<PageRef>& pages, Project& project, const std::optional<QString>& only)
{
    const QSet<PageRef> present = presentPages(pages, project);
    if (present.isEmpty())
        return false;

    QSet<QString> targets;
    if (only) {
        targets.insert(*only);
    } else {
        // Without `only`, numbers come from the question list, the pupils' links and overrides,
        // and the page analyses. Links or proposals whose number is not in the question list are
        // thereby removed too.
        for (const Question& q : project.questions)
            targets.insert(q.number);
        for (const Student& s : project.students) {
            for (auto it = s.questionPages.cbegin(); it != s.questionPages.cend(); ++it)
                targets.insert(it.key());
            collectKeys(s.questionBoundaryOverrides, targets);
        }
        for (const PageRef& p : present)
            if (const auto it = project.ocr.constFind(p); it != project.ocr.constEnd())
                targets.unite(proposalNumbers(*it));
    }
    if (targets.isEmpty())
        return false;

    bool changed = false;
    // A working copy, written back after the loop, which keeps earlier suppressions on these and
    // other pages.
    QMap<PageRef, QSet<QString>> suppressed = project.suppressedStudentQuestionPages.value_or(QMap<PageRef, QSet<QString>>());
    for (const PageRef& p : present) {
        QSet<QString>& entry = suppressed[p];
        const qsizetype before = entry.size();
        entry.unite(targets);
        // Uniting can only add, so a different size means new labels. Repeating the same removal
        // leaves the size alone and reports no change from here.
        changed = changed || entry.size() != before;
        if (auto it = project.ocr.find(p); it != project.ocr.end()) {
            // Has to be asked before the numbers are removed, because afterwards the overlap would
            // be empty.
            changed = changed || proposalNumbers(*it).intersects(targets);
            removeNumbers(*it, targets);
        }
    }
    project.suppressedStudentQuestionPages = suppressed.isEmpty() ? std::nullopt : std::optional(suppressed);

    for (Student& s : project.students) {
        QList<QString> numbers;
        for (const QString& q : targets)
            if (s.questionPages.contains(q) || (s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(q)))
                numbers.append(q);
        for (const QString& q : numbers) {
            // A link counts as being here only if its stored page is removed. An answer linked on
            // page A that continues on B, with B removed, keeps its link to A and only has its
            // override trimmed.
            const bool linkedHere = s.questionPages.contains(q) && present.contains(s.questionPages.value(q));
            std::optional<QuestionBoundaryOverride> override;
            if (s.questionBoundaryOverrides && s.questionBoundaryOverrides->contains(q))
                override = s.questionBoundaryOverrides->value(q);
            if (!linkedHere && !(override && touches(*override, present)))
                continue;

            // The pupil's pages that survive, which is what the override may still refer to.
            QSet<PageRef> kept;
            for (const PageRef& p : s.pages)
                if (!present.contains(p))
                    kept.insert(p);
            // Without an override, or when nothing of it is retained, this is empty; the override
            // entry is then removed and a link on a removed page has no page to move to.
            const auto trimmed = override ? override->retainingPages(kept) : std::nullopt;
            if (s.questionBoundaryOverrides) {
                if (trimmed)
                    s.questionBoundaryOverrides->insert(q, *trimmed);
                else
                    s.questionBoundaryOverrides->remove(q);
            }
            if (linkedHere) {
                // Finds a new page for a link whose own page is going: the first remaining part,
                // else the start page, else the first fragment in the order of the pupil's pages.
                // With parts on A and B and A removed, the link moves to B.
                std::optional<PageRef> page;
                if (trimmed && trimmed->parts && !trimmed->parts->isEmpty())
                    page = trimmed->parts->first().page;
                else if (trimmed && trimmed->start)
                    page = trimmed->start->page;
                else if (trimmed && trimmed->fragments)
                    for (const PageRef& p : s.pages)
                        if (kept.contains(p) && trimmed->fragments->contains(p)) {
                            page = p;
                            break;
                        }
                // With no page found the link is dropped. The anchor and half belonged to the old
                // page, so they go in either case.
                if (page)
                    s.questionPages.insert(q, *page);
                else
                    s.questionPages.remove(q);
                if (s.questionAnchors)
                    s.questionAnchors->remove(q);
                s.questionHalves.remove(q);
            }
            changed = true;
        }
    }
    return changed;
}

// Suppresses the page for each matching question, even one with no frame there, and then removes
// frames. Questions hold either a list of parts or a map of regions by page, and each form is
// edited in its own way.
bool removeReferenceQuestions(qint64 page, InputKind kind, Project& project, const std::optional<QString>& only)
{
    // Only the exercise and solution PDFs have reference frames; other kinds and negative page
    // numbers change nothing.
    if (page < 0 || (kind != InputKind::exercise && kind != InputKind::solution))
        return false;
    bool changed = false;
    for (Question& q : project.questions) {
        if (only && q.number != *only)
            continue;
        std::optional<QSet<qint64>>& suppressed = kind == InputKind::exercise ? q.suppressedExercisePages : q.suppressedSolutionPages;
        // A copy that is stored back only if the page is new to it, so an already suppressed page
        // does not count as a change.
        QSet<qint64> pages = suppressed.value_or(QSet<qint64>());
        if (!pages.contains(page)) {
            pages.insert(page);
            suppressed = pages;
            changed = true;
        }
        const bool referenceOnPage = q.referencePage(kind) == page;
        if (const auto parts = q.referenceParts(kind)) {
            QList<ReferenceFragment> remaining = *parts;
            remaining.removeIf([&](const ReferenceFragment& f) { return f.page == page; });
            if (referenceOnPage) {
                // The reference page must not stay on the removed page, so it moves to the first
                // remaining part in list order: parts on pages 2 and 3 with 2 removed give page 3.
                // With no parts left it is cleared.
                q.setReferencePage(remaining.isEmpty() ? std::nullopt : std::optional(remaining.first().page), kind);
                q.setReferenceParts(remaining, kind, Question::ReferenceFrameOrigin::manual);
                changed = true;
            } else if (remaining.size() != parts->size()) {
                q.setReferenceParts(remaining, kind, Question::ReferenceFrameOrigin::manual);
                changed = true;
            }
        } else {
            // The map is ordered by page, so the lowest remaining page becomes the new reference
            // page: regions on 1 and 4 with 1 removed give 4. A reference page without a region of
            // its own is handled here too.
            QMap<qint64, QRectF> regions = q.referenceRegions(kind).value_or(QMap<qint64, QRectF>());
            const bool hadEntry = regions.remove(page) > 0;
            if (hadEntry || referenceOnPage) {
                if (referenceOnPage)
                    q.setReferencePage(regions.isEmpty() ? std::nullopt : std::optional(regions.firstKey()), kind);
                q.setReferenceRegions(regions, kind);
                changed = true;
            }
        }
    }
    return changed;
}

// Each field is cleared in the analysis and in the hand-drawn regions, and suppressed on the page.
// Only a removal that includes the name goes on to questions and page assignments.
bool removeHeaders(const QSet<PageRef>& pages, Project& project, std::optional<ExamPaperField> only)
{
    const QSet<PageRef> present = presentPages(pages, project);
    if (present.isEmpty())
        return false;
    QList<ExamPaperField> fields;
    if (only)
        fields.append(*only);
    else
        fields = QList<ExamPaperField>(allExamPaperFields.begin(), allExamPaperFields.end());
    const bool includesName = fields.contains(ExamPaperField::name);

    bool changed = false;
    QMap<PageRef, QSet<ExamPaperField>> suppressed = project.suppressedExamFields.value_or(QMap<PageRef, QSet<ExamPaperField>>());
    for (const PageRef& p : present) {
        QSet<ExamPaperField>& entry = suppressed[p];
        for (ExamPaperField f : fields)
            if (!entry.contains(f)) {
                entry.insert(f);
                changed = true;
            }
        if (auto it = project.ocr.find(p); it != project.ocr.end() && it->examHeader) {
            // Edited as a copy so that the comparison can tell whether any field was really set. A
            // header with nothing left is stored as absent, not as an empty header.
            ExamPaperHeader header = *it->examHeader;
            for (ExamPaperField f : fields)
                header[f].reset();
            if (header != *it->examHeader) {
                it->examHeader = header == ExamPaperHeader() ? std::nullopt : std::optional(header);
                changed = true;
            }
        }
        if (includesName && project.manualNameRegions && project.manualNameRegions->remove(p) > 0)
            changed = true;
        if (project.manualExamScoreRegions)
            if (auto it = project.manualExamScoreRegions->find(p); it != project.manualExamScoreRegions->end()) {
                for (ExamPaperField f : fields)
                    if (it->remove(f) > 0)
                        changed = true;
                // Erased only after the last use of the iterator, so that no empty entry stays
                // behind for the page.
                if (it->isEmpty())
                    project.manualExamScoreRegions->erase(it);
            }
    }
    project.suppressedExamFields = suppressed.isEmpty() ? std::nullopt : std::optional(suppressed);

    if (includesName) {
        // Passing no number unlinks every known question on these pages, whatever the pupil.
        if (removeQuestions(present, project, std::nullopt))
            changed = true;
        for (Student& s : project.students) {
            const qsizetype before = s.pages.size();
            // The list is filtered as a copy and handed back through setPages. The size comparison
            // then limits the missing-work step to pupils who really lost a page.
            QList<PageRef> kept = s.pages;
            kept.removeIf([&](const PageRef& p) { return present.contains(p); });
            s.setPages(kept);
            if (s.pages.size() != before) {
                s.clearMissingWorkIfUnassigned();
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace zv::AssignmentLinkRemoval
