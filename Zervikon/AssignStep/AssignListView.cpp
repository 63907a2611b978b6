/*
 * Paints the sidebar rows through a delegate and handles mouse and drag events itself instead of
 * leaving them to QListView. A press is only remembered: it becomes a drag once the pointer has
 * moved far enough, or a click when the button is released over the same row. A drag over the list
 * goes from itemOf through zoneAt to the step's actions, which decide whether it may land there
 * and show its preview. zone_ remembers where that preview is, so that leaveZone can clear it on
 * moving away, leaving or dropping. Without a list from setList, rows offer no drag, menu or
 * click.
 */
#include "Zervikon/AssignStep/AssignListView.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/Workflow/SidebarRowPainting.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

namespace zv {

namespace {

constexpr int gap = 22;
constexpr int inset = 8;
constexpr int textInset = 11;
constexpr int dotSize = 8;

// Reads the AssignListRow straight from the model instead of going through item data roles, so
// model_ has to stay alive as long as the delegate paints.
class AssignRowDelegate final : public QStyledItemDelegate {
public:
    AssignRowDelegate(const AssignListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    // Picks the accent colour. setList changes it before handing over new rows, so they are
    // painted in the colour of their own step.
    WorkStep step = WorkStep::assignment;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const AssignListRow* r = model_.row(index.row());
        if (!r)
            return {0, 0};
        int h = 24;
        // The gaps are part of the row's height, not separate rows: a set heading with a gap
        // before it is 26 + 22 = 48 pixels high. paint and zoneAt have to take the same gap off
        // again.
        switch (r->kind) {
        case AssignListRow::Kind::heading: h = 30; break;
        case AssignListRow::Kind::setHeading: h = 26; break;
        default: break;
        }
        if (r->gapBefore)
            h += gap;
        if (r->gapAfter)
            h += gap;
        return {120, h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const AssignListRow* r = model_.row(index.row());
        if (!r)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = option.palette;
        const QColor accent = zv::accent(step);
        // With the gaps cut off, the row is drawn at its normal height and the gap stays empty
        // beside it.
        QRect area = option.rect;
        if (r->gapBefore)
            area.setTop(area.top() + gap);
        if (r->gapAfter)
            area.setBottom(area.bottom() - gap);
        const QRectF background = QRectF(area).adjusted(inset, 1, -inset, -1);

        QColor ink = pal.color(r->enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        SidebarRowPainting::paintBackground(*p, QRectF(area).adjusted(0, 1, 0, -1), accent, r->current,
                                            r->markedForBatch);
        // Has to come after the background and before the symbol and text, which take their colour
        // from ink.
        if (r->current)
            ink = CollegeColors::activeControlInk();
        if (r->outline) {
            p->setPen(QPen(accent, 1));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(background.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        }

        QFont font = option.font;
        int x = area.left() + textInset;
        const bool headingRow = r->kind == AssignListRow::Kind::heading || r->kind == AssignListRow::Kind::setHeading;
        if (headingRow)
            font.setWeight(QFont::DemiBold);
        if (r->kind == AssignListRow::Kind::scanPage || r->kind == AssignListRow::Kind::referencePage)
            x += 12;
        p->setFont(font);

        if (r->symbol) {
            QColor symbolColor = pal.color(QPalette::PlaceholderText);
            if (r->kind == AssignListRow::Kind::importRow || r->kind == AssignListRow::Kind::student)
                symbolColor = r->enabled ? accent : pal.color(QPalette::Disabled, QPalette::Text);
            if (r->kind == AssignListRow::Kind::setHeading || r->kind == AssignListRow::Kind::editor)
                symbolColor = ink;
            const int s = 15;
            // QRect::center rounds down, hence the extra half pixel. In a 24 pixel row starting at
            // 0 the centre is 11, so the symbol runs from 4 to 19.
            Symbols::draw(*p, *r->symbol, QRectF(x, area.center().y() - s / 2.0 + 0.5, s, s), symbolColor);
            x += s + 6;
        }
        int right = area.right() - textInset - 2;
        if (r->dot) {
            const QRectF dot(right - dotSize, area.center().y() - dotSize / 2.0 + 0.5, dotSize, dotSize);
            SidebarRowPainting::paintDot(*p, dot, *r->dot, r->current);
            // Takes the dot's 8 pixels and 6 of spacing off the text, so a long title is elided
            // before it reaches the dot.
            right -= dotSize + 6;
        }
        // Section headings stay in the muted placeholder colour even when current; the other rows
        // use ink.
        p->setPen(headingRow && r->kind == AssignListRow::Kind::heading ? pal.color(QPalette::PlaceholderText) : ink);
        if (r->kind == AssignListRow::Kind::setHeading)
            p->setPen(ink);
        // In a very narrow list the symbol and dot can use up more than the row, so the width is
        // held at zero instead of going negative.
        const QRect textRect(x, area.top(), std::max(0, right - x), area.height());
        const QString text = QFontMetrics(font).elidedText(r->title, Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);

        if (r->lineTop || r->lineBottom) {
            // The top edge wins if both are set. QRect::bottom is the last pixel inside the
            // rectangle, so for a row from 0 to 23 the bottom line starts at 22 and fills the last
            // two pixels.
            const qreal y = r->lineTop ? area.top() : area.bottom() - 1;
            QPainterPath line;
            line.addRoundedRect(QRectF(area.left() + inset, y, area.width() - 2 * inset, 2), 1, 1);
            p->fillPath(line, accent);
        }
        p->restore();
    }

private:
    const AssignListModel& model_;
};

// Splits a set heading into thirds. For a 26 pixel heading starting at 0, h / 3 is 8: y below 8 is
// before, above 17 is after, and 8 to 17 is on the heading. The remainder of the division goes to
// the middle part.
AssignmentSetDropPosition headerPosition(const QRect& rect, int y)
{
    const int h = rect.height();
    if (y < rect.top() + h / 3)
        return AssignmentSetDropPosition::before;
    if (y > rect.bottom() - h / 3)
        return AssignmentSetDropPosition::after;
    return AssignmentSetDropPosition::onHeader;
}

} // namespace

AssignListView::AssignListView(AssignStepActions& actions, QWidget* parent)
    : QListView(parent), actions_(actions), model_(new AssignListModel(this))
{
    setObjectName(QStringLiteral("assign-list"));
    setModel(model_);
    setItemDelegate(new AssignRowDelegate(*model_, this));
    SidebarRowPainting::prepareList(*this); // drags start in mouseMoveEvent with the private type
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt's own indicator is off because the delegate draws the outline and the insertion lines
    // from the row's fields.
    setDropIndicatorShown(false);
    // step_ is read when the menu opens, so the menu follows later calls of setList.
    openMenu = [this](const QList<ActionMenuItem>& items, const QPoint& globalPos) {
        NativeActionMenu::runAt(items, globalPos, this, zv::accent(step_));
    };
}

// Keeps the pointer, not a copy: the caller has to keep the list alive until the next setList.
// Sets and page orders are still read through it later, so it must not go away while its rows are
// shown. Null empties the model.
void AssignListView::setList(const AssignList* list, WorkStep step)
{
    list_ = list;
    step_ = step;
    // The cast is unchecked and relies on the delegate installed by the constructor.
    static_cast<AssignRowDelegate*>(itemDelegate())->step = step;
    model_->setRows(list ? list->rows : QList<AssignListRow>());
}

void AssignListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A 24 pixel page row grows to 46 when its gap opens. The delayed layout combines several such
    // changes into one pass.
    scheduleDelayedItemsLayout(); // gaps change row heights
}

// The optional fields are dereferenced by kind, so a draggable student, set heading or scan page
// row must carry its student, set or page.
std::optional<AssignmentDragItem> AssignListView::dragItem(int row) const
{
    const AssignListRow* r = model_->row(row);
    if (!r || !r->draggable || !list_)
        return std::nullopt;
    AssignmentDragItem item;
    switch (r->kind) {
    case AssignListRow::Kind::student:
        item.kind = AssignmentDragItem::Kind::student;
        item.studentID = *r->student;
        return item;
    case AssignListRow::Kind::setHeading:
        if (const AssignmentScanSet* set = list_->setWithID(*r->set)) {
            item.kind = AssignmentDragItem::Kind::scanSet;
            item.pages = set->pages;
            return item;
        }
        return std::nullopt;
    case AssignListRow::Kind::scanPage: {
        item.kind = AssignmentDragItem::Kind::scanPages;
        const WindowState& s = actions_.state();
        // Grabbing a selected page takes the whole selection along, in the list's dragOrder and
        // not in the order of selecting: with order A, B, C and C and A selected, the drag holds
        // A, C. An unselected page, or any page while a reference is showing, goes alone.
        if (!s.assignmentReference && s.selectedScanPages.contains(*r->page)) {
            for (const PageRef& p : list_->dragOrder)
                if (s.selectedScanPages.contains(p))
                    item.pages.append(p);
        } else {
            item.pages = {*r->page};
        }
        // The suggestion is that of the grabbed row, even when the drag carries several pages.
        if (r->suggestedStudent)
            item.suggestedStudent = *r->suggestedStudent;
        return item;
    }
    default: return std::nullopt;
    }
}

QString AssignListView::dragTitle(const AssignmentDragItem& item, int row) const
{
    const AssignListRow* r = model_->row(row);
    // Several pages are shown as a count, such as 3 scanpagina’s. A single page, a set or a
    // student shows the title of its row.
    if (item.kind == AssignmentDragItem::Kind::scanPages && item.pages.size() != 1)
        return QStringLiteral("%1 scanpagina’s").arg(item.pages.size());
    return r ? r->title : QString();
}

// The caller owns the result; mouseMoveEvent passes it on to the QDrag, which takes ownership.
QMimeData* AssignListView::mimeDataFor(const AssignmentDragItem& item) const
{
    auto* data = new QMimeData;
    data->setData(AssignmentLinkDrag::mimeType, AssignmentLinkDrag::encode(item));
    return data;
}

// Unlike activate, this does not look at enabled, so a disabled row can still have a menu. An
// empty result means that contextMenuEvent opens nothing.
QList<ActionMenuItem> AssignListView::menuItems(int row) const
{
    const AssignListRow* r = model_->row(row);
    if (!r || !list_)
        return {};
    switch (r->kind) {
    case AssignListRow::Kind::heading:
        if (r->key == QLatin1String("section:scans"))
            return actions_.scanHeadingItems();
        if (r->key == QLatin1String("section:assessment"))
            return actions_.assessmentHeadingItems();
        if (r->input && (*r->input == InputKind::exercise || *r->input == InputKind::solution))
            return {actions_.removeFileMenu(*r->input == InputKind::solution ? ImportedFileRemoval::solution()
                                                                              : ImportedFileRemoval::exercise(),
                                            inputKindTitle(*r->input))};
        return {};
    case AssignListRow::Kind::setHeading:
        if (const AssignmentScanSet* set = list_->setWithID(*r->set))
            return actions_.setContextItems(*set, list_->unassigned);
        return {};
    case AssignListRow::Kind::scanPage: return actions_.pageRowItems(*r->page, r->number);
    case AssignListRow::Kind::referencePage:
        return {actions_.pageRemovalItem(PageToRemove{*r->reference}, false)};
    case AssignListRow::Kind::student:
        // The student is looked up by id in the current project, because the row holds only the
        // id. If the project no longer has that student, there is no menu.
        for (const Student& s : actions_.project().students)
            if (s.id == *r->student)
                return actions_.assignmentStatusMenu(s);
        return {};
    default: return {};
    }
}

void AssignListView::activate(int row, Qt::KeyboardModifiers modifiers)
{
    const AssignListRow* r = model_->row(row);
    if (!r || !r->enabled || !list_)
        return;
    switch (r->kind) {
    case AssignListRow::Kind::scanPage:
        // The visible order goes along with the Shift flag, so a range can follow what the list
        // shows. Ctrl and Meta count as the same modifier.
        actions_.selectScanPage(*r->page, list_->visibleOrder, modifiers.testFlag(Qt::ShiftModifier),
                                modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier));
        break;
    case AssignListRow::Kind::referencePage: actions_.selectReferencePage(*r->reference); break;
    case AssignListRow::Kind::importRow:
        // Ignored while a modal widget is open, as is opening manual entry below.
        if (!QApplication::activeModalWidget())
            actions_.importFiles(*r->input);
        break;
    case AssignListRow::Kind::editor:
        if (!QApplication::activeModalWidget())
            actions_.openManualEntry(*r->editor);
        break;
    default: break;
    }
}

// Does not call the base class, so QListView starts no selection or drag of its own. Any other
// button also clears a remembered press. The modifiers are kept from this moment and used on
// release, even if the key has been let go by then.
void AssignListView::mousePressEvent(QMouseEvent* event)
{
    pressPos_.reset();
    pressRow_ = -1;
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    pressRow_ = indexAt(event->position().toPoint()).row();
    pressPos_ = event->position().toPoint();
    pressModifiers_ = event->modifiers();
    event->accept();
}

void AssignListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressPos_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressPos_).manhattanLength() < QApplication::startDragDistance()) {
        event->accept();
        return;
    }
    const int row = pressRow_;
    // The press is used up before the drag begins, so the release afterwards does not count as a
    // click. This also holds for a row that cannot be dragged: pulling at it and letting go does
    // nothing.
    pressPos_.reset();
    const auto item = dragItem(row);
    if (!item)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeDataFor(*item));
    const QString title = dragTitle(*item, row);
    const QFontMetrics fm(font());
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2, a title
    // 100 wide gives 120 logical and 240 device pixels. The 20 leaves a margin of 10 on either
    // side of the text.
    QPixmap image(QSize(fm.horizontalAdvance(title) + 20, fm.height() + 10) * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    {
        // The braces end the painter before the pixmap is handed to the drag.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QColor back = zv::accent(step_);
        p.setBrush(back);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, image.width() / devicePixelRatioF(), image.height() / devicePixelRatioF()), 6, 6);
        p.setPen(Qt::white);
        p.drawText(QRectF(10, 5, fm.horizontalAdvance(title) + 2, fm.height()), title);
    }
    drag->setPixmap(image);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void AssignListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (pressPos_ && event->button() == Qt::LeftButton) {
        const int row = indexAt(event->position().toPoint()).row();
        // A small move below the drag distance can still cross into the next row; that is not a
        // click on either row.
        if (row == pressRow_)
            activate(row, pressModifiers_);
    }
    pressPos_.reset();
    event->accept();
}

// Qt sends this instead of a second press. Treating it as one makes two quick clicks count as two,
// since the first release has cleared pressPos_.
void AssignListView::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void AssignListView::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(event->pos()).row();
    const QList<ActionMenuItem> items = menuItems(row);
    // Accepted even without a menu, so the event does not travel on to the parent widget.
    event->accept();
    if (!items.isEmpty() && openMenu)
        openMenu(items, event->globalPos());
}

std::optional<AssignmentDragItem> AssignListView::itemOf(const QDropEvent* event) const
{
    // Only drags started inside the app (they have a source) with the private type.
    const QObject* source = dragSource ? dragSource(event) : event->source();
    if (!source || !event->mimeData()->hasFormat(AssignmentLinkDrag::mimeType))
        return std::nullopt;
    const QByteArray data = event->mimeData()->data(AssignmentLinkDrag::mimeType);
    return AssignmentLinkDrag::decode(data);
}

std::optional<AssignListView::Zone> AssignListView::zoneAt(const QPoint& pos, const AssignmentDragItem& item) const
{
    const QModelIndex index = indexAt(pos);
    const AssignListRow* r = model_->row(index.row());
    // Only rows that belong to a set take drops; empty space, section headings without a set and
    // the like give no zone.
    if (!r || !r->set)
        return std::nullopt;
    QRect rect = visualRect(index);
    if (r->kind == AssignListRow::Kind::setHeading) {
        // The opened gap is left out of the thirds, so the position does not change because the
        // preview itself moved the row. With the row at 100 and 48 high, the heading starts at
        // 122; a pointer at 105, in the gap, still means before.
        if (r->gapBefore)
            rect.setTop(rect.top() + gap);
        // A student is linked to the set as a whole, so the height within the heading does not
        // matter, and page rows refuse students below.
        const auto position = item.kind == AssignmentDragItem::Kind::student ? AssignmentSetDropPosition::onHeader
                                                                              : headerPosition(rect, pos.y());
        return Zone{*r->set, std::nullopt, position};
    }
    if (item.kind == AssignmentDragItem::Kind::student)
        return std::nullopt;
    if (r->gapAfter)
        rect.setBottom(rect.bottom() - gap);
    const auto position = pos.y() < rect.center().y() ? AssignmentSetDropPosition::before : AssignmentSetDropPosition::after;
    // Expects that a row with a set which is not a heading carries a page.
    return Zone{*r->set, *r->page, position};
}

void AssignListView::leaveZone()
{
    if (!zone_ || !list_)
        return;
    // Copied first because the reset destroys the zone. It is reset before clearDrop runs, so
    // nothing called from there finds the old zone. A set that has left the list needs no
    // clearing.
    const Zone left = *zone_;
    zone_.reset();
    if (const AssignmentScanSet* set = list_->setWithID(left.set))
        actions_.clearDrop(*set, left.row);
}

void AssignListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only the kind of drag is checked here; dragMoveEvent decides for each position.
    if (!itemOf(event)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void AssignListView::dragMoveEvent(QDragMoveEvent* event)
{
    const auto item = itemOf(event);
    const auto zone = item ? zoneAt(event->position().toPoint(), *item) : std::nullopt;
    const AssignmentScanSet* set = zone && list_ ? list_->setWithID(zone->set) : nullptr;
    // The position is not compared: going from the upper to the lower half of one row only updates
    // the preview through showDrop, without clearing it in between.
    if (zone_ && (!zone || zone_->set != zone->set || zone_->row != zone->row))
        leaveZone();
    // A set is found only when there is a zone, and a zone only when there is an item, so testing
    // set first makes the dereferences valid.
    if (!set || !actions_.canDrop(*item, *set, zone->row, zone->position)) {
        if (zone_)
            leaveZone();
        event->ignore();
        return;
    }
    zone_ = zone;
    actions_.showDrop(*item, *set, zone->row, zone->position);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void AssignListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    leaveZone();
    event->accept();
}

void AssignListView::dropEvent(QDropEvent* event)
{
    const auto item = itemOf(event);
    const auto zone = item ? zoneAt(event->position().toPoint(), *item) : std::nullopt;
    // A copy, because the drop is applied later, when setList may have replaced the list that the
    // pointer leads into.
    const std::optional<AssignmentScanSet> set =
        zone && list_ && list_->setWithID(zone->set) ? std::optional(*list_->setWithID(zone->set)) : std::nullopt;
    leaveZone();
    if (!set) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Applied once the drag session has ended, with the rules checked again at that moment.
    QPointer<AssignListView> self(this);
    // The view is the timer's context object, so the call is dropped if the view is destroyed
    // first. Everything it needs is captured by value, as the event is gone by then.
    QTimer::singleShot(0, this, [self, item = *item, set = *set, zone = *zone] {
        if (self)
            self->actions_.applyDrop(item, set, zone.row, zone.position);
    });
}

} // namespace zv
