/*
 * Shows the import dialog and keeps it in step with its SpreadsheetRangeDraft. The constructor
 * builds the widgets once; user input then goes one way into the draft, whose `changed` callback
 * runs refresh(), which copies the draft's state back into the widgets. The range fields share the
 * dialog's undo stack through an event filter, and the preview pane reports dragged ranges to the
 * draft. Import and cancel leave through two handlers. `dismissing_` decides whether a close
 * really closes or counts as a cancel, so it has to be set before finishDismissal() runs.
 */
#include "Zervikon/Spreadsheet/SpreadsheetRangeDialog.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Spreadsheet/SpreadsheetCellPreview.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

using ExcelSupport::ImportSheet;

namespace {

constexpr int dialogWidth = 660;
constexpr int previewHeight = 218;

// Window text at 60 percent opacity, so it follows light and dark palettes but has to be computed
// again after a palette change.
QColor dialogSecondaryInk(const QPalette& p)
{
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.6);
    return c;
}

// The PlaceholderText role doubles as a marker: applyStyles() finds these labels by it and gives
// them the secondary ink. Plain text keeps a file name containing markup from being rendered as
// rich text.
QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Sizes are ratios of the dialog's own font, so they scale with it: with a 13 point base, 12.0 /
// 13.0 gives 12 points and 17.0 / 13.0 gives 17.
QFont scaled(const QFont& base, double factor, QFont::Weight weight)
{
    QFont f = base;
    f.setPointSizeF(base.pointSizeF() * factor);
    f.setWeight(weight);
    return f;
}

// The rounded tile behind the header symbol.
QPixmap headerTile(const QColor& accent, qreal dpr)
{
    // The pixmap is sized in device pixels, 88 by 88 at a ratio of 2. Setting the ratio before the
    // painter opens lets the drawing below stay in 44 unit coordinates.
    QPixmap pm(qRound(44 * dpr), qRound(44 * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlphaF(0.14);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 44, 44), 12, 12);
    p.fillPath(path, fill);
    // The symbol is centred in the tile: (44 - 21) / 2 = 11.5 on each side.
    Symbols::draw(p, QStringLiteral("tablecells"), QRectF(11.5, 11.5, 21, 21), accent);
    return pm;
}

// The disabled look is the same fill at 45 percent opacity. The fill has to be written as HexArgb,
// since the plain colour name would drop the alpha. refresh() sets this again whenever it runs, as
// the enabled state may have changed.
QString prominentStyle(const QColor& accent, bool enabled)
{
    QColor fill = accent;
    if (!enabled)
        fill.setAlphaF(0.45);
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 6px;"
                          " padding: 5px 16px; font-weight: 600; }"
                          "QPushButton:pressed { background-color: %3; }")
        .arg(fill.name(QColor::HexArgb), CollegeColors::activeControlInk().name(), accent.darker(115).name());
}

} // namespace

// The order matters: all widgets and both actions exist before `changed` is connected, because
// refresh() touches nearly all of them without null checks. After that the styles, the first
// refresh and the height follow.
SpreadsheetRangeDialog::SpreadsheetRangeDialog(ExcelSupport::ImportWorkbook workbook, QString fileName, QColor accent,
                                               ImportHandler onImport, std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), draft_(std::make_unique<SpreadsheetRangeDraft>(std::move(workbook))), accent_(accent),
      onImport_(std::move(onImport)), onCancel_(std::move(onCancel))
{
    setWindowTitle(QStringLiteral("Spreadsheet controleren"));
    setObjectName(QStringLiteral("spreadsheetRangeDialog"));
    setFixedWidth(dialogWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(buildHeader(fileName));

    auto* pickerRow = new QHBoxLayout();
    pickerRow->setSpacing(8);
    auto* pickerLabel = new QLabel(QStringLiteral("Werkblad"), this);
    picker_ = new QComboBox(this);
    picker_->setAccessibleName(QStringLiteral("Werkblad"));
    picker_->setMinimumWidth(220);
    // The sheet id travels as item data, so the handler below and refresh() match on ids and two
    // sheets with the same title stay apart.
    for (const ImportSheet& s : draft_->workbook().sheets)
        picker_->addItem(s.title, s.id);
    pickerLabel->setBuddy(picker_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    // `activated` fires for a user's choice and not for setCurrentIndex(), so refresh() can move
    // the picker without calling back into the draft.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            draft_->chooseSheet(picker_->itemData(index).toString());
    });

    layout->addWidget(buildRanges());
    layout->addWidget(buildPreview());

    errorRow_ = new QWidget(this);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorIcon_ = new QLabel(errorRow_);
    errorText_ = new QLabel(errorRow_);
    errorText_->setTextFormat(Qt::PlainText);
    errorText_->setWordWrap(true);
    errorText_->setFont(scaled(font(), 12.0 / 13.0, QFont::Normal));
    errorLayout->addWidget(errorIcon_, 0, Qt::AlignTop);
    errorLayout->addWidget(errorText_, 1);
    errorRow_->hide();
    layout->addWidget(errorRow_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Annuleer"), this);
    // Push buttons in a dialog are auto-default by themselves, which would make the focused one
    // the default. Here refresh() alone decides when "Importeer" is the default.
    cancel_->setAutoDefault(false);
    import_ = new QPushButton(QStringLiteral("Importeer"), this);
    import_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    buttons->addWidget(import_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &SpreadsheetRangeDialog::runCancel);
    connect(import_, &QPushButton::clicked, this, &SpreadsheetRangeDialog::runImport);

    // The stack keeps the action's enabled state and text up to date. The shortcut works while the
    // focus is in the dialog or a child; in a range field eventFilter() takes the key first.
    undo_ = draft_->history().createUndoAction(this, QStringLiteral("Herstel"));
    undo_->setShortcut(QKeySequence::Undo);
    undo_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    redo_ = draft_->history().createRedoAction(this, QStringLiteral("Opnieuw"));
    redo_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(undo_);
    addAction(redo_);

    // Set last, so that no change in the draft can start a refresh of a half-built dialog.
    draft_->changed = [this] { refresh(); };
    applyStyles();
    refresh();
    // refresh() fits the height only when the error row appears or vanishes, so the first fit has
    // to be asked for here.
    fitHeight();
}

void SpreadsheetRangeDialog::fitHeight()
{
    // The height follows the content at the fixed width, wrapped texts included.
    layout()->activate();
    const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(dialogWidth) : sizeHint().height();
    setFixedHeight(height);
}

// The callback captures this dialog, so it is taken away before the history is cleared and the
// widgets go.
SpreadsheetRangeDialog::~SpreadsheetRangeDialog()
{
    draft_->changed = nullptr;
    draft_->clearHistory();
}

// The handlers are passed empty and installed afterwards, because the wrappers need the dialog's
// pointer. The dialog deletes itself on closing, so the returned pointer must not be used after
// that.
SpreadsheetRangeDialog* SpreadsheetRangeDialog::present(QWidget* parent, ExcelSupport::ImportWorkbook workbook,
                                                        const QString& fileName, const QColor& accent,
                                                        ImportHandler onImport, std::function<void()> onCancel)
{
    auto* dialog = new SpreadsheetRangeDialog(std::move(workbook), fileName, accent, {}, {}, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // The dialog goes after either answer. It is dismissing while the caller's handler runs, so
    // that a close from within the handler (the window taking its sheet away) closes it.
    dialog->onImport_ = [dialog, onImport = std::move(onImport)](const ExcelSupport::ImportResult& result) {
        dialog->dismissing_ = true;
        if (onImport)
            onImport(result);
        // If the handler has already closed the dialog, this second close does no harm:
        // WA_DeleteOnClose deletes through the event loop and not inside close().
        dialog->finishDismissal();
    };
    dialog->onCancel_ = [dialog, onCancel = std::move(onCancel)] {
        dialog->dismissing_ = true;
        if (onCancel)
            onCancel();
        dialog->finishDismissal();
    };
    dialog->show();
    return dialog;
}

// A second call does nothing. The same holds for a call from within a handler of present(), where
// the flag is already set and finishDismissal() follows once the handler returns.
void SpreadsheetRangeDialog::dismiss()
{
    if (dismissing_)
        return;
    dismissing_ = true;
    finishDismissal();
}

// Expects `dismissing_` to be set; otherwise closeEvent() would take this close for a cancel.
void SpreadsheetRangeDialog::finishDismissal()
{
    draft_->clearHistory();
    close();
}

QWidget* SpreadsheetRangeDialog::buildHeader(const QString& fileName)
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    tile_ = new QLabel(header);
    // The size matches the 44 units of headerTile(). The picture itself comes from applyStyles(),
    // as it depends on the screen's pixel ratio.
    tile_->setFixedSize(44, 44);
    tile_->setAccessibleName(QString());
    row->addWidget(tile_, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Spreadsheet controleren"), header);
    title->setFont(scaled(font(), 17.0 / 13.0, QFont::DemiBold));
    title->setAccessibleDescription(QStringLiteral("Kop"));
    texts->addWidget(title);
    // What is left for the name: 660 less two margins of 24, the tile of 44 and the spacing of 13,
    // so 555. The dialog's width is fixed, so cutting the name once is enough. The middle is cut,
    // which keeps the extension in sight, and the tooltip has the full name.
    const int width = dialogWidth - 48 - 44 - 13;
    auto* name = secondaryLabel(QFontMetrics(font()).elidedText(fileName, Qt::ElideMiddle, width), header);
    name->setToolTip(fileName);
    name->setObjectName(QStringLiteral("fileName"));
    texts->addWidget(name);
    row->addLayout(texts, 1);
    return header;
}

// The field's number is its column in the grid and its index in `fields_`, so the numbers must
// stay within that array's four entries. Row 0 holds the titles, row 1 the edit with its
// crosshair.
QWidget* SpreadsheetRangeDialog::buildRanges()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Celbereiken"), section);
    heading->setFont(scaled(font(), 1.0, QFont::Bold));
    column->addWidget(heading);
    auto* hint = secondaryLabel(QStringLiteral("Klik op het vizier en sleep over de gewenste cellen, of typ een celbereik. "
                                               "Laat velden leeg om gegevens over te slaan."),
                                section);
    hint->setWordWrap(true);
    hint->setFont(scaled(font(), 12.0 / 13.0, QFont::Normal));
    column->addWidget(hint);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(font().pointSizeF());
    for (ImportField field : allImportFields) {
        const int i = int(field);
        auto* title = new QLabel(importFieldTitle(field), section);
        grid->addWidget(title, 0, i);
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        FieldRow& f = fields_[size_t(i)];
        f.edit = new QLineEdit(section);
        f.edit->setObjectName(QStringLiteral("range%1").arg(i));
        f.edit->setAccessibleName(importFieldTitle(field));
        f.edit->setPlaceholderText(importFieldPlaceholder(field));
        f.edit->setFont(mono);
        f.edit->setFrame(false);
        f.edit->setTextMargins(7, 5, 7, 5);
        f.edit->setMinimumWidth(60);
        // Sends the edit's events through eventFilter(), which handles focus, undo keys, the
        // context menu and the size of the outline.
        f.edit->installEventFilter(this);
        // The outline is a child of the edit outside any layout, so eventFilter() has to resize it
        // along with the edit.
        f.outline = new WorkspaceEntryOutline(accent_, f.edit);
        // `textEdited` reports typing but not setText(), so a refresh after an undo pushes no new
        // step. Each change typed is a step: typing "A5" into an empty field pushes "A" and then
        // "A5".
        connect(f.edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { draft_->setRange(field, text); });
        f.crosshair = new QToolButton(section);
        f.crosshair->setObjectName(QStringLiteral("crosshair%1").arg(i));
        f.crosshair->setAutoRaise(true);
        f.crosshair->setCheckable(true);
        // The button never takes the focus, so a range field may still have it when the crosshair
        // is clicked; the handler below clears it.
        f.crosshair->setFocusPolicy(Qt::NoFocus);
        f.crosshair->setIconSize(QSize(18, 18));
        f.crosshair->setAccessibleName(QStringLiteral("Selecteer cellen"));
        f.crosshair->setAccessibleDescription(importFieldTitle(field));
        connect(f.crosshair, &QToolButton::clicked, this, [this, field] {
            // If the field kept the focus, a later click into it would bring no FocusIn, and that
            // event is what ends the picking.
            if (QWidget* focus = focusWidget(); focus && fieldOf(focus))
                focus->clearFocus();
            draft_->toggleSelection(field);
        });
        row->addWidget(f.edit, 1);
        row->addWidget(f.crosshair);
        grid->addLayout(row, 1, i);
        grid->setColumnStretch(i, 1);
    }
    column->addLayout(grid);
    return section;
}

// The host holds both the empty text and, later, the pane; refreshPreview() shows one or the
// other.
QWidget* SpreadsheetRangeDialog::buildPreview()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* titleRow = new QHBoxLayout();
    auto* heading = new QLabel(QStringLiteral("Werkbladvoorbeeld"), section);
    heading->setFont(scaled(font(), 1.0, QFont::Bold));
    titleRow->addWidget(heading);
    titleRow->addStretch(1);
    pickingTitle_ = secondaryLabel(QString(), section);
    pickingTitle_->setFont(scaled(font(), 12.0 / 13.0, QFont::Normal));
    titleRow->addWidget(pickingTitle_);
    column->addLayout(titleRow);

    previewHost_ = new QFrame(section);
    previewHost_->setObjectName(QStringLiteral("previewHost"));
    previewHost_->setFixedHeight(previewHeight);
    previewLayout_ = new QVBoxLayout(previewHost_);
    // Leaves room for the one pixel border that applyStyles() draws around the host.
    previewLayout_->setContentsMargins(1, 1, 1, 1);
    emptyText_ = secondaryLabel(QStringLiteral("Dit werkblad is leeg."), previewHost_);
    emptyText_->setAlignment(Qt::AlignCenter);
    previewLayout_->addWidget(emptyText_);
    column->addWidget(previewHost_);
    return section;
}

// These colours are baked into style sheets, pixmaps and label palettes, which do not follow a
// palette change by themselves. It can run repeatedly, since each call replaces what the last one
// set.
void SpreadsheetRangeDialog::applyStyles()
{
    const QPalette& pal = palette();
    QColor border = pal.color(QPalette::WindowText);
    border.setAlphaF(0.12);
    // The selector names the host, so the border and background do not spread to the widgets
    // inside it.
    previewHost_->setStyleSheet(QStringLiteral("#previewHost { border: 1px solid %1; border-radius: 8px; background: %2; }")
                                    .arg(border.name(QColor::HexArgb), pal.color(QPalette::Base).name()));
    for (FieldRow& f : fields_) {
        f.edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 7px; }")
                                  .arg(pal.color(QPalette::Base).name()));
    }
    tile_->setPixmap(headerTile(accent_, devicePixelRatioF()));
    const QColor systemRed = isDarkAppearance(pal) ? QColor(255, 69, 58) : QColor(215, 0, 21);
    errorIcon_->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.circle"), 14, systemRed, devicePixelRatioF()));
    QPalette red = errorText_->palette();
    red.setColor(QPalette::WindowText, systemRed);
    errorText_->setPalette(red);
    // Picks out the labels made by secondaryLabel() by their role and leaves the others alone.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->foregroundRole() != QPalette::PlaceholderText)
            continue;
        QPalette p = label->palette();
        p.setColor(QPalette::PlaceholderText, dialogSecondaryInk(pal));
        label->setPalette(p);
    }
}

void SpreadsheetRangeDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // A palette change can arrive before buildPreview() has run, when there is nothing to style
    // yet. refresh() follows because the crosshair icons carry palette colours too.
    if (event->type() == QEvent::PaletteChange && previewHost_) {
        applyStyles();
        refresh();
    }
}

// Compares with the edits only, so a crosshair or any other widget gives no field.
std::optional<ImportField> SpreadsheetRangeDialog::fieldOf(QObject* watched) const
{
    for (ImportField field : allImportFields)
        if (fields_[size_t(field)].edit == watched)
            return field;
    return std::nullopt;
}

// Focus and resize events are noted here and still reach the edit. Undo keys and the context menu
// are handled completely and stop here.
bool SpreadsheetRangeDialog::eventFilter(QObject* watched, QEvent* event)
{
    const auto field = fieldOf(watched);
    if (!field)
        return QDialog::eventFilter(watched, event);
    QLineEdit* edit = fields_[size_t(*field)].edit;
    switch (event->type()) {
    case QEvent::FocusIn:
        // Focusing a field also ends picking in the draft, so typing and picking never run
        // together.
        draft_->setFocusedRange(*field);
        break;
    case QEvent::FocusOut:
        // Clears the focus only if the draft still has it on this field, so a late FocusOut cannot
        // wipe the focus of another one.
        if (draft_->focusedRange() == field)
            draft_->setFocusedRange(std::nullopt);
        break;
    case QEvent::Resize:
        fields_[size_t(*field)].outline->setGeometry(edit->rect());
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        // The fields keep no undo of their own: Undo and Redo walk the dialog's history.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isUndo = key->matches(QKeySequence::Undo);
        // The platform's Redo key may be Ctrl+Y alone, so Ctrl+Shift+Z is checked as well, as in
        // the redo action's shortcuts.
        const bool isRedo = key->matches(QKeySequence::Redo) || key->keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
        if (!isUndo && !isRedo)
            break;
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // firing the action's shortcut. That KeyPress then comes through here and takes one step.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
        } else if (isUndo) {
            draft_->history().undo();
        } else {
            draft_->history().redo();
        }
        // Stops the key before the edit's built-in undo sees it.
        return true;
    }
    case QEvent::ContextMenu: {
        QMenu* menu = edit->createStandardContextMenu();
        // The menu's undo and redo entries would act on the edit's own history, so they are
        // detached and connected to the dialog's stack. The other entries keep their standard
        // behaviour.
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String("edit-undo")) {
                a->setEnabled(draft_->history().canUndo());
                disconnect(a, nullptr, nullptr, nullptr);
                connect(a, &QAction::triggered, &draft_->history(), &QUndoStack::undo);
            } else if (a->objectName() == QLatin1String("edit-redo")) {
                a->setEnabled(draft_->history().canRedo());
                disconnect(a, nullptr, nullptr, nullptr);
                connect(a, &QAction::triggered, &draft_->history(), &QUndoStack::redo);
            }
        }
        // popup() returns at once, so the menu has to delete itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

// Runs after each notification from the draft and only copies state into the widgets; the signals
// connected here do not fire for these programmatic changes.
void SpreadsheetRangeDialog::refresh()
{
    const SpreadsheetRangeDraft& d = *draft_;
    const int index = picker_->findData(d.sheetID());
    if (picker_->currentIndex() != index)
        picker_->setCurrentIndex(index);

    const bool cells = d.hasCells();
    for (ImportField field : allImportFields) {
        FieldRow& f = fields_[size_t(field)];
        const QString text = d.range(field);
        // While the user types, the edit already holds the draft's text, so the cursor stays put.
        // When the text differs it is kept in range: undoing from "A5:A30" to "A5" with the cursor
        // at 6 gives min(6, 2) = 2.
        if (f.edit->text() != text) {
            const int cursor = f.edit->cursorPosition();
            f.edit->setText(text);
            f.edit->setCursorPosition(std::min(cursor, int(text.size())));
        }
        const bool picking = d.selectingRange() == field;
        f.crosshair->setEnabled(cells);
        setDisabledReason(f.crosshair, cells ? std::nullopt : std::optional(QStringLiteral("Dit werkblad is leeg.")));
        f.crosshair->setToolTip(cells ? QStringLiteral("Selecteer een celbereik in het werkbladvoorbeeld.") : QString());
        // A click toggles the checkable button by itself; this sets it back to what the draft
        // says.
        f.crosshair->setChecked(picking);
        const QColor tint = picking ? accent_ : dialogSecondaryInk(palette());
        f.crosshair->setIcon(Symbols::icon(QStringLiteral("scope"), cells ? tint : dialogSecondaryInk(palette())));
        f.outline->setFocused(d.focusedRange() == field);
    }
    pickingTitle_->setText(d.selectingRange() ? importFieldTitle(*d.selectingRange()) : QString());
    pickingTitle_->setVisible(d.selectingRange().has_value());
    refreshPreview();

    // Remembered so that the height is fitted only when the row appears or disappears.
    const bool hadError = errorRow_->isVisible();
    if (d.validationError()) {
        errorText_->setText(*d.validationError());
        errorRow_->show();
    } else {
        errorRow_->hide();
    }
    const auto reason = d.importDisabledReason();
    import_->setEnabled(!reason);
    setDisabledReason(import_, reason);
    import_->setStyleSheet(prominentStyle(accent_, !reason));
    // While a field is being picked Return belongs to the preview, so the import button is not the
    // default then.
    import_->setDefault(!d.selectingRange() && !reason);
    if (hadError != errorRow_->isVisible())
        fitHeight();
}

// A pane is made for one sheet and lives as long as that sheet is shown. Later refreshes only pass
// new inputs, which spares its scroll position and a drag in progress.
void SpreadsheetRangeDialog::refreshPreview()
{
    const SpreadsheetRangeDraft& d = *draft_;
    // A sheet without rows or columns counts as none here, which removes the pane and shows the
    // empty text.
    const ImportSheet* sheet = d.hasCells() ? d.sheet() : nullptr;
    const QString id = sheet ? sheet->id : QString();
    if (!sheet || id != paneSheetID_ || !pane_) {
        if (pane_ && (!sheet || id != paneSheetID_)) {
            delete pane_;
            pane_ = nullptr;
        }
        if (sheet && !pane_) {
            pane_ = new SpreadsheetPreviewPane(*sheet, previewHost_);
            previewLayout_->addWidget(pane_);
        }
        paneSheetID_ = id;
        emptyText_->setVisible(!sheet);
    }
    if (!pane_)
        return;
    SpreadsheetCellPreview inputs;
    inputs.accent = accent_;
    inputs.highlights = d.highlights();
    if (d.selectingRange())
        inputs.selectionField = int(*d.selectingRange());
    // The id is captured by value, so a report carries the sheet this pane shows and the draft can
    // drop it if another sheet has been chosen.
    inputs.onSelect = [this, id](const ExcelSupport::ImportRange& range, int field) { draft_->gridSelected(id, range, field); };
    inputs.onEndSelection = [this] { draft_->endSelection(); };
    pane_->apply(inputs);
}

// Return reaches this without going through the button, so the check is made again here. When
// reading fails there is no result: the draft keeps the message, refresh() shows it and the dialog
// stays open.
void SpreadsheetRangeDialog::runImport()
{
    if (!draft_->canImport())
        return;
    if (const auto result = draft_->importResult(); result && onImport_)
        onImport_(*result);
}

void SpreadsheetRangeDialog::runCancel()
{
    if (onCancel_)
        onCancel_();
}

// Return imports from here and does not rely on the default button. The numeric keypad's Enter
// carries KeypadModifier, hence the second modifier test. Other keys go to QDialog, where Escape
// ends in reject().
void SpreadsheetRangeDialog::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (draft_->selectingRange() && (returnKey || event->key() == Qt::Key_Escape)) {
            // While a field is picked these keys belong to the preview.
            event->accept();
            return;
        }
        if (returnKey) {
            event->accept();
            runImport();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

// QDialog's own closeEvent() calls reject() as well, so during dismissal it must pass through or
// the window would stay open. Otherwise it is a cancel, ignored while a field is picked.
void SpreadsheetRangeDialog::reject()
{
    if (dismissing_) {
        QDialog::reject();
        return;
    }
    if (!draft_->selectingRange())
        runCancel();
}

void SpreadsheetRangeDialog::closeEvent(QCloseEvent* event)
{
    // The window's close button counts as "Annuleer"; the caller ends the dialog. A close asked
    // for while this event runs is no close of its own, so the dialog closes with this event.
    if (!dismissing_)
        runCancel();
    // Read a second time because runCancel() may have set the flag. If the caller's handler did
    // not dismiss the dialog, the event is ignored and the window stays.
    if (dismissing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

} // namespace zv
