/*
 * Keeps one widget per displayed draft row, in a scrolling list with an optional title row and
 * column headings. refresh() matches widgets to rows by id, so a row keeps its widget, and with it
 * its cursor and focus, through edits, sorting and moves. Edits, removals and drops go from a row
 * to the model, and come back when the sheet answers the model's change signal with another
 * refresh(). Drag hovering takes a shorter way: it sets the list's drop marker, which the content
 * widget paints between the rows.
 */
#include "Zervikon/Lists/ManualEntryRowList.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Lists/AssessmentRowDrag.h"
#include "Zervikon/Lists/EntryFields.h"
#include "Zervikon/Model/GradeTypes.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {

using Field = ManualAssessmentEntryModel::Field;
using Kind = ManualAssessmentEntryKind;

// The rows' plate: the rounded fill behind the list, and the drop marker in the gaps between rows.
class EntryRowContent final : public QWidget {
public:
    explicit EntryRowContent(ManualEntryRowList& list) : list_(list) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& marker = list_.dropMarker();
        if (!marker)
            return;
        EntryRowWidget* row = list_.rowWidget(marker->rowID);
        if (!row || !row->isVisible())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRect r = row->geometry();
        // The 2 px marker sits in the middle of the 8 px gap, with 3 px on either side.
        // QRect::bottom() is the last pixel inside the row, hence the extra 1. If one row ends at
        // bottom() = 39 and the next starts at 48, "after" gives 39 + 4 = 43 and "before" the next
        // gives 48 - 5 = 43, so both name the same place.
        const qreal y = marker->after ? r.bottom() + 1 + 3 : r.top() - 3 - 2;
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(r.left(), y, r.width(), 2), 1, 1);
        p.fillPath(capsule, list_.accent_);
    }

private:
    ManualEntryRowList& list_;
};

namespace {

class RowsPlate final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint wash of the text colour darkens a light palette and lightens a dark one, so no
        // separate colours are needed.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.045);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(plate, fill);
    }
};

QLabel* captionLabel(const QString& text, int width, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = EntryFonts::caption(parent->font());
    f.setWeight(QFont::Medium);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, secondaryText(parent->palette()));
    label->setPalette(pal);
    label->setAlignment(alignment | Qt::AlignVCenter);
    // A width of 0 means no fixed width, which lets the caption stretch with its column.
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

QWidget* spacerColumn(int width, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setFixedSize(width, 0);
    return w;
}

} // namespace

ManualEntryRowList::ManualEntryRowList(ManualAssessmentEntryModel& model, AssessmentRowDrag& drag, const QColor& accent,
                                       QWidget* parent)
    : QWidget(parent), model_(model), drag_(drag), accent_(accent)
{
    const bool questions = model_.kind() == Kind::questions;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    titleRow_ = new QWidget(this);
    titleLayout_ = new QHBoxLayout(titleRow_);
    titleLayout_->setContentsMargins(0, 0, 0, 0);
    titleText_ = new QLabel(QStringLiteral("Invoerlijst"), titleRow_);
    titleText_->setFont(EntryFonts::headline(font()));
    titleLayout_->addWidget(titleText_);
    titleLayout_->addStretch(1);
    // Text and row follow different conditions. A new saved list that opens with rows shows the
    // title row without this text, just to hold the sort button.
    const bool fresh = model_.existingRows().isEmpty() && (!model_.isLibrary() || model_.isNewList());
    titleText_->setVisible(fresh);
    titleRow_->setVisible(showsTitleRow());
    layout->addWidget(titleRow_);

    if (questions) {
        columnHeader_ = new QWidget(this);
        auto* header = new QHBoxLayout(columnHeader_);
        // The headings repeat the measures of a row so that they line up: the 10 px side margins
        // of the rows layout, its 8 px gaps, 92 for the points, 72 for the category and 22 for the
        // remove button. Change them together with EntryRowWidget.
        header->setContentsMargins(10, 0, 10, 0);
        header->setSpacing(8);
        header->addWidget(spacerColumn(20, columnHeader_));
        header->addWidget(captionLabel(QStringLiteral("Opgavenummer"), 0, Qt::AlignLeft, columnHeader_), 1);
        header->addWidget(captionLabel(QStringLiteral("Max. punten"), 92, Qt::AlignRight, columnHeader_));
        header->addWidget(captionLabel(QStringLiteral("RTTI"), 72, Qt::AlignHCenter, columnHeader_));
        header->addWidget(spacerColumn(22, columnHeader_));
        layout->addWidget(columnHeader_);
    }

    auto* plate = new RowsPlate(this);
    auto* plateLayout = new QVBoxLayout(plate);
    plateLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(plate);
    scroll_->setObjectName(QStringLiteral("entry-rows"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    content_ = new EntryRowContent(*this);
    content_->setAutoFillBackground(false);
    rowsLayout_ = new QVBoxLayout(content_);
    rowsLayout_->setContentsMargins(10, 10, 10, 10);
    rowsLayout_->setSpacing(8);
    empty_ = new QLabel(content_);
    empty_->setObjectName(QStringLiteral("entry-empty"));
    empty_->setFont(EntryFonts::callout(font()));
    empty_->setWordWrap(true);
    QPalette emptyPalette = empty_->palette();
    emptyPalette.setColor(QPalette::WindowText, secondaryText(palette()));
    empty_->setPalette(emptyPalette);
    rowsLayout_->addWidget(empty_);
    // The stretch stays last and keeps a short list at the top. refresh() counts on the empty text
    // being at index 0 and puts the rows between the two.
    rowsLayout_->addStretch(1);
    scroll_->setWidget(content_);
    plateLayout->addWidget(scroll_);
    plate->setMinimumHeight(80);
    layout->addWidget(plate, 1);

    addButton_ = new QPushButton(Symbols::icon(QStringLiteral("plus"), palette().color(QPalette::ButtonText)),
                                 questions ? QStringLiteral("Voeg opgave toe") : QStringLiteral("Voeg leerling toe"), this);
    addButton_->setAutoDefault(false);
    connect(addButton_, &QPushButton::clicked, this, &ManualEntryRowList::addRow);
    auto* addRowLayout = new QHBoxLayout;
    addRowLayout->addStretch(1);
    addRowLayout->addWidget(addButton_);
    layout->addLayout(addRowLayout);

    refresh();
}

bool ManualEntryRowList::showsTitleRow() const
{
    return model_.isLibrary() ? model_.isNewList() : model_.existingRows().isEmpty();
}

void ManualEntryRowList::setTitleRowWidget(QWidget* widget)
{
    // Added after the stretch, so the widget stands at the right end. The layout also makes it a
    // child of the title row and takes it over from its earlier parent.
    titleLayout_->addWidget(widget);
    titleRow_->setVisible(showsTitleRow());
}

void ManualEntryRowList::refresh()
{
    const QList<ManualAssessmentDraftRow> shown = model_.displayedRows();
    const auto issues = model_.issues();
    QList<QUuid> order;
    order.reserve(shown.size());
    QSet<QUuid> present;
    for (const ManualAssessmentDraftRow& row : shown) {
        // An existing widget is reused by id. Making new ones on each change would take the focus
        // away from the field that is being typed in.
        EntryRowWidget* widget = rows_.value(row.id);
        if (!widget) {
            widget = new EntryRowWidget(*this, row.id);
            rows_.insert(row.id, widget);
        }
        const auto issue = issues.constFind(row.id);
        widget->setRow(row, issue == issues.cend() ? std::nullopt : std::optional(*issue));
        order.append(row.id);
        present.insert(row.id);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (!present.contains(it.key())) {
            // Deletion waits for the event loop, because this can run from a click on the row's
            // own remove button. Hiding it first takes it off the screen now and frees its space
            // in the layout.
            it.value()->hide();
            it.value()->deleteLater();
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    // An unchanged order leaves the layout alone, which is the usual case while typing. Otherwise
    // each row is taken out and put back at its index plus 1. From A, B to B, A: B moves to 1,
    // then A to 2. A removed row waiting for deletion ends up behind the rows that remain.
    if (order != order_) {
        // The empty text, then the rows in order, then the stretch.
        for (int i = 0; i < order.size(); ++i) {
            QWidget* w = rows_.value(order[i]);
            rowsLayout_->removeWidget(w);
            rowsLayout_->insertWidget(1 + i, w);
        }
        order_ = order;
    }
    const bool fresh = model_.existingRows().isEmpty() && (!model_.isLibrary() || model_.isNewList());
    const bool students = model_.kind() == Kind::students;
    empty_->setText(fresh ? QStringLiteral("Voeg een rij toe of zet geplakte regels in deze lijst.")
                          : students ? QStringLiteral("Nog geen leerlingen.") : QStringLiteral("Nog geen opgaven."));
    empty_->setVisible(model_.draft().rows.isEmpty());
    if (columnHeader_)
        columnHeader_->setVisible(!model_.draft().rows.isEmpty());
    // A marker must not outlive its row or stay while the order cannot be changed by hand, since
    // nothing might clear it afterwards.
    if (dropMarker_ && (!rows_.contains(dropMarker_->rowID) || !model_.canReorder()))
        setDropMarker(std::nullopt);
    content_->update();
}

void ManualEntryRowList::addRow()
{
    const QUuid id = model_.addRow();
    // scrollTo() needs the new row's widget, which refresh() makes when the sheet hears of the
    // model's change. Without that widget it does nothing.
    scrollTo(id);
}

void ManualEntryRowList::removeRow(const QUuid& row)
{
    // The focus is cleared before the row goes, so the model does not keep naming a field of a row
    // that no longer exists. A focus in another row or field is left as it is.
    if (const auto& f = model_.focus(); f && (f->kind == Field::Kind::value || f->kind == Field::Kind::maximum) && f->row == row)
        model_.setFocus(std::nullopt);
    model_.removeRow(row);
}

void ManualEntryRowList::scrollTo(const QUuid& row)
{
    EntryRowWidget* widget = rows_.value(row);
    if (!widget)
        return;
    // The layout places a new row on its next pass.
    content_->adjustSize();
    // The scrolling waits until the pending layout work is done, as a new row has no final
    // position yet. The row is looked up again by id because it may be removed in the meantime,
    // and the timer is dropped if the list itself is deleted.
    QTimer::singleShot(0, this, [this, row] {
        if (EntryRowWidget* w = rows_.value(row))
            scroll_->ensureWidgetVisible(w, 0, 10);
    });
    widget->valueField()->setFocus(Qt::OtherFocusReason);
    // In an inactive window setFocus() causes no focusChanged signal, so the model and the frames
    // are set here directly as well.
    model_.setFocus(Field{Field::Kind::value, row});
    showFocus(model_.focus());
}

std::optional<Field> ManualEntryRowList::fieldOf(const QWidget* widget) const
{
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        if (widget == it.value()->valueField())
            return Field{Field::Kind::value, it.key()};
        // A pupil row has no maximum field, so a null widget would match that null pointer and be
        // reported as a field. The extra check prevents it.
        if (widget && widget == it.value()->maximumField())
            return Field{Field::Kind::maximum, it.key()};
    }
    return std::nullopt;
}

void ManualEntryRowList::showFocus(const std::optional<Field>& field)
{
    // Each row is visited, not just the focused one, because this is also what removes the
    // highlight from the row that had it before.
    for (auto it = rows_.cbegin(); it != rows_.cend(); ++it) {
        it.value()->valueFrame()->setFocused(field && field->kind == Field::Kind::value && field->row == it.key());
        if (it.value()->maximumFrame())
            it.value()->maximumFrame()->setFocused(field && field->kind == Field::Kind::maximum && field->row == it.key());
    }
}

void ManualEntryRowList::focusField(const Field& field)
{
    EntryRowWidget* w = rows_.value(field.row);
    if (!w)
        return;
    // Any kind other than maximum goes to the value field. Asking for the maximum in a pupil list
    // finds no field and leaves the focus where it is.
    QLineEdit* line = field.kind == Field::Kind::maximum ? w->maximumField() : w->valueField();
    if (line)
        line->setFocus(Qt::OtherFocusReason);
}

void ManualEntryRowList::setDropMarker(std::optional<DropMarker> marker)
{
    // Hover reports repeat while the pointer moves within a row, and an unchanged marker needs no
    // new paint.
    if (dropMarker_ == marker)
        return;
    dropMarker_ = marker;
    content_->update();
}

void ManualEntryRowList::hover(const QUuid& row, std::optional<bool> after)
{
    if (after) {
        setDropMarker(DropMarker{row, *after});
        return;
    }
    // An empty value means that the drag left this row. The marker is cleared only if it is still
    // on this row: when the drag has already entered row B, a late report from row A must not wipe
    // B's marker.
    if (dropMarker_ && dropMarker_->rowID == row)
        setDropMarker(std::nullopt);
}

QList<QUuid> ManualEntryRowList::shownRowIDs() const { return order_; }

// --- One row

EntryRowWidget::EntryRowWidget(ManualEntryRowList& list, const QUuid& id)
    : QWidget(list.content_), list_(list), id_(id)
{
    const bool questions = list.model_.kind() == Kind::questions;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    column->addLayout(line);

    grip_ = new AssessmentRowGrip(this);
    grip_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grip_, &QWidget::customContextMenuRequested, this, &EntryRowWidget::showGripMenu);
    line->addWidget(grip_);

    value_ = makeEntryLine(questions ? QStringLiteral("Opgavenummer") : QStringLiteral("Volledige naam"), {}, false);
    valueFrame_ = new EntryFrame(value_, list.accent_, this);
    line->addWidget(valueFrame_, 1);
    // Typing runs through the model and back into setRow() of this same widget before the signal
    // returns. setRow() finds equal text and leaves the field and its cursor alone.
    connect(value_, &QLineEdit::textEdited, this, [this](const QString& text) { list_.model_.setRowValue(id_, text); });

    if (questions) {
        maximum_ = makeEntryLine(QStringLiteral("Max. punten"), {}, true);
        maximumFrame_ = new EntryFrame(maximum_, list.accent_, this);
        maximumFrame_->setFixedWidth(92);
        line->addWidget(maximumFrame_);
        connect(maximum_, &QLineEdit::textEdited, this,
                [this](const QString& text) { list_.model_.setRowMaximum(id_, text); });

        category_ = new QComboBox(this);
        category_->setFixedWidth(72);
        category_->setAccessibleName(QStringLiteral("RTTI"));
        category_->setToolTip(QStringLiteral("Kies optioneel een RTTI-categorie voor deze opgave."));
        category_->setAcceptDrops(false);
        line->addWidget(category_);
        // activated is emitted for the user's choice and not for setCurrentIndex(), so showing a
        // stored category does not write it back. The dash entry carries no data and clears the
        // category.
        connect(category_, &QComboBox::activated, this, [this](int index) {
            const QVariant data = category_->itemData(index);
            list_.model_.setRowCategory(id_, data.isNull() ? std::nullopt : std::optional(data.toString()));
        });
    }

    auto* remove = new QToolButton(this);
    remove->setAutoRaise(true);
    remove->setFixedSize(22, 22);
    remove->setIconSize(QSize(16, 16));
    remove->setIcon(Symbols::icon(QStringLiteral("xmark.circle"), list.accent_));
    const QString removeTitle = questions ? QStringLiteral("Verwijder opgave") : QStringLiteral("Verwijder leerling");
    remove->setAccessibleName(removeTitle);
    remove->setToolTip(removeTitle);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(remove, &QToolButton::clicked, this, [this] { list_.removeRow(id_); });
    delete_ = remove;
    line->addWidget(remove);

    issueRow_ = new QWidget(this);
    auto* issue = new QHBoxLayout(issueRow_);
    // The indent of 28 px is the 20 px first column plus the 8 px gap, which puts the message
    // under the value field.
    issue->setContentsMargins(28, 0, 0, 0);
    issue->setSpacing(4);
    issueIcon_ = new QLabel(issueRow_);
    issueIcon_->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.circle.fill"), 12, QColor(0xE0, 0x3E, 0x36),
                                          devicePixelRatioF()));
    issueText_ = new QLabel(issueRow_);
    issueText_->setFont(EntryFonts::caption(font()));
    issueText_->setTextFormat(Qt::PlainText);
    QPalette pal = issueText_->palette();
    pal.setColor(QPalette::WindowText, secondaryText(list.palette()));
    issueText_->setPalette(pal);
    issue->addWidget(issueIcon_);
    issue->addWidget(issueText_, 1);
    issueRow_->hide();
    column->addWidget(issueRow_);

    new AssessmentRowDropTarget(
        this, id_, &list.drag_,
        [this](std::optional<bool> after) {
            // A position is passed on only when rows can be reordered, but leaving the row gets
            // through in both cases, so a marker can still be cleared after reordering is switched
            // off.
            if (list_.model_.canReorder() || !after)
                list_.hover(id_, after);
        },
        [this](const QUuid& dragged, bool after) { list_.model_.moveRow(dragged, id_, after); });
}

void EntryRowWidget::setRow(const ManualAssessmentDraftRow& row, std::optional<ManualAssessmentDraftRow::Issue> issue)
{
    // A copy is kept for the drag handler below, which reads it when a drag starts. The label then
    // shows the latest text without a new handler for each edit.
    shown_ = row;
    if (value_->text() != row.value)
        value_->setText(row.value);
    if (maximum_ && maximum_->text() != row.maximumText)
        maximum_->setText(row.maximumText);
    if (category_)
        setCategories(row.category);
    issueRow_->setVisible(issue.has_value());
    if (issue)
        issueText_->setText(ManualAssessmentDraftRow::message(*issue));

    ManualAssessmentEntryModel& model = list_.model_;
    const bool reorders = model.canReorder();
    QColor tint = list_.accent_;
    if (!reorders) {
        tint = palette().color(QPalette::WindowText);
        // The product is about 0.28, so a grip that cannot drag is drawn in weak text colour
        // instead of the accent.
        tint.setAlphaF(0.45 * 0.62);
    }
    grip_->setTint(tint);
    grip_->setToolTip(model.gripHelp());
    // The handler is set or removed only when the ability to reorder changes, not on every
    // refresh.
    if (reorders != grip_->canDrag()) {
        if (reorders)
            grip_->setStart([this](AssessmentRowGrip* grip) {
                const QString label = ManualAssessmentEntryModel::dragLabel(shown_);
                // The callback clears the drop marker and may run after the list is gone, so it
                // holds the list by a guarded pointer and not through this row.
                list_.drag_.start(id_, label, grip, [list = QPointer<ManualEntryRowList>(&list_)] {
                    if (list)
                        list->setDropMarker(std::nullopt);
                });
            });
        else
            grip_->setStart(nullptr);
    }
}

void EntryRowWidget::setCategories(const std::optional<QString>& stored)
{
    // A stored text that is not a known category gets an item of its own at the end, so it stays
    // visible and is not replaced unasked. The items are rebuilt only when that text changes: once
    // the user picks "R" instead, the extra item disappears.
    const QString unknown = stored && !parseRTTICategory(*stored) ? *stored : QString();
    if (category_->count() == 0 || unknown != unknownCategory_) {
        unknownCategory_ = unknown;
        const QSignalBlocker block(category_);
        category_->clear();
        category_->addItem(QStringLiteral("\u2014"), QVariant());
        for (const char* c : {"R", "T1", "T2", "I"})
            category_->addItem(QString::fromLatin1(c), QString::fromLatin1(c));
        if (!unknown.isEmpty())
            category_->addItem(unknown, unknown);
    }
    // The dash is item 0, so "R" gives 1, "T1" gives 2, and an unknown text behind "I" gives 5.
    // findData() returns -1 when no item has that data; max() then shows the dash without changing
    // the draft.
    const int index = stored ? category_->findData(*stored) : 0;
    const QSignalBlocker block(category_);
    category_->setCurrentIndex(std::max(0, index));
}

QList<std::pair<QString, int>> EntryRowWidget::moveCommands() const
{
    // A direction without a neighbour gets no entry: the first row cannot go up, the last cannot
    // go down, and a single row has no commands at all.
    QList<std::pair<QString, int>> commands;
    if (list_.model_.adjacentRow(id_, -1))
        commands.append({QStringLiteral("Verplaats omhoog"), -1});
    if (list_.model_.adjacentRow(id_, +1))
        commands.append({QStringLiteral("Verplaats omlaag"), +1});
    return commands;
}

void EntryRowWidget::performMove(int direction)
{
    // The neighbour is looked up again, as the order may have changed since the menu was filled.
    // Going down means landing after the neighbour, going up before it. In A, B, C, moving B by +1
    // finds C and gives A, C, B; moving it by -1 finds A and gives B, A, C.
    if (const auto neighbour = list_.model_.adjacentRow(id_, direction))
        list_.model_.moveRow(id_, *neighbour, direction > 0);
}

void EntryRowWidget::showGripMenu(const QPoint& at)
{
    const auto commands = moveCommands();
    // Without this check a row with no possible move would open an empty menu.
    if (commands.isEmpty())
        return;
    QMenu menu(this);
    for (const auto& [title, direction] : commands)
        connect(menu.addAction(title), &QAction::triggered, this, [this, d = direction] { performMove(d); });
    // The position comes in the grip's own coordinates, so the grip has to convert it. exec()
    // returns after the menu has closed, which is why the menu can live on the stack.
    menu.exec(grip_->mapToGlobal(at));
}

} // namespace zv
