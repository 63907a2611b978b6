/*
 * Shows the link list and turns mouse input into callbacks and drags. LinkListModel holds the
 * rows; the delegate and the event handlers read them straight from it with row(), not through
 * item roles. The selection is not Qt's: the selected flag of a row is painted, and setRows
 * scrolls a newly selected row into view. A left press is kept in pressPos_ and pressRow_ and ends
 * as a drag in mouseMoveEvent or as a click in mouseReleaseEvent, not as both, because whichever
 * comes first clears pressPos_.
 */
#include "Zervikon/LinkStep/LinkStepListView.h"

#include "Zervikon/Canvas/AssignmentDragSession.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/Workflow/SidebarRowPainting.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace zv {

// The rows as an item model; the same keys are updated in place, other changes reset the model
// with the scroll position kept.
class LinkListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // A flat list has no children, so a valid parent must report 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const LinkListRow* r = row(index.row());
        if (!r)
            return {};
        switch (role) {
        case Qt::DisplayRole:
        // The dots are only colour on screen, so their meaning is added here in words: a linked
        // question reads as its title followed by ", Gekoppeld". The delegate paints the bare
        // title and does not use this text.
        case Qt::AccessibleTextRole: {
            QString text = r->title;
            if (r->trailing)
                text += QStringLiteral(", ") + *r->trailing;
            if (r->dot)
                text += QStringLiteral(", ") + defaultLabel(*r->dot);
            if (r->allLinked)
                text += QStringLiteral(", Alle opgaven gekoppeld");
            return text;
        }
        case Qt::ToolTipRole:
            if (r->help)
                return *r->help;
            return {};
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const LinkListRow* r = row(index.row());
        // ItemIsSelectable is left out, so Qt's own selection cannot compete with the selected
        // flag of the rows.
        return r && r->enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags;
    }
    // Gives null for the -1 of an invalid index, which lets callers pass indexAt(...).row()
    // unchecked. The pointer leads into rows_ and must not be kept past the next setRows.
    const LinkListRow* row(int i) const { return i >= 0 && i < rows_.size() ? &rows_[i] : nullptr; }
    const QList<LinkListRow>& rows() const { return rows_; }
    void setRows(const QList<LinkListRow>& rows)
    {
        // Keys are compared position by position, so the same keys in another order also count as
        // a new list.
        bool sameKeys = rows.size() == rows_.size();
        for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
            sameKeys = rows[i].key == rows_[i].key;
        if (sameKeys) {
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (!(rows[i] == rows_[i])) {
                    // Only rows that differ are announced, so one changed status repaints one row.
                    // keys_ needs no update here, as no key has moved.
                    rows_[i] = rows[i];
                    Q_EMIT dataChanged(index(int(i)), index(int(i)));
                }
            return;
        }
        // keys_ is rebuilt before endResetModel, so whoever reacts to the reset finds lookups that
        // match the new rows. If a key occurred twice, the later row would win.
        beginResetModel();
        rows_ = rows;
        keys_.clear();
        for (qsizetype i = 0; i < rows_.size(); ++i)
            keys_.insert(rows_[i].key, int(i));
        endResetModel();
    }
    int indexOfKey(const QString& key) const { return keys_.value(key, -1); }

private:
    QList<LinkListRow> rows_;
    QHash<QString, int> keys_;
};

namespace {

constexpr int linkRowTextInset = 11;
constexpr int linkRowIndent = 12;
constexpr int linkRowSymbolSize = 15;

class LinkRowDelegate final : public QStyledItemDelegate {
public:
    LinkRowDelegate(const LinkListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const LinkListRow* r = model_.row(index.row());
        if (!r)
            return {0, 0};
        // A heading gets 30 pixels because paint leaves the top 6 empty; the remaining 24 equal
        // the height of the other rows.
        switch (r->kind) {
        case LinkListRow::Kind::heading: return {120, 30};
        case LinkListRow::Kind::studentHeading: return {120, 30};
        default: return {120, 24};
        }
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const LinkListRow* r = model_.row(index.row());
        if (!r)
            return;
        // The painter is shared by all rows, so font, pen and render hint must be put back by the
        // restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = option.palette;
        const QColor accent = zv::accent(WorkStep::linking);
        const QRect area = option.rect;
        const bool heading = r->kind == LinkListRow::Kind::heading || r->kind == LinkListRow::Kind::studentHeading;
        // Headings sit on the lower part of their row, apart from the rows above.
        const QRect line = heading ? area.adjusted(0, 6, 0, 0) : area;

        QColor ink = pal.color(r->enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        SidebarRowPainting::paintBackground(*p, QRectF(line).adjusted(0, 1, 0, -1), accent, r->selected, false);
        // Set after the background and before any text, so a selected row uses the ink meant for
        // the accent colour, even when it is disabled.
        if (r->selected)
            ink = CollegeColors::activeControlInk();
        const QColor secondary = pal.color(QPalette::PlaceholderText);

        QFont font = option.font;
        if (heading)
            font.setWeight(QFont::DemiBold);
        p->setFont(font);
        // From here x moves right past indent and symbol, while right moves left past dot and
        // trailing text. The title gets what is left between them.
        int x = line.left() + linkRowTextInset;
        if (r->kind == LinkListRow::Kind::question)
            x += linkRowIndent;
        if (r->symbol) {
            QColor color = secondary;
            if (r->kind == LinkListRow::Kind::importRow)
                color = r->enabled ? accent : pal.color(QPalette::Disabled, QPalette::Text);
            else if (r->kind == LinkListRow::Kind::editor)
                color = ink;
            // On a 24 pixel line starting at 0, center().y() is 11, so the symbol starts at 11 -
            // 7.5 + 0.5 = 4, a whole pixel.
            Symbols::draw(*p, *r->symbol, QRectF(x, line.center().y() - linkRowSymbolSize / 2.0 + 0.5, linkRowSymbolSize, linkRowSymbolSize),
                          color);
            x += linkRowSymbolSize + 6;
        }

        int right = line.right() - linkRowTextInset - 2;
        const QRectF lineF(line);
        if (r->dot || r->allLinked) {
            // A heading has no status of its own; when everything under it is linked it borrows
            // the linked dot.
            const LinkStatus status = r->dot ? *r->dot : LinkStatus::linked;
            const QRectF dot = SidebarRowPainting::dotRect(lineF, line.right() - right);
            SidebarRowPainting::paintDot(*p, dot, status, r->selected && r->dot.has_value());
            right -= int(SidebarRowPainting::dotSize) + 5;
        }
        const QFontMetrics fm(font);
        if (r->trailing) {
            // The trailing text uses the plain font of the view, also on a semibold heading, and
            // is measured in that same font. The row's font must be set again afterwards for the
            // title.
            QFont small = option.font;
            p->setFont(small);
            const QFontMetrics sm(small);
            const int w = sm.horizontalAdvance(*r->trailing);
            p->setPen(secondary);
            p->drawText(QRect(right - w, line.top(), w, line.height()), Qt::AlignVCenter | Qt::AlignRight,
                        *r->trailing);
            right -= w + 5;
            p->setFont(font);
        }
        p->setPen(r->kind == LinkListRow::Kind::heading ? secondary : ink);
        // On a narrow list the right edge can pass x, so the width is held at 0 or more. The title
        // is elided with the metrics of the font it is drawn in, otherwise a semibold title would
        // be cut at the wrong place.
        const QRect textRect(x, line.top(), std::max(0, right - x - 5), line.height());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                    fm.elidedText(r->title, Qt::ElideRight, textRect.width()));
        p->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override
    {
        // The dot's label over the dot, the row's help elsewhere.
        const LinkListRow* r = model_.row(index.row());
        if (r && event->type() == QEvent::ToolTip && (r->dot || r->allLinked)) {
            // The distance from the right edge, 11 + 2 = 13, must stay equal to the one paint
            // uses, or the tooltip no longer meets the dot. Four pixels around the dot count as
            // the dot.
            const QRectF dot = SidebarRowPainting::dotRect(QRectF(option.rect), linkRowTextInset + 2).adjusted(-4, -4, 4, 4);
            if (dot.contains(event->pos())) {
                QToolTip::showText(event->globalPos(),
                                   r->dot ? defaultLabel(*r->dot) : QStringLiteral("Alle opgaven gekoppeld"), view);
                return true;
            }
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    const LinkListModel& model_;
};

} // namespace

// The model and the delegate are children of the view. The delegate keeps a reference to the
// model, so the model has to exist before the delegate is made.
LinkStepListView::LinkStepListView(AssignmentDragSession& session, QWidget* parent)
    : QListView(parent), session_(session), model_(new LinkListModel(this))
{
    setObjectName(QStringLiteral("link-list"));
    setModel(model_);
    setItemDelegate(new LinkRowDelegate(*model_, this));
    SidebarRowPainting::prepareList(*this); // drags start in mouseMoveEvent through the session
    // A question is revealed below its section's heading where both fit.
    reveal_ = new SidebarSelectionReveal(this);
    // Gives the distance up to the nearest heading: a question in row 7 under a heading in row 4
    // gives 3. The search starts one row above, so a heading is measured from the heading before
    // it, and the first row gives none.
    reveal_->setRowsFromHeader([model = model_](const QModelIndex& index) -> std::optional<int> {
        for (int above = index.row() - 1; above >= 0; --above) {
            const LinkListRow* r = model->row(above);
            if (r && (r->kind == LinkListRow::Kind::heading || r->kind == LinkListRow::Kind::studentHeading))
                return index.row() - above;
        }
        return std::nullopt;
    });
}

LinkStepListView::~LinkStepListView() = default;

void LinkStepListView::setRows(const QList<LinkListRow>& rows)
{
    // A model reset can lose the scroll position, so it is read before the update and put back
    // before any reveal starts.
    const int scroll = verticalScrollBar()->value();
    model_->setRows(rows);
    verticalScrollBar()->setValue(scroll);
    std::optional<QString> selected;
    for (const LinkListRow& r : rows)
        if (r.selected)
            selected = r.key;
    // A newly selected row is revealed (again after a rebuild while its reveal was under way).
    if (selected != shownSelected_ || reveal_->isRunning()) {
        // Stored even when nothing is selected, so a row that loses the selection and gets it back
        // is revealed again. While the key stays the same, updates leave the user's scrolling
        // alone. The lookup below finds its row, since the key comes from the rows just set.
        shownSelected_ = selected;
        if (selected)
            reveal_->reveal(model_->index(model_->indexOfKey(*selected)));
    }
}

const QList<LinkListRow>& LinkStepListView::rows() const
{
    return model_->rows();
}

int LinkStepListView::indexOfKey(const QString& key) const
{
    return model_->indexOfKey(key);
}

const LinkListRow* LinkStepListView::row(int index) const
{
    return model_->row(index);
}

QRect LinkStepListView::revealedRect(const QString& key)
{
    const int i = model_->indexOfKey(key);
    if (i < 0)
        return {};
    // Scroll first: visualRect is relative to the viewport, so a rectangle taken earlier would be
    // out of date.
    scrollTo(model_->index(i), QAbstractItemView::EnsureVisible);
    return visualRect(model_->index(i));
}

// The draggable flag alone is not enough; the drag is built from the question in row, so that must
// be there too.
std::optional<AssignmentDragItem> LinkStepListView::dragItem(int index) const
{
    const LinkListRow* r = model_->row(index);
    if (!r || !r->draggable || !r->row)
        return std::nullopt;
    if (const auto* s = std::get_if<StudentQuestionRow>(&*r->row))
        return AssignmentDragItem::studentQuestion(s->studentID, s->questionNumber);
    const auto& q = std::get<ReferenceQuestionRow>(*r->row);
    return AssignmentDragItem::referenceQuestion(q.kind, q.questionNumber);
}

QMimeData* LinkStepListView::mimeDataFor(const AssignmentDragItem& item) const
{
    // Created without a parent, so the caller takes ownership.
    auto* data = new QMimeData;
    data->setData(AssignmentLinkDrag::mimeType, AssignmentLinkDrag::encode(item));
    return data;
}

void LinkStepListView::mousePressEvent(QMouseEvent* event)
{
    // Any press drops the one before it, so pressing another button during a left press cancels
    // the pending click. The base class is not called, which keeps QListView from starting its own
    // selection or drag.
    pressPos_.reset();
    pressRow_ = -1;
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    pressRow_ = indexAt(event->position().toPoint()).row();
    pressPos_ = event->position().toPoint();
}

void LinkStepListView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (!pressPos_ || !(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - *pressPos_).manhattanLength() < QApplication::startDragDistance())
        return;
    const int index = pressRow_;
    // Cleared before the row is checked, so moving too far ends the click on every row, also on
    // one that cannot be dragged. With a start distance of 10, a move of 6 right and 3 down is 9
    // and still a click; 6 and 4 is not.
    pressPos_.reset();
    const auto item = dragItem(index);
    if (!item)
        return;
    // The row cannot be null here, because dragItem gave an item for the same index. It is the row
    // that was pressed, not the one now under the pointer.
    session_.start(*item, model_->row(index)->title, this, prepareDrop);
}

void LinkStepListView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (pressPos_ && event->button() == Qt::LeftButton) {
        // Press and release over empty space both give -1 and so match each other; the null row is
        // what rejects them.
        const int index = indexAt(event->position().toPoint()).row();
        const LinkListRow* r = model_->row(index);
        pressPos_.reset();
        // Empty space takes no click: the selection stays.
        if (index == pressRow_ && r && r->enabled && activated)
            activated(*r);
    }
    pressPos_.reset();
}

void LinkStepListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt sends a double click in place of the second press. Handling it as a press lets the
    // release after it activate the row again.
    mousePressEvent(event);
}

void LinkStepListView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Disabled rows get their menu too, as enabled is not tested here.
    const LinkListRow* r = model_->row(indexAt(event->pos()).row());
    if (r && contextMenu)
        contextMenu(*r, event->globalPos());
}

} // namespace zv
