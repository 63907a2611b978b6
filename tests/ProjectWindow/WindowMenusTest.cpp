/*
 * Checks the menu builders of the project window as plain functions: the tests pass in conditions
 * or values, ask for the items or the placement, and compare titles, enabled flags and help texts.
 * No window is opened; actions are callbacks that note their arguments, and perform() is called by
 * hand. Items are addressed by index, so adding or moving a menu item means changing the expected
 * tables too. The Dutch texts are compared literally.
 */
#include "Zervikon/ProjectWindow/WindowMenus.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::WindowMenus;

namespace WindowMenusTest {

const QString busyImport = QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert.");
const QString finishImport = QStringLiteral("Rond de huidige invoer of import eerst af.");
const QString waitRecognition = QStringLiteral("Wacht tot de herkenning klaar is.");

// Turns an absent reason into "-", so that it cannot be mixed up with an empty text and can stand
// in the expected strings of the tables.
std::string text(const std::optional<QString>& s) { return s ? s->toStdString() : std::string("-"); }

} // namespace WindowMenusTest

using namespace WindowMenusTest;

// The one gate of every import path, per input kind and editor, for each condition of the window.
TEST(WindowMenus, ImportGateGivesTheReasonPerKind)
{
    struct Case {
        const char* name;
        ImportConditions conditions;
        // scan, exercise, solution, workbook, students editor, questions editor
        std::array<std::optional<QString>, 6> reasons;
    };
    const auto none = std::optional<QString>();
    // A names run closes scans, the workbook and the students editor but leaves the exercise, the
    // solution and the questions editor open; a questions run closes all six. When the first
    // condition is false, its reason wins over that of a running recognition, as the last row
    // shows.
    const Case cases[] = {
        {"idle", {true, std::nullopt}, {none, none, none, none, none, none}},
        {"names run", {true, ScanRecognitionScope::names}, {busyImport, none, none, busyImport, waitRecognition, none}},
        {"questions run",
         {true, ScanRecognitionScope::questions},
         {busyImport, busyImport, busyImport, busyImport, waitRecognition, waitRecognition}},
        {"import running",
         {false, std::nullopt},
         {finishImport, finishImport, finishImport, finishImport, finishImport, finishImport}},
        {"sheet open during a run",
         {false, ScanRecognitionScope::names},
         {finishImport, finishImport, finishImport, finishImport, finishImport, finishImport}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InputKind kinds[] = {InputKind::scan, InputKind::exercise, InputKind::solution, InputKind::workbook};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(text(importUnavailableReason(c.conditions, kinds[i])), text(c.reasons[i])) << i;
            EXPECT_EQ(canImportProjectFile(c.conditions, kinds[i]), !c.reasons[i]) << i;
        }
        EXPECT_EQ(text(assessmentEditorUnavailableReason(c.conditions, ManualAssessmentEntryKind::students)),
                  text(c.reasons[4]));
        EXPECT_EQ(text(assessmentEditorUnavailableReason(c.conditions, ManualAssessmentEntryKind::questions)),
                  text(c.reasons[5]));
        // Only the four file kinds count here, not the editors. In a names run the exercise and
        // the solution are still open, so the button has no reason to show; in a questions run no
        // kind is open, and it gives the reason for scans.
        const bool any = !c.reasons[0] || !c.reasons[1] || !c.reasons[2] || !c.reasons[3];
        EXPECT_EQ(canImportProjectFiles(c.conditions), any);
        // The button is disabled only when nothing can be imported, with the reason for student work.
        EXPECT_EQ(text(importButtonReason(c.conditions)), any ? std::string("-") : text(c.reasons[0]));

        // The menu lists its items in the order of the reasons array, so one index serves both.
        const QList<ActionMenuItem> items = importMenuItems(c.conditions, false, false, {});
        ASSERT_EQ(items.size(), 6);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(items[i].enabled, !c.reasons[i]) << i;
            EXPECT_EQ(text(items[i].help), text(c.reasons[i])) << i;
        }
    }
}

TEST(WindowMenus, ImportMenuItemsNameTheirKindAndRunTheirAction)
{
    QList<InputKind> imported;
    QList<ManualAssessmentEntryKind> opened;
    const ImportMenuActions actions{[&](InputKind k) { imported << k; }, [&](ManualAssessmentEntryKind k) { opened << k; }};
    QList<ActionMenuItem> items = importMenuItems({}, false, false, actions);
    QStringList titles;
    for (const auto& i : items)
        titles << i.title;
    EXPECT_EQ(titles, (QStringList{"Leerlingwerk importeren…", "Toetsopgaven importeren…", "Correctiemodel importeren…",
                                   "Excel importeren…", "Leerlingen handmatig toevoegen…", "Opgaven handmatig toevoegen…"}));
    EXPECT_EQ(items[3].symbol, QStringLiteral("tablecells"));
    EXPECT_TRUE(items[4].startsNewGroup);
    EXPECT_FALSE(items[5].startsNewGroup);
    for (const auto& i : items)
        i.perform();
    EXPECT_EQ(imported, (QList<InputKind>{InputKind::scan, InputKind::exercise, InputKind::solution, InputKind::workbook}));
    EXPECT_EQ(opened, (QList<ManualAssessmentEntryKind>{ManualAssessmentEntryKind::students,
                                                         ManualAssessmentEntryKind::questions}));
    items = importMenuItems({}, true, true, actions);
    EXPECT_EQ(items[4].title, QStringLiteral("Leerlingen wijzigen…"));
    EXPECT_EQ(items[5].title, QStringLiteral("Opgaven wijzigen…"));
}

TEST(WindowMenus, ExportItemsAreDisabledWithTheirReason)
{
    struct Case {
        ExportConditions conditions;
        std::array<bool, 3> enabled;
    };
    // The first three conditions line up with the three items, each opening its own: in the third
    // row only the first item is closed. The fourth stays false here, since it gives a reason for
    // the menu as a whole and is tried after the loop.
    const Case cases[] = {
        {{true, false, false, false}, {true, false, false}}, // a class list and questions, no scans
        {{true, true, false, false}, {true, true, false}},   // single-sided A4 scans only
        {{false, true, true, false}, {false, true, true}},
    };
    const QString reasons[] = {"Voeg eerst leerlingen en opgaven toe.", "Importeer leerlingwerk",
                               "Importeer dubbelzijdige A3-scans voor overdruk."};
    for (const Case& c : cases) {
        const QList<ActionMenuItem> items = exportMenuItems(c.conditions, {});
        ASSERT_EQ(items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(items[i].enabled, c.enabled[i]);
            EXPECT_EQ(text(items[i].help), c.enabled[i] ? std::string("-") : reasons[i].toStdString());
            EXPECT_FALSE(items[i].startsNewGroup);
        }
        EXPECT_FALSE(exportMenuReason(c.conditions));
    }
    EXPECT_EQ(text(exportMenuReason({true, true, true, true})), waitRecognition.toStdString());
}

TEST(WindowMenus, RecognitionMenuHoldsLocalAndCloudItems)
{
    // Puts "| " before a title that starts a new group, so one list comparison covers both the
    // texts and the separators.
    const auto titlesAndGroups = [](const QList<ActionMenuItem>& items) {
        QStringList out;
        for (const auto& i : items)
            out << (i.startsNewGroup ? QStringLiteral("| ") : QString()) + i.title;
        return out;
    };
    RecognitionConditions assign;
    // Proposals alone do not bring up cloud items: while the step is not linking, the menu stays
    // at the two local ones.
    assign.cloudProposalCount = 3;
    EXPECT_EQ(titlesAndGroups(recognitionMenuItems(assign, {})),
              (QStringList{"Alle scanpagina’s", "Geselecteerde scanpagina’s"}));

    RecognitionConditions link;
    link.workStep = WorkStep::linking;
    link.cloudLinkingUnavailableReason = QStringLiteral("Niet aangemeld.");
    QList<ActionMenuItem> items = recognitionMenuItems(link, {});
    EXPECT_EQ(titlesAndGroups(items), (QStringList{"Alle scanpagina’s", "Geselecteerde scanpagina’s", "| Cloudmodel…",
                                                    "Huidige set via de cloud herkennen…"}));
    // The reason for the cloud being unavailable stands on the cloud model item. The item below it
    // is disabled as well but carries no help text.
    EXPECT_FALSE(items[2].enabled);
    EXPECT_EQ(text(items[2].help), "Niet aangemeld.");
    EXPECT_FALSE(items[3].enabled);
    EXPECT_EQ(text(items[3].help), "-");

    // A pending proposal adds its own group ahead of the cloud model item, which moves from index
    // 2 to 3 and gets another title in the trial build.
    link.cloudProposalCount = 1;
    link.build = CloudBuild::trial;
    EXPECT_EQ(titlesAndGroups(recognitionMenuItems(link, {})),
              (QStringList{"Alle scanpagina’s", "Geselecteerde scanpagina’s", "| Cloudvoorstellen controleren",
                           "| Lokale cloudproef…", "Huidige set via de cloud herkennen…"}));
}

TEST(WindowMenus, LocalRecognitionItemsCarryTheCommonReason)
{
    struct Case {
        const char* name;
        bool inProgress;
        std::optional<QString> reason;
        bool selected;
        std::string allHelp, selectedHelp;
    };
    // A common reason covers both items and goes before the hint to select a page: with unassigned
    // sets and nothing selected, the second item gives the reason about the sets. A running
    // recognition yields a common reason too, even with the reason field empty.
    const Case cases[] = {
        {"ready, nothing selected", false, std::nullopt, false, "-", "Selecteer eerst een scanpagina."},
        {"ready, selected", false, std::nullopt, true, "-", "-"},
        {"unassigned sets", false, QStringLiteral("Koppel eerst alle sets aan een leerling."), false,
         "Koppel eerst alle sets aan een leerling.", "Koppel eerst alle sets aan een leerling."},
        {"running", true, std::nullopt, true, waitRecognition.toStdString(), waitRecognition.toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognitionConditions r;
        r.workStep = WorkStep::linking;
        r.recognitionInProgress = c.inProgress;
        r.unavailableReason = c.reason;
        r.hasSelectedScanPages = c.selected;
        const auto items = recognitionMenuItems(r, {});
        EXPECT_EQ(text(items[0].help), c.allHelp);
        EXPECT_EQ(text(items[1].help), c.selectedHelp);
        EXPECT_EQ(items[0].enabled, c.allHelp == "-");
        EXPECT_EQ(items[1].enabled, c.selectedHelp == "-");
    }
    std::optional<std::pair<ScanRecognitionScope, bool>> ran;
    RecognitionConditions r;
    r.hasSelectedScanPages = true;
    // The list is a temporary that lives until the end of the statement, long enough for
    // perform(). Item 1 needs the first callback only.
    recognitionMenuItems(r, {[&](ScanRecognitionScope s, bool sel) { ran = {s, sel}; }, {}, {}, {}})[1].perform();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->first, ScanRecognitionScope::names);
    EXPECT_TRUE(ran->second);
}

TEST(WindowMenus, SortMenuChecksTheCurrentOrder)
{
    int chosen = -1;
    ActionMenuItem extra;
    extra.title = QStringLiteral("Alleen problemen");
    extra.startsNewGroup = true;
    const auto items = sortMenuItems({{"Werkboek", 0}, {"Voornaam", 1}, {"Achternaam", 2}}, 1,
                                     [&](int v) { chosen = v; }, {extra});
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].state, ActionMenuItemState::off);
    EXPECT_EQ(items[1].state, ActionMenuItemState::on);
    EXPECT_EQ(items[3].title, QStringLiteral("Alleen problemen"));
    items[2].perform();
    EXPECT_EQ(chosen, 2);
}

TEST(WindowMenus, OverlayPlacesEachKindOfMenu)
{
    using K = AssignmentActionMenu::Kind;
    struct Case {
        const char* name;
        K kind;
        ActionMenuPosition at;
        double width, height, natural;
        OverlayPlacement expected;
    };
    // The first coordinate is the vertical anchor, the second the distance from the trailing edge.
    // Import and sort open 4 below the anchor, so 52 gives 56. Recognition and grading open
    // upwards: 700 less the height of 100 and a further 44 gives 556, while an anchor of 120 would
    // give -24 and is held at 8. The trailing distance has the same lower limit, so grading goes
    // from 0 to 8.
    const Case cases[] = {
        {"import under its button", K::imports, {52, 120}, 1200, 800, 180, {218, std::nullopt, true, 180, 56, 120}},
        {"narrow window", K::imports, {52, 120}, 250, 800, 180, {218, std::nullopt, true, 180, 56, 8}},
        {"sort", K::sort, {90, 30}, 1200, 800, 80, {116, std::nullopt, false, 80, 94, 30}},
        {"recognition opens upwards", K::recognition, {700, 20}, 1200, 800, 100, {218, std::nullopt, false, 100, 556, 20}},
        {"recognition near the top", K::recognition, {120, 20}, 1200, 800, 100, {218, std::nullopt, false, 100, 8, 20}},
        {"grading", K::grading, {400, 0}, 1200, 800, 60, {218, std::nullopt, false, 60, 296, 8}},
        {"set menu near the bottom", K::setContext, {700, 40}, 1200, 800, 200, {158, 784, false, 200, 592, 40}},
        {"long set menu", K::setContext, {100, 40}, 1200, 400, 900, {158, 384, false, 384, 8, 40}},
        {"tiny window", K::setContext, {10, 40}, 1200, 20, 300, {158, 24, false, 24, 8, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In this table the set menu alone has a maximum height, the window height less 8 at both
        // ends: 800 gives 784. At anchor 700 a menu of 200 would run out of the window, so its top
        // becomes 800 - 200 - 8 = 592. Content of 900 in a window of 400 is cut to 384, and a
        // window of 20 still gets a height of 24.
        const OverlayPlacement p = overlayPlacement(c.kind, c.at, c.width, c.height, c.natural);
        EXPECT_EQ(p.minimumWidth, c.expected.minimumWidth);
        EXPECT_EQ(p.maximumHeight, c.expected.maximumHeight);
        EXPECT_EQ(p.keepsOpenOnSelection, c.expected.keepsOpenOnSelection);
        EXPECT_DOUBLE_EQ(p.height, c.expected.height);
        EXPECT_DOUBLE_EQ(p.top, c.expected.top);
        EXPECT_DOUBLE_EQ(p.trailing, c.expected.trailing);
    }
}
