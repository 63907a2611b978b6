// The assign list's model: sets, owners, origins, statuses, search and filter, the students
// without work, the selection rules and the rows with their keys.
#include "Zervikon/AssignStep/AssignListRows.h"
#include "Zervikon/AssignStep/AssignScanSets.h"
#include "Zervikon/AssignStep/AssignSelection.h"
#include "Zervikon/Model/ScanFile.h"
#include "tests/support/ProjectBuilder.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AssignScanSetsTest {

// Six pages in three sets [0,1] [2,3] [4,5]; Bram holds [2,3], Anna page 0 only.
struct ScanSetsFixture {
    Project project;
    ScanFile scan;
    PageRef at(qint64 i) const { return PageRef{scan.id, i}; }
};

ScanSetsFixture fixture()
{
    ScanSetsFixture f;
    f.scan = scanWithPages(6);
    f.scan.name = "klas.pdf";
    f.project = classProject({"Anna Zwart", "Bram Appel", "Cas Mulder"}, {"1"});
    f.project.scans.append(f.scan);
    f.project.manualLinkingSets = QList<QList<PageRef>>{{f.at(0), f.at(1)}, {f.at(2), f.at(3)}, {f.at(4), f.at(5)}};
    f.project.students[1].setPages({f.at(2), f.at(3)});
    f.project.students[0].setPages({f.at(0)});
    return f;
}

QStringList titles(const QList<AssignmentScanSet>& sets)
{
    QStringList t;
    for (const auto& s : sets)
        t << AssignScanSets::setTitle(s);
    return t;
}

} // namespace AssignScanSetsTest

using namespace AssignScanSetsTest;

TEST(AssignScanSets, OwnersTitlesLinkedFlagAndNameSorting)
{
    ScanSetsFixture f = fixture();
    const auto sets = AssignScanSets::scanSets(f.project, StudentSort::workbook);
    ASSERT_EQ(sets.size(), 3);
    EXPECT_EQ(titles(sets), (QStringList{"Anna Zwart", "Bram Appel", "Set 3"}));
    EXPECT_FALSE(sets[0].isLinked); // one of two pages assigned
    EXPECT_TRUE(sets[1].isLinked);
    EXPECT_EQ(sets[2].number, 3);

    // Sorted by surname: Appel before Zwart; unowned last; numbers stay.
    const auto bySurname = AssignScanSets::scanSets(f.project, StudentSort::surname);
    EXPECT_EQ(titles(bySurname), (QStringList{"Bram Appel", "Anna Zwart", "Set 3"}));
    EXPECT_EQ(bySurname[0].number, 2);

    // Pages of two students: no owner.
    f.project.students[2].setPages({f.at(1)});
    const auto mixed = AssignScanSets::scanSets(f.project, StudentSort::givenName);
    EXPECT_EQ(titles(mixed), (QStringList{"Bram Appel", "Set 1", "Set 3"}));
}

TEST(AssignScanSets, StatusesSearchAndIssuesOnly)
{
    ScanSetsFixture f = fixture();
    PageAnalysis proposed;
    proposed.suggestedNames = QList<QString>{"Onbekend", "Cas Mulder"};
    f.project.ocr.insert(f.at(4), proposed);
    PageAnalysis searched;
    searched.nameSearchComplete = true;
    f.project.ocr.insert(f.at(5), searched);
    PageAnalysis notYet;
    notYet.nameSearchComplete = false;
    f.project.ocr.insert(f.at(1), notYet);
    const auto sets = AssignScanSets::scanSets(f.project, StudentSort::workbook);

    const auto all = AssignScanSets::visibility(f.project, sets, SidebarSearch(""), false);
    EXPECT_EQ(all.statuses.value(f.at(2)), LinkStatus::linked);
    EXPECT_EQ(all.statuses.value(f.at(4)), LinkStatus::proposed);
    EXPECT_EQ(all.suggestions.value(f.at(4)), "Cas Mulder"); // the first name in the roster
    EXPECT_EQ(all.statuses.value(f.at(5)), LinkStatus::unresolved);
    EXPECT_FALSE(all.statuses.contains(f.at(1)));
    EXPECT_EQ(all.sets.size(), 3);

    // Only orange and red pages remain.
    const auto issues = AssignScanSets::visibility(f.project, sets, SidebarSearch(""), true);
    ASSERT_EQ(issues.sets.size(), 1);
    EXPECT_EQ(issues.sets[0].pages.size(), 2);

    const struct {
        const char* query;
        QList<qint64> pages;
    } cases[] = {
        {"set 3", {4, 5}},     // the title matches: every page of set 3
        {"cas", {4}},          // the proposed name
        {"appel", {2, 3}},     // the owner
        {"klas.pdf", {0, 1, 2, 3, 4, 5}},
        {"pagina 2", {1, 3, 5}},
        {"13", {}},            // numbers match whole words only
    };
    for (const auto& c : cases) {
        const auto v = AssignScanSets::visibility(f.project, sets, SidebarSearch(c.query), false);
        QList<qint64> shown;
        for (const auto& s : v.sets)
            for (const auto& p : s.pages)
                shown << p.ref.pageIndex;
        EXPECT_EQ(shown, c.pages) << c.query;
    }
}

TEST(AssignScanSets, OriginsOfSheetsAndSuppressedNames)
{
    ScanSetsFixture f = fixture();
    f.project.scans[0].bookletPageGroups = QList<QList<qint64>>{{0, 1}, {}, {2, 3}, {3}};
    const auto origins = AssignScanSets::pageOrigins(f.project);
    EXPECT_EQ(origins.value(f.at(1)).title, "Blad 1, pagina 2");
    EXPECT_EQ(origins.value(f.at(2)).title, "Blad 3, pagina 1");
    EXPECT_EQ(origins.value(f.at(3)).title, "Blad 4, pagina 1"); // the later group wins
    EXPECT_EQ(origins.value(f.at(5)).title, "Pagina 6");
    EXPECT_EQ(origins.value(f.at(5)).fileName, "klas.pdf");

    PageAnalysis a;
    a.suggestedName = QString("Cas Mulder");
    f.project.ocr.insert(f.at(4), a);
    EXPECT_EQ(AssignScanSets::modelSuggestedNames(f.project, f.at(4)), QStringList{"Cas Mulder"});
    // Only names of the roster, by their exact text; a list of names stands before a single one.
    a.suggestedNames = QList<QString>{"cas mulder", "Onbekend", "Cas Mulder"};
    f.project.ocr.insert(f.at(4), a);
    EXPECT_EQ(AssignScanSets::modelSuggestedNames(f.project, f.at(4)), QStringList{"Cas Mulder"});
    f.project.suppressedExamFields = QMap<PageRef, QSet<ExamPaperField>>{{f.at(4), {ExamPaperField::name}}};
    EXPECT_TRUE(AssignScanSets::modelSuggestedNames(f.project, f.at(4)).isEmpty());
}

TEST(AssignScanSets, UnassignedSectionsInFixedOrder)
{
    Student eva = student("Eva"), dirk = student("Dirk"), cas = student("Cas"), bo = student("Bo");
    dirk.assignmentStatus = StudentAssignmentStatus::exempt;
    cas.assignmentStatus = StudentAssignmentStatus::missing;
    bo.assignmentStatus = StudentAssignmentStatus::exempt;
    const QList<Student> students{cas, eva, dirk, bo};
    const auto sections = AssignScanSets::unassignedStudentSections(students, SidebarSearch(""));
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].title, "Nog toe te wijzen");
    EXPECT_EQ(sections[1].title, "Vrijstelling");
    EXPECT_EQ(sections[1].students.size(), 2);
    EXPECT_EQ(sections[2].title, "Ontbrekend");
    // A section title lists its whole group; a name only its student.
    const auto exempt = AssignScanSets::unassignedStudentSections(students, SidebarSearch("vrijstelling"));
    ASSERT_EQ(exempt.size(), 1);
    EXPECT_EQ(exempt[0].students.size(), 2);
    EXPECT_EQ(AssignScanSets::unassignedStudentSections(students, SidebarSearch("eva")).size(), 1);
}

TEST(AssignSelection, ClickShiftAndCommand)
{
    ScanSetsFixture f = fixture();
    const QList<PageRef> order{f.at(0), f.at(1), f.at(2), f.at(3), f.at(4)};
    WindowState s;
    const auto click = [&](qint64 i, bool shift, bool command) {
        AssignSelection::selectAssignmentScanPage(s, f.at(i), order, {shift, command}, s.scanPage);
    };
    click(1, true, false); // Shift without anchor or current page: plain
    EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{f.at(1)});
    click(4, true, false);
    EXPECT_EQ(s.selectedScanPages, (QSet<PageRef>{f.at(1), f.at(2), f.at(3), f.at(4)}));
    EXPECT_EQ(s.scanPage, f.at(4));
    click(2, true, false); // the anchor stays on page 1
    EXPECT_EQ(s.selectedScanPages, (QSet<PageRef>{f.at(1), f.at(2)}));
    click(2, false, true); // Command on the current page: the first visible remaining one
    EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{f.at(1)});
    EXPECT_EQ(s.scanPage, f.at(1));
    EXPECT_EQ(s.scanRangeAnchor, f.at(1));
    click(1, false, true); // the last page cannot be removed
    EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{f.at(1)});
    click(3, false, true);
    EXPECT_EQ(s.selectedScanPages, (QSet<PageRef>{f.at(1), f.at(3)}));
    EXPECT_EQ(s.scanPage, f.at(3));

    // The same single page again does not move the pane; a reference document is left.
    click(3, false, false);
    const QUuid navigation = s.scanNavigationID;
    click(3, false, false);
    EXPECT_EQ(s.scanNavigationID, navigation);
    s.assignmentReference = InputKind::exercise;
    click(0, true, true);
    EXPECT_FALSE(s.assignmentReference);
    EXPECT_EQ(s.selectedScanPages, QSet<PageRef>{f.at(0)});
}

TEST(AssignListRows, RowsKeysPreviewAndMemo)
{
    ScanSetsFixture f = fixture();
    AssignListInputs in;
    in.selected = {f.at(4), f.at(5)};
    in.current = f.at(5);
    in.preview = AssignmentSetDropPreview{f.at(4), f.at(5), AssignmentSetDropPreview::Placement::afterPage};
    AssignListMemo memo;
    const AssignList& list = memo.list(f.project, 1, in);
    QStringList keys;
    for (const auto& r : list.rows)
        keys << r.key;
    EXPECT_EQ(keys.removeDuplicates(), 0);
    const auto row = [&](const QString& key) {
        for (const auto& r : list.rows)
            if (r.key == key)
                return r;
        return AssignListRow{};
    };
    EXPECT_EQ(row("editor:students").title, "Leerlingen (3)");
    EXPECT_EQ(row(AssignListKeys::set(f.at(2))).dot, LinkStatus::linked);
    const auto current = row(AssignListKeys::page(f.at(5)));
    EXPECT_TRUE(current.current);
    EXPECT_TRUE(current.lineBottom);
    EXPECT_TRUE(row(AssignListKeys::page(f.at(4))).markedForBatch);
    EXPECT_EQ(row(AssignListKeys::student(f.project.students[2].id)).title, "Cas Mulder");
    EXPECT_EQ(row("import:1").title, "Importeer toetsopgaven");
    EXPECT_EQ(list.selectedKey, AssignListKeys::page(f.at(5)));

    // Same revision and inputs: nothing computed again; a selection change rebuilds only rows.
    const quint64 before = memo.computations();
    memo.list(f.project, 1, in);
    EXPECT_EQ(memo.computations(), before);
    in.current = f.at(4);
    memo.list(f.project, 1, in);
    EXPECT_EQ(memo.computations(), before + 1);
}
