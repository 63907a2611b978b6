/*
 * Turns small condition structs into the window's menu items, each with an enabled flag, a reason
 * when disabled and a callback. The functions ending in Reason decide first, and the item builders
 * take both the enabled flag and the help text from them, so the two cannot disagree. Callbacks
 * are copied into the items, which therefore outlive the action structs passed by reference.
 * Nothing is stored between calls, so a changed condition shows only after the list is built
 * again. A separate calculation gives the open menu's size and position within the window.
 */
#include "Zervikon/ProjectWindow/WindowMenus.h"

#include <algorithm>

namespace zv::WindowMenus {

namespace {

// Shared by the editor, export and recognition reasons; the import gate has its own, longer
// wording.
const QString waitForRecognition = QStringLiteral("Wacht tot de herkenning klaar is.");

// Callers may pass the reason unconditionally: it is dropped for an enabled item, so help here
// only ever explains why something is disabled. An item that needs help while enabled has to be
// filled in by hand, as fitMenuItems does.
ActionMenuItem item(const QString& title, bool enabled, std::optional<QString> help, std::optional<QString> symbol,
                    std::function<void()> perform, bool startsNewGroup = false)
{
    ActionMenuItem i;
    i.title = title;
    i.enabled = enabled;
    i.help = enabled ? std::nullopt : std::move(help);
    i.symbol = std::move(symbol);
    i.perform = std::move(perform);
    i.startsNewGroup = startsNewGroup;
    return i;
}

} // namespace

bool recognitionUses(ScanRecognitionScope scope, InputKind kind)
{
    if (scope == ScanRecognitionScope::questions)
        return true;
    // A names run thus leaves the exercise and solution free to import.
    return kind == InputKind::scan || kind == InputKind::workbook;
}

std::optional<QString> importUnavailableReason(const ImportConditions& c, InputKind kind)
{
    // The dialog check comes first because it holds for every kind, whereas the recognition check
    // depends on the kind. With both in force the user reads the dialog reason.
    if (!c.importDialogAvailable)
        return QStringLiteral("Rond de huidige invoer of import eerst af.");
    if (c.recognitionScope && recognitionUses(*c.recognitionScope, kind))
        return QStringLiteral("Wacht tot de herkenning klaar is voordat je bestanden importeert.");
    return std::nullopt;
}

bool canImportProjectFiles(const ImportConditions& c)
{
    // One free kind is enough. During a names run scan and workbook are refused, but exercise
    // passes and the result is true; during a questions run all four are refused.
    for (InputKind kind : {InputKind::scan, InputKind::workbook, InputKind::exercise, InputKind::solution})
        if (canImportProjectFile(c, kind))
            return true;
    return false;
}

std::optional<QString> assessmentEditorUnavailableReason(const ImportConditions& c, ManualAssessmentEntryKind kind)
{
    if (!c.importDialogAvailable)
        return QStringLiteral("Rond de huidige invoer of import eerst af.");
    if (!c.recognitionScope)
        return std::nullopt;
    // A names run blocks only the student editor, so the questions stay editable. A questions run
    // falls through and blocks both editors.
    if (*c.recognitionScope == ScanRecognitionScope::names && kind == ManualAssessmentEntryKind::questions)
        return std::nullopt;
    return waitForRecognition;
}

std::optional<QString> importButtonReason(const ImportConditions& c)
{
    if (canImportProjectFiles(c))
        return std::nullopt;
    // Reached only when every kind is refused, which means a busy dialog or a questions run.
    // Either gives the same text for each kind, so scan can speak for all.
    return importUnavailableReason(c, InputKind::scan);
}

QList<ActionMenuItem> importMenuItems(const ImportConditions& c, bool hasStudents, bool hasQuestions,
                                      const ImportMenuActions& actions)
{
    QList<ActionMenuItem> items;
    // This helper captures by reference and runs only inside this function. The callback it stores
    // runs later, so that one copies `actions` and `kind`.
    const auto importItem = [&](InputKind kind, const QString& title, const QString& symbol) {
        items << item(title, canImportProjectFile(c, kind), importUnavailableReason(c, kind), symbol, [actions, kind] {
            if (actions.importFiles)
                actions.importFiles(kind);
        });
    };
    for (InputKind kind : {InputKind::scan, InputKind::exercise, InputKind::solution})
        importItem(kind, inputKindTitle(kind) + QStringLiteral(" importeren…"), QStringLiteral("doc.text"));
    // Kept out of the loop because its title and symbol differ from those of the PDF kinds.
    importItem(InputKind::workbook, QStringLiteral("Excel importeren…"), QStringLiteral("tablecells"));
    const auto editorItem = [&](ManualAssessmentEntryKind kind, const QString& title, const QString& symbol,
                                bool newGroup) {
        // No reason means enabled, so one call settles both the flag and the help text.
        const auto reason = assessmentEditorUnavailableReason(c, kind);
        items << item(title, !reason, reason, symbol, [actions, kind] {
            if (actions.openEditor)
                actions.openEditor(kind);
        }, newGroup);
    };
    editorItem(ManualAssessmentEntryKind::students,
               hasStudents ? QStringLiteral("Leerlingen wijzigen…") : QStringLiteral("Leerlingen handmatig toevoegen…"),
               QStringLiteral("person.badge.plus"), true);
    editorItem(ManualAssessmentEntryKind::questions,
               hasQuestions ? QStringLiteral("Opgaven wijzigen…") : QStringLiteral("Opgaven handmatig toevoegen…"),
               QStringLiteral("list.number"), false);
    return items;
}

QList<ActionMenuItem> exportMenuItems(const ExportConditions& c, const ExportMenuActions& actions)
{
    // Wraps a callback so that an unset one does nothing; calling an empty std::function would
    // throw. Taking `f` by copy keeps it valid after `actions` is gone.
    const auto run = [](const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };
    // The reasons are passed whether or not they apply, as item() drops them for enabled entries.
    // A running recognition is not checked here; exportMenuReason covers that for the menu as a
    // whole.
    return {
        item(QStringLiteral("Excel exporteren…"), c.canExportExcel, QStringLiteral("Voeg eerst leerlingen en opgaven toe."),
             QStringLiteral("tablecells"), run(actions.exportExcel)),
        item(QStringLiteral("Leerlingwerk als A4-pdf exporteren…"), c.hasScanPages, QStringLiteral("Importeer leerlingwerk"),
             QStringLiteral("doc.richtext"), run(actions.exportPDF)),
        item(QStringLiteral("A3-overdruk exporteren…"), c.canPreviewOverprint,
             QStringLiteral("Importeer dubbelzijdige A3-scans voor overdruk."), QStringLiteral("printer"),
             run(actions.prepareOverprint)),
    };
}

std::optional<QString> exportMenuReason(const ExportConditions& c)
{
    if (c.recognitionInProgress)
        return waitForRecognition;
    return std::nullopt;
}

ScanRecognitionScope recognitionMenuScope(WorkStep step)
{
    return step == WorkStep::linking ? ScanRecognitionScope::questions : ScanRecognitionScope::names;
}

std::optional<QString> recognitionReason(const RecognitionConditions& c)
{
    if (c.recognitionInProgress)
        return waitForRecognition;
    return c.unavailableReason;
}

QList<ActionMenuItem> recognitionMenuItems(const RecognitionConditions& c, const RecognitionMenuActions& actions)
{
    const ScanRecognitionScope scope = recognitionMenuScope(c.workStep);
    const auto reason = recognitionReason(c);
    // Local runs are offered in the assignment and linking steps only, and only without a reason
    // against them.
    const bool localPossible =
        (c.workStep == WorkStep::assignment || c.workStep == WorkStep::linking) && !reason.has_value();
    // Two-stage callback: the outer call fixes `selectedOnly` for an item, the inner one runs on
    // selection. The scope is the one in force when the menu was built.
    const auto recognize = [actions, scope](bool selectedOnly) {
        return [actions, scope, selectedOnly] {
            if (actions.recognize)
                actions.recognize(scope, selectedOnly);
        };
    };
    QList<ActionMenuItem> items;
    items << item(QStringLiteral("Alle scanpagina’s"), localPossible, reason, std::nullopt, recognize(false));
    // The general reason takes precedence; the hint to select a page appears only when nothing
    // else stands in the way.
    std::optional<QString> selectedHelp = reason;
    if (!selectedHelp && !c.hasSelectedScanPages)
        selectedHelp = QStringLiteral("Selecteer eerst een scanpagina.");
    items << item(QStringLiteral("Geselecteerde scanpagina’s"), localPossible && c.hasSelectedScanPages, selectedHelp,
                  std::nullopt, recognize(true));
    // Outside the linking step the menu ends here, after the two local items.
    if (scope != ScanRecognitionScope::questions || c.workStep != WorkStep::linking)
        return items;
    const auto run = [](const std::function<void()>& f) {
        return [f] {
            if (f)
                f();
        };
    };
    const QString cloud = QStringLiteral("cloud");
    // Present only while proposals wait, so the menu has four or five items in the linking step.
    // It forms a group of its own, since the next item starts a new group too.
    if (c.cloudProposalCount > 0)
        items << item(QStringLiteral("Cloudvoorstellen controleren"), true, std::nullopt, cloud,
                      run(actions.reviewCloudProposals), true);
    const QString previewTitle = c.build == CloudBuild::trial            ? QStringLiteral("Lokale cloudproef…")
                                 : c.build == CloudBuild::syntheticPilot ? QStringLiteral("Cloudproef (fictief leerlingwerk)…")
                                                                         : QStringLiteral("Cloudmodel…");
    items << item(previewTitle, !c.cloudLinkingUnavailableReason, c.cloudLinkingUnavailableReason, cloud,
                  run(actions.previewCloud), true);
    // Needs both a cloud client and a selected student. It gets no help text, so a disabled item
    // carries no reason.
    items << item(QStringLiteral("Huidige set via de cloud herkennen…"), c.hasCloudClient && c.studentSelected,
                  std::nullopt, cloud, run(actions.startCloudForCurrentSet));
    return items;
}

QList<ActionMenuItem> sortMenuItems(const QList<SortOption>& options, int current, std::function<void(int)> choose,
                                    const QList<ActionMenuItem>& extraItems)
{
    QList<ActionMenuItem> items;
    for (const SortOption& option : options) {
        // The value is copied into the callback because `option` refers to a list element that may
        // be gone when the item is chosen.
        ActionMenuItem i = item(option.title, true, std::nullopt, std::nullopt, [choose, v = option.value] {
            if (choose)
                choose(v);
        });
        // If no option equals `current`, all items are off. Options sharing a value would be
        // checked together.
        i.state = option.value == current ? ActionMenuItemState::on : ActionMenuItemState::off;
        items << i;
    }
    items << extraItems;
    return items;
}

OverlayPlacement overlayPlacement(AssignmentActionMenu::Kind kind, const ActionMenuPosition& position, double width,
                                  double height, double naturalHeight)
{
    using Kind = AssignmentActionMenu::Kind;
    // The action bar of the sidebar that holds the recognition and grading buttons.
    constexpr double sidebarActionHeight = 40;
    // Leaves 16 points of the area free, but never goes below 24: a height of 600 gives 584, a
    // height of 30 gives 24 rather than 14.
    const double available = std::max(height - 16, 24.0);
    OverlayPlacement p;
    // Must be set before the switch, because the recognition, grading and set context cases place
    // the menu by its final height.
    p.height = std::min(naturalHeight, available);
    switch (kind) {
    case Kind::imports:
        p.minimumWidth = 218;
        p.keepsOpenOnSelection = true;
        p.top = position.top + 4;
        break;
    case Kind::sort:
        p.minimumWidth = 116;
        p.top = position.top + 4;
        break;
    case Kind::recognition:
    case Kind::grading:
        p.minimumWidth = 218;
        // Opens upwards, above the action bar with a gap of 4. A button bottom at 560 and a menu
        // of 200 give 560 - 40 - 4 - 200 = 316; a bottom at 100 would give -144 and becomes 8.
        p.top = std::max(position.top - sidebarActionHeight - 4 - p.height, 8.0);
        break;
    case Kind::setContext:
        p.minimumWidth = 158;
        p.maximumHeight = available;
        // Opens just below the position, but moves up when it would come within 8 points of the
        // bottom. In an area of 600 with a menu of 300, a position of 500 gives min(504, 292) =
        // 292.
        p.top = std::min(position.top + 4, std::max(height - p.height - 8, 8.0));
        break;
    }
    // The inset stays between 8 and width - 300. With a width of 1000, 900 becomes 700 and 2
    // becomes 8. The outer maximum wins in a narrow area: a width of 250 gives -50 as upper limit,
    // so the result is 8.
    p.trailing = std::max(8.0, std::min(width - 300, position.trailing));
    return p;
}

QList<ActionMenuItem> fitMenuItems(bool reference, bool enabled, bool startsNewGroup, std::function<void(bool)> fit)
{
    // Empty when enabled, so both items can use it directly as their help.
    const std::optional<QString> noPage =
        enabled ? std::nullopt : std::optional(QStringLiteral("Selecteer eerst een pagina."));
    ActionMenuItem width;
    width.title = QStringLiteral("Passend maken");
    width.symbol = QStringLiteral("arrow.left.and.right");
    width.enabled = enabled;
    // The only help shown on an enabled item, and only for the scan pane. An enabled reference
    // pane ends up with the empty `noPage`.
    width.help = enabled && !reference ? std::optional(QStringLiteral("Maak de scan passend op paginabreedte")) : noPage;
    width.startsNewGroup = startsNewGroup;
    width.perform = [fit] {
        if (fit)
            fit(false);
    };
    ActionMenuItem page;
    page.title = QStringLiteral("Toon hele pagina");
    page.symbol = QStringLiteral("doc");
    page.enabled = enabled;
    page.help = noPage;
    page.perform = [fit] {
        if (fit)
            fit(true);
    };
    return {width, page};
}

} // namespace zv::WindowMenus
