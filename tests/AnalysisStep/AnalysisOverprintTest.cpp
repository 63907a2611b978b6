/*
 * Checks the overprint list with its search, sorting, selection and arrow keys, then the previews
 * built from booklet scans, and finally the pupil list and document mode of the same step. The
 * list tests use bare sources made by a small helper, while the preview tests need a project with
 * scans. Selection lives in WindowState: choosing a side renews a navigation token, and reports of
 * the visible side count only with the current token. Headings and key steps are then worked out
 * from that state and the sources.
 */
#include "Zervikon/AnalysisStep/AnalysisDocumentMode.h"
#include "Zervikon/AnalysisStep/AnalysisOverprint.h"
#include "Zervikon/AnalysisStep/AnalysisStudents.h"
#include "tests/support/AnalysisFixtures.h"
#include "tests/support/ProjectBuilder.h"
#include "tests/support/WorkflowFixture.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

namespace AnalysisOverprintTest {

// A fresh id per call keeps sources apart even when their names are equal, which the tie checks
// need.
AnalysisOverprintSource file(const QString& name, qint64 count) { return {QUuid::createUuid(), name, count}; }

// Flattens the sections into "name/side" texts; pageIndex counts from zero, so index 0 reads as
// side 1.
QStringList rows(const QList<AnalysisOverprintSection>& sections)
{
    QStringList result;
    for (const AnalysisOverprintSection& s : sections)
        for (const AnalysisOverprintPage& p : s.pages)
            result.append(s.name + "/" + QString::number(p.pageIndex + 1));
    return result;
}

} // namespace AnalysisOverprintTest

using namespace AnalysisOverprintTest;

TEST(AnalysisOverprintList, SearchListsWholeFilesOrExactSideNumbers)
{
    const QList<AnalysisOverprintSource> files{file("Klas 3", 2), file("Scan", 13), file("Leeg", 0)};
    // A search that matches a file name lists all its sides, and a number lists the side with
    // exactly that number. So "3" gives both sides of "Klas 3" through its name, but from "Scan"
    // only side 3, not 13. A word such as "pag" before the number limits it to sides: "pag 2"
    // gives side 2 of both files, not 12. A file without sides yields no rows even when its name
    // matches.
    const struct {
        QString search;
        QStringList rows;
    } cases[] = {
        {"   ", {"Klas 3/1", "Klas 3/2", "Scan/1", "Scan/2", "Scan/3", "Scan/4", "Scan/5", "Scan/6", "Scan/7", "Scan/8",
                 "Scan/9", "Scan/10", "Scan/11", "Scan/12", "Scan/13"}},
        {"klas", {"Klas 3/1", "Klas 3/2"}},
        {"3", {"Klas 3/1", "Klas 3/2", "Scan/3"}},
        {"pag 2", {"Klas 3/2", "Scan/2"}},
        {"PAGÍNA 12", {"Scan/12"}},
        {"leeg", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(AnalysisOverprint::sections(AnalysisOverprintSort::importOrder, files, c.search)), c.rows)
            << c.search.toStdString();
    EXPECT_TRUE(AnalysisOverprint::sections(AnalysisOverprintSort::nameAscending, {}, "x").isEmpty());
}

TEST(AnalysisOverprintList, NameOrdersCompareDigitsByValueAndKeepTiesInInputOrder)
{
    // The last two names differ only in case and so compare as equal, which makes the order of a
    // and b depend on the input alone.
    const AnalysisOverprintSource s10 = file("Scan 10", 1), s2 = file("Scan 2", 1), a = file("Gelijk", 1),
                                  b = file("gelijk", 1);
    const QList<AnalysisOverprintSource> files{s10, a, s2, b};
    const auto ids = [&](AnalysisOverprintSort sort) {
        QList<QUuid> result;
        for (const AnalysisOverprintSection& s : AnalysisOverprint::sections(sort, files, {}))
            result.append(s.id);
        return result;
    };
    EXPECT_EQ(ids(AnalysisOverprintSort::importOrder), (QList<QUuid>{s10.id, a.id, s2.id, b.id}));
    EXPECT_EQ(ids(AnalysisOverprintSort::nameAscending), (QList<QUuid>{a.id, b.id, s2.id, s10.id}));
    // Descending is not the ascending list reversed: "Scan 10" now precedes "Scan 2", but a still
    // comes before b.
    EXPECT_EQ(ids(AnalysisOverprintSort::nameDescending), (QList<QUuid>{s10.id, s2.id, a.id, b.id}));
    EXPECT_FALSE(fromRawValue<AnalysisOverprintSort>(QStringLiteral("NameAscending")));
}

TEST(AnalysisOverprintSelection, FirstSideUntilChosenAndLateReportsAreIgnored)
{
    const AnalysisOverprintSource one = file("Een", 2), two = file("Twee", 2);
    // The flat list holds Een at indices 0 and 1 and Twee at 2 and 3; the checks below rely on
    // these positions.
    const QList<AnalysisOverprintPage> all = AnalysisOverprint::allPages({one, two});
    WindowState state;
    state.workStep = WorkStep::analysis;
    state.analysisMode = AnalysisWorkspaceMode::overprint;
    state.analysisOverprintSort = AnalysisOverprintSort::nameDescending;
    EXPECT_EQ(AnalysisOverprint::selection(state, all).selected, all[0]) << "project order, not list order";
    EXPECT_FALSE(AnalysisOverprint::selection(state, all).visible);
    EXPECT_EQ(AnalysisOverprint::heading(state, {one, two}).file.title, QStringLiteral("Een"));

    // Taken before choosing, because choosing replaces it and the old value is needed to play a
    // late report.
    const QUuid oldToken = state.overprintNavigationID;
    AnalysisOverprint::choose(state, all[3]);
    EXPECT_NE(state.overprintNavigationID, oldToken);
    EXPECT_FALSE(AnalysisOverprint::reportVisibleSide(state, oldToken, all, all[0], 1)) << "replaced preview";
    // The page argument tells which file is shown and the last number which side of it: all[3]
    // belongs to Twee, so side index 0 makes all[2] the visible side.
    EXPECT_TRUE(AnalysisOverprint::reportVisibleSide(state, state.overprintNavigationID, all, all[3], 0));
    EXPECT_EQ(state.visibleOverprintPage, all[2]);
    const AnalysisOverprint::Heading heading = AnalysisOverprint::heading(state, {one, two});
    ASSERT_TRUE(heading.page);
    EXPECT_EQ(heading.page->title, QStringLiteral("Pagina 1"));
    EXPECT_EQ(heading.file.position, (std::pair<qint64, qint64>(0, 0))) << "Twee is first under Z–A";

    // This search does not list Twee, which still holds the selection, yet its position in the
    // heading stays the same.
    state.analysisOverprintSearch = QStringLiteral("een");
    EXPECT_EQ(AnalysisOverprint::heading(state, {one, two}).file.position, (std::pair<qint64, qint64>(0, 0)));

    WindowState empty;
    EXPECT_EQ(AnalysisOverprint::heading(empty, {}).file.title, QStringLiteral("Overdruk"));
    EXPECT_FALSE(AnalysisOverprint::heading(empty, {}).page);
}

// The arrow keys walk the sidebar's rows: its sort and search, from the side in view.
TEST(AnalysisOverprintKeys, StepThroughTheListedSidesFromTheVisibleOne)
{
    const AnalysisOverprintSource one = file("Een", 3), two = file("Twee", 2);
    const QList<AnalysisOverprintPage> all = AnalysisOverprint::allPages({one, two});
    const auto pageOf = [&](const AnalysisOverprintSource& f, qint64 i) { return AnalysisOverprintPage{f.id, i}; };
    // An empty target has two meanings, told apart by used: the key was taken but there is no
    // further side, or nothing is listed and the key is left alone.
    struct Case {
        const char* name;
        AnalysisOverprintSort sort;
        QString search;
        std::optional<AnalysisOverprintPage> selected, visible;
        bool forward;
        bool used;
        std::optional<AnalysisOverprintPage> target;
    };
    // The start is the visible side if it lies in the selected file, otherwise the selected side,
    // otherwise the first side. In descending order the rows are Twee 1, Twee 2, Een 1, Een 2, Een
    // 3, so forward from Twee 2 crosses to Een 1. When the start is not listed, the direction
    // picks the end: "pagina 1" lists Een 1 and Twee 1, and going back from Een 2 lands on Twee 1.
    const Case cases[] = {
        {"from the side scrolled to", AnalysisOverprintSort::importOrder, {}, pageOf(one, 0), pageOf(one, 1), true,
         true, pageOf(one, 2)},
        {"a visible side of another file counts not", AnalysisOverprintSort::importOrder, {}, pageOf(one, 0),
         pageOf(two, 0), true, true, pageOf(one, 1)},
        {"over the file order of the list", AnalysisOverprintSort::nameDescending, {}, pageOf(two, 1), std::nullopt,
         true, true, pageOf(one, 0)},
        {"at the end: used, no move", AnalysisOverprintSort::nameDescending, {}, pageOf(one, 2), std::nullopt, true,
         true, std::nullopt},
        {"at the top: used, no move", AnalysisOverprintSort::importOrder, {}, std::nullopt, std::nullopt, false, true,
         std::nullopt},
        {"an unlisted side goes to the first listed", AnalysisOverprintSort::importOrder, "twee", pageOf(one, 1),
         std::nullopt, true, true, pageOf(two, 0)},
        {"and back to the last listed", AnalysisOverprintSort::importOrder, "pagina 1", pageOf(one, 1), std::nullopt,
         false, true, pageOf(two, 0)},
        {"nothing listed: not used", AnalysisOverprintSort::importOrder, "geen", pageOf(one, 0), std::nullopt, true,
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state per case, so no selection or search carries over from the case before.
        WindowState state;
        state.analysisOverprintSort = c.sort;
        state.analysisOverprintSearch = c.search;
        state.analysisOverprintPage = c.selected;
        state.visibleOverprintPage = c.visible;
        const AnalysisOverprint::Step step = AnalysisOverprint::step(state, {one, two}, c.forward);
        EXPECT_EQ(step.used, c.used);
        EXPECT_EQ(step.target, c.target);
    }
}

TEST(AnalysisOverprintSources, CanPreviewOverprintInEveryModeOfTheStep)
{
    Project project = classProject();
    // This scan alone offers nothing to overprint; the preview becomes available only once the
    // booklet is added.
    project.scans.append(blankScan(QStringLiteral("a4.pdf"), 2));
    WindowState state;
    state.workStep = WorkStep::analysis;
    EXPECT_FALSE(AnalysisStudents::canPreviewOverprint(project, state));

    project.scans.append(bookletScan(QStringLiteral("boekje.pdf"), 3));
    for (const AnalysisWorkspaceMode mode :
         {AnalysisWorkspaceMode::statistics, AnalysisWorkspaceMode::document, AnalysisWorkspaceMode::overprint}) {
        state.analysisMode = mode;
        EXPECT_TRUE(AnalysisStudents::canPreviewOverprint(project, state)) << int(mode);
    }
    // Availability does not hang on the analysis step either; the marking step gives the same
    // answer.
    state.workStep = WorkStep::marking;
    EXPECT_TRUE(AnalysisStudents::canPreviewOverprint(project, state));

    const QList<AnalysisOverprintSource> sources = AnalysisOverprint::sources(project, *state.overprintSheetCache);
    ASSERT_EQ(sources.size(), 1);
    // Two sides per sheet: 3 sheets make 6. The A4 scan is left out of the sources altogether.
    EXPECT_EQ(sources[0].pageCount, 6);
    EXPECT_EQ(sources[0].name, QStringLiteral("boekje.pdf"));
}

TEST(AnalysisOverprintSources, PreviewSidesFollowTheSheetsAndTheCalibration)
{
    Project project = classProject();
    const ScanFile booklet = bookletScan(QStringLiteral("boekje.pdf"), 2);
    project.scans.append(booklet);
    // The colour is hexadecimal RGB, so the A0 in the middle is the green value 160 expected
    // below.
    project.exportOptions = ProjectExportOptions(QStringLiteral("00A000"), ExamPaperFooterLanguage::dutch);
    WorkflowFixture f(project);
    // The values are front x, front y, back x and back y; even side indices take the front pair
    // and odd ones the back pair.
    OverprintCalibration calibration{1, 2, -3, 4};
    const AnalysisDocumentPreview preview = f.actions->analysisOverprintPreview(booklet.id, 3, calibration);
    ASSERT_EQ(preview.source.sides.size(), 4);
    EXPECT_EQ(preview.index, 3);
    EXPECT_EQ(preview.source.sides[0].offsetMM, QPointF(1, 2));
    EXPECT_EQ(preview.source.sides[1].offsetMM, QPointF(-3, 4));
    EXPECT_EQ(preview.overprintScanID, booklet.id);
    EXPECT_EQ(preview.correctionInk, QColor(0, 160, 0)) << "the project's correction colour";
    // An index below zero is brought up to the first side instead of failing.
    EXPECT_EQ(f.actions->analysisOverprintPreview(booklet.id, -2, calibration).index, 0);

    // A shift this large gives an empty preview rather than sides placed far off.
    calibration.frontX = 80;
    EXPECT_TRUE(f.actions->analysisOverprintPreview(booklet.id, 0, calibration).source.isEmpty());
}

TEST(AnalysisStudentsList, MissingPupilsStayAndPupilsWithoutProjectPagesLeave)
{
    // The five pupils cover the ways in and out of the list: a page from a project scan, marked
    // missing without pages, a page from a scan the project does not hold, exempt, and an empty
    // name without pages. Only the first two remain.
    Project project = classProject({"Jan de Vries", "Anna van Dam", "Leerling 10", "Leerling 2", ""});
    const ScanFile scan = scanWithPages(3);
    project.scans.append(scan);
    project.students[0].setPages({page(scan, 0)});
    project.students[1].assignmentStatus = StudentAssignmentStatus::missing;
    project.students[2].setPages({PageRef{QUuid::createUuid(), 0}});
    project.students[3].assignmentStatus = StudentAssignmentStatus::exempt;
    const auto names = [](const QList<Student>& list) {
        QStringList result;
        for (const Student& s : list)
            result.append(s.name);
        return result;
    };
    EXPECT_EQ(names(AnalysisStudents::analysisStudents(project, StudentSort::workbook)),
              (QStringList{"Jan de Vries", "Anna van Dam"}));
    // Ordering on its own drops nobody. The empty name comes first, numbers compare by value (2
    // before 10) and precede letters, and "van" and "de" do not count, so Dam comes before Vries.
    EXPECT_EQ(names(AnalysisStudents::orderedStudents(project, StudentSort::surname)),
              (QStringList{"", "Leerling 2", "Leerling 10", "Anna van Dam", "Jan de Vries"}));

    WindowState state;
    const QList<Student> listed = AnalysisStudents::analysisStudents(project, StudentSort::workbook);
    // A missing pupil can be selected but has no document, so a placeholder takes the preview's
    // place while the heading still gives the name.
    state.analysisStudentID = project.students[1].id;
    const AnalysisDocumentMode::Selection missing = AnalysisDocumentMode::selection(project, state, listed);
    EXPECT_FALSE(AnalysisDocumentMode::hasPreview(missing));
    EXPECT_EQ(AnalysisDocumentMode::placeholderTitle(missing), QStringLiteral("Toets ontbreekt"));
    EXPECT_EQ(AnalysisDocumentMode::heading(project, listed, missing, std::nullopt, {}).title.title,
              QStringLiteral("Anna van Dam"));
    // This pupil is in the project but not in the list, so the selection falls back to the first
    // listed pupil.
    state.analysisStudentID = project.students[2].id;
    EXPECT_EQ(AnalysisDocumentMode::selection(project, state, listed).student->name, QStringLiteral("Jan de Vries"));
    EXPECT_EQ(AnalysisDocumentMode::heading(project, {}, {}, std::nullopt, {}).title.title, QStringLiteral("Document"));
    EXPECT_EQ(AnalysisStudents::classHeadingTitle(Project{}), QStringLiteral("Klas"));
    EXPECT_EQ(AnalysisStudents::classHeadingSubtitle(Project{}), QStringLiteral("Toetsaanduiding"));
}

TEST(AnalysisDocumentModeReports, OnlyTheCurrentStudentsPreviewMovesThePageLine)
{
    Project project = classProject();
    const ScanFile first = scanWithPages(1), second = scanWithPages(3);
    project.scans = {first, second};
    // The pupil's pages come from two scans, so index 1 among their pages means the second page of
    // the three-page scan.
    project.students[0].setPages({page(first, 0), page(second, 1)});
    const QList<Student> listed = AnalysisStudents::analysisStudents(project, StudentSort::workbook);
    WindowState state;
    state.workStep = WorkStep::analysis;
    state.analysisMode = AnalysisWorkspaceMode::document;
    state.analysisStudentID = project.students[0].id;
    const QString q = project.questions.first().number;
    // A report carrying another pupil's id is refused, so a preview that has been replaced cannot
    // move the page line.
    EXPECT_FALSE(AnalysisDocumentMode::reportVisiblePage(state, project.students[1].id, q, 1));
    EXPECT_TRUE(AnalysisDocumentMode::reportVisiblePage(state, project.students[0].id, q, 1));
    const AnalysisDocumentMode::Selection selection = AnalysisDocumentMode::selection(project, state, listed);
    // The reported index 1 wins over the 0 passed in here.
    const qint64 inView = AnalysisDocumentMode::pageInView(state, selection, 0);
    EXPECT_EQ(inView, 1);
    const auto heading = AnalysisDocumentMode::heading(project, listed, selection, inView,
                                                       {page(first, 0), page(second, 1)});
    ASSERT_TRUE(heading.page);
    EXPECT_EQ(heading.page->title, QStringLiteral("Pagina 2")) << "counted within its own scan file";
    // The pupil and question still match, but outside document mode the report is refused.
    state.analysisMode = AnalysisWorkspaceMode::overprint;
    EXPECT_FALSE(AnalysisDocumentMode::reportVisiblePage(state, project.students[0].id, q, 0));
}
