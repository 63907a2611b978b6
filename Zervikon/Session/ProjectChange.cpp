/*
 * Works out what differs between two project states, as aspects plus the students and pages
 * touched. compareProjects goes through the fields and hands students and scans to pairByID, which
 * matches records by id; the steps only add to one shared ProjectChange, so none undoes what
 * another found. Containers that still share their data are taken as equal without looking at
 * their elements, which keeps comparing a project with a lightly edited copy cheap. Pages are
 * gathered from both states, so a page that something moved away from is reported as well.
 */
#include "Zervikon/Session/ProjectChange.h"

#include "Zervikon/Model/ExactEquality.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/Model/Project.h"

#include <QHash>

namespace zv {

namespace {

using Aspect = ProjectChange::Aspect;

// Equality that asks shared data first and compares values only after (geometry exactly).
template <class T> bool same(const T& a, const T& b) { return exactlyEqual(a, b); }
// Copies of a Qt list share one buffer until one of them is written to, so the first test settles
// an untouched field in constant time. A list that was detached but holds the same values still
// counts as equal, through the second test.
template <class T> bool same(const QList<T>& a, const QList<T>& b) { return a.isSharedWith(b) || exactlyEqual(a, b); }
template <class K, class V> bool same(const QMap<K, V>& a, const QMap<K, V>& b)
{
    return a.isSharedWith(b) || exactlyEqual(a, b);
}
// The list and map overloads must stay declared above this one: the inner call finds only what is
// visible here, and would otherwise use the generic overload and lose the shared-data test.
template <class T> bool same(const std::optional<T>& a, const std::optional<T>& b)
{
    // Two absent values are equal, while an absent one and a present but empty one differ. The
    // first comparison guarantees that b holds a value whenever a does, so both can be
    // dereferenced.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// Blobs are equal only when they share their bytes (or hold none); comparing bytes is not cheap.
bool sameBytes(const QByteArray& a, const QByteArray& b) { return a.isSharedWith(b) || (a.isEmpty() && b.isEmpty()); }
// Absent and present-but-empty differ here, although two empty blobs are equal.
bool sameBytes(const std::optional<QByteArray>& a, const std::optional<QByteArray>& b)
{
    return a.has_value() == b.has_value() && (!a || sameBytes(*a, *b));
}

// Makes an absent container look like an empty one, so the walkers need no case for it. A field
// that goes from absent to empty therefore raises its aspect through same but adds no pages.
template <class C> C orEmpty(const std::optional<C>& c) { return c.value_or(C()); }

// Calls `f(key, before, after)` for every key whose value differs or that one side lacks; the
// missing side is null. Both maps are walked in key order.
template <class K, class V, class F> void forDifferingEntries(const QMap<K, V>& a, const QMap<K, V>& b, F f)
{
    // Shared maps can't differ, so the walk is skipped.
    if (a.isSharedWith(b))
        return;
    auto i = a.cbegin(), j = b.cbegin();
    // A merge of two sorted maps. With keys 1, 3 before and 2, 3 after, it reports 1 as removed,
    // then 2 as added, and then compares the two values of 3.
    while (i != a.cend() || j != b.cend()) {
        // The end tests come before the key comparisons because an end iterator has no key to
        // read. Once one map is used up, the rest of the other is reported entry by entry.
        if (j == b.cend() || (i != a.cend() && i.key() < j.key())) {
            f(i.key(), &i.value(), static_cast<const V*>(nullptr));
            ++i;
        } else if (i == a.cend() || j.key() < i.key()) {
            f(j.key(), static_cast<const V*>(nullptr), &j.value());
            ++j;
        } else {
            // The key is on both sides; only a differing value is reported, but both iterators
            // move on either way.
            if (!exactlyEqual(i.value(), j.value()))
                f(i.key(), &i.value(), &j.value());
            ++i;
            ++j;
        }
    }
}

template <class T> void addSymmetricDifference(const QSet<T>& a, const QSet<T>& b, QSet<T>& out)
{
    // Adds to out without clearing it, so callers can collect several differences in one set.
    for (const T& x : a)
        if (!b.contains(x))
            out.insert(x);
    for (const T& x : b)
        if (!a.contains(x))
            out.insert(x);
}

// The entries at positions where two lists differ, from both lists.
void addDifferingPositions(const QList<PageRef>& a, const QList<PageRef>& b, QSet<PageRef>& out)
{
    // Runs to the longer length, so the tail of the longer list counts as different. From p1, p2,
    // p3 to p1, p3, position 1 gives p2 and p3 and position 2 gives p3, so p1 is the only page
    // left out.
    const qsizetype n = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const bool inA = i < a.size(), inB = i < b.size();
        if (inA && inB && a[i] == b[i])
            continue;
        if (inA)
            out.insert(a[i]);
        if (inB)
            out.insert(b[i]);
    }
}

void addPages(const QList<PageRef>& pages, QSet<PageRef>& out)
{
    for (const PageRef& p : pages)
        out.insert(p);
}

void addPages(const QList<ScanFragment>& parts, QSet<PageRef>& out)
{
    for (const ScanFragment& f : parts)
        out.insert(f.page);
}

void addPages(const ErrorMark& m, QSet<PageRef>& out)
{
    // A mark's comment can be on another page than the mark itself, and then both pages are
    // affected.
    out.insert(m.page);
    if (m.commentPage)
        out.insert(*m.commentPage);
}

void addPages(const QList<ErrorMark>& marks, QSet<PageRef>& out)
{
    for (const ErrorMark& m : marks)
        addPages(m, out);
}

void addPages(const QuestionBoundaryOverride& o, QSet<PageRef>& out)
{
    // Every part of an override is optional and adds pages only when present. The sides and
    // fragments maps are keyed by page, so their keys are all that is needed.
    if (o.start)
        out.insert(o.start->page);
    if (o.end)
        out.insert(o.end->page);
    if (o.sides)
        for (auto it = o.sides->cbegin(); it != o.sides->cend(); ++it)
            out.insert(it.key());
    if (o.fragments)
        for (auto it = o.fragments->cbegin(); it != o.fragments->cend(); ++it)
            out.insert(it.key());
    if (o.parts)
        addPages(*o.parts, out);
}

void addPages(const SecondCorrection& c, QSet<PageRef>& out)
{
    // The basis, the explanation and the revision can each refer to pages of their own, so all are
    // collected; the revision may be absent.
    addPages(c.basis.marks, out);
    addPages(c.parts, out);
    addPages(c.explanation, out);
    if (c.revision)
        addPages(c.revision->marks, out);
}

void addPages(const AutomaticGradingProposal& p, QSet<PageRef>& out)
{
    addPages(p.parts, out);
    addPages(p.basis.marks, out);
    addPages(p.revision.marks, out);
}

void addPages(const ScorePlacement& p, QSet<PageRef>& out) { out.insert(p.page); }

void addPages(const ScoreComment& c, QSet<PageRef>& out)
{
    // A comment without a page adds nothing here; its change still shows in the aspect that
    // compareStudents sets.
    if (c.page)
        out.insert(*c.page);
}

// The pages of the marks that are not found unchanged, by identity, in the other list.
void addChangedMarkPages(const QList<ErrorMark>& a, const QList<ErrorMark>& b, QSet<PageRef>& out)
{
    // Matches marks by id, not by position, so a mere reorder adds no pages. If m1 moves from page
    // 1 to page 3 while m2 stays as it was, pages 1 and 3 are added and the page of m2 is not.
    if (a.isSharedWith(b))
        return;
    QHash<QUuid, qsizetype> inA;
    inA.reserve(a.size());
    // Indexes the first list by id. A repeated id makes the matching ambiguous, so the pages of
    // all marks in both lists are taken instead.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (inA.contains(a[i].id)) { // ids are not unique: every mark counts
            addPages(a, out);
            addPages(b, out);
            return;
        } else {
            inA.insert(a[i].id, i);
        }
    QSet<QUuid> matched;
    for (const ErrorMark& m : b) {
        const auto it = inA.constFind(m.id);
        // A mark is new when its id is unknown in the first list or was already matched by an
        // earlier mark; the second case covers repeated ids in b.
        if (it == inA.cend() || matched.contains(m.id)) {
            addPages(m, out);
            continue;
        }
        matched.insert(m.id);
        // A changed mark counts on its old and its new page, since it disappears from the one and
        // appears on the other.
        if (!(a[*it] == m)) {
            addPages(a[*it], out);
            addPages(m, out);
        }
    }
    // What was never matched has been removed, so its old pages are affected.
    for (const ErrorMark& m : a)
        if (!matched.contains(m.id))
            addPages(m, out);
}

// The pages of the entries that differ in an optional map of records with pages.
template <class K, class V>
void addChangedEntryPages(const std::optional<QMap<K, V>>& a, const std::optional<QMap<K, V>>& b, QSet<PageRef>& out)
{
    // A record on one side only gives its own pages, a changed one those of both versions. The
    // addPages overload for a record type has to be declared above this template, because the call
    // inside does not find later ones in this unnamed namespace.
    forDifferingEntries(orEmpty(a), orEmpty(b), [&](const K&, const V* x, const V* y) {
        if (x)
            addPages(*x, out);
        if (y)
            addPages(*y, out);
    });
}

// The keys that differ in a map keyed by page.
template <class V> void addChangedKeys(const QMap<PageRef, V>& a, const QMap<PageRef, V>& b, QSet<PageRef>& out)
{
    // The key is itself the affected page, so added, removed and changed entries are treated
    // alike.
    forDifferingEntries(a, b, [&](const PageRef& page, const V*, const V*) { out.insert(page); });
}

// The question pages, before and after, of the labels whose entry differs.
template <class V>
void addQuestionPagesOfChangedLabels(const QMap<QString, V>& a, const QMap<QString, V>& b, const Student& x,
                                     const Student& y, QSet<PageRef>& out)
{
    // These entries hold no page of their own, so the label is looked up in questionPages of both
    // records. If question 2 moved from page 4 to page 5 and its entry changed, both pages are
    // added; a label without a question page adds none.
    forDifferingEntries(a, b, [&](const QString& label, const V*, const V*) {
        if (const auto it = x.questionPages.constFind(label); it != x.questionPages.cend())
            out.insert(*it);
        if (const auto it = y.questionPages.constFind(label); it != y.questionPages.cend())
            out.insert(*it);
    });
}

// Every field of Student is compared in compareStudents; a new field stops this from compiling
// until it is given an aspect there.
[[maybe_unused]] void studentFieldsAreCompared(const Student& s)
{
    // The bindings follow the order of the members and not their names, so it is a change in their
    // number that stops the build. Swapping two members goes unnoticed.
    [[maybe_unused]] const auto& [id, name, scores, pages, assignmentStatus, questionPages, questionHalves, marks,
                                  followThroughNotes, questionNotes, questionAnchors, questionBoundaryOverrides,
                                  notAttempted, missingWorkQuestions, scorePlacements, scoreComments,
                                  questionGradingMethods, curlOrderStates, secondCorrections,
                                  automaticGradingProposals, examPaperAnnotationCenters, generalComment,
                                  generalCommentProposal, generalCommentProposalWasPartial, generalCommentModels,
                                  generalCommentResetScores] = s;
}

// The same for Project and compareProjects.
[[maybe_unused]] void projectFieldsAreCompared(const Project& p)
{
    [[maybe_unused]] const auto& [version, gradingMethod, windowFrame, workspaceResume, workspacePDFViews,
                                  cloudTrialFixture, cloudLinkingProposals, students, questions, scans, exercise,
                                  solution, workbook, workbookName, workbookImportMapping,
                                  hasExplicitQuestionCategories, useGeneratedWorkbookForExport,
                                  clearUnassessedWorkbookScores, className, examTitle, provisionalNorm,
                                  provisionalGradeMethod, gradesFinalized, discussionCompleted, overprintHeaderFields,
                                  exportOptions, examPaper, ocr, manualNameRegions, manualExamScoreRegions,
                                  suppressedExamFields, suppressedStudentQuestionPages, manualLinkingSets,
                                  ungroupedLinkingPages, linkingSetOrder, linkingPageOrder] = p;
}

// Two records of the same student.
void compareStudents(const Student& x, const Student& y, ProjectChange& c)
{
    // Collected apart from c.aspects, which may already hold bits of earlier students; otherwise
    // an unchanged student would be listed as changed. Pages need no such care and go straight
    // into the shared set.
    ProjectChange::Aspects found;
    QSet<PageRef>& pages = c.pages;

    if (x.name != y.name)
        found |= Aspect::roster;

    // Links.
    if (!same(x.pages, y.pages)) {
        found |= Aspect::links;
        // As sets, the lists show which pages were linked or unlinked: from p1, p2 to p2, p3 gives
        // p1 and p3, but not p2. If the sets are equal, only the order or the number of repeats
        // changed, and all the pages are taken.
        const QSet<PageRef> a(x.pages.cbegin(), x.pages.cend()), b(y.pages.cbegin(), y.pages.cend());
        if (a == b) { // reordered
            pages.unite(a);
        } else {
            addSymmetricDifference(a, b, pages);
        }
    }
    // The status belongs to the student as a whole, so no page is added.
    if (x.assignmentStatus != y.assignmentStatus)
        found |= Aspect::links;
    if (!same(x.questionPages, y.questionPages)) {
        found |= Aspect::links;
        // Here the pages are the values of the map, so a question that moves affects the page it
        // left and the page it went to.
        forDifferingEntries(x.questionPages, y.questionPages, [&](const QString&, const PageRef* a, const PageRef* b) {
            if (a)
                pages.insert(*a);
            if (b)
                pages.insert(*b);
        });
    }
    if (!same(x.questionHalves, y.questionHalves)) {
        found |= Aspect::links;
        addQuestionPagesOfChangedLabels(x.questionHalves, y.questionHalves, x, y, pages);
    }
    if (!same(x.questionAnchors, y.questionAnchors)) {
        found |= Aspect::links;
        addQuestionPagesOfChangedLabels(orEmpty(x.questionAnchors), orEmpty(y.questionAnchors), x, y, pages);
    }
    if (!same(x.questionBoundaryOverrides, y.questionBoundaryOverrides)) {
        found |= Aspect::links;
        addChangedEntryPages(x.questionBoundaryOverrides, y.questionBoundaryOverrides, pages);
    }

    // Marks and scores.
    if (!same(x.scores, y.scores) || !same(x.notAttempted, y.notAttempted) ||
        !same(x.missingWorkQuestions, y.missingWorkQuestions) ||
        !same(x.questionGradingMethods, y.questionGradingMethods) || !same(x.curlOrderStates, y.curlOrderStates) ||
        !same(x.generalComment, y.generalComment) || !same(x.generalCommentProposal, y.generalCommentProposal) ||
        !same(x.generalCommentProposalWasPartial, y.generalCommentProposalWasPartial) ||
        !same(x.generalCommentModels, y.generalCommentModels) ||
        !same(x.generalCommentResetScores, y.generalCommentResetScores))
        found |= Aspect::marks;
    if (!same(x.marks, y.marks)) {
        found |= Aspect::marks;
        // Reordered marks still raise the aspect above, even though this call then adds no pages.
        addChangedMarkPages(x.marks, y.marks, pages);
    }
    if (!same(x.followThroughNotes, y.followThroughNotes)) {
        found |= Aspect::marks;
        addChangedMarkPages(orEmpty(x.followThroughNotes), orEmpty(y.followThroughNotes), pages);
    }
    if (!same(x.questionNotes, y.questionNotes)) {
        found |= Aspect::marks;
        addChangedMarkPages(orEmpty(x.questionNotes), orEmpty(y.questionNotes), pages);
    }
    if (!same(x.scorePlacements, y.scorePlacements)) {
        found |= Aspect::marks;
        addChangedEntryPages(x.scorePlacements, y.scorePlacements, pages);
    }
    if (!same(x.scoreComments, y.scoreComments)) {
        found |= Aspect::marks;
        addChangedEntryPages(x.scoreComments, y.scoreComments, pages);
    }
    if (!same(x.secondCorrections, y.secondCorrections)) {
        found |= Aspect::marks;
        addChangedEntryPages(x.secondCorrections, y.secondCorrections, pages);
    }
    if (!same(x.automaticGradingProposals, y.automaticGradingProposals)) {
        found |= Aspect::marks;
        addChangedEntryPages(x.automaticGradingProposals, y.automaticGradingProposals, pages);
    }
    if (!same(x.examPaperAnnotationCenters, y.examPaperAnnotationCenters)) {
        found |= Aspect::marks;
        addChangedKeys(orEmpty(x.examPaperAnnotationCenters), orEmpty(y.examPaperAnnotationCenters), pages);
    }

    // Both records carry the same id, either because pairByID matched them on it or because
    // compareAddedOrRemoved copied it.
    if (found) {
        c.aspects |= found;
        c.students.insert(y.id);
    }
}

// A student that only one side has, compared against an empty record of the same identity.
void compareAddedOrRemoved(const Student& s, bool added, ProjectChange& c)
{
    // Against a blank record every filled field differs, so the aspects and pages of the whole
    // student come from the same code as for an edit. The id is copied because compareStudents
    // records it.
    Student empty;
    empty.id = s.id;
    if (added)
        compareStudents(empty, s, c);
    else
        compareStudents(s, empty, c);
    // Set here in any case: a student with nothing filled in does not differ from the blank
    // record, and would otherwise go unreported.
    c.aspects |= Aspect::roster;
    c.students.insert(s.id);
}

// Pairs the records of two lists by identity: `pair(x, y)` for ids on both sides, `single(r,
// added)` for the rest; whether the common ids kept their order is returned.
template <class R, class Pair, class Single>
bool pairByID(const QList<R>& a, const QList<R>& b, Pair pair, Single single)
{
    // When the ids agree position by position, the usual case for an edit within records, the
    // lists are paired directly and no hash tables are built. Repeated ids are then paired by
    // position too.
    bool sameOrder = a.size() == b.size();
    for (qsizetype i = 0; sameOrder && i < a.size(); ++i)
        sameOrder = a[i].id == b[i].id;
    if (sameOrder) {
        for (qsizetype i = 0; i < a.size(); ++i)
            pair(a[i], b[i]);
        return true;
    }
    // From here on records are found by id. If an id occurs twice in a list, the later record
    // replaces the earlier one in the table.
    QHash<QUuid, qsizetype> inA, inB;
    for (qsizetype i = 0; i < a.size(); ++i)
        inA.insert(a[i].id, i);
    for (qsizetype i = 0; i < b.size(); ++i)
        inB.insert(b[i].id, i);
    // Only ids found on both sides enter these lists, so adding or removing a record does not
    // count as a reorder. From A, B, C to C, A, D the common ids are A, C against C, A, and the
    // result is false; from A, B to A, D it is true.
    QList<QUuid> commonA, commonB;
    for (const R& r : a)
        if (const auto it = inB.constFind(r.id); it != inB.cend()) {
            commonA.append(r.id);
            pair(r, b[*it]);
        } else {
            single(r, false);
        }
    for (const R& r : b)
        if (inA.contains(r.id))
            commonB.append(r.id);
        else
            single(r, true);
    return commonA == commonB;
}

void compareStudentLists(const QList<Student>& a, const QList<Student>& b, ProjectChange& c)
{
    if (a.isSharedWith(b))
        return;
    const bool ordered = pairByID(
        a, b, [&](const Student& x, const Student& y) { compareStudents(x, y, c); },
        [&](const Student& s, bool added) { compareAddedOrRemoved(s, added, c); });
    // A reorder changes the roster but no student's own data, so no student is listed for it.
    if (!ordered)
        c.aspects |= Aspect::roster;
}

void compareScans(const ScanFile& x, const ScanFile& y, ProjectChange& c)
{
    // A new name alone changes no page content, so it raises the aspect without adding pages.
    bool changed = x.name != y.name;
    // New bytes, booklet groups or overprint sheets can affect the whole file. The pages of both
    // versions are taken, since the two may not have the same ones.
    if (!sameBytes(x.data(), y.data()) || !same(x.bookletPageGroups, y.bookletPageGroups) ||
        !same(x.overprintSheets, y.overprintSheets)) {
        changed = true;
        addPages(x.pages(), c.pages);
        addPages(y.pages(), c.pages);
    }
    // Only pages whose removal was made or undone count: from indices 2, 5 to 5, 7 gives pages 2
    // and 7. Both versions have the same scan id, so either could be used for the reference.
    if (!same(x.removedPageIndices, y.removedPageIndices)) {
        changed = true;
        QSet<qint64> removed;
        addSymmetricDifference(orEmpty(x.removedPageIndices), orEmpty(y.removedPageIndices), removed);
        for (qint64 i : removed)
            c.pages.insert(PageRef{y.id, i});
    }
    if (changed)
        c.aspects |= Aspect::scans;
}

void compareScanLists(const QList<ScanFile>& a, const QList<ScanFile>& b, ProjectChange& c)
{
    if (a.isSharedWith(b))
        return;
    const bool ordered = pairByID(
        a, b, [&](const ScanFile& x, const ScanFile& y) { compareScans(x, y, c); },
        [&](const ScanFile& s, bool) {
            // Adding and removing a scan have the same effect: every page of the file is affected.
            c.aspects |= Aspect::scans;
            addPages(s.pages(), c.pages);
        });
    if (!ordered)
        c.aspects |= Aspect::scans;
}

void addStudentSourcePages(const QList<CloudFrameProposal>& proposals, QSet<PageRef>& out)
{
    // Only proposals made from student work contribute; the pages of other source kinds are passed
    // over.
    for (const CloudFrameProposal& p : proposals)
        if (p.source.kind == CloudFrameProposal::Source::Kind::student)
            out.insert(p.source.page);
}

void compareProjects(const Project& a, const Project& b, ProjectChange& c)
{
    // Only sets bits, so a comparison that finds no difference leaves an aspect raised earlier in
    // place.
    auto flag = [&](bool differs, Aspect aspect) {
        if (differs)
            c.aspects |= aspect;
    };

    compareStudentLists(a.students, b.students, c);
    compareScanLists(a.scans, b.scans, c);

    flag(!same(a.questions, b.questions) || a.hasExplicitQuestionCategories != b.hasExplicitQuestionCategories,
         Aspect::questions);
    // Compared by shared bytes, so a document loaded a second time counts as changed even if its
    // content is the same.
    flag(!sameBytes(a.exercise, b.exercise) || !sameBytes(a.solution, b.solution), Aspect::references);
    flag(!sameBytes(a.workbook, b.workbook) || a.workbookName != b.workbookName ||
             !same(a.workbookImportMapping, b.workbookImportMapping) ||
             a.useGeneratedWorkbookForExport != b.useGeneratedWorkbookForExport ||
             a.clearUnassessedWorkbookScores != b.clearUnassessedWorkbookScores,
         Aspect::workbook);

    // Presence is compared first, so once a is known to hold an exam paper, b holds one as well
    // and can be dereferenced.
    const bool examPaperDiffers =
        a.examPaper.has_value() != b.examPaper.has_value() ||
        (a.examPaper && (!sameBytes(a.examPaper->originalPDF, b.examPaper->originalPDF) ||
                         !sameBytes(a.examPaper->logicalPDF, b.examPaper->logicalPDF) ||
                         !(a.examPaper->manifest == b.examPaper->manifest)));
    flag(a.version != b.version || a.gradingMethod != b.gradingMethod || a.cloudTrialFixture != b.cloudTrialFixture ||
             a.className != b.className || a.examTitle != b.examTitle || a.provisionalNorm != b.provisionalNorm ||
             a.provisionalGradeMethod != b.provisionalGradeMethod || a.gradesFinalized != b.gradesFinalized ||
             a.discussionCompleted != b.discussionCompleted || a.overprintHeaderFields != b.overprintHeaderFields ||
             a.exportOptions != b.exportOptions || examPaperDiffers,
         Aspect::settings);

    flag(!same(a.windowFrame, b.windowFrame) || a.workspaceResume != b.workspaceResume ||
             !same(a.workspacePDFViews, b.workspacePDFViews),
         Aspect::workspace);

    // Recognition.
    bool recognition = false;
    // Handled apart from the fields below because this map is not optional, which orEmpty
    // requires.
    if (!same(a.ocr, b.ocr)) {
        recognition = true;
        addChangedKeys(a.ocr, b.ocr, c.pages);
    }
    // For the optional maps keyed by page: raises the aspect and adds the pages whose entry
    // differs.
    auto pageKeyed = [&](const auto& x, const auto& y) {
        if (same(x, y))
            return;
        recognition = true;
        addChangedKeys(orEmpty(x), orEmpty(y), c.pages);
    };
    pageKeyed(a.manualNameRegions, b.manualNameRegions);
    pageKeyed(a.manualExamScoreRegions, b.manualExamScoreRegions);
    pageKeyed(a.suppressedExamFields, b.suppressedExamFields);
    pageKeyed(a.suppressedStudentQuestionPages, b.suppressedStudentQuestionPages);
    // Frame proposals have no value comparison: only shared data tells them equal.
    if (a.cloudLinkingProposals.has_value() != b.cloudLinkingProposals.has_value() ||
        (a.cloudLinkingProposals && !a.cloudLinkingProposals->isSharedWith(*b.cloudLinkingProposals))) {
        recognition = true;
        // Without a value comparison it is unknown which proposal changed, so the student pages of
        // both lists are all taken.
        addStudentSourcePages(orEmpty(a.cloudLinkingProposals), c.pages);
        addStudentSourcePages(orEmpty(b.cloudLinkingProposals), c.pages);
    }
    flag(recognition, Aspect::recognition);

    // Manual linking.
    if (!same(a.manualLinkingSets, b.manualLinkingSets)) {
        c.aspects |= Aspect::links;
        // Kept as named copies because orEmpty returns a temporary, and the begin and end
        // iterators below must come from the same list.
        const QList<QList<PageRef>> x = orEmpty(a.manualLinkingSets), y = orEmpty(b.manualLinkingSets);
        const QSet<QList<PageRef>> setsA(x.cbegin(), x.cend()), setsB(y.cbegin(), y.cend());
        // A set counts as a whole, including the order of its pages. When p1, p2 becomes p1, p2,
        // p3, neither version is found on the other side, so all three pages are added. Reordering
        // the sets themselves raises the aspect but adds no pages.
        for (const QList<PageRef>& set : x)
            if (!setsB.contains(set))
                addPages(set, c.pages);
        for (const QList<PageRef>& set : y)
            if (!setsA.contains(set))
                addPages(set, c.pages);
    }
    if (!same(a.ungroupedLinkingPages, b.ungroupedLinkingPages)) {
        c.aspects |= Aspect::links;
        addSymmetricDifference(orEmpty(a.ungroupedLinkingPages), orEmpty(b.ungroupedLinkingPages), c.pages);
    }
    if (!same(a.linkingSetOrder, b.linkingSetOrder)) {
        c.aspects |= Aspect::links;
        // In these order lists the position is the content, so moving one page to the front also
        // adds every page that shifts because of it.
        addDifferingPositions(orEmpty(a.linkingSetOrder), orEmpty(b.linkingSetOrder), c.pages);
    }
    if (!same(a.linkingPageOrder, b.linkingPageOrder)) {
        c.aspects |= Aspect::links;
        addDifferingPositions(orEmpty(a.linkingPageOrder), orEmpty(b.linkingPageOrder), c.pages);
    }
}

} // namespace

ProjectChange ProjectChange::between(const Project& before, const Project& after)
{
    ProjectChange change;
    compareProjects(before, after, change);
    return change;
}

ProjectChange ProjectChange::between(const MarkingDocument& before, const MarkingDocument& after)
{
    // The window placement is read from the document, not from its project, so it is compared
    // separately and can raise the workspace aspect when the projects are equal.
    ProjectChange change = between(before.project, after.project);
    if (before.windowPlacement() != after.windowPlacement())
        change.aspects |= Aspect::workspace;
    return change;
}

} // namespace zv
