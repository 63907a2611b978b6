// The teacher's road with the machine's help on the shared class 4B, driven with the window's own
// widgets: a new project, the class from the workbook, the scans and the reference documents;
// "Namen herkennen" without a model assigns the sets and the teacher settles what is left or only
// proposed; "Opgaven herkennen" places the questions and the teacher accepts the proposals and
// places what is missing; a few answers graded on the scan; "Opmerkingen genereren"; the results;
// the corrected A4 export with its totals, grades and footers checked with pdftotext and by
// rendering; the workbook. What the machine placed right, wrong and not at all, and the teacher's
// actions against the first road's, are printed and written into the test output. Then the A3
// booklet road: import and split, names, and the overprint.
#include "tests/ui/RoadFixture.h"

#include "Platform/Pdf/PdfDocument.h"
#include "Zervikon/AnalysisStep/AnalysisFeedbackSidebarView.h"
#include "Zervikon/AssignStep/AssignListModel.h"
#include "Zervikon/AssignStep/AssignListView.h"
#include "Zervikon/AssignStep/AssignStepPane.h"
#include "Zervikon/Canvas/ScanPaperView.h"
#include "Zervikon/ExamPaper/ExamPaperAnnotations.h"
#include "Zervikon/Canvas/ScanPageSizeCache.h"
#include "Zervikon/GradingStep/GradingStepPane.h"
#include "Zervikon/LinkStep/LinkStepListView.h"
#include "Zervikon/LinkStep/LinkStepPane.h"
#include "Zervikon/MainWindow/ProjectWindowController.h"
#include "Zervikon/MainWindow/WindowBackgroundWork.h"
#include "Zervikon/ProjectFile/MarkingDocument.h"
#include "Zervikon/ScanCanvas/ScanScrollView.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Workflow/OverprintOptionsSheet.h"
#include "Zervikon/Workflow/SidebarRecognitionRow.h"
#include "tests/support/AssignStepHarness.h"
#include "tests/support/ExportFixtures.h"
#include "tests/support/QuestionStarts.h"
#include "tests/support/SpreadsheetProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyleHints>
#include <QToolButton>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <cmath>

using namespace zv;
using namespace zv::test;
using namespace zv::test::road;
using namespace std::chrono_literals;

namespace TeachersRoadAssistedTest {

// Whether two unit rectangles are the same up to rounding.
bool near(const QRectF& a, const QRectF& b)
{
    // Position and size are compared one by one, each with an absolute margin of 0.002 of the
    // page. On A4 that is 0.42 mm across and 0.59 mm down, enough for rounding but far less than
    // the distance between two printed boxes.
    return std::abs(a.x() - b.x()) < 0.002 && std::abs(a.y() - b.y()) < 0.002 && std::abs(a.width() - b.width()) < 0.002 &&
           std::abs(a.height() - b.height()) < 0.002;
}

// How many pixels inside a unit rectangle are clearly not white.
int inkedPixels(const QImage& image, const QRectF& unit)
{
    // The products are cut off to whole pixels, and the clip to the image keeps the loop from
    // asking for a pixel outside it. For x 0.05 and width 0.4 on an image 1684 pixels wide, the
    // area starts at column 84 and is 673 columns wide.
    const QRect area = QRect(int(unit.x() * image.width()), int(unit.y() * image.height()),
                             int(unit.width() * image.width()), int(unit.height() * image.height()))
                           .intersected(image.rect());
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Under 600 for the three channels together means an average below 200. A light grey
            // of 220 gives 660 and does not count, while pure red gives 255 and does. Pixels that
            // are half transparent or more are left out, whatever their colour.
            if (c.alpha() > 128 && c.red() + c.green() + c.blue() < 600)
                ++inked;
        }
    return inked;
}

// A grade as the export prints it: one decimal with a comma; 10 and 1 without.
QString dutchGrade(double grade)
{
    // The comparison is exact, which works because the caller passes a grade already rounded to a
    // tenth. A 6.5 becomes "6,5" and a 7 becomes "7,0". The footers do not go through here: they
    // print a 10 with its decimal as well.
    if (grade == 10 || grade == 1)
        return QString::number(int(grade));
    return QString::number(grade, 'f', 1).replace(u'.', u',');
}

// The machine's assignment of sets against the truth file: per set, right when every page is the
// pupil's, wrong when any page went to someone else, proposed when none is assigned but the read
// name is the pupil's (or someone else's: proposed wrongly), else not at all.
struct SetScore {
    // Each set adds one to exactly one of these counters, so together they give the number of sets
    // scored. The names in wrongSets serve the failure message.
    int right = 0, partly = 0, wrong = 0, proposedRight = 0, proposedWrong = 0, none = 0;
    QStringList wrongSets;
    QString line() const
    {
        return QStringLiteral("%1 right, %2 partly (some pages), %3 wrong, %4 not placed but proposed right, %5 proposed "
                              "wrongly, %6 not at all")
            .arg(right)
            .arg(partly)
            .arg(wrong)
            .arg(proposedRight)
            .arg(proposedWrong)
            .arg(none);
    }
};

// The pages stand in the order the pupil wrote them. Later checks lean on that: the first page is
// taken as the front, the last as the back, and the order itself is compared with the project's.
struct TruthSet {
    QString pupil;
    QList<PageRef> pages;
};

// The project gives the scan its id at import, so the caller passes it in and the page references
// built here can be compared directly with those the pupils hold. Sets that belong to another scan
// file are skipped.
QList<TruthSet> truthSets(const QJsonObject& truth, const QString& file, const QUuid& scan)
{
    QList<TruthSet> sets;
    for (const QJsonValue& set : truth["sets"].toArray()) {
        if (set["file"].toString() != file)
            continue;
        TruthSet s{set["pupil"].toString(), {}};
        for (const QJsonValue& index : set["pages"].toArray())
            s.pages.append(PageRef{scan, index.toInteger()});
        sets << s;
    }
    return sets;
}

// The pointer leads into the project's own list of pupils, so it is for immediate use and not to
// be kept across a change to the project. Null means that nobody holds the page.
const Student* ownerOf(const Project& p, const PageRef& page)
{
    for (const Student& s : p.students)
        if (s.pages.contains(page))
            return &s;
    return nullptr;
}

// An assigned page counts by its owner, and its proposal is not looked at. Among the pages without
// an owner, the first one that has a proposal speaks for the whole set.
SetScore scoreSets(const Project& p, const QList<TruthSet>& sets, const QHash<PageRef, QString>& proposals)
{
    SetScore score;
    for (const TruthSet& set : sets) {
        int right = 0, wrong = 0;
        std::optional<QString> proposed;
        for (const PageRef& page : set.pages) {
            const Student* owner = ownerOf(p, page);
            if (owner && owner->name == set.pupil)
                ++right;
            else if (owner)
                ++wrong;
            else if (proposals.contains(page) && !proposed)
                proposed = proposals.value(page);
        }
        // The order of these tests decides the outcome. With one page at the right pupil and one
        // at another, the set is wrong, not partly right. With one page right and one unassigned
        // it is partly right, even if the open page carries a proposal.
        if (wrong) {
            ++score.wrong;
            score.wrongSets << set.pupil;
        } else if (right == set.pages.size()) {
            ++score.right;
        } else if (right) {
            ++score.partly;
        } else if (proposed) {
            // The conditional yields the counter itself, not a copy of it, so the increment lands
            // in the score.
            ++(*proposed == set.pupil ? score.proposedRight : score.proposedWrong);
        } else {
            ++score.none;
        }
    }
    return score;
}

} // namespace TeachersRoadAssistedTest

using namespace TeachersRoadAssistedTest;

// Adds to the shared road what the assisted tests need: the answer to the model offer, the steps
// in the assign list and on the scan, and the report. Each helper that stands for something the
// teacher does calls count(), which is how the effort per stage ends up in the report. A new
// helper should do the same, or the comparison with the first road shifts.
class TeachersRoadAssisted : public RoadFixture {
protected:
    void SetUp() override
    {
        // The base goes first, so that the prefix and the alert hook set below are the ones in
        // force when the test body starts.
        RoadFixture::SetUp();
        shotPrefix = QStringLiteral("TeachersRoadAssisted");
        // No model is installed: an offer to download it is answered "Herken zonder Qwen".
        alerts.choose = [this](const WindowAlert& alert) -> std::optional<int> {
            // The button is found by its title, so its place in the alert does not matter. The
            // answer counts as a teacher action. An alert without that button gets no choice from
            // this hook.
            for (int i = 0; i < alert.buttons.size(); ++i)
                if (alert.buttons[i].title == QStringLiteral("Herken zonder Qwen")) {
                    ++modelOffers;
                    count();
                    return i;
                }
            return std::nullopt;
        };
    }

    void note(const QString& line)
    {
        // Each line is printed as soon as it is known and kept for the file as well, so the
        // console still has the figures when an assertion ends the test before the report is
        // written.
        report << line;
        std::printf("[road-assisted] %s\n", qPrintable(line));
    }
    void writeReport(const QString& name)
    {
        // A report from an earlier run is replaced. When the file cannot be opened nothing is
        // written and the test goes on, since the lines were printed already.
        QFile out(folder + "/" + name);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(report.join('\n').toUtf8() + '\n');
    }

    // Waits for the window's recognition run to start and to end.
    bool waitForRecognition(ContentView* content, int milliseconds)
    {
        // The result of this first wait is dropped on purpose: a pass that is over between two
        // looks would otherwise count as a failure. The returned value therefore says that no
        // recognition is running any more, and the callers judge the pass by what it left in the
        // project.
        waitUntil([&] { return content->controller().work().recognition().isRunning(); }, 3000);
        return waitUntil([&] { return !content->controller().work().recognition().isRunning(); }, milliseconds);
    }

    // Looked up afresh at each use, because the workspace changes with the work step. Null when
    // another step is shown.
    static AssignStepPane* assignPane(ContentView* content)
    {
        QWidget* shown = content->workspace();
        return shown ? shown->findChild<AssignStepPane*>() : nullptr;
    }

    // Clicks a row of the assign list.
    bool clickAssignRow(AssignListView* list, int row)
    {
        // A key that is not in the list arrives here as a negative row, so callers can pass the
        // result of indexOfKey straight on.
        if (row < 0)
            return false;
        const QModelIndex index = list->listModel()->index(row);
        // The row has to be in sight before its rectangle is read, because the click is sent to a
        // position in the viewport and not to the row itself.
        list->scrollTo(index);
        turn(20);
        const QRect rect = list->visualRect(index);
        if (rect.isEmpty())
            return false;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        count();
        turn(30);
        return true;
    }
    // Opens the recognition menu with the sidebar's chevron and clicks the item titled `title`.
    bool chooseRecognitionItem(ContentView* content, SidebarRecognitionRow* row, const QString& title)
    {
        // A missing row gives false here, which makes the caller's assertion fail instead of the
        // test crashing.
        return row && chooseActionMenuItem(content, row->optionsButton(), title);
    }
    // Drags the assign list's row `from` onto row `to` (one action).
    bool dragRow(AssignListView* list, int from, int to)
    {
        // Events made by a test carry no source widget, since Qt takes it from a drag that is
        // really going on. This hook tells the list that the row comes from the list itself.
        list->dragSource = [list](const QDropEvent*) { return list; };
        const bool taken = test::dragAssignRow(list, from, to);
        // Counted whether or not the drop was taken: the teacher made the movement either way.
        count();
        turn(20);
        return taken;
    }
    // Whether the export menu's item is enabled, and its reason when not.
    // Looked at in the open menu, which then closes (no teacher action).
    std::pair<bool, QString> exportItem(ProjectMainWindow* w, const QString& title)
    {
        CircularToolbarMenu* button = nullptr;
        // More than one toolbar menu can bear this name, so the visible one is used; clicking a
        // hidden one would open nothing.
        for (auto* c : w->content()->workspaceToolbar()->findChildren<CircularToolbarMenu*>(QStringLiteral("export")))
            if (c->isVisible())
                button = c;
        // When the menu or the item cannot be found, the pair says "not enabled" with a reason in
        // brackets. The caller prints the reason, so the report tells this case apart from an item
        // that is really switched off.
        if (!button)
            return {false, QStringLiteral("(no export menu)")};
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        if (!waitUntil([&] { return button->menu() && button->menu()->isVisible(); }, 3000))
            return {false, QStringLiteral("(the menu did not open)")};
        std::pair<bool, QString> item{false, QStringLiteral("(no such item)")};
        // The title has to match to the letter, including the single ellipsis character at its
        // end. State and tooltip are read while the menu is open, before it is closed again.
        for (QAction* a : button->menu()->actions())
            if (a->text() == title)
                item = {a->isEnabled(), a->toolTip()};
        button->menu()->close();
        turn(50);
        return item;
    }

    // The pupil's row dragged from the assign list and let go on the name field of `page`, shown
    // on the scan (one action); true when the canvas took the drop.
    bool dropPupilOnScan(ContentView* content, const QUuid& pupil, const PageRef& page)
    {
        // Needs the assign step in the window, as the pane is used at once. The page must also be
        // laid out on the canvas already; the caller sees to that by clicking the page's row
        // first.
        AssignListView* list = assignPane(content)->list();
        ScanScrollView* canvas = assignCanvas(content);
        if (!canvas || !canvas->stack().frames.contains(page))
            return false;
        const auto item = list->dragItem(list->listModel()->indexOfKey(AssignListKeys::student(pupil)));
        if (!item)
            return false;
        // No QDrag takes this data over, so it is owned here and has to live until the last of the
        // three events below has been handled.
        std::unique_ptr<QMimeData> data(list->mimeDataFor(*item));
        canvas->dragSource = [list](const QDropEvent*) { return list; };
        const std::optional<ExamPaperHeader> header = canvas->examHeader(page);
        // Without a name frame on the page, the drop goes to a fixed spot in the header. On an A4
        // page that is 126 mm from the left edge and about 21 mm from the top.
        const QPointF unit = header && header->name ? header->name->center() : QPointF(0.6, 0.07);
        const QRectF frame = canvas->stack().frames.value(page);
        // From page to viewport: the unit point is placed in the page's frame, scaled, and moved
        // by the widget's position, which turns negative as the canvas scrolls. With a frame at
        // (0, 100) of 600 x 850, unit (0.5, 0.1), magnification 2 and the widget at (0, -50), the
        // point is (300, 185), then (600, 370), then (600, 320). It is worked out anew at each
        // call because scrolling moves the widget.
        const auto pointOnPage = [&] {
            return ((QPointF(frame.left() + unit.x() * frame.width(), frame.top() + unit.y() * frame.height())) *
                        canvas->magnification() +
                    QPointF(canvas->widget()->pos()))
                .toPoint();
        };
        // The scan goes to the page chosen in the list; the teacher scrolls the name field into
        // sight when it is not.
        const auto inSight = [&] { return canvas->viewport()->rect().contains(pointOnPage()); };
        if (!waitUntil(inSight, 2000)) {
            QScrollBar* bar = canvas->verticalScrollBar();
            // Brings the point to a third of the viewport's height. With the point at 1500 in a
            // viewport 600 high, the bar moves on by 1300 and the point ends at 200, as far as the
            // scroll range allows. The scrolling counts as one action.
            bar->setValue(bar->value() + pointOnPage().y() - canvas->viewport()->height() / 3);
            count();
            waitUntil(inSight, 2000);
        }
        // Fixed only after the scrolling is over, so that all three events and the diagnosis speak
        // of the same spot.
        const QPoint at = pointOnPage();
        dropDiagnosis = QStringLiteral("at (%1, %2) in a viewport of %3 x %4, unit (%5, %6)")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(canvas->viewport()->width())
                            .arg(canvas->viewport()->height())
                            .arg(unit.x())
                            .arg(unit.y());
        // Enter, move and drop follow one another as in a real drag, all with the same data and
        // position. Only the drop's acceptance is returned; when it was refused, the caller adds
        // dropDiagnosis to its message.
        QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
        QApplication::sendEvent(canvas->viewport(), &drop);
        count();
        turn(30);
        return drop.isAccepted();
    }

    // The truth's set given to its pupil by hand: with none of it assigned, its pages gathered into
    // one set and the pupil dragged onto it (onto the name field of its first page shown on the
    // scan, with `onScan`); with some of it assigned, the set of the set's earlier pages taking the
    // later ones, so the pages stay in the order the pupil wrote them.
    ::testing::AssertionResult assignByHand(ContentView* content, ProjectDocument& doc, const TruthSet& truthSet,
                                            bool onScan = false)
    {
        // The list, the rows and the sets are asked for again at each use. Every drop changes the
        // list, so a row number or a set taken before it may point to something else afterwards.
        const auto list = [&] { return assignPane(content)->list(); };
        const auto rowOf = [&](const QString& key) { return list()->listModel()->indexOfKey(key); };
        const auto setHolding = [&](const PageRef& page) -> std::optional<AssignmentScanSet> {
            for (const AssignmentScanSet& set : assignPane(content)->currentList().sets)
                if (set.pages.contains(page))
                    return set;
            return std::nullopt;
        };
        // The pupil is looked up by name at each call, so no pointer into the project is kept
        // while the drags below change it.
        const auto holds = [&](const PageRef& p) {
            const Student* s = named(doc.project(), truthSet.pupil);
            return s && s->pages.contains(p);
        };
        const auto done = [&] { return std::all_of(truthSet.pages.cbegin(), truthSet.pages.cend(), holds); };
        if (!named(doc.project(), truthSet.pupil))
            return ::testing::AssertionFailure() << "no pupil " << truthSet.pupil.toStdString();
        // Noted before any drag, because joining sets can itself give pages to the pupil. When
        // some pages were held from the start, the joining is meant to bring in the rest, and no
        // drop of the pupil follows.
        const bool anyHeld = std::any_of(truthSet.pages.cbegin(), truthSet.pages.cend(), holds);
        // The pages gathered in the pupil's order: each later page's set onto the first page's set.
        for (qsizetype i = 1; i < truthSet.pages.size(); ++i) {
            // Both sets are looked up in each round, as the first one has grown by then. For pages
            // A, B and C, B's set goes onto A's and makes A, B; then C's set goes onto that one
            // and makes A, B, C.
            const auto first = setHolding(truthSet.pages.first()), other = setHolding(truthSet.pages[i]);
            if (!first || !other)
                return ::testing::AssertionFailure() << "no set for a page";
            // The two pages are in one set already, so there is nothing to drag and no action is
            // counted.
            if (first->id == other->id)
                continue;
            // The direction matters: the later page's set goes onto the first page's set, so that
            // the later pages come after the earlier ones.
            if (!dragRow(list(), rowOf(AssignListKeys::set(other->id)), rowOf(AssignListKeys::set(first->id))))
                return ::testing::AssertionFailure() << "the sets were not joined";
            waitUntil([&] { return setHolding(truthSet.pages.first())->pages.contains(truthSet.pages[i]); }, 2000);
        }
        if (!anyHeld && onScan) {
            const PageRef front = truthSet.pages.first();
            // Choosing the front page's row makes the canvas go to that page. The drop can only be
            // aimed once the page has a frame there.
            if (!clickAssignRow(list(), rowOf(AssignListKeys::page(front))) ||
                !waitUntil([&] { return assignCanvas(content) && assignCanvas(content)->stack().frames.contains(front); }, 3000))
                return ::testing::AssertionFailure() << "the set's page is not on the scan";
            if (!dropPupilOnScan(content, named(doc.project(), truthSet.pupil)->id, front))
                return ::testing::AssertionFailure() << "the scan refused the pupil " << dropDiagnosis.toStdString();
        } else if (!anyHeld) {
            // Looked up once more, because the joining above may have left the front page in a set
            // with another id.
            const auto set = setHolding(truthSet.pages.first());
            if (!set)
                return ::testing::AssertionFailure() << "no set";
            if (!dragRow(list(), rowOf(AssignListKeys::student(named(doc.project(), truthSet.pupil)->id)),
                         rowOf(AssignListKeys::set(set->id))))
                return ::testing::AssertionFailure() << "the pupil's drop was refused";
        }
        // The outcome of the wait is not used; done() is asked again right after it, and that
        // answer decides. It also covers the waits after each joined set, whose results are
        // dropped too.
        waitUntil(done, 2000);
        if (!done())
            return ::testing::AssertionFailure() << "the pages did not reach " << truthSet.pupil.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The test's own work (reading the truth file, scoring, rendering to compare), away from the
    // stall watch.
    template <class Work>
    auto own(Work work)
    {
        // The work has to return a value, and the result is a copy of it. The watch is resumed
        // before the caller goes on, so pieces of the test's own work can stand between the
        // teacher's steps without showing up as stalls of the window.
        stalls.pause();
        auto result = work();
        stalls.resume();
        return result;
    }

    // GoogleTest makes a new fixture for each test, so the lines, the offers and the diagnosis
    // start empty in both roads.
    QStringList report;
    int modelOffers = 0;
    QString dropDiagnosis;
};

// One long road in which each stage builds on the state the previous one left in the same window
// and project. What a later step cannot do without is asserted with ASSERT; a mere difference in
// outcome is an EXPECT, so that the rest of the road is still driven and measured. The stage names
// are also the keys under which actions, stalls and memory are read back at the end.
TEST_F(TeachersRoadAssisted, TheMachineReadsNamesAndQuestionsTheTeacherSettlesTheRest)
{
    const QJsonObject t = truth();
    ASSERT_FALSE(t.isEmpty());
    // Taken before the watch starts and before the window exists, as the lowest of the three
    // memory figures in the report.
    const qint64 residentAtStart = residentBytes();
    stalls.start();

    // ---- A new project, the class and questions from the workbook, the scans and documents.
    setStage("nieuw project");
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    WindowTabHost* host = hostOf(w);
    host->resize(1400, 860);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ContentView* content = w->content();
    ProjectDocument& doc = w->document();
    stalls.cachedImageBytes = [content] { return qint64(content->controller().scanPageSizeCache().recentImages().totalCost()); };
    // The watch may ask this at any time. The guarded pointer turns null when the view is
    // destroyed, and the question then gets "no" instead of reaching into a deleted widget.
    stalls.recognitionRuns = [view = QPointer<ContentView>(content)] {
        return view && view->controller().work().recognition().isRunning();
    };

    setStage("klas en opgaven");
    // The paths have to lie ready before the menu item is chosen, because the import takes them
    // from here instead of showing a file panel.
    panels.importPaths = {classFolder + "/leerlingen.xlsx"};
    ASSERT_TRUE(chooseImport(w, "Excel importeren"));
    // The import finishes some time after the menu click, so the test waits for the pupils. By
    // then the questions have to be there too, which is checked without waiting.
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 24; }, 20000));
    ASSERT_EQ(doc.project().questions.size(), 8);

    setStage("import");
    const std::pair<QString, QString> imports[] = {{"Leerlingwerk importeren", "scans-a4.pdf"},
                                                   {"Toetsopgaven importeren", "toets.pdf"},
                                                   {"Correctiemodel importeren", "uitwerkingen.pdf"}};
    for (const auto& import : imports) {
        const QString& item = import.first;
        const QString& file = import.second;
        panels.importPaths = {classFolder + "/" + file};
        bool chosen = false;
        // The menu may not be ready at the first try, so choosing is repeated. The flag remembers
        // the first success; without it a further look would start the same import a second time.
        ASSERT_TRUE(waitUntil([&] { return chosen || (chosen = chooseImport(w, item)); }, 5000)) << item.toStdString();
        // An empty list shows that the import has taken its path. The next round fills the list
        // again, which must not happen before that.
        ASSERT_TRUE(waitUntil([&] { return panels.importPaths.isEmpty(); }, 5000)) << file.toStdString();
        // The three files end up in different places of the project: the pupils' work as one scan
        // with 48 pages, the test as the exercise, the worked solutions as the solution.
        const auto installed = [&] {
            const Project& p = doc.project();
            if (file == "scans-a4.pdf")
                return p.scans.size() == 1 && p.allPages().size() == 48;
            return file == "toets.pdf" ? p.exercise.has_value() : p.solution.has_value();
        };
        ASSERT_TRUE(waitUntil(installed, 30000)) << file.toStdString();
    }
    shot(w, "import");
    // The id exists only from the import on. It is copied because every page of the truth, for
    // names, questions and marks alike, is expressed with it.
    const QUuid scanID = doc.project().scans.first().id;
    const QList<TruthSet> sets = truthSets(t, "scans-a4.pdf", scanID);
    ASSERT_EQ(sets.size(), 24);

    // ---- "Namen herkennen": the machine reads the names and assigns the sets it is sure of.
    setStage("namen herkennen");
    AssignStepPane* assign = assignPane(content);
    ASSERT_TRUE(assign);
    EXPECT_EQ(assign->recognitionRow()->shown().title, QStringLiteral("Namen herkennen"));
    // Started before the click, so the time in the report is what the teacher waits for and not
    // just the pass itself.
    QElapsedTimer namesClock;
    namesClock.start();
    ASSERT_TRUE(clickButton(assign->recognitionRow()->mainButton()));
    ASSERT_TRUE(waitForRecognition(content, 600000)) << "the name pass did not end";
    const double namesSeconds = namesClock.elapsed() / 1000.0;
    shot(w, "namen-herkend");
    // Gives each page its first suggested name. A page without a suggestion is left out, so
    // contains() on the result means that there is something to accept or reject.
    const auto readNames = [&] {
        QHash<PageRef, QString> proposals;
        QSet<QString> roster;
        for (const Student& s : doc.project().students)
            roster.insert(s.name);
        for (const PageRef& p : doc.project().allPages())
            if (const QStringList names = AssignScanSets::modelSuggestedNames(doc.project(), p, roster); !names.isEmpty())
                proposals.insert(p, names.first());
        return proposals;
    };
    // Kept as it was right after the pass. The teacher's loop below asks again each time, because
    // accepting or rejecting changes what is proposed.
    const QHash<PageRef, QString> proposals = own(readNames);
    const SetScore names = own([&] { return scoreSets(doc.project(), sets, proposals); });
    note(QStringLiteral("names, A4 (%1 s, %2 model offer(s) answered \"Herken zonder Qwen\"): of 24 sets %3")
             .arg(namesSeconds, 0, 'f', 1)
             .arg(modelOffers)
             .arg(names.line()));
    // A wrong assignment is worse than none.
    EXPECT_EQ(names.wrong, 0) << names.wrongSets.join(", ").toStdString();

    // ---- The teacher settles the rest: a proposal whose name is the pupil's accepted, another
    // one rejected, and whatever is still open given by hand.
    setStage("toewijzen");
    int accepted = 0, rejected = 0, byHand = 0;
    bool proposalShown = false;
    std::optional<TruthSet> droppedOnScan;
    for (const TruthSet& set : sets) {
        const auto done = [&] {
            const Student* s = named(doc.project(), set.pupil);
            return s && std::all_of(set.pages.cbegin(), set.pages.cend(), [&](const PageRef& p) { return s->pages.contains(p); });
        };
        for (const PageRef& page : set.pages) {
            // One accepted proposal can settle more than one page, so all three questions are
            // asked again for each page: is the set complete, does the page have an owner, is
            // there still a proposal for it.
            if (done() || ownerOf(doc.project(), page) || !own(readNames).contains(page))
                continue;
            assign = assignPane(content);
            ASSERT_TRUE(assign);
            ASSERT_TRUE(clickAssignRow(assign->list(), assign->list()->listModel()->indexOfKey(AssignListKeys::page(page))));
            auto* bar = content->workspace()->findChild<QWidget*>(QStringLiteral("assign-proposal-bar"));
            ASSERT_TRUE(bar);
            // Without a bar there is nothing to click. The page stays open and is picked up by the
            // hand road after this loop.
            if (!waitUntil([&] { return bar->isVisible(); }, 2000))
                continue;
            auto* nameLabel = bar->findChild<QLabel*>(QStringLiteral("assign-proposal-name"));
            ASSERT_TRUE(nameLabel);
            if (!proposalShown) {
                proposalShown = true;
                shotInBoth(w, "naamvoorstel");
            }
            // The choice follows the name shown in the bar and not the one computed above: the
            // teacher too can go only by what is on the screen.
            if (nameLabel->text() == set.pupil) {
                ASSERT_TRUE(clickButton(bar->findChild<QPushButton*>(QStringLiteral("assign-proposal-accept"))));
                ASSERT_TRUE(waitUntil([&] { return ownerOf(doc.project(), page) != nullptr; }, 2000));
                EXPECT_EQ(ownerOf(doc.project(), page)->name, set.pupil);
                ++accepted;
            } else {
                ASSERT_TRUE(clickButton(bar->findChild<QPushButton*>(QStringLiteral("assign-proposal-reject"))));
                // After a rejection the proposal must be gone from the page. The page then still
                // has no owner, so the set counts as not done and is given by hand below.
                EXPECT_TRUE(waitUntil([&] { return !readNames().contains(page); }, 2000));
                ++rejected;
            }
        }
        if (!done()) {
            // The first set given by hand goes on its scan: the pupil dropped on the name field.
            const bool onScan = !droppedOnScan && std::none_of(set.pages.cbegin(), set.pages.cend(), [&](const PageRef& p) {
                return ownerOf(doc.project(), p) != nullptr;
            });
            // The drop on the scan is asked for only when no page of the set has an owner, because
            // assignByHand drops the pupil in that case alone.
            ASSERT_TRUE(assignByHand(content, doc, set, onScan)) << set.pupil.toStdString();
            ++byHand;
            if (!onScan)
                continue;
            // From here on the flag is set, so later sets take the way through the list. Those
            // come in the truth's order, which makes the first open set the one on the scan.
            droppedOnScan = set;
            // The name frame the drop stored is the one the scan shows and the exam paper's
            // header that the exports read; the pupil is selected.
            const PageRef front = set.pages.first();
            const Project& p = doc.project();
            ASSERT_TRUE(p.manualNameRegions && p.manualNameRegions->contains(front));
            // The same rectangle has to come back exactly from the exam paper's header and from
            // the canvas. Were one of them to use a frame of its own, the scan would show
            // something else than the exports read.
            const QRectF stored = p.manualNameRegions->value(front);
            EXPECT_EQ(ExamPaperAnnotations::header(front, p)->name, stored);
            EXPECT_TRUE(waitUntil([&] {
                ScanScrollView* canvas = assignCanvas(content);
                return canvas && canvas->examHeader(front) && canvas->examHeader(front)->name == stored;
            }, 3000));
            EXPECT_EQ(content->controller().state().studentID, named(p, set.pupil)->id);
            shot(w, "naam-op-scan");
            note(QStringLiteral("%1 given by a drop on the name field of the scan: the name frame (%2, %3, %4 x %5) is "
                                "the one shown and read")
                     .arg(set.pupil)
                     .arg(stored.x(), 0, 'f', 3)
                     .arg(stored.y(), 0, 'f', 3)
                     .arg(stored.width(), 0, 'f', 3)
                     .arg(stored.height(), 0, 'f', 3));
        }
    }
    // If the machine and its proposals had settled every set, the drop on the scan would not have
    // been tried at all. The test asks for at least one such set rather than pass without it.
    ASSERT_TRUE(droppedOnScan) << "no set was left to give by hand";
    // Every page shows on the scan the header frames the exam paper gives it: all three on each
    // sheet's front, the recognised ones on a second sheet (looked at, no teacher action).
    {
        // One list for each set, in the order of writing, so that the check can tell the front of
        // a sheet from its second page.
        QList<QList<PageRef>> pages;
        for (const TruthSet& set : sets)
            pages << set.pages;
        int framed = 0;
        EXPECT_TRUE(examHeadersShown(content, doc, pages, framed));
        note(QStringLiteral("header frames on the scan: %1 of %2 pages (every sheet's front with its three frames; the "
                            "second sheets where recognition read a header)")
                 .arg(framed)
                 .arg(doc.project().allPages().size()));
    }
    // Every pupil holds the pages of the truth's set, in the order they wrote them.
    for (const TruthSet& set : sets) {
        const Student* s = named(doc.project(), set.pupil);
        ASSERT_TRUE(s);
        // First the pages regardless of order, then the order itself. When only the second check
        // fails, the right pages are there but in the wrong sequence.
        EXPECT_EQ(QSet<PageRef>(s->pages.cbegin(), s->pages.cend()), QSet<PageRef>(set.pages.cbegin(), set.pages.cend()))
            << set.pupil.toStdString();
        EXPECT_EQ(doc.derived().linking().orderedPages(*s), set.pages) << set.pupil.toStdString();
    }
    // Read before the key round below, which runs in the same stage, so that the figure stands for
    // settling the names and nothing else.
    const int assignActions = actionsByStage.value("toewijzen");
    note(QStringLiteral("the teacher settled the names with %1 actions: %2 proposal(s) accepted, %3 rejected, %4 set(s) "
                        "given by hand")
             .arg(assignActions)
             .arg(accepted)
             .arg(rejected)
             .arg(byHand));
    EXPECT_TRUE(keyRound(w, content));
    shotInBoth(w, "toewijzen-klaar");

    // ---- "Opgaven herkennen": the question pass over every page, from the link step's menu.
    setStage("opgaven herkennen");
    ASSERT_TRUE(trigger(w, "step.linking"));
    // The step counts as reached when both the step and its pane are there; the menu on the next
    // lines belongs to that pane.
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::linking && linkPaneOf(content) && linkPaneOf(content)->isVisible(); }));
    QElapsedTimer questionsClock;
    questionsClock.start();
    // The title is compared as text, so the typographic apostrophe in it has to be the same as in
    // the menu.
    ASSERT_TRUE(chooseRecognitionItem(content, linkPaneOf(content)->recognitionRow(), QStringLiteral("Alle scanpagina’s")));
    ASSERT_TRUE(waitForRecognition(content, 600000)) << "the question pass did not end";
    const double questionsSeconds = questionsClock.elapsed() / 1000.0;
    shot(w, "opgaven-herkend");
    // Read once here and used for every score of the questions: right after the pass, during the
    // teacher's round and after it.
    const QList<TruthAnswer> answers = own([&] { return truthAnswers(classFolder + "/truth.json"); });
    // Scored before the teacher touches anything. The same function scores again after the round,
    // so the two results can be laid side by side.
    const StartScore questions = own([&] { return scoreStarts(doc.project(), answers, scanID); });
    note(QStringLiteral("questions (%1 s): of %2 answers begun %3 placed right (%4 placed in all: %5 linked, %6 proposed), "
                        "%7 wrong (%8 of them linked), %9 not at all; %10 placed for a question not made")
             .arg(questionsSeconds, 0, 'f', 1)
             .arg(questions.attempted)
             .arg(questions.right)
             .arg(questions.linked + questions.proposed)
             .arg(questions.linked)
             .arg(questions.proposed)
             .arg(questions.wrong)
             .arg(questions.wrongLinked)
             .arg(questions.unplaced)
             .arg(questions.unattemptedPlaced));

    // The same pass framed every question on the test and on the worked solutions, and the answers
    // it placed end below where they start (on the start's page, where it found the end).
    for (const Question& q : doc.project().questions)
        for (const InputKind kind : {InputKind::exercise, InputKind::solution})
            EXPECT_EQ(q.referenceFrameOrigin(kind), Question::ReferenceFrameOrigin::automatic)
                << q.number.toStdString() << (kind == InputKind::exercise ? " toets.pdf" : " uitwerkingen.pdf");
    int endsBelow = 0, endsAbove = 0;
    for (const TruthAnswer& a : answers) {
        const Student* s = named(doc.project(), a.pupil);
        // Answers the machine did not place are passed over here: without a start there is nothing
        // to compare an end with.
        const auto placed = s ? placedStart(doc.project(), *s, a.label) : std::nullopt;
        if (!placed)
            continue;
        const PageAnalysis analysis = doc.project().ocr.value(placed->page);
        // A proposed end goes before a recognised one, and -1 stands for neither. A page without
        // an analysis gives empty maps and so ends at -1 as well.
        const auto end = analysis.proposedQuestionEnds.value_or(QMap<QString, double>())
                             .value(a.label, analysis.recognizedQuestionEnds.value_or(QMap<QString, double>()).value(a.label, -1));
        // Positions grow downwards. With a start whose top is at 0.40, an end at 0.62 counts as
        // below and one at 0.30 as above. An answer without an end is in neither counter.
        if (end >= 0)
            ++(end > placed->anchor.top() ? endsBelow : endsAbove);
    }
    note(QStringLiteral("answer ends: %1 below their start, %2 above").arg(endsBelow).arg(endsAbove));
    // At least one end must have been found, otherwise the zero asked for on the next line would
    // hold without having tested anything.
    EXPECT_GT(endsBelow, 0);
    EXPECT_EQ(endsAbove, 0);

    // ---- The teacher goes through what the machine placed: a right proposal accepted, a wrong
    // one rejected, a wrong link broken; what is missing stays for later.
    setStage("voorstellen");
    // The centre of the placed start has to lie in the truth's band, made 0.01 of the page larger
    // on each side. A band from 0.30 to 0.35 thus accepts centres from 0.29 to 0.36. The page must
    // be the same too, and a start for a question the pupil did not make is not right wherever it
    // stands.
    const auto isRight = [&](const PlacedStart& placed, const TruthAnswer& a) {
        const QRectF band = a.band.adjusted(-0.01, -0.01, 0.01, 0.01);
        return a.attempted && placed.page == PageRef{scanID, a.pageIndex} && band.contains(placed.anchor.center());
    };
    // Returns only when the controller has this pupil and this question selected. The "c" key and
    // the proposal bar both work on the selection, so acting sooner would hit the answer chosen
    // before.
    const auto clickQuestionRow = [&](const QUuid& id, const QString& label) {
        LinkStepPane* link = linkPaneOf(content);
        if (!link)
            return false;
        const QString key = LinkStepListRows::key(StudentQuestionRow{id, label});
        const QRect rect = link->questionList()->revealedRect(key);
        if (rect.isEmpty())
            return false;
        QTest::mouseClick(link->questionList()->viewport(), Qt::LeftButton, {}, rect.center());
        count();
        return waitUntil([&] {
            return content->controller().state().studentID == id && content->controller().state().questionNumber == label;
        }, 3000);
    };
    int questionsAccepted = 0, questionsRejected = 0, linksBroken = 0;
    for (const TruthAnswer& a : answers) {
        const Student* s = named(doc.project(), a.pupil);
        ASSERT_TRUE(s);
        // Asked per answer and not once for the whole list, since each decision the teacher makes
        // changes the project.
        const auto placed = placedStart(doc.project(), *s, a.label);
        if (!placed)
            continue;
        // Copied, because the pointer leads into the project's list and the steps below change the
        // project.
        const QUuid id = s->id;
        const bool right = isRight(*placed, a);
        // A correct link costs the teacher nothing; a correct proposal still has to be accepted.
        if (placed->linked && right)
            continue;
        ASSERT_TRUE(clickQuestionRow(id, a.label)) << a.pupil.toStdString() << " " << a.label.toStdString();
        if (placed->linked) {
            // "c" breaks the selected question's link.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host, Qt::Key_C);
            count();
            // The break has to show in the derived ranges, which is where the window reads its
            // links from, and not just in what the list displays.
            EXPECT_TRUE(waitUntil([&] { return !doc.derived().linking().ranges(*named(doc.project(), a.pupil)).linkedRange(a.label); }, 2000))
                << a.pupil.toStdString() << " " << a.label.toStdString();
            ++linksBroken;
            continue;
        }
        LinkStepPane* link = linkPaneOf(content);
        ASSERT_TRUE(link);
        // A placed start for which no bar appears is printed and left as it is. Should such a
        // start be wrong, the score after the loop still finds it.
        if (!waitUntil([&] { return linkPaneOf(content)->proposalBar()->isVisible(); }, 3000)) {
            std::printf("[road-assisted]   %s %s: no proposal shown\n", qPrintable(a.pupil), qPrintable(a.label));
            continue;
        }
        if (questionsAccepted == 0 && right)
            shot(w, "opgavevoorstel");
        ASSERT_TRUE(clickButton(right ? linkPaneOf(content)->acceptButton() : linkPaneOf(content)->rejectButton()));
        const auto linkedNow = [&] { return doc.derived().linking().ranges(*named(doc.project(), a.pupil)).linkedRange(a.label).has_value(); };
        if (right) {
            EXPECT_TRUE(waitUntil(linkedNow, 2000)) << a.pupil.toStdString() << " " << a.label.toStdString();
            ++questionsAccepted;
        } else {
            // A rejected proposal must leave no start at all for this answer, and the next check
            // makes sure that it did not become a link instead.
            EXPECT_TRUE(waitUntil([&] { return !placedStart(doc.project(), *named(doc.project(), a.pupil), a.label); }, 2000))
                << a.pupil.toStdString() << " " << a.label.toStdString();
            EXPECT_FALSE(linkedNow());
            ++questionsRejected;
        }
    }
    // After the round nothing wrong may be left. Right answers that were not placed do not fail
    // here; they appear in the report as left to link by hand.
    const StartScore reviewed = own([&] { return scoreStarts(doc.project(), answers, scanID); });
    EXPECT_EQ(reviewed.wrong, 0);
    note(QStringLiteral("the teacher went through the questions with %1 actions: %2 proposal(s) accepted, %3 rejected, "
                        "%4 wrong link(s) broken; %5 answers are linked, %6 left to link by hand")
             .arg(actionsByStage.value("voorstellen"))
             .arg(questionsAccepted)
             .arg(questionsRejected)
             .arg(linksBroken)
             .arg(reviewed.linked)
             .arg(reviewed.attempted - reviewed.linked));
    EXPECT_TRUE(keyRound(w, content));
    shotInBoth(w, "opgaven-nagelopen");

    // ---- A few answers graded on the scan, as on the first road: for two pupils question 1
    // deductively (one cross) and 2a additively (two ticks). Their answers are linked by hand
    // where the machine left them.
    setStage("nakijken");
    // Takes the first two pupils, in the truth's order, who wrote an answer to both questions, so
    // the same two are graded in each run on the same class.
    QStringList twoPupils;
    for (const TruthSet& set : sets) {
        const QMap<QString, WrittenAnswer> written = answersOf(t, set.pupil);
        if (twoPupils.size() < 2 && written.contains("1") && written.contains("2a"))
            twoPupils << set.pupil;
    }
    ASSERT_EQ(twoPupils.size(), 2);
    int linkedByHand = 0;
    for (const QString& name : twoPupils) {
        const QMap<QString, WrittenAnswer> written = answersOf(t, name);
        for (const QString& label : {QStringLiteral("1"), QStringLiteral("2a")})
            if (!doc.derived().linking().ranges(*named(doc.project(), name)).linkedRange(label)) {
                // The marks can be set only on an answer with a linked range, so a missing link is
                // made here from the truth's place for that answer.
                EXPECT_TRUE(linkByHand(content, doc, name, label, written[label], scanID)) << name.toStdString() << " " << label.toStdString();
                ++linkedByHand;
            }
    }
    ASSERT_TRUE(trigger(w, "step.marking"));
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::marking && dynamic_cast<GradingStepPane*>(content->workspace()); }));
    auto* grading = dynamic_cast<GradingStepPane*>(content->workspace());
    ASSERT_TRUE(grading);
    // Where each mark was put, in units of its page. The list is used again after the export, to
    // look at the same spots in the pdf.
    struct Placed {
        QString pupil, question;
        PageRef page;
        QPointF at;
    };
    QList<Placed> placedMarks;
    for (const QString& name : twoPupils) {
        const QUuid id = named(doc.project(), name)->id;
        const QMap<QString, WrittenAnswer> written = answersOf(t, name);
        // The workbook's points of the answer go first ("c"), then the marks give the new score.
        const auto resetAnswer = [&](const QString& question) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : host, Qt::Key_C);
            count();
            // The score has to disappear from the map altogether. An entry of 0 would be a score
            // too, and the marks are meant to start from an answer without one.
            return waitUntil([&] { return !named(doc.project(), name)->scores.contains(question); }, 2000);
        };
        ASSERT_TRUE(chooseAnswer(content, grading, id, "1")) << name.toStdString();
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        EXPECT_TRUE(resetAnswer("1")) << name.toStdString();
        const WrittenAnswer one = written["1"];
        // The cross goes on the middle of the first written line. When the truth gives no usable
        // line, one without width or height, the middle of the whole answer is taken.
        const QPointF crossAt(one.firstLine.isValid() ? one.firstLine.center() : one.rect.center());
        ASSERT_TRUE(clickOnScan(grading, PageRef{scanID, one.page}, crossAt));
        placedMarks << Placed{name, "1", PageRef{scanID, one.page}, crossAt};
        ASSERT_TRUE(chooseAnswer(content, grading, id, "2a")) << name.toStdString();
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc));
        EXPECT_TRUE(resetAnswer("2a")) << name.toStdString();
        // Switched on after the answer has been chosen and emptied, so the two ticks that follow
        // add up from nothing.
        ASSERT_TRUE(trigger(w, "additive"));
        const WrittenAnswer two = written["2a"];
        // One tick at 30% and one at 70% of the answer's height. For an answer 0.10 high around
        // 0.50 that is 0.48 and 0.52, far enough apart for the second click to set a mark of its
        // own.
        for (const double dy : {-0.2, 0.2}) {
            const QPointF at(two.rect.center().x(), two.rect.center().y() + dy * two.rect.height());
            ASSERT_TRUE(clickOnScan(grading, PageRef{scanID, two.page}, at));
            placedMarks << Placed{name, "2a", PageRef{scanID, two.page}, at};
        }
        const Student* graded = named(doc.project(), name);
        EXPECT_EQ(graded->scores.value("1"), 2) << name.toStdString(); // 3 points, one cross
        EXPECT_EQ(graded->scores.value("2a"), 2) << name.toStdString();
        // The marks' new totals and grade on the scan, and the worked solutions beside it.
        EXPECT_TRUE(gradeScanShowsTheProject(content, grading, doc)) << name.toStdString();
        EXPECT_TRUE(splitShowsTheReference(w, content, grading, doc)) << name.toStdString();
        if (name == twoPupils.first())
            shotInBoth(w, "nakijken-1");
        else
            shot(w, "nakijken-2");
    }
    EXPECT_TRUE(keyRound(w, content));

    // ---- The results, and "Opmerkingen genereren" in the comment list beside them. The step
    // changes while a comment typed on the last tick is still open: it is kept.
    setStage("opmerkingen");
    ASSERT_FALSE(placedMarks.isEmpty());
    // The last mark is the lower tick of the second pupil's 2a. That answer is selected again,
    // since the comment is typed on that very mark.
    ASSERT_TRUE(chooseAnswer(content, grading, named(doc.project(), placedMarks.last().pupil)->id, placedMarks.last().question));
    EXPECT_TRUE(commentLeftOpenIsKept(w, content, grading, doc, placedMarks.last().page, placedMarks.last().at,
                                      QStringLiteral("Netjes uitgewerkt"), WorkStep::analysis));
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::analysis; }));
    // Only the picker in sight is clicked. The button's rectangle is asked from the picker by the
    // mode's number, so its place in the row is not fixed here.
    for (auto* picker : content->workspaceToolbar()->findChildren<ToolbarModePicker*>(QStringLiteral("analysis-mode")))
        if (picker->isVisible()) {
            QTest::mouseClick(picker, Qt::LeftButton, {}, picker->buttonRect(int(AnalysisWorkspaceMode::statistics)).center().toPoint());
            count();
        }
    AnalysisFeedbackSidebarView* comments = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Set again at each look, to null when the workspace has no such view yet, so that a
        // pointer from an earlier workspace is not kept.
        comments = content->workspace() ? content->workspace()->findChild<AnalysisFeedbackSidebarView*>() : nullptr;
        return comments && comments->isVisible();
    }, 5000));
    shotInBoth(w, "resultaten");
    ASSERT_TRUE(clickButton(comments->bottomButton()));
    // The watch is off while the test waits for the run to begin and on again while the run goes,
    // so the stalls in the report are those of the generating itself.
    stalls.pause();
    EXPECT_TRUE(waitUntil([&] { return content->controller().work().feedback().isRunning(); }, 3000));
    stalls.resume();
    ASSERT_TRUE(waitUntil([&] { return !content->controller().work().feedback().isRunning(); }, 300000));
    // Every pupil with points gets a proposal, except those whose comment came with the workbook.
    int commented = 0, kept = 0;
    for (const Student& s : doc.project().students) {
        // A confirmed comment must be left alone: the pupil may not get a proposal beside it. The
        // others must get one, and it has to begin with the part of the name before the first
        // space.
        if (s.confirmedGeneralComment()) {
            ++kept;
            EXPECT_FALSE(s.generalCommentProposal) << s.name.toStdString();
        } else if (s.generalCommentProposal) {
            ++commented;
            EXPECT_TRUE(s.generalCommentProposal->startsWith(s.name.section(' ', 0, 0))) << s.generalCommentProposal->toStdString();
        } else {
            ADD_FAILURE() << s.name.toStdString() << " has points but no comment";
        }
    }
    note(QStringLiteral("comments: %1 proposed from the rules without a model; %2 pupils keep the comment of the workbook")
             .arg(commented)
             .arg(kept));
    EXPECT_TRUE(keyRound(w, content));
    shot(w, "opmerkingen");

    // ---- Saved, so that the footers name the project.
    setStage("bewaren");
    const QString projectPath = dir.filePath("Wiskunde 4B.zervik");
    presenter.savePath = projectPath;
    ASSERT_TRUE(trigger(w, "save"));
    count(); // the file in the save panel
    // Both conditions are needed: the file can exist while the save is still going on, and only
    // the cleared edit flag says that the document counts as saved.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(projectPath) && !doc.isEdited(); }, 60000));
    // The size of the saved file is one of the two terms of the memory bound printed at the end.
    const qint64 projectBytes = QFileInfo(projectPath).size();

    // ---- The corrected A4 export. The A3 overprint is only for booklet scans.
    setStage("pdf-export");
    {
        // Looked at before the A4 export, while all scans in the project are plain A4 pages. The
        // reason shown in the menu goes into the report.
        const auto [enabled, reason] = exportItem(w, QStringLiteral("A3-overdruk exporteren…"));
        EXPECT_FALSE(enabled);
        note(QStringLiteral("\"A3-overdruk exporteren…\" on A4 scans: %1 (%2)").arg(enabled ? "on" : "off", reason));
    }
    const QString pdfPath = dir.filePath("Nagekeken leerlingwerk.pdf");
    ASSERT_TRUE(exportThroughSavePanel(w, QStringLiteral("Leerlingwerk als A4-pdf exporteren…"), pdfPath, 120000));
    shot(w, "pdf-export");

    // ---- The workbook.
    setStage("excel-export");
    const QString xlsxPath = dir.filePath("Toetspunten.xlsx");
    ASSERT_TRUE(exportThroughSavePanel(w, QStringLiteral("Excel exporteren…"), xlsxPath, 60000));
    shot(w, "excel-export");

    // ---- The discussion step, the last of the window's steps.
    setStage("bespreken");
    if (clickStepTab(w, content, WorkStep::discussion))
        shotInBoth(w, "bespreken");
    else
        ADD_FAILURE() << "the discussion step did not open";
    // From here on the test does only its own work, so the watch is not resumed. The peak is noted
    // once more before it is read, to take in the memory at the end of the last stage.
    stalls.pause();
    stalls.notePeak();
    const qint64 peak = stalls.peak();
    // A copy of the project as it was exported. Everything below is compared with this copy and
    // not with the open document.
    const Project worked = doc.project();
    // QFile::copy does not overwrite, so the pdf of an earlier run has to go first or it would
    // stay in the output folder.
    QFile::remove(folder + "/TeachersRoadAssisted-export.pdf");
    QFile::copy(pdfPath, folder + "/TeachersRoadAssisted-export.pdf");

    // ---- The export read back: the marks where they were placed; on each pupil's first page the
    // total in the total frame and the grade in the printed grade box; a footer on every page.
    const pdf::Document exported = pdf::Document::open(fileBytes(pdfPath));
    const pdf::Document original = pdf::Document::open(fileBytes(classFolder + "/scans-a4.pdf"));
    ASSERT_TRUE(exported.isValid());
    ASSERT_EQ(exported.pageCount(), 48);
    // Both through Poppler, so that only what the export added differs (the scans' own pages are
    // drawn from their images).
    const auto drawn = [](const pdf::Document& document, qint64 index) {
        // An A4 page at one pixel per point. Both documents are drawn at this same size, so a unit
        // rectangle covers the same pixels in both and can be compared directly.
        const QSize pixels(595, 842);
        return document.page(int(index))->renderedByPoppler(pixels, QRect(QPoint(0, 0), pixels));
    };
    for (const Placed& p : placedMarks) {
        const QImage after = drawn(exported, p.page.pageIndex);
        const QImage before = drawn(original, p.page.pageIndex);
        // Looks at a window of 0.04 by 0.03 around the mark, about 24 by 25 pixels at this size.
        // More than 15 of them must differ from the scan, which asks for a visible mark there and
        // not for its exact shape.
        EXPECT_GT(changedPixels(before, after, QRectF(p.at.x() - 0.02, p.at.y() - 0.015, 0.04, 0.03)), 15)
            << p.pupil.toStdString() << " " << p.question.toStdString();
    }
    // One list of words for each page. Without the program the list is empty, and the size checks
    // below then skip the comparisons of text while those of pixels go on.
    const QList<QList<PdfWord>> words = pdfWords(pdfPath);
    if (words.isEmpty())
        std::printf("[road-assisted] pdftotext is not installed: the export's texts are not read\n");
    // The frames of the generic exam paper a new project starts with, in millimetres of an A4 half:
    // total (138, 20, 25, 10), grade (172, 20, 20, 10). Where the printed grade box of the class's
    // answer sheet was recognised on a page, the grade goes into that box instead, also on a
    // second sheet that carries one.
    const QRectF totalFrame(138.0 / 210, 20.0 / 297, 25.0 / 210, 10.0 / 297);
    // Written as parts of the page. The grade frame comes to about x 0.819, y 0.067, width 0.095
    // and height 0.034.
    const QRectF gradeFrame(172.0 / 210, 20.0 / 297, 20.0 / 210, 10.0 / 297);
    EXPECT_TRUE(worked.examPaper.has_value());
    // The lowest twentieth of the page, from about 282 mm down, without a small strip at both
    // sides.
    const QRectF footerBand(0.02, 0.95, 0.96, 0.05);
    int totalsShown = 0, gradesShown = 0, footersRight = 0, inPrintedBox = 0, onSecondSheet = 0;
    for (const TruthSet& set : sets) {
        const Student* s = named(worked, set.pupil);
        ASSERT_TRUE(s);
        double points = 0;
        bool complete = true;
        for (const Question& q : worked.questions) {
            // A question without awarded points leaves the total a plain sum of the rest but marks
            // the pupil as incomplete. That decides below whether a grade may be printed.
            if (const std::optional<qint64> awarded = s->awardedPoints(q.number))
                points += *awarded;
            else
                complete = false;
        }
        // The grade runs from 1 to 10 over the 24 points of the test, rounded to a tenth. With 15
        // points it is 1 + 135 / 24 = 6.625, which gives 6.6; with 0 points it is 1 and with 24 it
        // is 10. The points are a double, so the division keeps its fraction.
        const double grade = std::round((1 + 9 * points / 24) * 10) / 10;
        const QString total = QStringLiteral("%1/24").arg(points);
        // Page numbers within the scan are enough to tell the sheets apart, because this project
        // holds a single scan.
        const qint64 front = set.pages.first().pageIndex, back = set.pages.last().pageIndex;
        const QList<ExamPaperAnnotation> values =
            ExamPaperAnnotations::labels(*s, worked, QSet<PageRef>(set.pages.cbegin(), set.pages.cend()), false);
        // The front carries the total and, with every question's points, the grade; the second
        // sheet never a total, and a grade only in a recognised box.
        const auto on = [&](qint64 page, ExamPaperAnnotationKind kind) {
            // The end of the list stands for "no such value on this page". The checks below use it
            // both to demand a value and to rule one out.
            return std::find_if(values.cbegin(), values.cend(), [&](const ExamPaperAnnotation& a) {
                return a.page.pageIndex == page && a.kind == kind;
            });
        };
        const auto frontTotal = on(front, ExamPaperAnnotationKind::total), frontGrade = on(front, ExamPaperAnnotationKind::grade);
        EXPECT_NE(frontTotal, values.cend()) << set.pupil.toStdString();
        EXPECT_EQ(on(back, ExamPaperAnnotationKind::total), values.cend()) << set.pupil.toStdString();
        // Works in both directions: a complete pupil must have a grade on the front, and an
        // incomplete one must not.
        EXPECT_EQ(frontGrade != values.cend(), complete) << set.pupil.toStdString();
        if (frontTotal != values.cend())
            EXPECT_TRUE(near(frontTotal->box, totalFrame)) << set.pupil.toStdString();
        for (const ExamPaperAnnotation& a : values) {
            // A grade that is not in the generic frame must have gone to the recognised box; the
            // report says how often that happened.
            if (a.kind == ExamPaperAnnotationKind::grade && !near(a.box, gradeFrame))
                ++inPrintedBox;
            if (a.kind == ExamPaperAnnotationKind::grade && a.page.pageIndex == back) {
                ++onSecondSheet;
                EXPECT_FALSE(near(a.box, gradeFrame)) << set.pupil.toStdString() << ": a grade in the generic frame of a second sheet";
            }
            const QImage after = drawn(exported, a.page.pageIndex);
            const QImage before = drawn(original, a.page.pageIndex);
            // Each value the project says it prints has to be visible in the export, at the place
            // the project names. This check needs no program for reading text.
            EXPECT_GT(changedPixels(before, after, a.box), 10) << set.pupil.toStdString() << " " << a.text.toStdString();
            if (words.size() == 48)
                EXPECT_EQ(wordsIn(words[a.page.pageIndex], a.box.adjusted(-0.01, -0.01, 0.01, 0.01)), a.text)
                    << set.pupil.toStdString();
        }
        // What follows compares texts, so it needs the words of all 48 pages.
        if (words.size() != 48)
            continue;
        const QString totalText = frontTotal == values.cend() ? QString() : frontTotal->text;
        EXPECT_EQ(totalText, total) << set.pupil.toStdString();
        // A comparison counts as 0 or 1, so the counter grows only for a total that is right.
        totalsShown += totalText == total;
        const QString gradeText = frontGrade == values.cend() ? QString() : frontGrade->text;
        if (complete) {
            EXPECT_EQ(gradeText, dutchGrade(grade)) << set.pupil.toStdString();
            gradesShown += gradeText == dutchGrade(grade);
        } else {
            // An incomplete pupil's grade frame has to be empty on the front page itself, not just
            // missing from the list of values.
            EXPECT_EQ(wordsIn(words[front], gradeFrame), QString()) << set.pupil.toStdString() << ": a grade without every question's points";
        }
        // The grade printed for the pupils whose points the workbook held is the truth's.
        const QJsonArray pupils = t["pupils"].toArray();
        const auto truthPupil = std::find_if(pupils.cbegin(), pupils.cend(),
                                             [&](const QJsonValue& v) { return v["name"].toString() == set.pupil; });
        // The two pupils graded on the scan are left out: their marks replaced points from the
        // workbook, so the truth's grade no longer belongs to them. Incomplete pupils have no
        // final grade to compare.
        if (complete && !twoPupils.contains(set.pupil) && truthPupil != pupils.cend())
            EXPECT_DOUBLE_EQ(grade, truthPupil->toObject()["grade"].toDouble()) << set.pupil.toStdString();
        for (qsizetype k = 0; k < set.pages.size(); ++k) {
            // The footer repeats the same total and provisional grade on each of the pupil's
            // pages, also where the header has no grade. Its grade keeps one decimal throughout: a
            // 10 reads "10,0" here and "10" in the box. The page number counts within the pupil's
            // own set, from 1.
            const QString footer = wordsIn(words[set.pages[k].pageIndex], footerBand);
            const QString expected = QStringLiteral("%1 | %2 | pagina %3/%4 | scorepunten %5 | cijfer %6 (voorlopig)")
                                         .arg(set.pupil, worked.className.value_or(QStringLiteral("Klas")))
                                         .arg(k + 1)
                                         .arg(set.pages.size())
                                         .arg(total, QString::number(grade, 'f', 1).replace(u'.', u','));
            // The beginning and the end are compared separately, so anything the footer may have
            // between the grade and the project name is left open.
            EXPECT_TRUE(footer.startsWith(expected)) << footer.toStdString() << "\n  expected " << expected.toStdString();
            EXPECT_TRUE(footer.endsWith(QStringLiteral("| Wiskunde 4B"))) << footer.toStdString();
            footersRight += footer.startsWith(expected) && footer.endsWith(QStringLiteral("| Wiskunde 4B"));
        }
    }
    note(QStringLiteral("A4 export: %1 of 24 totals and %2 grades (of the pupils with every question's points) on the "
                        "pupils' first sheets; %3 grade(s) in the recognised printed grade box rather than the generic "
                        "frame, %4 of them on a second sheet; %5 of 48 footers as expected")
             .arg(totalsShown)
             .arg(gradesShown)
             .arg(inPrintedBox)
             .arg(onSecondSheet)
             .arg(footersRight));

    // ---- The workbook: the points of every pupil as the project holds them, totals recomputed
    // by LibreOffice.
    if (hasSpreadsheetProgram()) {
        // The exported file is computed by the spreadsheet program first, so the total column is
        // compared as a result and not as a formula.
        const auto sheet = computedSheet(fileBytes(xlsxPath));
        ASSERT_TRUE(sheet);
        const QJsonObject columns = t["workbook"]["question_columns"].toObject();
        // Turns a column letter into an index from 0: A is 0, D is 3. It reads a single letter, so
        // the truth's columns have to lie between A and Z.
        const auto column = [](const QString& letter) { return int(letter.at(0).unicode() - u'A'); };
        const int totalColumn = column(t["workbook"]["total_column"].toString());
        for (const QJsonValue& pupil : t["pupils"].toArray()) {
            // The truth counts rows from 1 as a spreadsheet does, and the list starts at 0.
            const int row = pupil["workbook_row"].toInt() - 1;
            ASSERT_LT(row, sheet->size());
            const QStringList cells = sheet->at(row);
            ASSERT_GT(cells.size(), totalColumn);
            const Student* s = named(worked, pupil["name"].toString());
            ASSERT_TRUE(s);
            double sum = 0;
            for (auto it = columns.begin(); it != columns.end(); ++it) {
                const QString cell = cells[column(it.value().toString())];
                // Every question cell goes into the sum, and an empty one counts as 0. The
                // comparison with the project is made only for questions that have a score,
                // because a missing score has no number to compare with.
                sum += cell.toDouble();
                if (s->scores.contains(it.key()))
                    EXPECT_EQ(cell.toDouble(), s->scores.value(it.key())) << s->name.toStdString() << " " << it.key().toStdString();
            }
            // Compares the computed total with the cells beside it, so a formula that left out a
            // column would show here even if each score is right.
            EXPECT_DOUBLE_EQ(cells[totalColumn].toDouble(), sum) << s->name.toStdString();
        }
    } else {
        std::printf("[road-assisted] soffice is not installed: the workbook is not recomputed\n");
    }

    // ---- What the road cost the teacher, against the first road.
    {
        QFile first(folder + "/TeachersRoad-actions.txt");
        // The file holds the number of actions, a space and then the split by stage, which is how
        // the note below takes it apart. Without the file the report says that the first road was
        // not measured.
        const QString firstRoad = first.open(QIODevice::ReadOnly) ? QString::fromUtf8(first.readAll()).trimmed() : QString();
        note(QStringLiteral("teacher actions: %1 (%2)").arg(actions).arg(actionsLine()));
        note(QStringLiteral("the first road, by hand: %1")
                 .arg(firstRoad.isEmpty() ? QStringLiteral("not measured in this output folder (run TeachersRoad.* first)")
                                          : firstRoad.section(u' ', 0, 0) + QStringLiteral(" actions (") +
                                                firstRoad.section(u' ', 1) + u')'));
        // An estimate for the report, with two drags for each of the 24 sets. The answers linked
        // by the machine and the teacher's round are added to those linked by hand while grading.
        note(QStringLiteral("by hand this road would have needed %1 drags to assign the 24 sets and 2 actions per answer "
                            "linked (%2 answers linked here)")
                 .arg(24 + 24)
                 .arg(reviewed.linked + linkedByHand));
    }
    // Separates the stalls during recognition from those of the whole road, because the passes run
    // in the background and the window should stay usable meanwhile.
    note(QStringLiteral("worst UI-thread stall while recognition ran: %1 ms (%2 above 100 ms); over the whole road: %3 ms "
                        "(%4); stalls above 100 ms: %5")
             .arg(stalls.worstWhileRecognising())
             .arg(stalls.overWhileRecognising(100))
             .arg(stalls.worst())
             .arg(stalls.worstStage())
             .arg(stalls.over(100)));
    for (const QString& line : stalls.stallsByStage())
        note(QStringLiteral("  stalls in ") + line);
    // The stage name has to be the one given to setStage at the start of this test, or the peak of
    // another stage, or none, would be read.
    const qint64 emptyWindow = stalls.peakOf(QStringLiteral("nieuw project"));
    const double cacheLimit = double(ScanPageSizeCache::recentImagesCostLimit);
    // The memory of the empty window is taken off first, so that what remains is due to the class.
    // The bound is only printed beside it, not asserted. For a project file of 20 MB it would be
    // 60 MB plus the limit of the cache.
    note(QStringLiteral("peak memory: %1 MB (%2 MB at the start, %3 MB with the empty window), so %4 MB for the class: "
                        "the bound is 3 x the %5 MB project file plus the %6 MB page-image cache = %7 MB")
             .arg(double(peak) / 1e6, 0, 'f', 1)
             .arg(double(residentAtStart) / 1e6, 0, 'f', 1)
             .arg(double(emptyWindow) / 1e6, 0, 'f', 1)
             .arg(double(peak - emptyWindow) / 1e6, 0, 'f', 1)
             .arg(double(projectBytes) / 1e6, 0, 'f', 1)
             .arg(cacheLimit / 1e6, 0, 'f', 1)
             .arg((3.0 * double(projectBytes) + cacheLimit) / 1e6, 0, 'f', 1));
    note(QStringLiteral("the page-image cache held at most %1 MB").arg(double(stalls.mostCachedImageBytes()) / 1e6, 0, 'f', 1));
    for (const QString& line : stalls.peaksByStage())
        note(QStringLiteral("  peak in ") + line);
    // Written last, so that the file holds every line noted on this road.
    writeReport("TeachersRoadAssisted-report.txt");
}

// The mean difference of two grey images of one size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
    // A failed or ill-sized picture gets the greatest difference there is. It then fails the
    // caller's limit instead of passing as equal.
    if (x.size() != y.size() || x.isNull())
        return 255;
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        // Taken row by row, because QImage may pad the end of a row; the bytes of a picture do not
        // have to follow one another without gaps.
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(int(p[col]) - int(q[col]));
    }
    // The count of pixels is computed as a double, so a large picture cannot overflow an int. Two
    // equal pictures give 0, and black against white gives 255.
    return sum / (double(x.width()) * x.height());
}

// The second road has a window and a project of its own and takes nothing from the first. It
// checks the split of the folded sheets, follows the names through to the pupils, and reads the
// overprint back. No answer is linked or marked here, so the points on the overprint are those
// that came with the workbook.
TEST_F(TeachersRoadAssisted, TheA3BookletsSplitNamedAndOverprinted)
{
    const QJsonObject t = truth();
    ASSERT_FALSE(t.isEmpty());
    stalls.start();
    // A prefix of its own keeps these pictures from replacing those of the A4 road.
    shotPrefix = QStringLiteral("TeachersRoadAssisted-A3");
    setStage("nieuw project");
    ProjectMainWindow* w = newProject();
    ASSERT_TRUE(w);
    WindowTabHost* host = hostOf(w);
    host->resize(1400, 860);
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    ContentView* content = w->content();
    ProjectDocument& doc = w->document();
    stalls.recognitionRuns = [view = QPointer<ContentView>(content)] {
        return view && view->controller().work().recognition().isRunning();
    };

    setStage("klas en opgaven");
    panels.importPaths = {classFolder + "/leerlingen.xlsx"};
    ASSERT_TRUE(chooseImport(w, "Excel importeren"));
    ASSERT_TRUE(waitUntil([&] { return doc.project().students.size() == 24; }, 20000));

    // ---- The booklet scan: 12 A3 spreads become 24 logical A4 pages, four per folded sheet.
    setStage("import");
    panels.importPaths = {classFolder + "/scans-a3-booklet.pdf"};
    bool chosen = false;
    ASSERT_TRUE(waitUntil([&] { return chosen || (chosen = chooseImport(w, "Leerlingwerk importeren")); }, 5000));
    // Two logical pages come out of each spread, so 12 spreads give 24. Splitting takes longer
    // than a plain import, hence the longer wait.
    ASSERT_TRUE(waitUntil([&] { return doc.project().scans.size() == 1 && doc.project().allPages().size() == 24; }, 60000));
    shotInBoth(w, "import");
    const ScanFile scan = doc.project().scans.first();
    ASSERT_TRUE(scan.bookletPageGroups);
    // Six folded sheets of four pages each. The groups follow one another without gaps: sheet 0
    // has pages 0 to 3 and sheet 1 has pages 4 to 7.
    ASSERT_EQ(scan.bookletPageGroups->size(), 6);
    for (int g = 0; g < 6; ++g)
        EXPECT_EQ(scan.bookletPageGroups->at(g), (QList<qint64>{4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3}));
    ASSERT_TRUE(scan.overprintSheets);
    // One entry for each folded sheet, which the overprint later needs to put the four pages back
    // on their two sides.
    ASSERT_EQ(scan.overprintSheets->size(), 6);
    // Each logical page is the half of its spread that the truth file names, in reading order.
    stalls.pause();
    {
        const pdf::Document split = pdf::Document::open(scan.data());
        const pdf::Document spreads = pdf::Document::open(fileBytes(classFolder + "/scans-a3-booklet.pdf"));
        ASSERT_TRUE(split.isValid() && spreads.isValid());
        ASSERT_EQ(split.pageCount(), 24);
        int matched = 0;
        for (const QJsonValue& page : t["scans"]["scans-a3-booklet.pdf"]["pages"].toArray()) {
            const int logical = int(page["page_index"].toInteger());
            // A logical page is drawn at half the width of the spread and at the same height, so
            // one half of the spread can be laid over it pixel by pixel.
            const QImage half = split.page(logical)->render(QSize(140, 198));
            const QImage spread = spreads.page(int(page["source_page_index"].toInteger()))->render(QSize(280, 198));
            const bool right = page["half"].toString() == "right";
            // The right half starts at column 140 of the 280. The other half is measured too, as
            // the counterpart for the check below.
            const double same = meanDifference(half, spread.copy(right ? 140 : 0, 0, 140, 198));
            const double other = meanDifference(half, spread.copy(right ? 0 : 140, 0, 140, 198));
            EXPECT_LT(same, 8) << "logical page " << logical;
            // Being close to the named half is not enough: mostly white pages differ little from
            // each other. The page must also be closer to its own half than to the neighbouring
            // one.
            EXPECT_LT(same, other) << "logical page " << logical;
            matched += same < 8 && same < other;
        }
        note(QStringLiteral("booklet split: %1 of 24 logical pages are the halves the truth file names").arg(matched));
    }
    stalls.resume();
    // Only the sets of the booklet file are taken, one for each folded sheet, with page numbers
    // that count the logical pages.
    const QList<TruthSet> sets = truthSets(t, "scans-a3-booklet.pdf", scan.id);
    ASSERT_EQ(sets.size(), 6);

    // ---- "Namen herkennen", then the teacher settles the rest.
    setStage("namen herkennen");
    AssignStepPane* assign = assignPane(content);
    ASSERT_TRUE(assign);
    ASSERT_TRUE(clickButton(assign->recognitionRow()->mainButton()));
    ASSERT_TRUE(waitForRecognition(content, 600000)) << "the name pass did not end";
    shotInBoth(w, "namen-herkend");
    const auto readNames = [&] {
        QHash<PageRef, QString> proposals;
        QSet<QString> roster;
        for (const Student& s : doc.project().students)
            roster.insert(s.name);
        for (const PageRef& p : doc.project().allPages())
            if (const QStringList names = AssignScanSets::modelSuggestedNames(doc.project(), p, roster); !names.isEmpty())
                proposals.insert(p, names.first());
        return proposals;
    };
    // The names are read inside the test's own work, so neither the reading nor the scoring shows
    // up as a stall.
    const SetScore names = own([&] { return scoreSets(doc.project(), sets, readNames()); });
    note(QStringLiteral("names, A3 booklets: of 6 sets %1").arg(names.line()));
    EXPECT_EQ(names.wrong, 0) << names.wrongSets.join(", ").toStdString();
    setStage("toewijzen");
    int accepted = 0, byHand = 0;
    for (const TruthSet& set : sets) {
        const auto done = [&] {
            const Student* s = named(doc.project(), set.pupil);
            return s && std::all_of(set.pages.cbegin(), set.pages.cend(), [&](const PageRef& p) { return s->pages.contains(p); });
        };
        for (const PageRef& page : set.pages) {
            // The questions are asked again for each page, because a proposal accepted on one page
            // may have settled the rest of the booklet.
            if (done() || ownerOf(doc.project(), page) || !own(readNames).contains(page))
                continue;
            assign = assignPane(content);
            ASSERT_TRUE(clickAssignRow(assign->list(), assign->list()->listModel()->indexOfKey(AssignListKeys::page(page))));
            auto* bar = content->workspace()->findChild<QWidget*>(QStringLiteral("assign-proposal-bar"));
            ASSERT_TRUE(bar);
            if (!waitUntil([&] { return bar->isVisible(); }, 2000))
                continue;
            // Read before the click, since the bar may disappear or move on to another page once
            // the button is pressed.
            const bool right = bar->findChild<QLabel*>(QStringLiteral("assign-proposal-name"))->text() == set.pupil;
            ASSERT_TRUE(clickButton(bar->findChild<QPushButton*>(right ? QStringLiteral("assign-proposal-accept")
                                                                       : QStringLiteral("assign-proposal-reject"))));
            accepted += right;
            // Ends on either outcome: an owner after accepting, or no proposal after rejecting.
            // What is still open then goes to the hand road.
            waitUntil([&] { return ownerOf(doc.project(), page) != nullptr || !readNames().contains(page); }, 2000);
        }
        if (!done()) {
            // Goes through the list; the drop on the scan belongs to the first road.
            ASSERT_TRUE(assignByHand(content, doc, set)) << set.pupil.toStdString();
            ++byHand;
        }
    }
    for (const TruthSet& set : sets)
        EXPECT_EQ(doc.derived().linking().orderedPages(*named(doc.project(), set.pupil)), set.pages) << set.pupil.toStdString();
    note(QStringLiteral("the teacher settled the booklets' names with %1 actions: %2 proposal(s) accepted, %3 set(s) given "
                        "by hand")
             .arg(actionsByStage.value("toewijzen"))
             .arg(accepted)
             .arg(byHand));
    shotInBoth(w, "toewijzen-klaar");

    // ---- Saved, then the A3 overprint: the options sheet, the batch, one file.
    setStage("bewaren");
    const QString projectPath = dir.filePath("Herkansing 4B.zervik");
    presenter.savePath = projectPath;
    ASSERT_TRUE(trigger(w, "save"));
    count();
    // Waits for the cleared edit flag as well as for the file, because the project name in the
    // footers below comes from this save.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(projectPath) && !doc.isEdited(); }, 60000));
    setStage("overdruk");
    ASSERT_TRUE(trigger(w, "step.analysis"));
    ASSERT_TRUE(waitUntil([&] { return content->workStep() == WorkStep::analysis; }));
    const QString overprintPath = dir.filePath("A3-overdruk correcties.pdf");
    ASSERT_TRUE(chooseExport(w, QStringLiteral("A3-overdruk exporteren…")));
    OverprintOptionsSheet* options = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The sheet may be a window of its own or a child of the content, so both places are
        // searched until a visible one is found.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<OverprintOptionsSheet*>(top); s && s->isVisible())
                options = s;
        if (!options)
            options = content->findChild<OverprintOptionsSheet*>();
        return options && options->isVisible();
    }, 5000));
    shotOf(options, "overdruk-opties");
    // The file name and the answer to the alert have to be in place before the click, as the click
    // leads straight to both.
    panels.savePath = overprintPath;
    answerNextAlert(QStringLiteral("Exporteer toch"));
    ASSERT_TRUE(clickButton(options->batchButton()));
    count(); // the file in the save panel
    // The cleared path shows that the save panel was used, and the file shows that something was
    // written. The result is kept and asserted only after the background work has ended and the
    // answering has stopped.
    const bool written = waitUntil([&] { return QFileInfo::exists(overprintPath) && !panels.savePath; }, 120000);
    stalls.pause();
    // The file can exist before the export is finished, so the work is waited for before the pdf
    // is read. The watch is off because this wait blocks the window on the test's account.
    content->workflowActions().waitForBackgroundWork();
    stalls.resume();
    stopAnswering();
    // The panels and alerts that did appear are added to the message, so a failure shows where the
    // export came to a halt.
    ASSERT_TRUE(written) << panels.asked.join(", ").toStdString() << " | " << alertsSeen.join(", ").toStdString();
    shotInBoth(w, "overdruk");
    stalls.pause();
    QFile::remove(folder + "/TeachersRoadAssisted-overprint.pdf");
    QFile::copy(overprintPath, folder + "/TeachersRoadAssisted-overprint.pdf");

    // ---- The overprint read back: one A3 side per side of each folded sheet (front 4 | 1, back
    // 2 | 3), nothing but the corrections on it; each half's footer names its pupil and page.
    const Project worked = doc.project();
    const pdf::Document overprint = pdf::Document::open(fileBytes(overprintPath));
    ASSERT_TRUE(overprint.isValid());
    // Six folded sheets with two sides each.
    ASSERT_EQ(overprint.pageCount(), 12);
    const QList<QList<PdfWord>> words = pdfWords(overprintPath);
    // One side holds two pages next to each other, so each half has a footer band of its own.
    const QRectF leftFooter(0.0, 0.95, 0.5, 0.05), rightFooter(0.5, 0.95, 0.5, 0.05);
    int footersRight = 0, totals = 0, grades = 0;
    for (int sheet = 0; sheet < 6; ++sheet) {
        // Sheet and set share their number: the overprint is expected to keep the sheets in the
        // order in which the truth lists the booklets.
        const TruthSet& set = sets[sheet];
        const Student* s = named(worked, set.pupil);
        ASSERT_TRUE(s);
        double points = 0;
        bool complete = true;
        for (const Question& q : worked.questions) {
            // The same rule as for the A4 export: missing points leave the sum as it is and rule
            // out a grade.
            if (const std::optional<qint64> awarded = s->awardedPoints(q.number))
                points += *awarded;
            else
                complete = false;
        }
        const QString total = QStringLiteral("%1/24").arg(points);
        // Sides in order: the front (pages 4 | 1), then the back (2 | 3).
        const std::array<std::pair<int, int>, 2> halves{{{4, 1}, {2, 3}}};
        for (int side = 0; side < 2; ++side) {
            // Front and back of a sheet follow one another: the back of sheet 2 is side 5.
            const int index = 2 * sheet + side;
            const QImage image = overprint.page(index)->render(QSize(1684, 1190));
            // Each footer must have more than 100 dark pixels, which also holds the check up when
            // the texts cannot be read. Next to it the middle of the left half may have hardly
            // any, as scanned writing would leave far more.
            EXPECT_GT(inkedPixels(image, leftFooter), 100) << set.pupil.toStdString() << " side " << side;
            EXPECT_GT(inkedPixels(image, rightFooter), 100) << set.pupil.toStdString() << " side " << side;
            EXPECT_LT(inkedPixels(image, QRectF(0.05, 0.3, 0.4, 0.4)), 5) << "no scan under the corrections";
            if (words.size() != 12)
                continue;
            // Pairs each half with the page that lies there. On the front the left half is page 4
            // and the right half page 1; on the back they are 2 and 3.
            for (const auto& [half, page] : {std::pair{leftFooter, halves[side].first}, std::pair{rightFooter, halves[side].second}}) {
                const QString footer = wordsIn(words[index], half);
                // The name, the page with the total, and the project name are checked each by
                // itself. The class name and the grade stand between them and are not compared
                // here.
                const bool ok = footer.startsWith(QStringLiteral("%1 | ").arg(set.pupil)) &&
                                footer.contains(QStringLiteral("| pagina %1/4 | scorepunten %2 |").arg(page).arg(total)) &&
                                footer.endsWith(QStringLiteral("| Herkansing 4B"));
                EXPECT_TRUE(ok) << footer.toStdString() << " (page " << page << ")";
                footersRight += ok;
            }
            if (side == 0) {
                // The total and the grade on page 1 (the front's right half) only, in the header.
                const QRectF header(0.5, 0.0, 0.5, 0.15);
                const QString top = wordsIn(words[index], header);
                // Counts the fronts that show the total and passes the number to the report; what
                // is asserted about the header is that page 4 beside it stays empty.
                totals += top.contains(total);
                grades += complete && top.contains(QRegularExpression(QStringLiteral("\\b\\d+(,\\d)?$")));
                EXPECT_EQ(wordsIn(words[index], QRectF(0.0, 0.0, 0.5, 0.15)), QString()) << "page 4 carries no header values";
            }
        }
    }
    note(QStringLiteral("A3 overprint: 12 sides, %1 of 24 footers as expected; a total on %2 and a grade on %3 of the 6 "
                        "fronts")
             .arg(footersRight)
             .arg(totals)
             .arg(grades));
    // The same measures as on the first road, so the two reports can be read side by side.
    note(QStringLiteral("booklet road: %1 teacher actions (%2); worst UI-thread stall %3 ms (%4), %5 ms while recognition "
                        "ran")
             .arg(actions)
             .arg(actionsLine())
             .arg(stalls.worst())
             .arg(stalls.worstStage())
             .arg(stalls.worstWhileRecognising()));
    writeReport("TeachersRoadAssisted-A3-report.txt");
}
