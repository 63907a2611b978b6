/*
 * Checks that a write that changes something, an undo and a redo each get a new revision, that the
 * announced ProjectChange names the right aspects, students and pages, and that derived values are
 * worked out again only when their inputs change. Watched owns a document and records both of its
 * signals; its edit() changes a copy and writes that back, so the document has to find the
 * difference itself. The tests of derived data compare computations() before and after, so their
 * numbers depend on which values were asked for, and in what order.
 */
#include "Zervikon/Linking/BookletSupport.h"
#include "Zervikon/Linking/ProjectLinking.h"
#include "Zervikon/Linking/ManualLinkingSets.h"
#include "Zervikon/Session/ProjectChange.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "tests/support/PageAnalyses.h"
#include "tests/support/ProjectBuilder.h"

#include <QRectF>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace zv;
using Aspect = ProjectChange::Aspect;
using Aspects = ProjectChange::Aspects;

namespace {

// Fixed ids make two builds of the small class equal and let a table row name the students and
// pages it expects.
const QUuid scanA("{0b7c3f1e-0000-4000-8000-0000000000a1}");
const QUuid scanB("{0b7c3f1e-0000-4000-8000-0000000000b2}");
const QUuid anouk("{0b7c3f1e-0000-4000-8000-000000000001}");
const QUuid bram("{0b7c3f1e-0000-4000-8000-000000000002}");
const QUuid newcomer("{0b7c3f1e-0000-4000-8000-000000000003}");

// Page i of the first or second scan, counted from 0. The short names keep the expected page sets
// readable.
PageRef a(qint64 i) { return PageRef{scanA, i}; }
PageRef b(qint64 i) { return PageRef{scanB, i}; }

// One scan of four pages; Anouk holds the first two (question 1 linked to page 0 with an anchor
// and one mark there), Bram the last two; every page has an analysis.
Project smallClass()
{
    Project p;
    p.scans = {test::scanWithPages(4, scanA)};
    p.questions = {test::question("1"), test::question("2")};
    // The questions and the mark get fixed ids as well, so that nothing in a second build differs
    // by id.
    p.questions[0].id = QUuid("{0b7c3f1e-0000-4000-8000-0000000000c1}");
    p.questions[1].id = QUuid("{0b7c3f1e-0000-4000-8000-0000000000c2}");
    Student first = test::student("Anouk", {a(0), a(1)});
    first.id = anouk;
    first.questionPages.insert("1", a(0));
    first.questionAnchors = QMap<QString, QRectF>{{"1", QRectF(0.1, 0.1, 0.2, 0.2)}};
    first.marks = {test::mark("1", a(0))};
    first.marks[0].id = QUuid("{0b7c3f1e-0000-4000-8000-0000000000d1}");
    Student second = test::student("Bram", {a(2), a(3)});
    second.id = bram;
    p.students = {first, second};
    // Page 0 reads "Opgave 1" and page 3 "Opgave 4", so no two analyses are equal.
    for (qint64 i = 0; i < 4; ++i)
        p.ocr.insert(a(i), test::textOnlyAnalysis(QStringLiteral("Opgave %1").arg(i + 1)));
    return p;
}

// Finds a student by id, so an edit still reaches the right one after the roster was reordered.
// The id must belong to a student of p, because the iterator is dereferenced as it stands. The
// reference holds until the student list changes.
Student& studentOf(Project& p, const QUuid& id)
{
    return *std::find_if(p.students.begin(), p.students.end(), [&](const Student& s) { return s.id == id; });
}

MarkingDocument documentOf(Project p)
{
    MarkingDocument d;
    d.project = std::move(p);
    return d;
}

// A document of the small class that records every change it announces.
struct Watched {
    explicit Watched(Project p = smallClass()) : document(documentOf(std::move(p)))
    {
        // Connected once the document exists, so only what happens after construction is recorded.
        // Both lambdas capture this, which ties them to the Watched they were made in.
        QObject::connect(&document, &ProjectDocument::changed, [this](const ProjectChange& c) { changes.push_back(c); });
        QObject::connect(&document, &ProjectDocument::valueChanged, [this] { ++values; });
    }
    // Edits a copy of the whole value and hands it to write(), the same way for each test. The
    // document's own value is untouched until then, so an edit that changes nothing can be
    // recognised as no write.
    void edit(const std::function<void(Project&)>& f, const QString& name = {})
    {
        MarkingDocument copy = document.value();
        f(copy.project);
        document.write(copy, name);
    }
    ProjectDocument document;
    std::vector<ProjectChange> changes;
    int values = 0;
};

} // namespace

TEST(ProjectRevision, EveryWriteUndoAndRedoGetsANewRevisionAndAnEqualWriteNone)
{
    Watched w;
    const quint64 start = w.document.revision();
    // Holds each revision met so far, the starting one included, so that a number coming back
    // after an undo would be noticed.
    QList<quint64> seen{start};
    // Run after each step. The new change must lead from the last revision seen to the current
    // one, so the changes form a chain without gaps. The ASSERT guards back() on an empty vector;
    // it leaves only this lambda, not the test.
    auto expectNew = [&] {
        EXPECT_FALSE(seen.contains(w.document.revision())) << w.document.revision();
        ASSERT_FALSE(w.changes.empty());
        EXPECT_EQ(w.changes.back().revisionBefore, seen.last());
        EXPECT_EQ(w.changes.back().revisionAfter, w.document.revision());
        seen.append(w.document.revision());
    };

    w.edit([](Project& p) { p.className = QStringLiteral("4b"); }, "Klas");
    expectNew();
    w.document.undoStack().undo();
    EXPECT_FALSE(w.document.project().className);
    expectNew(); // back to the first value, with a revision of its own
    w.document.undoStack().redo();
    EXPECT_EQ(w.document.project().className, QStringLiteral("4b"));
    expectNew();
    w.document.undoStack().undo();
    expectNew();
    w.edit([](Project& p) { p.examTitle = QStringLiteral("Toets"); }); // drops the redo step
    expectNew();
    // Write, undo, redo, undo and write make five announcements, and valueChanged fired as often
    // as changed.
    EXPECT_EQ(w.changes.size(), 5u);
    EXPECT_EQ(w.values, 5);

    // An unchanged copy, or one whose fields were set to equal values, is no write.
    const quint64 before = w.document.revision();
    // Baselines taken after the last real write; the two writes below must leave the revision, the
    // undo steps, the edited state and both signal counts as they are.
    const int steps = w.document.undoStack().count();
    const bool edited = w.document.isEdited();
    w.document.write(w.document.value(), "Niets");
    w.edit([](Project& p) {
        // fromUtf8 builds strings with buffers of their own, so equality has to come from the
        // contents and not from shared data.
        p.examTitle = QString::fromUtf8("Toets");
        p.students[0].name = QString::fromUtf8("Anouk");
    });
    EXPECT_EQ(w.document.revision(), before);
    EXPECT_EQ(w.document.undoStack().count(), steps);
    EXPECT_EQ(w.document.isEdited(), edited);
    EXPECT_EQ(w.changes.size(), 5u);
    EXPECT_EQ(w.values, 5);
}

TEST(ProjectRevision, AChangeNamesItsAspectsStudentsAndPagesAndItsUndoTheSame)
{
    // One edit of the small class with exactly what it must report. The same sets are expected of
    // the write, of its undo and of a comparison made in the opposite direction.
    struct Row {
        const char* name;
        std::function<void(Project&)> edit;
        Aspects aspects;
        QSet<QUuid> students;
        QSet<PageRef> pages;
    };
    // The pages cover both sides of a change: a mark that moves from page 0 to page 1 names both.
    // A score or a skipped question sits on no page, so those rows name a student only.
    const std::vector<Row> rows{
        {"a mark added", [](Project& p) { studentOf(p, bram).marks.append(test::mark("2", a(3))); }, Aspect::marks,
         {bram}, {a(3)}},
        {"a mark moved to another page", [](Project& p) { studentOf(p, anouk).marks[0].page = a(1); }, Aspect::marks,
         {anouk}, {a(0), a(1)}},
        {"a score", [](Project& p) { studentOf(p, anouk).scores.insert("2", 1); }, Aspect::marks, {anouk}, {}},
        {"not attempted", [](Project& p) { studentOf(p, bram).notAttempted = QSet<QString>{"1"}; }, Aspect::marks,
         {bram}, {}},
        {"a rename", [](Project& p) { studentOf(p, bram).name = "Bram J."; }, Aspect::roster, {bram}, {}},
        {"a reorder", [](Project& p) { p.students.swapItemsAt(0, 1); }, Aspect::roster, {}, {}},
        {"a reorder with a rename",
         [](Project& p) {
             // A new order by itself names no student, so the rename alone puts Anouk in the
             // expected set.
             p.students.swapItemsAt(0, 1);
             studentOf(p, anouk).name = "Anouk V.";
         },
         Aspect::roster, {anouk}, {}},
        {"a student added", [](Project& p) {
             // Adding a student without pages is a roster change only. Removing Bram in the next
             // row also takes pages 2 and 3 from their holder, so links and those pages come with
             // it.
             Student s = test::student("Nieuw");
             s.id = newcomer;
             p.students.append(s);
         },
         Aspect::roster, {newcomer}, {}},
        {"a student with pages removed", [](Project& p) { p.students.removeLast(); },
         Aspects(Aspect::roster) | Aspect::links, {bram}, {a(2), a(3)}},
        {"a page moved between students",
         [](Project& p) {
             // Pages 0, 2 and 3 keep their holder, so page 1 is the only page expected, together
             // with both students.
             studentOf(p, anouk).setPages({a(0)});
             studentOf(p, bram).setPages({a(1), a(2), a(3)});
         },
         Aspect::links, {anouk, bram}, {a(1)}},
        {"a question page", [](Project& p) { studentOf(p, anouk).questionPages.insert("1", a(1)); }, Aspect::links,
         {anouk}, {a(0), a(1)}},
        // Far below what Qt's fuzzy rectangle comparison tells apart.
        {"an anchor nudged", [](Project& p) { studentOf(p, anouk).questionAnchors->insert("1", QRectF(0.1 + 1e-15, 0.1, 0.2, 0.2)); },
         Aspect::links, {anouk}, {a(0)}},
        {"a manual linking set", [](Project& p) { p.manualLinkingSets = QList<QList<PageRef>>{{a(1), a(2)}}; },
         Aspect::links, {}, {a(1), a(2)}},
        {"a scan imported", [](Project& p) { p.scans.append(test::scanWithPages(2, scanB)); }, Aspect::scans, {},
         {b(0), b(1)}},
        {"a page removed from a scan", [](Project& p) { p.scans[0].removedPageIndices = QSet<qint64>{2}; },
         Aspect::scans, {}, {a(2)}},
        // Equal bytes in a buffer of their own are not compared byte by byte.
        {"scan bytes copied",
         [](Project& p) {
             // This QByteArray constructor copies the bytes, which gives equal contents at another
             // address. The remaining fields are passed on unchanged, so the buffer is the only
             // difference, and it counts as a change of all four pages.
             const ScanFile& s = p.scans[0];
             const QByteArray bytes(s.data().constData(), s.data().size());
             p.scans[0] = ScanFile(s.id, s.name, bytes, s.bookletPageGroups, s.overprintSheets, s.removedPageIndices,
                                   s.pageCount());
         },
         Aspect::scans, {}, {a(0), a(1), a(2), a(3)}},
        {"a page analysis", [](Project& p) { p.ocr[a(3)].text = "Vervolg vraag 2"; }, Aspect::recognition, {}, {a(3)}},
        {"a name region", [](Project& p) { p.manualNameRegions = QMap<PageRef, QRectF>{{a(2), QRectF(0, 0, 1, 0.1)}}; },
         Aspect::recognition, {}, {a(2)}},
        {"a question", [](Project& p) { p.questions.append(test::question("3")); }, Aspect::questions, {}, {}},
        {"the exercise", [](Project& p) { p.exercise = QByteArray("%PDF"); }, Aspect::references, {}, {}},
        {"the workbook name", [](Project& p) { p.workbookName = "cijfers.xlsx"; }, Aspect::workbook, {}, {}},
        {"grades finalised", [](Project& p) { p.gradesFinalized = true; }, Aspect::settings, {}, {}},
        {"the window frame", [](Project& p) { p.windowFrame = QRectF(10, 10, 900, 600); }, Aspect::workspace, {}, {}},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new document for each row, so that no edit builds on an earlier one and changes[0] and
        // changes[1] are this row's write and undo.
        Watched w;
        const QByteArray original = test::encoded(w.document.project());
        w.edit(row.edit, row.name);
        ASSERT_EQ(w.changes.size(), 1u);
        // A copy, not a reference: the undo below appends to the vector, which may move its
        // elements.
        const ProjectChange change = w.changes[0];
        EXPECT_EQ(change.aspects, row.aspects);
        EXPECT_EQ(change.students, row.students);
        EXPECT_EQ(change.pages, row.pages);
        EXPECT_EQ(change.revisionAfter, w.document.revision());
        // Keeps the edited project for the reverse comparison, as the undo replaces the document's
        // value.
        const Project edited = w.document.project();

        w.document.undoStack().undo();
        ASSERT_EQ(w.changes.size(), 2u);
        const ProjectChange undo = w.changes[1];
        EXPECT_EQ(undo.aspects, row.aspects);
        EXPECT_EQ(undo.students, row.students);
        EXPECT_EQ(undo.pages, row.pages);
        EXPECT_EQ(undo.revisionBefore, change.revisionAfter);
        // An undo moves on to a later revision and does not return to the number from before the
        // write.
        EXPECT_GT(undo.revisionAfter, change.revisionAfter);
        EXPECT_EQ(test::encoded(w.document.project()), original);
        // The undo reuses the write's difference; computed the other way round it is the same.
        const ProjectChange reverse = ProjectChange::between(edited, w.document.project());
        EXPECT_EQ(reverse.aspects, row.aspects);
        EXPECT_EQ(reverse.students, row.students);
        EXPECT_EQ(reverse.pages, row.pages);
    }
}

TEST(ProjectRevision, ComparingTwoSeparatelyBuiltEqualProjectsFindsOnlyTheirBlobs)
{
    // Built twice, nothing shares data; only the scan bytes cannot be told equal cheaply.
    const Project first = smallClass(), second = smallClass();
    // Because the ids are fixed, students, questions and links are compared by value and found
    // equal although no buffer is shared. Scan bytes in separate buffers count as different.
    const ProjectChange change = ProjectChange::between(first, second);
    EXPECT_EQ(change.aspects, Aspects(Aspect::scans));
    EXPECT_TRUE(change.students.isEmpty());
}

TEST(ProjectRevision, DerivedDataIsKeptWithinARevisionAndRecomputedWhenItsInputsChange)
{
    Project p = test::generatedClass(6, 4, 12);
    p.ocr.insert(PageRef{p.scans[0].id, 0}, test::textOnlyAnalysis("Naam: Anouk"));
    Watched w(p);
    const ProjectDerivedData& derived = w.document.derived();
    // Compares each value with a fresh one and at the same time asks the store for it. That asking
    // fills the entries which the counts below rely on, so leaving a line out would change those
    // numbers.
    auto expectFresh = [&] {
        const Project& now = w.document.project();
        EXPECT_EQ(derived.linkingSheets(), BookletSupport::linkingSheets(now));
        EXPECT_EQ(derived.orderedLinkingSets(), ManualLinkingSets::orderedSets(now));
        EXPECT_EQ(derived.linkingGroups(), ManualLinkingSets::groups(now));
        EXPECT_EQ(derived.assignmentSetCounts(), assignmentSetCounts(now));
        EXPECT_EQ(derived.studentLinkCounts(), studentLinkCounts(now));
        EXPECT_EQ(derived.assessmentCounts(), now.assessmentCounts());
        EXPECT_EQ(derived.workflowStudents(), now.workflowStudents());
    };

    expectFresh();
    // Three linking values, six students and four counts make the 13 expected below.
    const quint64 all = derived.computations();
    // Sheets, sets and groups, the six students' ranges; set counts, link counts, assessment
    // counts and students.
    EXPECT_EQ(all, 13u);
    // These copies share their buffers with the kept values. While they live, isSharedWith can
    // tell a value that was kept from an equal one that was worked out again.
    const auto sheets = derived.linkingSheets();
    const auto students = derived.workflowStudents();
    expectFresh();
    EXPECT_EQ(derived.computations(), all);
    EXPECT_TRUE(derived.linkingSheets().isSharedWith(sheets));

    // A removed score leaves the linking entries alone and redoes the counts and students that
    // read it. A slot on valueChanged already sees the new values.
    std::optional<Project::Counts> seenInSlot;
    // The slot asks for the counts while the write is still being announced. Counts left from the
    // revision before would show one completed item too many.
    const auto connection = QObject::connect(&w.document, &ProjectDocument::valueChanged,
                                             [&] { seenInSlot = w.document.derived().assessmentCounts(); });
    const Project::Counts assessed = derived.assessmentCounts();
    w.edit([](Project& p) { p.students[1].scores.remove(p.questions[3].number); });
    // Disconnected before the later writes, so seenInSlot keeps what this one showed.
    QObject::disconnect(connection);
    ASSERT_TRUE(seenInSlot);
    EXPECT_EQ(seenInSlot->completed, assessed.completed - 1);
    EXPECT_TRUE(derived.linkingSheets().isSharedWith(sheets));
    expectFresh();
    EXPECT_FALSE(derived.workflowStudents().isSharedWith(students));
    // Link counts, assessment counts and students, and the ranges of the student who changed.
    EXPECT_EQ(derived.computations(), all + 4);

    // A link change redoes the linking entries; its undo brings the old values back.
    const auto groups = derived.linkingGroups();
    // Read before the edit, from the project as it stands; pages 0 and 11 are far apart, so
    // joining them in one manual set changes the groups.
    const PageRef first{w.document.project().scans[0].id, 0}, last{w.document.project().scans[0].id, 11};
    w.edit([&](Project& p) { p.manualLinkingSets = QList<QList<PageRef>>{{first, last}}; });
    expectFresh();
    EXPECT_FALSE(derived.linkingSheets().isSharedWith(sheets));
    EXPECT_NE(derived.linkingGroups(), groups);
    w.document.undoStack().undo();
    expectFresh();
    // Compared by value and not by shared buffer, since after an undo the values may be worked out
    // anew.
    EXPECT_EQ(derived.linkingGroups(), groups);
    EXPECT_EQ(derived.linkingSheets(), sheets);
}

TEST(ProjectRevision, QuestionRangesAreAskedOncePerRevision)
{
    Watched w(test::placementClass(4, 8, 8));
    const ProjectDerivedData& derived = w.document.derived();
    // The baseline leaves out whatever was computed before the first question about ranges.
    const quint64 before = derived.computations();
    const ProjectQuestionRanges ranges = derived.questionRanges();
    EXPECT_EQ(ranges, projectQuestionRanges(w.document.project()));
    // Makes sure there are linked ranges at all; two empty results would be equal as well and
    // prove nothing.
    EXPECT_FALSE(ranges.students[0].ranges.linked.isEmpty());
    EXPECT_EQ(derived.questionRanges(), ranges);
    // The whole, the groups it orders the pages by (with their sheets and sets) and four students.
    const quint64 once = before + 1 + 3 + 4;
    // This is eight above the baseline although the ranges were asked for twice, so the second
    // answer came from the store.
    EXPECT_EQ(derived.computations(), once);

    // The window frame is no input; a link is, of one student.
    w.edit([](Project& p) { p.windowFrame = QRectF(10, 10, 900, 700); });
    EXPECT_EQ(derived.questionRanges(), ranges);
    EXPECT_EQ(derived.computations(), once);
    // Clears the links of the first student only, so the kept ranges of the other three can be
    // used again.
    w.edit([](Project& p) { p.students[0].questionPages.clear(); });
    EXPECT_EQ(derived.questionRanges(), projectQuestionRanges(w.document.project()));
    // Asking a second time adds nothing, so the count grows by five for both lines together and
    // not by ten.
    EXPECT_NE(derived.questionRanges(), ranges);
    // The whole again, the sets (a link change may be one of their order) and that student alone.
    EXPECT_EQ(derived.computations(), once + 1 + 3 + 1);
}
