/*
 * Shows a window-modal dialog for typing, pasting, sorting and saving one list of pupils or
 * questions. An edit goes from a field to the model, whose draftChanged signal runs refresh();
 * that writes the draft back into the fields and works out which buttons are enabled and default.
 * Focus takes another path: focusChanged reaches focusMoved(), which tells the model which field
 * is active and applies a chosen sort again once the focus is outside the row fields. build()
 * creates the widgets before connecting both signals, because refresh() relies on them. Save and
 * cancel call the opener's callbacks.
 */
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Lists/AssessmentListLibraryView.h"
#include "Zervikon/Lists/AssessmentRowDrag.h"
#include "Zervikon/Lists/DialogUndoTextRouting.h"
#include "Zervikon/Lists/EntryFields.h"
#include "Zervikon/Lists/ListAlerts.h"
#include "Zervikon/Lists/ManualEntryRowList.h"
#include "Zervikon/Chrome/ActionMenuPopover.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

using Field = ManualAssessmentEntryModel::Field;
using Kind = ManualAssessmentEntryKind;

namespace {

// The header's symbol on its tinted tile.
class HeaderSymbol final : public QWidget {
public:
    HeaderSymbol(QString symbol, QColor accent, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), accent_(std::move(accent))
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tile = accent_;
        tile.setAlphaF(0.14);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(shape, tile);
        // The 24 px symbol is centred in the 44 px tile: (44 - 24) / 2 leaves 10 px on each side.
        // A change to the fixed size has to change this rectangle too.
        Symbols::draw(p, symbol_, QRectF(10, 10, 24, 24), accent_);
    }

private:
    QString symbol_;
    QColor accent_;
};

QLabel* secondaryLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Plain text keeps a label from reading markup into its text, which Qt's automatic format
    // would do for a string that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, secondaryText(parent->palette()));
    label->setPalette(pal);
    return label;
}

QPushButton* button(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* b = new QPushButton(title, parent);
    if (!symbol.isEmpty())
        b->setIcon(Symbols::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    // QDialog makes a focused auto-default button its default button. With that on, tabbing to a
    // button would override the default that refresh() picks for Return.
    b->setAutoDefault(false);
    // Only Tab focuses a button, so a focused one shows its ring; a click leaves the focus where it is.
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

} // namespace

// The two constructors differ in the model they create; everything after that is shared in
// build(), which asks the model for the kind, the destination and the opening rows. The model and
// the drag object must exist before build(), since the row list takes both by reference.
ManualAssessmentEntrySheet::ManualAssessmentEntrySheet(ManualAssessmentEntryKind kind, const QString& designation,
                                                       QList<ManualAssessmentDraftRow> existingRows,
                                                       QSet<QUuid> protectedRowIDs,
                                                       ManualAssessmentEntryModel::ProjectSave onSave, Cancel onCancel,
                                                       Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)), onCancel_(std::move(onCancel)),
      model_(new ManualAssessmentEntryModel(kind, designation, std::move(existingRows), std::move(protectedRowIDs),
                                            std::move(onSave), this)),
      drag_(new AssessmentRowDrag(this))
{
    build();
}

ManualAssessmentEntrySheet::ManualAssessmentEntrySheet(const SavedAssessmentList& list, bool isNew,
                                                       QList<ManualAssessmentDraftRow> existingRows,
                                                       ManualAssessmentEntryModel::LibrarySave onSave, Cancel onCancel,
                                                       Options options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)), onCancel_(std::move(onCancel)),
      model_(new ManualAssessmentEntryModel(list, isNew, std::move(existingRows), std::move(onSave), this)),
      drag_(new AssessmentRowDrag(this))
{
    build();
}

// The model is a child object, so it is deleted by the base class after history_, a plain member,
// is already gone. Detaching the stack here keeps the model from holding a pointer to a destroyed
// history in between.
ManualAssessmentEntrySheet::~ManualAssessmentEntrySheet()
{
    // The focus moves on while ~QWidget takes the fields down, after this destructor.
    disconnect(focusWatch_);
    // The history's commands hold the model weakly; they go with the sheet.
    model_->setUndoStack(nullptr);
}

ListAlerts& ManualAssessmentEntrySheet::alerts() const
{
    return options_.alerts ? *options_.alerts : ListAlerts::messageBoxes();
}

// Picks an ideal height per case and shrinks it only where a lower bound is set, which is when a
// project's list opens with rows or a saved list is changed. For a project list with rows on a 600
// px screen: 600 - 96 = 504, above the bound of 420 and below the ideal of 620, so 504. On a 500
// px screen 404 falls below the bound, so the sheet is 420 high. Without a screen height the ideal
// stands.
int ManualAssessmentEntrySheet::fittedHeight(bool library, bool isNew, bool hasExistingRows, std::optional<int> screenHeight)
{
    int ideal = 0;
    std::optional<int> lowerBound;
    if (!library) {
        ideal = hasExistingRows ? 620 : 550;
        if (hasExistingRows)
            lowerBound = 420;
    } else if (isNew) {
        ideal = hasExistingRows ? 470 : 600;
    } else {
        ideal = 670;
        lowerBound = 470;
    }
    if (!lowerBound || !screenHeight)
        return ideal;
    return std::min(ideal, std::max(*lowerBound, *screenHeight - 96));
}

QString ManualAssessmentEntrySheet::title() const
{
    // The wording depends on the opening rows, not on the draft. build() and makeHeader() set it
    // once and refresh() leaves it alone, so the title stays the same while rows are added or
    // removed.
    const ManualAssessmentEntryModel& m = *model_;
    if (m.isLibrary())
        return m.isNewList() ? QStringLiteral("Nieuwe lijst") : QStringLiteral("Lijst wijzigen");
    const bool none = m.existingRows().isEmpty();
    if (m.kind() == Kind::students)
        return none ? QStringLiteral("Leerlingen toevoegen") : QStringLiteral("Leerlingen wijzigen");
    return none ? QStringLiteral("Opgaven toevoegen") : QStringLiteral("Opgaven wijzigen");
}

QString ManualAssessmentEntrySheet::subtitle() const
{
    if (model_->isLibrary())
        return QStringLiteral("Bewaar deze lijst voor gebruik in andere projecten.");
    return model_->existingRows().isEmpty() ? QStringLiteral("Voer gegevens in zonder Excel-bestand.")
                                            : QStringLiteral("Bewerk bestaande rijen of voeg nieuwe toe.");
}

QString ManualAssessmentEntrySheet::saveTitle() const
{
    if (model_->isLibrary())
        return QStringLiteral("Bewaar lijst");
    return model_->existingRows().isEmpty() ? QStringLiteral("Voeg toe") : QStringLiteral("Bewaar wijzigingen");
}

bool ManualAssessmentEntrySheet::saveAllowed() const
{
    const ManualAssessmentEntryModel& m = *model_;
    // Text still waiting in the paste editor blocks the save, because those lines are not rows yet
    // and would be left out of the result.
    const bool ok = m.issues().isEmpty() && !m.hasPendingText();
    // A project list that opened with rows may be saved empty, which is how its last rows are
    // removed. A new project list and both kinds of library list need at least one row.
    if (!m.isLibrary() && !m.existingRows().isEmpty())
        return ok;
    return ok && !m.draft().rows.isEmpty();
}

void ManualAssessmentEntrySheet::build()
{
    const ManualAssessmentEntryModel& m = *model_;
    // The model gets the history before any field is connected, so the first edit can already be
    // recorded in it.
    model_->setUndoStack(&history_);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title());
    setObjectName(QStringLiteral("manual-entry-sheet"));
    // A height from the options wins over the primary screen's. With neither, the value stays
    // empty and fittedHeight() returns its ideal height.
    const std::optional<int> screen = options_.screenHeight ? options_.screenHeight
                                      : QGuiApplication::primaryScreen()
                                          ? std::optional(QGuiApplication::primaryScreen()->availableGeometry().height())
                                          : std::nullopt;
    setFixedSize(600, fittedHeight(m.isLibrary(), m.isNewList(), !m.existingRows().isEmpty(), screen));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(makeHeader());

    const bool questions = m.kind() == Kind::questions;
    if (m.isLibrary()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new QLabel(QStringLiteral("Lijstnaam"), this));
        listName_ = makeEntryLine(QStringLiteral("Lijstnaam"), {}, false);
        listName_->setText(m.draft().listName);
        listNameFrame_ = new EntryFrame(listName_, accent(), this);
        row->addWidget(listNameFrame_, 1);
        column->addLayout(row);
        // textEdited is emitted for the user's typing and not for setText(), so refresh() can
        // write to this field without the text coming back to the model. The designation field and
        // the row fields rely on the same difference.
        connect(listName_, &QLineEdit::textEdited, model_, &ManualAssessmentEntryModel::setListName);
    }

    // The button is created before its place is known: it goes beside the designation field below,
    // or into the row list's title row further down.
    sortButton_ = new QToolButton(this);
    sortButton_->setAutoRaise(true);
    sortButton_->setIcon(Symbols::icon(QStringLiteral("arrow.up.and.down"), accent()));
    sortButton_->setToolTip(m.sortButtonTitle());
    sortButton_->setAccessibleName(m.sortButtonTitle());
    connect(sortButton_, &QToolButton::clicked, this, &ManualAssessmentEntrySheet::openSortMenu);

    {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        const QString label = questions ? QStringLiteral("Toetsaanduiding") : QStringLiteral("Klas");
        row->addWidget(new QLabel(label, this));
        designation_ = makeEntryLine(label, QStringLiteral("Optioneel"), false);
        designation_->setText(m.draft().designation);
        designationFrame_ = new EntryFrame(designation_, accent(), this);
        row->addWidget(designationFrame_, 1);
        connect(designation_, &QLineEdit::textEdited, model_, &ManualAssessmentEntryModel::setDesignation);
        // This is the exact opposite of ManualEntryRowList::showsTitleRow(), so the sort button
        // lands in one place and not in two or none. Change both conditions together.
        const bool sortBeside = m.isLibrary() ? !m.isNewList() : !m.existingRows().isEmpty();
        if (sortBeside)
            row->addWidget(sortButton_);
        column->addLayout(row);
    }

    // The paste section is for a list that starts empty. A new saved list that comes with rows, as
    // from keepAsSavedList(), has none, and then paste_, pasteFrame_ and pasteButton_ stay null;
    // code that uses them has to check.
    if (m.existingRows().isEmpty() && (!m.isLibrary() || m.isNewList())) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        auto* head = new QLabel(QStringLiteral("Plakken of typen"), this);
        head->setFont(EntryFonts::headline(font()));
        section->addWidget(head);
        auto* instruction = secondaryLabel(
            questions ? QStringLiteral("Plak of typ één opgave per regel, bijvoorbeeld 1a 3. Scheid nummer en punten met "
                                       "een spatie, tab of puntkomma.")
                      : QStringLiteral("Plak of typ één volledige naam per regel."),
            EntryFonts::callout(font()), this);
        instruction->setWordWrap(true);
        section->addWidget(instruction);
        paste_ = new QPlainTextEdit(this);
        paste_->setObjectName(QStringLiteral("paste-editor"));
        paste_->setAccessibleName(QStringLiteral("Plakken of typen"));
        paste_->setFrameShape(QFrame::NoFrame);
        // Undo in this sheet runs through history_, so the editor keeps no undo steps of its own
        // beside it.
        paste_->setUndoRedoEnabled(false);
        paste_->setAcceptDrops(true);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF());
        paste_->setFont(mono);
        QPalette pal = paste_->palette();
        pal.setColor(QPalette::Base, Qt::transparent);
        paste_->setPalette(pal);
        pasteFrame_ = new EntryFrame(paste_, accent(), this, QMargins(4, 4, 4, 4));
        pasteFrame_->setFixedHeight(70);
        section->addWidget(pasteFrame_);
        // QPlainTextEdit has no signal for user edits alone: textChanged also fires when refresh()
        // calls setPlainText(). The syncing_ flag stops that text from being sent to the model as
        // if it were typed.
        connect(paste_, &QPlainTextEdit::textChanged, this, [this] {
            if (!syncing_)
                model_->setPastedText(paste_->toPlainText());
        });
        pasteButton_ = button(QStringLiteral("Zet in lijst"), QStringLiteral("arrow.down.to.line"), this);
        connect(pasteButton_, &QPushButton::clicked, this, &ManualAssessmentEntrySheet::putPastedRows);
        auto* line = new QHBoxLayout;
        line->addStretch(1);
        line->addWidget(pasteButton_);
        section->addLayout(line);
        column->addLayout(section);
    }

    rows_ = new ManualEntryRowList(*model_, *drag_, accent(), this);
    if (rows_->showsTitleRow())
        rows_->setTitleRowWidget(sortButton_);
    column->addWidget(rows_, 1);

    column->addWidget(sheetDivider(this));

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = button(QStringLiteral("Annuleer"), {}, this);
    connect(cancel_, &QPushButton::clicked, this, &ManualAssessmentEntrySheet::reject);
    footer->addWidget(cancel_);
    save_ = button(saveTitle(), {}, this);
    save_->setObjectName(QStringLiteral("save-button"));
    connect(save_, &QPushButton::clicked, this, &ManualAssessmentEntrySheet::requestSave);
    footer->addWidget(save_);
    column->addLayout(footer);

    new DialogUndoTextRouting(this, &history_);
    // Connected late because refresh() uses designation_, rows_ and save_ without null checks. The
    // direct call below then brings the buttons, frames and reasons to their first state, as no
    // signal has done so yet.
    connect(model_, &ManualAssessmentEntryModel::draftChanged, this, &ManualAssessmentEntrySheet::refresh);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    refresh();
    giveInitialFocus();
}

QWidget* ManualAssessmentEntrySheet::makeHeader()
{
    const ManualAssessmentEntryModel& m = *model_;
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(13);
    row->addWidget(new HeaderSymbol(m.kind() == Kind::questions ? QStringLiteral("list.number") : QStringLiteral("person.2"),
                                    accent(), header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* heading = new QLabel(title(), header);
    heading->setObjectName(QStringLiteral("sheet-title"));
    heading->setFont(EntryFonts::title(font()));
    heading->setAccessibleDescription(QStringLiteral("heading"));
    titles->addWidget(heading);
    auto* sub = secondaryLabel(subtitle(), font(), header);
    sub->setWordWrap(true);
    titles->addWidget(sub);
    row->addLayout(titles, 1);
    // A library sheet gets neither button, so keep_ and libraryButton_ stay null there. It also
    // means the sheet opened by keepAsSavedList() cannot open another one from itself.
    if (!m.isLibrary()) {
        keep_ = button(QStringLiteral("Lijst bewaren"), QStringLiteral("tray.and.arrow.down"), header);
        connect(keep_, &QPushButton::clicked, this, &ManualAssessmentEntrySheet::keepAsSavedList);
        libraryButton_ = button(QStringLiteral("Bewaarde lijsten…"), QStringLiteral("tray.full"), header);
        connect(libraryButton_, &QPushButton::clicked, this, &ManualAssessmentEntrySheet::showLibrary);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        // The title column takes the spare width and its subtitle can wrap. The minimum width
        // keeps the layout from squeezing the buttons below their full titles instead.
        for (QPushButton* b : {keep_, libraryButton_})
            b->setMinimumWidth(b->sizeHint().width());
        buttons->addWidget(keep_);
        buttons->addWidget(libraryButton_);
        row->addLayout(buttons);
    }
    return header;
}

void ManualAssessmentEntrySheet::giveInitialFocus()
{
    if (model_->isLibrary())
        listName_->setFocus(Qt::OtherFocusReason);
    else if (paste_)
        paste_->setFocus(Qt::OtherFocusReason);
    else
        // No control: the sheet itself holds the focus, so its window's first control does not
        // take it unseen; Tab goes to the controls, Return to the default button.
        setFocus(Qt::OtherFocusReason);
    // While the sheet is still hidden, setFocus() just records the widget and no focusChanged
    // signal follows, so the model is told by hand. focusWidget() gives the recorded one.
    focusMoved(focusWidget());
}

std::optional<Field> ManualAssessmentEntrySheet::fieldOf(const QWidget* widget) const
{
    // The null check comes first because listName_ is null in a project sheet, and a null widget
    // would otherwise count as the list name field. Buttons and other controls belong to no field
    // and give no value.
    if (!widget)
        return std::nullopt;
    if (widget == listName_)
        return Field{Field::Kind::listName, {}};
    if (widget == designation_)
        return Field{Field::Kind::designation, {}};
    if (paste_ && (widget == paste_ || widget == paste_->viewport()))
        return Field{Field::Kind::paste, {}};
    return rows_ ? rows_->fieldOf(widget) : std::nullopt;
}

void ManualAssessmentEntrySheet::focusMoved(QWidget* now)
{
    // Null means that the application lost the focus, and another window means a menu, an alert or
    // a nested sheet. The model keeps its active field in those cases, so returning to the sheet
    // does not count as leaving the field.
    if (!now || now->window() != this)
        return;
    const std::optional<Field> field = fieldOf(now);
    if (field == model_->focus() && field)
        return;
    model_->setFocus(field);
    // A sort is applied again when the focus lands outside the value and maximum fields. Tabbing
    // from a question's number to its points therefore does not reorder the rows under the user;
    // moving on to a button or the designation field does.
    const bool rowField = field && (field->kind == Field::Kind::value || field->kind == Field::Kind::maximum);
    if (!rowField && model_->sort().kind != ManualAssessmentEntryModel::Sort::Kind::listOrder) {
        model_->applySort(model_->sort());
        rows_->refresh();
    }
    refresh();
}

void ManualAssessmentEntrySheet::refresh()
{
    const ManualAssessmentEntryModel& m = *model_;
    const auto& draft = m.draft();
    syncing_ = true;
    // The fields are written only when they differ. Typing passes through here on each change, and
    // setting the same text again would send the cursor to the end or start of the field.
    if (listName_ && listName_->text() != draft.listName)
        listName_->setText(draft.listName);
    if (designation_->text() != draft.designation)
        designation_->setText(draft.designation);
    if (paste_ && paste_->toPlainText() != draft.pastedText)
        paste_->setPlainText(draft.pastedText);
    syncing_ = false;
    rows_->refresh();

    const auto& focus = m.focus();
    const auto is = [&](Field::Kind k) { return focus && focus->kind == k; };
    if (listNameFrame_)
        listNameFrame_->setFocused(is(Field::Kind::listName));
    designationFrame_->setFocused(is(Field::Kind::designation));
    if (pasteFrame_)
        pasteFrame_->setFocused(is(Field::Kind::paste));
    rows_->showFocus(focus);

    const bool hasIssues = !m.issues().isEmpty();
    const bool pending = m.hasPendingText();
    if (keep_) {
        // Keeping a copy needs at least one row, also where an empty project list could be saved,
        // so this test is stricter than saveAllowed().
        const bool canKeep = !draft.rows.isEmpty() && !hasIssues && !pending;
        keep_->setEnabled(canKeep);
        setDisabledReason(keep_, canKeep ? std::nullopt : std::optional(QStringLiteral("Vul eerst een geldige invoerlijst in.")));
    }
    if (pasteButton_) {
        pasteButton_->setEnabled(pending);
        setDisabledReason(pasteButton_, pending ? std::nullopt : std::optional(QStringLiteral("Plak of typ eerst tekst.")));
    }
    const bool canSave = saveAllowed() && m.canSaveList();
    save_->setEnabled(canSave);
    setDisabledReason(save_, canSave ? std::nullopt : m.saveDisabledReason(hasIssues));

    // Return: never from the paste editor; else "Zet in lijst" while text waits, the save otherwise.
    const bool inPaste = is(Field::Kind::paste);
    // At most one of the two buttons is the default. With waiting text and the focus in the
    // designation field it is the paste button; once the text is in the list it is the save
    // button; inside the paste editor it is neither, so Return adds a line.
    save_->setDefault(!inPaste && !pending);
    if (pasteButton_)
        pasteButton_->setDefault(!inPaste && pending);
}

void ManualAssessmentEntrySheet::requestSave()
{
    // The method is public and can be called without a click, so it checks the same state that
    // refresh() gave the button.
    if (!save_->isEnabled())
        return;
    if (model_->removesProtectedRows()) {
        const QString message = model_->kind() == Kind::students
                                    ? QStringLiteral("De gekoppelde scans blijven in het project. Toewijzingen, scores en "
                                                     "opmerkingen bij verwijderde leerlingen verdwijnen.")
                                    : QStringLiteral("De kaders, scores en correcties bij verwijderde opgaven verdwijnen "
                                                     "uit het project.");
        if (!alerts().confirm(this, QStringLiteral("Rijen verwijderen?"), message, QStringLiteral("Bewaar wijzigingen")))
            return;
    }
    // The opener's callback runs inside save() and may take the sheet down, and an alert can run
    // its own event loop. The guarded pointer is checked after both before the model is used
    // again. The error is copied first, so its text does not depend on the model while the alert
    // is open.
    QPointer<ManualAssessmentEntrySheet> self(this);
    model_->save();
    if (self && model_->saveError()) {
        const QString error = *model_->saveError();
        alerts().notice(this, QStringLiteral("Lijst bewaren mislukt"), error);
        if (self)
            model_->clearSaveError();
    }
}

void ManualAssessmentEntrySheet::putPastedRows()
{
    if (!model_->hasPendingText())
        return;
    // The old row count is the index of the first new row, which relies on new rows being added at
    // the end. With 3 rows before and 5 after, rows[3] is scrolled to. If nothing was added the
    // index would lie past the end, hence the size check.
    const qsizetype before = model_->draft().rows.size();
    model_->insertPastedRows();
    const auto& rows = model_->draft().rows;
    if (rows.size() > before)
        rows_->scrollTo(rows[before].id);
}

SavedAssessmentList ManualAssessmentEntrySheet::draftList() const
{
    const auto& draft = model_->draft();
    SavedAssessmentList list;
    // Each call makes another id, so two calls describe two different lists. keepAsSavedList()
    // calls this once and uses that one list for both the nested sheet and the store.
    list.id = QUuid::createUuid();
    list.kind = model_->kind();
    list.name = draft.listName.trimmed();
    list.designation = draft.designation.trimmed();
    for (const ManualAssessmentDraftRow& row : draft.rows)
        list.entries.append(row.savedEntry(list.kind));
    return list;
}

void ManualAssessmentEntrySheet::keepAsSavedList()
{
    // Covers a library sheet without this button, a draft that is not ready, and a nested sheet
    // that is still open. listToSave_ turns null by itself when that sheet is deleted.
    if (!keep_ || !keep_->isEnabled() || listToSave_)
        return;
    const SavedAssessmentList list = draftList();
    QList<ManualAssessmentDraftRow> rows;
    for (const auto& entry : list.entries)
        rows.append(ManualAssessmentDraftRow::fromEntry(entry));
    const LocalAssessmentLists store = options_.store;
    // A successful store closes the nested sheet; a failed one leaves it open with its alert.
    auto holder = std::make_shared<QPointer<ManualAssessmentEntrySheet>>();
    // The callbacks need a pointer to a sheet that does not exist until its constructor returns,
    // so they share a holder that is filled afterwards. The sheet counts as a new list with rows,
    // which gives it a height of 470 and no paste section. If store() throws, the dismiss() after
    // it is not reached.
    auto* sheet = new ManualAssessmentEntrySheet(
        list, true, rows,
        [store, list, holder](const QString& name, const QString& designation, const QList<ManualAssessmentDraftRow>& rows) {
            store.store(list.updating(name, designation, rows));
            if (*holder)
                (*holder)->dismiss();
        },
        [holder] {
            if (*holder)
                (*holder)->dismiss();
        },
        options_, this);
    *holder = sheet;
    listToSave_ = sheet;
    sheet->open();
}

AssessmentListLibraryView* ManualAssessmentEntrySheet::library() const
{
    // The cast holds because showLibrary() is the one place that sets library_, and it stores this
    // type. Before the first opening and after the view is deleted the result is null.
    return static_cast<AssessmentListLibraryView*>(library_.data());
}

void ManualAssessmentEntrySheet::showLibrary()
{
    if (library_)
        return;
    auto* dialog = new QDialog(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setObjectName(QStringLiteral("library-sheet"));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard(dialog);
    // The view calls this from its own code, so the dialog is hidden at once and deleted later,
    // when that call has returned. library_ goes null with the deletion, and until then
    // showLibrary() does not open a second dialog.
    auto close = [guard] {
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
    };
    auto* view = new AssessmentListLibraryView(
        model_->kind(),
        [this](const SavedAssessmentList& list) {
            const bool added = model_->appendList(list);
            // Scrolling comes after appendList(), since the row list can only scroll to a row that
            // has a widget.
            if (model_->scrollTarget())
                rows_->scrollTo(*model_->scrollTarget());
            return added;
        },
        close, AssessmentListLibraryView::Services{options_.store, options_.alerts, options_.step}, dialog);
    layout->addWidget(view);
    dialog->setFixedSize(view->size());
    library_ = view;
    dialog->open();
}

void ManualAssessmentEntrySheet::openSortMenu()
{
    if (sortMenu_)
        return;
    QList<ActionMenuItem> items;
    for (const auto& option : model_->sortOptions()) {
        ActionMenuItem item;
        item.title = option.title;
        item.state = option.sort == model_->sort() ? ActionMenuItemState::on : ActionMenuItemState::off;
        // The menu entry outlives this call and holds the sheet weakly, so choosing it after the
        // sheet is gone does nothing.
        item.perform = [self = QPointer(this), sort = option.sort] {
            if (!self)
                return;
            self->model_->applySort(sort);
            self->refresh();
        };
        items.append(item);
    }
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("sort-menu"));
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    ActionMenuPopover::Options o;
    o.minimumWidth = 116;
    auto* list = new ActionMenuPopover(items, accent(), o, popup);
    layout->addWidget(list);
    popup->adjustSize();
    // The popup's right edge lines up with the button's, 4 px below it. For a button 24 px square
    // at (500, 200) this point is (524, 228), and a popup 116 px wide starts at x = 408.
    // adjustSize() has to run first, or the width used here is not the final one.
    const QPoint below = sortButton_->mapToGlobal(QPoint(sortButton_->width(), sortButton_->height() + 4));
    popup->move(below.x() - popup->width(), below.y());
    sortMenu_ = popup;
    popup->show();
}

void ManualAssessmentEntrySheet::reject()
{
    // Escape and the cancel button both arrive here. QDialog::reject() is not called, because it
    // would hide the sheet before the opener has decided; without a callback nothing happens.
    if (onCancel_)
        onCancel_();
}

void ManualAssessmentEntrySheet::closeEvent(QCloseEvent* event)
{
    if (dismissed_) {
        QDialog::closeEvent(event);
        return;
    }
    // Closing the window counts as cancelling: the event is refused and the opener is asked. After
    // dismiss() the flag lets the event through.
    event->ignore();
    reject();
}

void ManualAssessmentEntrySheet::dismiss()
{
    if (dismissed_)
        return;
    // The flag makes a second call harmless, for instance when save and cancel both lead here. The
    // model lets go of the history before it is cleared, and deleteLater() leaves the sheet alive
    // for the save() call that may still be running further up the stack.
    dismissed_ = true;
    model_->setUndoStack(nullptr);
    history_.clear();
    hide();
    deleteLater();
}

} // namespace zv
