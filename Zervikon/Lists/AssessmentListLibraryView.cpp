/*
 * Shows the saved lists of one kind as rows and passes changes on to the local store. Once the
 * store has been changed, reload() reads the lists again and settles the selection, and refresh()
 * then brings rows, buttons and the message panel in line. A row works with the copy of its list
 * that setList() gave it and calls back into the view for its actions. A rename request reaches
 * the name field as a token it acts on once, so repeated refreshes don't disturb typing. A failed
 * load is kept as state and blocks new lists, imports and additions until a load succeeds.
 */
#include "Zervikon/Lists/AssessmentListLibraryView.h"

#include "Zervikon/Chrome/FocusKeeper.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Lists/EntryFields.h"
#include "Zervikon/Lists/ListAlerts.h"
#include "Zervikon/Lists/ManualAssessmentEntrySheet.h"
#include "Zervikon/Session/ProjectExportSettings.h"
#include "Zervikon/Chrome/DisabledReason.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

using Kind = ManualAssessmentEntryKind;

// --- The name field

AssessmentLibraryNameField::AssessmentLibraryNameField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont f = font();
    f.setWeight(QFont::Medium);
    setFont(f);
    QPalette pal = palette();
    // The row paints its selection behind this field; an opaque base would cover it.
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    setFixedHeight(24);
    QSizePolicy policy = sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Expanding);
    setSizePolicy(policy);
    // Return ends the edit as leaving the field does.
    connect(this, &QLineEdit::returnPressed, this, [this] { clearFocus(); });
}

// The stored name is taken over even during typing, so that endEditing() compares with the latest
// one. The visible text waits: with '4A' stored and '4B' typed, a refresh leaves '4B' on screen.
void AssessmentLibraryNameField::setName(const QString& name)
{
    name_ = name;
    if (!hasFocus() && text() != name)
        setText(name);
}

void AssessmentLibraryNameField::requestFocus(const QUuid& token)
{
    if (lastFocusRequest_ == token)
        return;
    // Noted before the deferred focus, so a refresh that passes the same token again doesn't
    // reselect the text the user is typing.
    lastFocusRequest_ = token;
    // Waits for the event loop, because the request can come from within a mouse press or from a
    // refresh that has yet to lay out a new row. If the field is deleted first, the call is
    // dropped.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void AssessmentLibraryNameField::mousePressEvent(QMouseEvent* event)
{
    if (onSelect)
        onSelect();
    QLineEdit::mousePressEvent(event);
}

// The event isn't passed to QLineEdit, so no word gets selected. Focus is given up before onOpen,
// so that an edit in progress can end before the list opens.
void AssessmentLibraryNameField::mouseDoubleClickEvent(QMouseEvent*)
{
    if (onSelect)
        onSelect();
    if (hasFocus())
        clearFocus();
    if (onOpen)
        onOpen();
}

void AssessmentLibraryNameField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Ends once the teacher has moved on: a menu, the menu bar or another window taking the
    // keyboard for a moment does not end the edit.
    FocusKeeper::shared().whenLeft(this, event->reason(), [this] {
        if (!hasFocus())
            endEditing();
    });
}

// onCommit leads through the view's rename() and reload() back to setName(), so name_ can change
// during the call. The last check then restores whatever is stored: if renaming '4A' to '4B'
// fails, the field shows '4A' again.
void AssessmentLibraryNameField::endEditing()
{
    const QString typed = text();
    if (typed != name_ && onCommit)
        onCommit(typed);
    if (!hasFocus() && text() != name_)
        setText(name_);
}

// --- One row

AssessmentLibraryRow::AssessmentLibraryRow(AssessmentListLibraryView& view, const QUuid& id, QWidget* parent)
    : QWidget(parent), view_(view), id_(id)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = new AssessmentLibraryNameField(this);
    names->addWidget(name_);
    designation_ = new QLabel(this);
    designation_->setTextFormat(Qt::PlainText);
    designation_->setFont(EntryFonts::caption(font()));
    designation_->setContentsMargins(2, 0, 0, 0);
    QPalette pal = designation_->palette();
    pal.setColor(QPalette::WindowText, secondaryText(view.palette()));
    designation_->setPalette(pal);
    names->addWidget(designation_);
    row->addLayout(names, 1);
    count_ = new QLabel(this);
    count_->setFont(EntryFonts::callout(font()));
    count_->setPalette(pal);
    row->addWidget(count_);

    name_->onSelect = [this] { view_.select(id_); };
    name_->onCommit = [this](const QString& text) { view_.rename(list_, text); };
    name_->onOpen = [this] {
        // Leaving the field may just have renamed the list, so the view's current entry with this
        // id is opened; the row's own copy is the fallback.
        SavedAssessmentList list = list_;
        for (const auto& l : view_.lists())
            if (l.id == id_)
                list = l;
        view_.edit(list);
    };
}

void AssessmentLibraryRow::setList(const SavedAssessmentList& list, bool selected, std::optional<QUuid> focusToken)
{
    list_ = list;
    name_->setName(list.name);
    // A designation equal to the name would say the same twice: name '4A' with designation '4A'
    // shows one line.
    const bool showsDesignation = !list.designation.isEmpty() && list.designation != list.name;
    designation_->setText(list.designation);
    designation_->setVisible(showsDesignation);
    count_->setText(AssessmentListLibraryView::countText(list.kind, list.entries.size()));
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
    if (focusToken)
        name_->requestFocus(*focusToken);
}

void AssessmentLibraryRow::paintEvent(QPaintEvent*)
{
    if (!selected_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent(WorkStep::marking);
    fill.setAlphaF(0.16);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, fill);
}

// A left press beside the name selects the row and starts editing its name, whereas a press in the
// name field only needs to select, as the field takes the focus itself.
void AssessmentLibraryRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        view_.requestRename(id_);
}

void AssessmentLibraryRow::mouseDoubleClickEvent(QMouseEvent*) { view_.edit(list_); }

// The actions read list_ when they run, not when the menu is built, so they use the latest copy
// from setList().
QList<std::pair<QString, std::function<void()>>> AssessmentLibraryRow::menuCommands()
{
    return {{QStringLiteral("Naam wijzigen"), [this] { view_.requestRename(id_); }},
            {QStringLiteral("Bewerken"), [this] { view_.edit(list_); }},
            {QString(), nullptr},
            {QStringLiteral("Verwijderen"), [this] { view_.requestRemoval(list_); }}};
}

void AssessmentLibraryRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    for (const auto& [title, action] : menuCommands()) {
        if (title.isEmpty())
            menu.addSeparator();
        else
            connect(menu.addAction(title), &QAction::triggered, this, action);
    }
    menu.exec(event->globalPos());
}

// --- The view

AssessmentListLibraryView::AssessmentListLibraryView(ManualAssessmentEntryKind kind, Services services, QWidget* parent)
    : QWidget(parent), kind_(kind), services_(std::move(services))
{
}

AssessmentListLibraryView::AssessmentListLibraryView(ManualAssessmentEntryKind kind,
                                                     std::function<bool(const SavedAssessmentList&)> onLoad,
                                                     std::function<void()> dismiss, Services services, QWidget* parent)
    : AssessmentListLibraryView(kind, std::move(services), parent)
{
    // Stored before build(), where a set onLoad_ decides which buttons exist.
    onLoad_ = std::move(onLoad);
    dismiss_ = std::move(dismiss);
    build();
}

AssessmentListLibraryView::AssessmentListLibraryView(ManualAssessmentEntryKind kind, ProjectExportSettings* projectExport,
                                                     std::function<void()> onClose, Services services, QWidget* parent)
    : AssessmentListLibraryView(kind, std::move(services), parent)
{
    // Stored before build(), whose closing refresh() already asks the project for a list.
    projectExport_ = projectExport;
    onClose_ = std::move(onClose);
    build();
    if (projectExport)
        connect(projectExport, &ProjectExportSettings::selectionChanged, this, &AssessmentListLibraryView::refresh);
}

// An injected object is not owned by the view and has to outlive it.
ListAlerts& AssessmentListLibraryView::alerts() const
{
    return services_.alerts ? *services_.alerts : ListAlerts::messageBoxes();
}

// Only a count of exactly 1 is singular; 0 gives '0 leerlingen' or '0 opgaven'.
QString AssessmentListLibraryView::countText(ManualAssessmentEntryKind kind, qsizetype count)
{
    if (kind == Kind::students)
        return count == 1 ? QStringLiteral("1 leerling") : QStringLiteral("%1 leerlingen").arg(count);
    return count == 1 ? QStringLiteral("1 opgave") : QStringLiteral("%1 opgaven").arg(count);
}

// Runs once per view. Buttons foreign to the context are not created and their pointers stay null,
// which refresh() checks. The closing refresh() sees no lists yet, so the view starts with the
// empty message until showEvent() loads them.
void AssessmentListLibraryView::build()
{
    setObjectName(QStringLiteral("assessment-list-library"));
    setFixedSize(560, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);

    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* title = new QLabel(kind_ == Kind::students ? QStringLiteral("Bewaarde klassenlijsten")
                                                     : QStringLiteral("Bewaarde opgavelijsten"),
                             this);
    title->setFont(EntryFonts::title(font()));
    title->setAccessibleDescription(QStringLiteral("heading"));
    header->addWidget(title);
    auto* subtitle = new QLabel(QStringLiteral("Lijsten worden lokaal op deze computer bewaard."), this);
    QPalette secondary = subtitle->palette();
    secondary.setColor(QPalette::WindowText, secondaryText(palette()));
    subtitle->setPalette(secondary);
    header->addWidget(subtitle);
    column->addLayout(header);

    const QColor ink = palette().color(QPalette::ButtonText);
    auto* top = new QHBoxLayout;
    new_ = new QPushButton(Symbols::icon(QStringLiteral("plus"), ink), QStringLiteral("Nieuwe lijst"), this);
    // In a dialog Qt makes push buttons auto-default; off here, so Return doesn't press a button
    // just because it has the focus.
    new_->setAutoDefault(false);
    connect(new_, &QPushButton::clicked, this, &AssessmentListLibraryView::newList);
    top->addWidget(new_);
    if (!onLoad_) {
        import_ = new QPushButton(Symbols::icon(QStringLiteral("tray.and.arrow.down"), ink),
                                  QStringLiteral("Importeer uit huidig project…"), this);
        import_->setAutoDefault(false);
        connect(import_, &QPushButton::clicked, this, &AssessmentListLibraryView::importFromProject);
        top->addWidget(import_);
    }
    top->addStretch(1);
    column->addLayout(top);

    auto* area = new QWidget(this);
    auto* grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(area);
    scroll_->setObjectName(QStringLiteral("library-lists"));
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    rowsLayout_ = new QVBoxLayout(content);
    rowsLayout_->setContentsMargins(4, 4, 4, 4);
    rowsLayout_->setSpacing(2);
    // Stays last and pushes the rows to the top; refresh() inserts them by index ahead of it.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(content);
    grid->addWidget(scroll_, 0, 0);

    // Shares its grid cell with the scroll area and lies over it, while mouse events pass through
    // to what is below.
    panel_ = new QWidget(area);
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setSpacing(6);
    panelLayout->addStretch(1);
    panelSymbol_ = new QLabel(panel_);
    panelSymbol_->setAlignment(Qt::AlignCenter);
    panelTitle_ = new QLabel(panel_);
    panelTitle_->setAlignment(Qt::AlignCenter);
    panelTitle_->setFont(EntryFonts::headline(EntryFonts::title(font())));
    panelText_ = new QLabel(panel_);
    panelText_->setAlignment(Qt::AlignCenter);
    panelText_->setWordWrap(true);
    panelText_->setTextFormat(Qt::PlainText);
    panelText_->setPalette(secondary);
    panelLayout->addWidget(panelSymbol_);
    panelLayout->addWidget(panelTitle_);
    panelLayout->addWidget(panelText_);
    panelLayout->addStretch(1);
    grid->addWidget(panel_, 0, 0);
    column->addWidget(area, 1);

    column->addWidget(sheetDivider(this));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    close_ = new QPushButton(QStringLiteral("Sluit"), this);
    close_->setAutoDefault(false);
    close_->setShortcut(QKeySequence(Qt::Key_Escape));
    bottom->addWidget(close_);
    if (onLoad_) {
        connect(close_, &QPushButton::clicked, this, [this] {
            if (dismiss_)
                dismiss_();
        });
        add_ = new QPushButton(QStringLiteral("Voeg toe aan project"), this);
        add_->setDefault(true);
        add_->setShortcut(QKeySequence(Qt::Key_Return));
        connect(add_, &QPushButton::clicked, this, &AssessmentListLibraryView::addToProject);
        bottom->addWidget(add_);
    } else {
        connect(close_, &QPushButton::clicked, this, [this] {
            if (onClose_)
                onClose_();
        });
    }
    column->addLayout(bottom);
    refresh();
}

std::optional<SavedAssessmentList> AssessmentListLibraryView::selection() const
{
    if (!selectedID_)
        return std::nullopt;
    for (const auto& l : lists_)
        if (l.id == *selectedID_)
            return l;
    return std::nullopt;
}

// The order of the checks picks the reason shown. The load error comes first, because lists_ then
// holds the result of an earlier load, or nothing.
std::optional<QString> AssessmentListLibraryView::selectionDisabledReason() const
{
    if (loadError_)
        return QStringLiteral("Bewaarde lijsten laden mislukt");
    if (lists_.isEmpty())
        return QStringLiteral("Geen bewaarde lijsten");
    if (!selection())
        return QStringLiteral("Selecteer eerst een lijst.");
    return std::nullopt;
}

void AssessmentListLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
}

// Wants the id asked for, or else the one already selected; if the wanted id isn't among the
// lists, the first list is taken. With C selected in A, B, C, removing C selects A, while removing
// B keeps C. Without lists there is no selection.
void AssessmentListLibraryView::reload(std::optional<QUuid> selecting)
{
    try {
        lists_ = services_.store.load(kind_);
        loadError_.reset();
    } catch (const LocalAssessmentLists::StorageError& e) {
        // load() threw before the assignment, so lists_ and the selection keep their previous
        // values; loadError_ is what disables the actions.
        loadError_ = e.description();
        refresh();
        return;
    }
    const std::optional<QUuid> wanted = selecting ? selecting : selectedID_;
    const auto has = [&](const QUuid& id) {
        return std::any_of(lists_.cbegin(), lists_.cend(), [&](const SavedAssessmentList& l) { return l.id == id; });
    };
    if (wanted && has(*wanted))
        selectedID_ = wanted;
    else
        selectedID_ = lists_.isEmpty() ? std::nullopt : std::optional(lists_.first().id);
    refresh();
}

void AssessmentListLibraryView::select(std::optional<QUuid> id)
{
    selectedID_ = id;
    refresh();
}

// A new token per request lets a second request for the same row focus its field again. The pair
// may stay set through later refreshes, as the field ignores a token it has handled.
void AssessmentListLibraryView::requestRename(const QUuid& id)
{
    selectedID_ = id;
    renameRequest_ = std::pair(id, QUuid::createUuid());
    refresh();
}

// Both outcomes reload with this list selected: after success to show the name as stored, after
// failure to bring back the old one. The failure notice comes last, so the row is already restored
// when it appears.
void AssessmentListLibraryView::rename(const SavedAssessmentList& list, const QString& text)
{
    try {
        services_.store.rename(list.id, kind_, text);
    } catch (const LocalAssessmentLists::StorageError& e) {
        reload(list.id);
        renameRequest_.reset();
        showIssue(QStringLiteral("Naam wijzigen mislukt"), e.description());
        return;
    }
    reload(list.id);
    renameRequest_.reset();
}

void AssessmentListLibraryView::newList()
{
    if (loadError_)
        return;
    SavedAssessmentList list;
    // This id occurs in none of the loaded lists, which is how edit() tells a new list from an
    // existing one.
    list.id = QUuid::createUuid();
    list.kind = kind_;
    edit(list);
    if (editor_)
        editor_->setProperty("isNew", true);
}

void AssessmentListLibraryView::importFromProject()
{
    if (loadError_ || !projectExport_)
        return;
    // A fresh list: saving it adds a new saved list and leaves the project as it is.
    if (auto list = projectExport_->assessmentList(kind_)) {
        list->id = QUuid::createUuid();
        list->kind = kind_;
        edit(*list);
    }
}

// Opens one sheet at a time: while editor_ is set, further calls do nothing, and as a QPointer it
// turns null when the sheet is deleted. The save callback holds its own copy of the list, so a
// reload meanwhile doesn't change the base it saves from.
void AssessmentListLibraryView::edit(const SavedAssessmentList& list)
{
    if (editor_)
        return;
    const bool isNew = std::none_of(lists_.cbegin(), lists_.cend(), [&](const SavedAssessmentList& l) { return l.id == list.id; });
    QList<ManualAssessmentDraftRow> rows;
    for (const auto& entry : list.entries)
        rows.append(ManualAssessmentDraftRow::fromEntry(entry));
    const LocalAssessmentLists store = services_.store;
    // The callbacks are made before the sheet exists, so they reach it through this shared holder,
    // filled right after construction. The QPointer in it owns nothing, so the callbacks don't
    // keep the sheet alive.
    auto holder = std::make_shared<QPointer<ManualAssessmentEntrySheet>>();
    const QUuid id = list.id;
    auto* sheet = new ManualAssessmentEntrySheet(
        list, isNew, rows,
        [this, store, list, holder, id](const QString& name, const QString& designation,
                                        const QList<ManualAssessmentDraftRow>& rows) {
            // An exception from store() leaves the callback here, without dismissing the sheet or
            // reloading. After a successful save the reload selects the saved list, a new one
            // included.
            store.store(list.updating(name, designation, rows));
            if (*holder)
                (*holder)->dismiss();
            reload(id);
        },
        [holder] {
            if (*holder)
                (*holder)->dismiss();
        },
        ManualAssessmentEntrySheet::Options{services_.step, services_.store, services_.alerts, std::nullopt}, this);
    *holder = sheet;
    editor_ = sheet;
    sheet->open();
}

// loadError_ is checked as well, since selection() can still find a list from an earlier load. The
// library closes only if onLoad_ reports that rows were added; otherwise it stays open with a
// notice.
void AssessmentListLibraryView::addToProject()
{
    const auto list = selection();
    if (!list || loadError_ || !onLoad_)
        return;
    if (onLoad_(*list)) {
        if (dismiss_)
            dismiss_();
        return;
    }
    showIssue(QStringLiteral("Lijst al aanwezig"), QStringLiteral("Alle rijen uit deze lijst staan al in de invoerlijst."));
}

// The store is not touched before the user confirms. reload() gets no id, so the selection moves
// only if it was on the removed list. After a failure the rows stay as they are.
void AssessmentListLibraryView::requestRemoval(const SavedAssessmentList& list)
{
    const QString message = QStringLiteral("\u2018") + list.name + QStringLiteral("\u2019 wordt uit je bewaarde lijsten verwijderd.");
    if (!alerts().confirm(this, QStringLiteral("Lijst verwijderen?"), message, QStringLiteral("Verwijder lijst")))
        return;
    try {
        services_.store.remove(list.id, kind_);
    } catch (const LocalAssessmentLists::StorageError& e) {
        showIssue(QStringLiteral("Lijst verwijderen mislukt"), e.description());
        return;
    }
    reload();
}

void AssessmentListLibraryView::showIssue(const QString& title, const QString& details)
{
    alerts().notice(this, title.isEmpty() ? QStringLiteral("Bewaarde lijsten") : title, details);
}

// Derives what is on screen from the current state, and needs the widgets from build(). Rows are
// reused by id, so a name being edited keeps its focus and text while something else changes.
void AssessmentListLibraryView::refresh()
{
    const QString failed = QStringLiteral("Bewaarde lijsten laden mislukt");
    new_->setEnabled(!loadError_);
    setDisabledReason(new_, loadError_ ? std::optional(failed) : std::nullopt);
    if (import_) {
        // projectExport_ is a QPointer, so settings that have been deleted count as having no
        // list.
        const bool hasList = projectExport_ && projectExport_->assessmentList(kind_).has_value();
        const bool enabled = hasList && !loadError_;
        import_->setEnabled(enabled);
        setDisabledReason(import_, loadError_ ? std::optional(failed)
                                   : !hasList ? std::optional(QStringLiteral("Open een project met een lijst om te importeren."))
                                              : std::nullopt);
    }
    if (add_) {
        const auto reason = selectionDisabledReason();
        add_->setEnabled(!reason);
        setDisabledReason(add_, reason);
    }

    // Rows by id, in store order.
    QSet<QUuid> present;
    QList<QUuid> order;
    for (const SavedAssessmentList& list : lists_) {
        AssessmentLibraryRow* row = rows_.value(list.id);
        if (!row) {
            row = new AssessmentLibraryRow(*this, list.id, scroll_->widget());
            rows_.insert(list.id, row);
        }
        const bool focus = renameRequest_ && renameRequest_->first == list.id;
        row->setList(list, selectedID_ == list.id, focus ? std::optional(renameRequest_->second) : std::nullopt);
        present.insert(list.id);
        order.append(list.id);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!present.contains(it.key())) {
            // Hidden at once but deleted later, since this can run from the row's own menu or name
            // field, whose handlers are still on the stack.
            it.value()->hide();
            it.value()->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // Rows move only when the sequence changed. Inserting from index 0 up also pushes a hidden row
    // awaiting deletion behind the others: with A removed, the layout goes from A, B, C to B, A, C
    // and then to B, C, A.
    if (order != order_) {
        for (int i = 0; i < order.size(); ++i) {
            QWidget* w = rows_.value(order[i]);
            rowsLayout_->removeWidget(w);
            rowsLayout_->insertWidget(i, w);
        }
        order_ = order;
    }

    const QColor ink = secondaryText(palette());
    // Tested before the empty case: after a failed first load lists_ is empty too, and saying that
    // there are no saved lists would mislead.
    if (loadError_) {
        panelSymbol_->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle"), 30, ink, devicePixelRatioF()));
        panelTitle_->setText(failed);
        panelText_->setText(*loadError_);
        panelText_->show();
        panel_->show();
    } else if (lists_.isEmpty()) {
        panelSymbol_->setPixmap(Symbols::pixmap(QStringLiteral("tray"), 30, ink, devicePixelRatioF()));
        panelTitle_->setText(QStringLiteral("Geen bewaarde lijsten"));
        panelText_->hide();
        panel_->show();
    } else {
        panel_->hide();
    }
    panel_->raise();
}

} // namespace zv
