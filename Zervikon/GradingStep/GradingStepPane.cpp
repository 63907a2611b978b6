/*
 * Builds and runs the screen of the grading step: a sidebar with the list of answers, a header
 * with the score badge, and the scan with an optional comparison view beside it. Data flows one
 * way: refresh() reads the window state and the project and pushes the result into the sidebar
 * model, the header and the menus. Clicks, drags and menu picks flow back through the callbacks or
 * GradingStepActions. A document change leads to refresh() again. The list and the badge keep
 * small states of their own, for a press that may become a drag and for a running animation. The
 * pane's members have to be in place before its first refresh(), which is why the constructor ends
 * with it.
 */
#include "Zervikon/GradingStep/GradingStepPane.h"

#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Chrome/SidebarHeadings.h"
#include "Zervikon/Chrome/SidebarSelectionReveal.h"
#include "Zervikon/Chrome/SplitDividerReset.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Model/WorkStep.h"
#include "Zervikon/ProjectWindow/WindowLookups.h"
#include "Zervikon/Session/ProjectDocument.h"
#include "Zervikon/Chrome/DisabledReason.h"
#include "Zervikon/Chrome/NativeActionMenu.h"
#include "Zervikon/Chrome/SidebarSearchControls.h"
#include "Zervikon/Chrome/SidebarSearchField.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace zv {

using namespace std::chrono_literals;

// The caller supplies the completed ink because it depends on the background: the sidebar passes a
// paler green for the selected row, while the header passes the system green.
QColor correctionStatusColor(CorrectionStatusGlyph::Ink ink, bool dark, const QColor& completedInk)
{
    switch (ink) {
    case CorrectionStatusGlyph::Ink::orange:
        return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    case CorrectionStatusGlyph::Ink::red:
        return dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
    case CorrectionStatusGlyph::Ink::completed:
        return completedInk;
    }
    // Reached for a value outside the enumerators, which then gets the completed ink.
    return completedInk;
}

namespace {

const QColor selectedInk(Qt::white);
// Pale green for the completed glyph on the selected row, where the background is the tint instead
// of the list's own colour.
const QColor selectedCompletedInk = QColor::fromRgbF(0.89f, 1.0f, 0.74f);

// Draws one sidebar row: headers in bold with their completion check, answers with title,
// status glyph and score, the selected row on a rounded tint.
class SidebarDelegate final : public QStyledItemDelegate {
public:
    // Rows are read from the model by row number, not through item roles, so this delegate works
    // with GradingSidebarModel alone. The reference means the model has to exist as long as rows
    // are measured or painted.
    explicit SidebarDelegate(GradingSidebarModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}
    QColor tint = accent(WorkStep::marking);

    // Heights follow the font: at a font height of 16 a header takes 30 and other rows 26. The 4
    // extra pixels match the top inset that paint() gives header text, so the two have to change
    // together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const GradingSidebarRow& row = model_.row(index.row());
        const int h = QFontMetrics(option.font).height();
        return {option.rect.width(), row.kind == GradingSidebarRow::Kind::header ? h + 14 : h + 10};
    }

    // Empty text and headers are finished in their own branches and return early; what follows
    // them draws answer rows. The view's painter goes on to the next row, so each way out has to
    // call restore() to match the save().
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const GradingSidebarRow& row = model_.row(index.row());
        const bool dark = isDarkAppearance(option.palette);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // One pixel off the top and bottom leaves a gap of two pixels between the tints of
        // neighbouring rows.
        const QRectF r = QRectF(option.rect).adjusted(8, 1, -8, -1);
        QFont font = option.font;
        if (row.kind == GradingSidebarRow::Kind::emptyText) {
            p->setPen(option.palette.color(QPalette::PlaceholderText));
            p->drawText(r, Qt::AlignCenter, row.title);
            p->restore();
            return;
        }
        if (row.kind == GradingSidebarRow::Kind::header) {
            font.setBold(true);
            p->setFont(font);
            const QFontMetricsF fm(font);
            const QRectF text = r.adjusted(6, 4, -6, 0);
            // The 22 pixels kept free for a complete section hold the gap and the check drawn
            // below: at a font height of 16 they need 5 + 12.8 = 17.8. The title is elided first,
            // because the check is placed behind the shortened text.
            const QString title = fm.elidedText(row.title, Qt::ElideRight, text.width() - (row.complete ? 22 : 0));
            p->setPen(option.palette.color(QPalette::WindowText));
            p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
            if (row.complete) {
                // The check follows the end of the title instead of standing at the right edge, so
                // its position comes from the width of the elided text.
                const qreal x = text.left() + fm.horizontalAdvance(title) + 5;
                const qreal s = fm.height() * 0.8;
                Symbols::draw(*p, QStringLiteral("checkmark"), QRectF(x, text.center().y() - s / 2, s, s), systemGreen(dark));
            }
            p->restore();
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(r, 7, 7);
        // Selection wins over the print mark: a row that has both shows the full tint, not the
        // faint green.
        if (row.selected)
            p->fillPath(shape, tint);
        else if (row.printMarked) {
            QColor g = systemGreen(dark);
            g.setAlphaF(0.22f);
            p->fillPath(shape, g);
        }
        // Both inks turn white on the selected row, since the palette's text colours are meant for
        // the list's own background.
        const QColor ink = row.selected ? selectedInk : option.palette.color(QPalette::Text);
        const QColor secondary = row.selected ? selectedInk : option.palette.color(QPalette::PlaceholderText);
        const QFontMetricsF fm(font);
        QFont mono = font;
        const qreal scoreWidth = QFontMetricsF(mono).horizontalAdvance(row.score);
        const QRectF inner = r.adjusted(8, 0, -8, 0);
        const qreal glyph = fm.height() * 0.78;
        // Width left for the title once the score, the glyph and a gap of 5 beside each are taken
        // off. With an inner width of 200, a score of 30 and a glyph of 12 the title gets 200 - 30
        // - 5 - 17 = 148. The glyph then runs from 153 to 165 and the score starts at 170, so they
        // do not touch.
        const qreal titleRoom = inner.width() - scoreWidth - 5 - (row.status ? glyph + 5 : 0);
        const QString title = fm.elidedText(row.title, Qt::ElideRight, titleRoom);
        p->setFont(font);
        p->setPen(ink);
        p->drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, title);
        if (row.status) {
            const QColor completed = row.selected ? selectedCompletedInk : systemGreen(dark);
            const qreal x = inner.left() + fm.horizontalAdvance(title) + 5;
            Symbols::draw(*p, row.status->symbol, QRectF(x, inner.center().y() - glyph / 2, glyph, glyph),
                          correctionStatusColor(row.status->ink, dark, completed));
        }
        p->setFont(mono);
        p->setPen(secondary);
        p->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, row.score);
        p->restore();
    }

private:
    GradingSidebarModel& model_;
};

// The button shows no text, so the tip doubles as the name for screen readers. The icon's colour
// is taken from the parent's palette once, when the button is made.
QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(Symbols::icon(symbol, parent->palette().color(QPalette::WindowText)));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

} // namespace

// --- List ---

GradingSidebarList::GradingSidebarList(QWidget* parent) : QListView(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The selected row comes from the window state and is painted from the row's own flag. A
    // selection kept by the view would be a second one that could differ from it.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Headers are taller than answers, so the view has to ask the delegate for each height.
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

// The base class is not called, so the view starts no selection or drag of its own. A press merely
// records the row and position; whether it becomes a click or a drag is decided by the move and
// release handlers.
void GradingSidebarList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    pressedRow_.reset();
    dragging_ = false;
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        // Control-click stands for a right click.
        if (index.isValid() && contextClicked)
            contextClicked(index.row(), event->globalPosition().toPoint());
        // pressedRow_ is still empty here, so the release that follows does not count as a click
        // as well.
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && index.isValid()) {
        pressedRow_ = index.row();
        pressedAt_ = event->position().toPoint();
    }
    event->accept();
}

// Turns a recorded press into a drag once the pointer has travelled far enough. Mouse tracking
// also delivers moves without a button, which the first test drops.
void GradingSidebarList::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressedRow_ || dragging_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Manhattan length adds both directions: a move of 3 across and 4 down counts as 7. Smaller
    // movements leave the press intact, so a slightly shaky click still works.
    if ((event->position().toPoint() - pressedAt_).manhattanLength() < dragDistance)
        return;
    // The row was recorded at the press, so it is looked up again here: the model may be gone or
    // the row may no longer exist.
    const QModelIndex index = model() ? model()->index(*pressedRow_, 0) : QModelIndex();
    if (!index.isValid() || !(index.flags() & Qt::ItemIsDragEnabled))
        return;
    // The state is settled before the callback, because that can run the whole drag before it
    // returns. If the drag swallows the release, dragging_ stays set until the next press clears
    // it.
    dragging_ = true;
    const int row = *pressedRow_;
    pressedRow_.reset();
    if (dragStarted)
        dragStarted(row);
}

// A click needs the press and the release on the same row: pressing row 3 and releasing on row 4
// does nothing. Both fields are cleared before any test and before the callback, so no old press
// is left over whatever the outcome.
void GradingSidebarList::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<int> pressed = std::exchange(pressedRow_, std::nullopt);
    const bool dragged = std::exchange(dragging_, false);
    if (event->button() != Qt::LeftButton || dragged || !pressed)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && index.row() == *pressed && clicked)
        clicked(index.row());
}

void GradingSidebarList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && contextClicked)
        contextClicked(index.row(), event->globalPos());
}

// --- Badge ---

// The animation's next frame would run on a badge that is gone.
GradingScoreBadge::~GradingScoreBadge() { tick_.cancel(); }

GradingScoreBadge::GradingScoreBadge(Scheduler& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setAccessibleName(QStringLiteral("–"));
}

// Called on every refresh, mostly with unchanged values. The event's id decides whether something
// animates: an id seen before does not restart the roll, a new one does.
void GradingScoreBadge::setContent(const QString& label, std::optional<qint64> maximum,
                                   const std::optional<GradingBadgeEvent>& event, const GradingBadgeSelection& selection,
                                   bool reduceMotion, const QColor& accent)
{
    if (selection_ != selection) {
        // Another answer: a new badge, nothing animates.
        numeratorStart_.reset();
        backgroundStart_.reset();
        // The event is taken over without a start time, so it counts as seen and will not play
        // later on this answer.
        event_ = event;
    } else if (event && (!event_ || event_->id != event->id)) {
        // The numerator rolls for every new event; the background pulses just for effects that ask
        // for it. Each has its own start time, so one can end before the other.
        numeratorStart_ = clock_.now();
        if (GradingBadgeAnimation::pulsesBackground(event->effect))
            backgroundStart_ = clock_.now();
    }
    // Also takes over an event that was cleared, after which currentFrame() shows the plain
    // numerator. It has to come before selection_ is overwritten, since the comparison needs the
    // old selection.
    if (selection_ != selection || event != event_)
        event_ = event;
    selection_ = selection;
    // The length of the label is compared, not its text: going from 4 to 5 characters asks for a
    // new layout, while a change of digit at equal length just repaints.
    const bool sizeChanged = maximum_ != maximum || label_.size() != label.size();
    label_ = label;
    maximum_ = maximum;
    reduceMotion_ = reduceMotion;
    accent_ = accent;
    setAccessibleName(label);
    if (sizeChanged)
        updateGeometry();
    // A tick that is already pending picks up the new start times itself, so starting another
    // would run two chains of frames.
    if ((numeratorStart_ || backgroundStart_) && !tick_.isPending())
        tick();
    update();
}

// Seconds since the start, so 250 ms gives 0.25. Without a start the answer is a huge number,
// which makes an animation that is not running read as finished.
double GradingScoreBadge::elapsed(std::optional<std::chrono::milliseconds> start) const
{
    if (!start)
        return 1e9;
    return double((clock_.now() - *start).count()) / 1000.0;
}

double GradingScoreBadge::numeratorProgress() const
{
    const std::optional<GradingScoreEffect> effect = event_ ? std::optional(event_->effect) : std::nullopt;
    return GradingBadgeAnimation::progress(elapsed(numeratorStart_), effect);
}

// At rest the frame has no previous value, so paintEvent() draws one number. During an animation
// the event's effect works out the frame from the progress, the numerator and the reduced motion
// setting.
GradingRollFrame GradingScoreBadge::currentFrame() const
{
    const QString numerator = GradingHeader::numerator(label_);
    if (!event_ || !numeratorStart_)
        return {numerator, std::nullopt, 1, true};
    return event_->effect.numeratorRoll(numeratorProgress(), numerator, reduceMotion_);
}

// One step of the animation: asks for a repaint, drops the start times of parts that are done, and
// plans the next step while a part still runs. Painting happens after this returns, so the last
// repaint already shows the badge at rest, and an idle badge uses no timer.
void GradingScoreBadge::tick()
{
    update();
    const bool numeratorDone = numeratorProgress() >= 1;
    const std::optional<GradingScoreEffect> effect = event_ ? std::optional(event_->effect) : std::nullopt;
    const bool backgroundDone = GradingBadgeAnimation::progress(elapsed(backgroundStart_), effect) >= 1;
    if (numeratorDone)
        numeratorStart_.reset();
    if (backgroundDone)
        backgroundStart_.reset();
    // 16 ms between steps gives about 60 frames a second. The handle is kept so that the
    // destructor can cancel the step.
    if (numeratorStart_ || backgroundStart_)
        tick_ = clock_.after(16ms, [this] { tick(); });
}

// Room is reserved for the widest of the current numerator, the maximum and "N", so the badge
// keeps its width while the score changes below the maximum. If "100" is 24 wide and "/100" is 28,
// the width is 24 + 28 + 16 = 68, even at a score of 3. The 16 and the 8 added to the height match
// the insets of 8 and 4 in paintEvent().
QSize GradingScoreBadge::sizeHint() const
{
    const QFontMetrics fm(font());
    int numerator = fm.horizontalAdvance(GradingHeader::numerator(label_));
    QString tail;
    if (maximum_) {
        numerator = std::max({numerator, fm.horizontalAdvance(QString::number(*maximum_)), fm.horizontalAdvance("N")});
        tail = QLatin1Char('/') + QString::number(*maximum_);
    }
    const int w = std::max(48, numerator + fm.horizontalAdvance(tail) + 16);
    return {w, fm.height() + 8};
}

// Draws outline, pulse, rolling numerator and maximum, in that order. The times are read from the
// clock at each paint, so a late or skipped frame does not slow the animation down.
void GradingScoreBadge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<GradingScoreEffect> effect = event_ ? std::optional(event_->effect) : std::nullopt;
    const double bgProgress = GradingBadgeAnimation::progress(elapsed(backgroundStart_), effect);
    const double scale = backgroundStart_ ? GradingBadgeAnimation::scale(effect, bgProgress, reduceMotion_) : 1;
    const QSize hint = sizeHint();
    // The badge is drawn at its preferred size in the middle of the widget, even when the layout
    // gives it more room.
    QRectF box(0, 0, hint.width(), hint.height());
    box.moveCenter(QRectF(rect()).center());
    // Moving the origin to the centre and back makes the pulse grow from the middle; scaling alone
    // would push the badge away from the top left corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());

    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.28f);
    p.setPen(QPen(outline, 1));
    p.drawPath(shape);
    if (backgroundStart_) {
        const GradingBadgeAnimation::Background bg = GradingBadgeAnimation::background(effect, bgProgress);
        if (bg.colour != GradingBadgeAnimation::Background::Colour::none) {
            QColor c = bg.colour == GradingBadgeAnimation::Background::Colour::white ? QColor(Qt::white) : accent_;
            QColor fill = c;
            fill.setAlphaF(float(bg.fillOpacity));
            p.fillPath(shape, fill);
            QColor stroke = c;
            stroke.setAlphaF(float(bg.strokeOpacity));
            p.setPen(QPen(stroke, 1.5));
            p.drawPath(shape);
        }
    }

    const QFontMetricsF fm(font());
    const QString tail = maximum_ ? QLatin1Char('/') + QString::number(*maximum_) : QString();
    const qreal tailWidth = fm.horizontalAdvance(tail);
    const QRectF content = box.adjusted(8, 4, -8, -4);
    // The numerator is right-aligned in what the maximum leaves free, so its last digit stays next
    // to the slash whatever its width.
    const QRectF numeratorArea(content.left(), content.top(), content.width() - tailWidth, content.height());
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const GradingRollFrame frame = currentFrame();
    p.save();
    // While rolling, the old and new numbers are drawn shifted up or down. The clip hides what
    // falls outside the badge's line, with 2 pixels of slack above and below for tall glyphs.
    p.setClipRect(numeratorArea.adjusted(0, -2, 0, 2));
    const GradingHeading::RollOffsets offsets = GradingHeading::offsets(frame, numeratorArea.height());
    if (frame.previous) {
        QColor faded = palette().color(QPalette::WindowText);
        // The old number fades as the roll advances: at a phase of 0.25 it is drawn with an
        // opacity of 0.75.
        faded.setAlphaF(float(1 - frame.phase));
        p.setPen(faded);
        p.drawText(numeratorArea.translated(0, *offsets.previous), Qt::AlignRight | Qt::AlignVCenter, *frame.previous);
        // Back to full ink, otherwise the new number would fade along with the old one.
        p.setPen(palette().color(QPalette::WindowText));
    }
    p.drawText(numeratorArea.translated(0, offsets.value), Qt::AlignRight | Qt::AlignVCenter, frame.value);
    // Lifts the clip, which ends at the numerator; the maximum to the right of it would be cut
    // off.
    p.restore();
    if (!tail.isEmpty())
        p.drawText(QRectF(numeratorArea.right(), content.top(), tailWidth, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, tail);
}

// --- Header ---

GradingHeaderView::GradingHeaderView(Scheduler& clock, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->setContentsMargins(0, 0, 0, 0);
    first_ = new GradingHeadingLabel(clock, true, this);
    second_ = new GradingHeadingLabel(clock, false, this);
    // The stretch above and below keeps the two heading lines centred in the fixed height.
    heading->addStretch();
    heading->addWidget(first_);
    heading->addWidget(second_);
    heading->addStretch();
    row->addLayout(heading, 1);
    row->addSpacing(12);
    warning_ = new QLabel(this);
    warning_->setToolTip(GradingHeaderTexts::limitsHelp);
    warning_->setAccessibleName(GradingHeaderTexts::limitsLabel);
    warning_->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 18, QColor(255, 149, 0),
                                        devicePixelRatioF()));
    row->addWidget(warning_, 0, Qt::AlignVCenter);
    status_ = new QLabel(this);
    row->addWidget(status_, 0, Qt::AlignVCenter);
    auto* score = new QLabel(GradingHeaderTexts::score, this);
    QFont sf = score->font();
    sf.setWeight(QFont::Medium);
    score->setFont(sf);
    row->addWidget(score, 0, Qt::AlignVCenter);
    badge_ = new GradingScoreBadge(clock, this);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    const auto option = [](const QString& label, GradingMethod method) {
        return ToolbarModeOption{label, method == GradingMethod::deductive ? QStringLiteral("xmark") : QStringLiteral("checkmark")};
    };
    method_ = new ToolbarModePicker(GradingHeaderTexts::methodTitle,
                                    {option(GradingHeaderTexts::deduction, GradingMethod::deductive),
                                     option(GradingHeaderTexts::addition, GradingMethod::additive)},
                                    ToolbarModePicker::Placement::contentHeader, this);
    method_->setSelectionTint(accent(WorkStep::marking));
    // updating_ tells a pick by the user from an index set by setContent(). The test on index 0
    // relies on deduction being the first of the two options above.
    QObject::connect(method_, &ToolbarModePicker::picked, this, [this](int index) {
        if (!updating_ && methodPicked)
            methodPicked(index == 0 ? GradingMethod::deductive : GradingMethod::additive);
    });
    row->addWidget(method_, 0, Qt::AlignVCenter);
    menuButton_ = symbolButton(ScoreMenu::symbol, ScoreMenu::title, this);
    menuButton_->setIconSize(QSize(18, 18));
    menu_ = new NativeActionMenu(this);
    menu_->tint = accent(WorkStep::marking);
    QObject::connect(menuButton_, &QToolButton::clicked, this, [this] { menu_->open(menuButton_); });
    row->addWidget(menuButton_, 0, Qt::AlignVCenter);
}

// Shows one answer's state. Without an answer the warning and the status are hidden and the method
// picker is disabled, but the picker still shows the method it is given.
void GradingHeaderView::setContent(const GradingHeaderContent& c, bool reduceMotion, bool dark)
{
    const QColor tint = accent(WorkStep::marking);
    first_->setLine(c.first, reduceMotion, tint);
    second_->setLine(c.second, reduceMotion, tint);
    warning_->setVisible(c.hasAnswer && c.limitsWarning);
    if (c.hasAnswer && c.status) {
        status_->setPixmap(Symbols::pixmap(c.status->symbol, 17,
                                           correctionStatusColor(c.status->ink, dark, systemGreen(dark)),
                                           devicePixelRatioF()));
        status_->setAccessibleName(c.status->accessibilityLabel);
        status_->setToolTip(c.status->accessibilityLabel);
        status_->show();
    } else {
        status_->hide();
    }
    badge_->setContent(c.badgeLabel, c.maximum, c.event, c.selection, reduceMotion, tint);
    // Setting the index may make the picker report a pick. Without this guard a plain refresh
    // could ask for a change of grading method and so for an edit of the project.
    updating_ = true;
    method_->setSelectedIndex(c.method == GradingMethod::deductive ? 0 : 1);
    updating_ = false;
    method_->setEnabled(c.hasAnswer);
}

// The items are stored now and shown when the button is clicked, so the menu is as fresh as the
// last refresh. A disabled button carries the reason.
void GradingHeaderView::setScoreMenu(const QList<ActionMenuItem>& items, bool enabled)
{
    menu_->items = items;
    menuButton_->setEnabled(enabled);
    setDisabledReason(menuButton_, enabled ? std::nullopt : std::optional(ScoreMenu::unavailableReason));
}

// --- Sidebar ---

GradingSidebarPane::GradingSidebarPane(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(6);
    controls->setContentsMargins(8, 0, 8, 0);
    search_ = new SidebarSearchField(GradingSidebarRows::searchPrompt, accent(WorkStep::marking), this);
    controls->addWidget(search_, 1);
    sort_ = new WorkspaceSortButton(GradingSidebarRows::sortTitle, accent(WorkStep::marking), this);
    controls->addWidget(sort_);
    column->addLayout(controls);
    list_ = new GradingSidebarList(this);
    column->addWidget(list_, 1);

    // Both buttons sit in one container so that refresh() can colour, enable and explain them as a
    // single row. The object name is what the style sheet in refresh() selects on; renaming one
    // without the other loses the background.
    auto* action = new QWidget(this);
    action->setObjectName(QStringLiteral("automaticGradingRow"));
    auto* actionRow = new QHBoxLayout(action);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    automatic_ = new QToolButton(action);
    automatic_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    automatic_->setAutoRaise(true);
    automatic_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    automatic_->setIcon(Symbols::icon(QStringLiteral("sparkles"), Qt::white));
    automatic_->setText(cloudAssessmentModeTitle(CloudAssessmentMode::grading));
    options_ = new QToolButton(action);
    options_->setAutoRaise(true);
    options_->setIcon(Symbols::icon(QStringLiteral("chevron.down"), Qt::white));
    options_->setFixedWidth(40);
    options_->setAccessibleName(QStringLiteral("Opties voor automatisch zervikon"));
    actionRow->addWidget(automatic_, 1);
    actionRow->addWidget(options_);
    auto* actionOuter = new QHBoxLayout;
    actionOuter->setContentsMargins(8, 0, 8, 0);
    actionOuter->addWidget(action);
    column->addLayout(actionOuter);
}

void GradingSidebarPane::insertHeadings(QLayout* headings)
{
    // The cast holds because the constructor installs a QVBoxLayout. Index 0 puts the headings
    // above the search field.
    static_cast<QVBoxLayout*>(layout())->insertLayout(0, headings);
}

// --- Pane ---

GradingStepPane::GradingStepPane(const ProjectWindowContext& context, StateProvider state,
                                 GradingStepCallbacks callbacks, QWidget* parent)
    : QWidget(parent), context_(context), state_(std::move(state)), callbacks_(std::move(callbacks))
{
    // The members are used here, since the parameters have already been moved from. The lambda
    // looks up updateState at each call, so an unset callback simply drops the change.
    actions_ = std::make_unique<GradingStepActions>(context_, state_, [this](const std::function<void(WindowState&)>& f) {
        if (callbacks_.updateState)
            callbacks_.updateState(f);
    });
    // The three cloud callbacks are copied, so replacing them in callbacks_ afterwards would not
    // reach the actions.
    actions_->setCloudEntry(
        {callbacks_.hasCloudClient, callbacks_.startIndividualCloudAssessment, callbacks_.openCloudBatch});
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new GradingSidebarPane(this);
    headings_ = SidebarHeadings::make(
        accent(WorkStep::marking), [this]() -> const Project& { return context_.document.project(); },
        [this](const Project& changed, const QString& name) {
            // The whole document value is copied and just its project replaced, so everything else
            // in it is written back unchanged.
            MarkingDocument value = context_.document.value();
            value.project = changed;
            context_.document.write(value, name);
        },
        sidebar_);
    sidebar_->insertHeadings(headings_.layout);
    sidebar_->setMinimumWidth(240);
    sidebar_->setMaximumWidth(320);
    row->addWidget(sidebar_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    row->addWidget(divider);
    // The scan under its header and, when the teacher splits the view, the reference documents beside it.
    split_ = new QSplitter(Qt::Horizontal, this);
    split_->setChildrenCollapsible(false);
    split_->setHandleWidth(1);
    auto* right = new QWidget(split_);
    scanColumn_ = right;
    ComparisonSplit::setMinimumWidths(right, nullptr, false);
    split_->addWidget(right);
    canvasColumn_ = new QVBoxLayout(right);
    canvasColumn_->setContentsMargins(0, 0, 0, 0);
    canvasColumn_->setSpacing(0);
    header_ = new GradingHeaderView(context_.clock, right);
    canvasColumn_->addWidget(header_);
    auto* line = new QFrame(right);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    canvasColumn_->addWidget(line);
    row->addWidget(split_, 1);

    auto* delegate = new SidebarDelegate(model_, this);
    sidebar_->list()->setModel(&model_);
    // An answer is revealed below its section's header where both fit.
    reveal_ = new SidebarSelectionReveal(sidebar_->list(), context_.preferences, context_.clock);
    // Gives the distance from an answer to its section header: row 7 under a header at row 4 gives
    // 3. A header itself, or a row without one, gives nothing.
    reveal_->setRowsFromHeader([this](const QModelIndex& index) -> std::optional<int> {
        const int header = model_.headerOf(index.row());
        return header >= 0 && header < index.row() ? std::optional(index.row() - header) : std::nullopt;
    });
    sidebar_->list()->setItemDelegate(delegate);
    sidebar_->list()->clicked = [this](int r) { select(r); };
    sidebar_->list()->contextClicked = [this](int r, QPoint) { showResetChoices(r); };
    sidebar_->list()->dragStarted = [this](int r) { startDrag(r); };

    QObject::connect(sidebar_->search(), &SidebarSearchField::queryChanged, this, [this](const QString& q) {
        if (callbacks_.updateState)
            callbacks_.updateState([&](WindowState& s) { s.gradingSearch = q; });
    });
    QObject::connect(sidebar_->sortButton(), &QToolButton::clicked, this, [this] {
        if (callbacks_.openSortMenu)
            callbacks_.openSortMenu(sidebar_->sortButton(), {ungradedFilterItem()});
    });
    header_->methodPicked = [this](GradingMethod m) {
        if (callbacks_.switchGradingMethod)
            callbacks_.switchGradingMethod(m);
    };
    automaticMenu_ = new NativeActionMenu(this);
    automaticMenu_->tint = accent(WorkStep::marking);
    // The mode is worked out at the click, so it fits the project and the selection at that
    // moment.
    QObject::connect(sidebar_->automaticGrading(), &QToolButton::clicked, this, [this] {
        actions_->openCloudBatch(GradingStep::automaticGradingFigures(actions_->linking(), state_(),
                                                                      actions_->hasCloudClient())
                                     .mainMode);
    });
    QObject::connect(sidebar_->automaticOptions(), &QToolButton::clicked, this, [this] { openAutomaticOptions(); });
    QObject::connect(&context_.document, &ProjectDocument::changed, this,
                     [this](const ProjectChange& change) { documentChanged(change); });
    // Comes last because refresh() uses the actions, the header, the model and the reveal helper
    // made above.
    refresh();
}

GradingStepPane::~GradingStepPane() = default;

// The menu entry that limits the list to ungraded answers. With 12 of 12 answers completed it is
// disabled and shown as off, although the flag in the window state is left as it was and counts
// again once an answer is open.
ActionMenuItem GradingStepPane::ungradedFilterItem() const
{
    // The menu may still be held when the pane is gone, so the entry checks this pointer before
    // acting. The cast is needed because the method is const while the entry changes state.
    const QPointer<GradingStepPane> self(const_cast<GradingStepPane*>(this));
    const WindowState& s = state_();
    const Project::Counts counts = context_.document.project().assessmentCounts();
    const bool open = counts.completed < counts.total;
    ActionMenuItem ungraded;
    ungraded.title = QStringLiteral("Alleen ongecorrigeerde opgaven");
    ungraded.startsNewGroup = true;
    ungraded.enabled = open;
    if (!open)
        ungraded.help = QStringLiteral("Er zijn geen ongecorrigeerde opgaven.");
    ungraded.state = s.gradingOnlyUngraded && open ? ActionMenuItemState::on : ActionMenuItemState::off;
    ungraded.perform = [self] {
        // Flips the flag as it is when the entry is picked, not as it was when the menu was built.
        if (self && self->callbacks_.updateState)
            self->callbacks_.updateState([](WindowState& w) { w.gradingOnlyUngraded = !w.gradingOnlyUngraded; });
    };
    return ungraded;
}

// The old canvas is taken out of the layout but neither hidden nor deleted here, so that remains
// with the caller. The new one goes below the header and gets the remaining height.
void GradingStepPane::setCanvas(QWidget* canvas)
{
    if (canvas_)
        canvasColumn_->removeWidget(canvas_);
    canvas_ = canvas;
    if (canvas)
        canvasColumn_->addWidget(canvas, 1);
}

void GradingStepPane::setComparison(QWidget* view)
{
    comparison_ = view;
    if (!view)
        return;
    split_->addWidget(view);
    split_->setStretchFactor(0, 1);
    split_->setStretchFactor(1, 1);
    comparisonSizing_ = new WorkspaceSplitSizing(state_().comparisonSplitFraction, true, view);
    // Applies the visibility and minimum widths from the window state, because the added view does
    // not know yet whether the split is on.
    refresh();
}

// The kind of change is not looked at: everything shown is derived anew from the project.
void GradingStepPane::documentChanged(const ProjectChange&) { refresh(); }

// Brings the whole pane in line with the project and the window state. It can be called at any
// time and as often as needed, since the badge and the scrolling compare with what they showed
// before and react just to differences.
void GradingStepPane::refresh()
{
    // Work done below can change the window state or move widgets and so lead back here. Such a
    // nested call is dropped.
    if (refreshing_)
        return;
    refreshing_ = true;
    // Comes before the state is read, because it can add or drop the badge event that the header
    // shows further down.
    actions_->observeBadge();
    const WindowState& state = state_();
    const Project& project = context_.document.project();
    const bool dark = isDarkAppearance(palette());

    GradingSidebarModel::Inputs inputs;
    inputs.content.students = WindowLookups::gradingWorkflowStudents(project, state);
    inputs.content.questions = project.questions;
    inputs.content.horizontal = state.horizontal;
    inputs.content.search = state.gradingSearch;
    // The filter applies while at least one listed student has ungraded work. Without this test a
    // fully graded project would leave the list empty, with the menu entry to switch the filter
    // off disabled.
    const bool open = std::any_of(inputs.content.students.cbegin(), inputs.content.students.cend(),
                                  [&](const Student& s) { return !s.isFullyGraded(project.questions); });
    inputs.content.onlyUngraded = state.gradingOnlyUngraded && open;
    inputs.content.studentID = state.studentID;
    inputs.content.questionNumber = state.questionNumber;
    // The grading sidebar marks no print range; the analysis list does.
    inputs.dragging = true;
    model_.update(inputs);
    headings_.display(project);
    sidebar_->search()->setQuery(state.gradingSearch);
    // The selected answer is brought into view, with its section header, when the selection
    // changes or the rows are laid out anew; not on every redraw. A new grouping starts at the top.
    const auto visible = GradingSidebarRows::visibleSelection(inputs.content);
    // Compared with the grouping of the previous refresh, so this has to stay ahead of the
    // assignment to revealedGrouping_ below.
    const bool regrouped = revealedGrouping_ != state.horizontal;
    if (regrouped)
        sidebar_->list()->scrollToTop();
    if (visible && (visible != revealed_ || regrouped || model_.lastUpdate().reset)) {
        // Looked up after the model's update, as row numbers from before it may be wrong. A
        // negative result means the answer has no row, and nothing scrolls.
        const int row = model_.indexOf(visible->studentID, visible->questionNumber);
        if (row >= 0)
            reveal_->reveal(model_.index(row));
    }
    // An empty value is remembered too, so an answer that left the visible rows is revealed again
    // when it returns.
    revealed_ = visible;
    revealedGrouping_ = state.horizontal;

    const GradingStep::AutomaticGradingFigures figures =
        GradingStep::automaticGradingFigures(actions_->linking(), state, actions_->hasCloudClient());
    sidebar_->automaticGrading()->setText(cloudAssessmentModeTitle(figures.mainMode));
    // The parent is the container of both buttons, so this disables the options button as well.
    sidebar_->automaticGrading()->parentWidget()->setEnabled(figures.available);
    QColor fill = accent(state.workStep);
    fill.setAlphaF(figures.available ? 1.0f : 0.26f);
    // The colour is written with its alpha in front, as the style sheet expects: an opacity of
    // 0.26 becomes 66 of 255, so the text starts with "#42".
    sidebar_->automaticGrading()->parentWidget()->setStyleSheet(
        QStringLiteral("#automaticGradingRow { background: %1; border-radius: 10px; min-height: 30px; }"
                       " QToolButton { color: white; border: none; padding: 4px 8px; font-weight: 600; }"
                       " QToolButton:disabled { color: rgba(255, 255, 255, 150); }")
            .arg(fill.name(QColor::HexArgb)));
    // The help is the whole row's: its options part shows it too.
    sidebar_->automaticGrading()->parentWidget()->setToolTip(figures.available ? GradingStepTexts::cloudAvailableHelp
                                                                               : QString());
    setDisabledReason(sidebar_->automaticGrading()->parentWidget(), figures.disabledReason);
    setDisabledReason(sidebar_->automaticGrading(), figures.disabledReason);

    if (comparison_) {
        const bool split = state.markingPDFSplit;
        comparison_->setVisible(split);
        ComparisonSplit::setMinimumWidths(scanColumn_, comparison_, split);
        comparisonSizing_->set(state.comparisonSplitFraction, true);
    }
    header_->setContent(GradingHeader::content(project, state), state.reduceMotion, dark);
    const ScoreMenuInputs menu = scoreMenuInputs();
    header_->setScoreMenu(scoreMenuItems(), ScoreMenu::enabled(menu));
    // Has to be reached on every path through the method: a return added above without clearing
    // the flag would make all later refreshes do nothing.
    refreshing_ = false;
}

// Collects what decides which score actions are offered. Student, question and page may each be
// missing, and the flags that depend on them are then false.
ScoreMenuInputs GradingStepPane::scoreMenuInputs() const
{
    // Static, so that the reference below has an empty map to bind to when no views callback is
    // set.
    static const PDFViewMap noViews;
    const PDFViewMap& views = callbacks_.views ? callbacks_.views() : noViews;
    const WindowState& state = state_();
    const Project& project = context_.document.project();
    const LinkingValues& linking = context_.document.derived().linking();
    const Student* student = WindowLookups::student(project, state);
    const Question* question = WindowLookups::question(project, state);
    const std::optional<PageRef> page = WindowLookups::currentPage(linking, state, views);
    ScoreMenuInputs in;
    in.hasStudent = student;
    in.hasQuestion = question;
    in.pageShown = page.has_value();
    in.horizontal = state.horizontal;
    in.hasProposal = GradingStep::activeAutomaticProposal(project, state);
    in.hasSecondCorrection = GradingStep::activeSecondCorrection(linking, state).has_value();
    // An answer can have a method of its own; without a student and a question number the default
    // from the preferences is shown.
    in.method = student && state.questionNumber
                    ? project.gradingMethodFor(*student, *state.questionNumber, state.preferences.defaultGradingMethod)
                    : state.preferences.defaultGradingMethod;
    in.anyProposal = GradingStep::hasAnyAutomaticProposal(project);
    in.canAwardMaximum = WindowLookups::canAwardMaximum(linking, state, views);
    in.canSetNotAttempted = WindowLookups::canSetNotAttempted(project, state);
    // An unset callback counts as "not possible", so the action is not offered.
    in.canResetCorrection = callbacks_.canResetCorrection && callbacks_.canResetCorrection();
    in.canDuplicateComment = callbacks_.canDuplicateComment && callbacks_.canDuplicateComment();
    // The order matters: the pointers are tested before they are used.
    in.missingWork = student && question && student->isMissingWork(question->number);
    in.notAttempted = student && question && student->isNotAttempted(question->number);
    in.canMarkShownPage = page && WindowLookups::canMarkOn(linking, state, *page);
    return in;
}

// The entries hold a plain pointer to the actions object that this pane owns, so they must not be
// run after the pane is gone. The window's callbacks are passed on as they are, possibly empty.
QList<ActionMenuItem> GradingStepPane::scoreMenuItems() const
{
    ScoreMenuActions a;
    GradingStepActions* actions = actions_.get();
    a.applyAllProposals = [actions] { actions->applyAllAutomaticProposals(); };
    a.resolveProposal = [actions](bool accept) { actions->resolveAutomaticProposal(accept); };
    a.resolveSecondCorrection = [actions](bool accept) { actions->resolveSecondCorrection(accept); };
    a.confirmAnswer = callbacks_.confirmAnswer;
    a.markNotAttempted = callbacks_.markNotAttempted;
    a.resetCorrection = callbacks_.resetCorrection;
    a.duplicateComment = callbacks_.duplicateComment;
    a.fit = callbacks_.fitScan;
    return ScoreMenu::items(scoreMenuInputs(), a);
}

QList<ActionMenuItem> GradingStepPane::automaticGradingItems() const
{
    const WindowState& state = state_();
    const Project& project = context_.document.project();
    GradingStepActions* actions = actions_.get();
    return automaticGradingMenuItems(
        GradingStep::automaticGradingFigures(actions->linking(), state, actions->hasCloudClient()),
        GradingStep::hasAnyAutomaticProposal(project),
        WindowLookups::student(project, state) && WindowLookups::question(project, state),
        [actions] { actions->applyAllAutomaticProposals(); },
        [actions](CloudAssessmentMode m) { actions->startIndividualCloudAssessment(m); },
        [actions](CloudAssessmentMode m) { actions->openCloudBatch(m); });
}

// Built at each opening, unlike the score menu, whose items are stored during refresh().
void GradingStepPane::openAutomaticOptions()
{
    automaticMenu_->open(automaticGradingItems(), sidebar_->automaticOptions());
}

// Makes the clicked answer the selected one. Headers and the empty text are ignored, and so is a
// row number that no longer exists.
void GradingStepPane::select(int row)
{
    if (row < 0 || row >= model_.rowCount())
        return;
    const GradingSidebarRow& r = model_.row(row);
    if (r.kind != GradingSidebarRow::Kind::answer || !callbacks_.updateState)
        return;
    // Copied before the update, because changing the state can rebuild the rows and leave r
    // pointing at nothing.
    const QUuid student = *r.student;
    const QString question = *r.question;
    callbacks_.updateState([&](WindowState& s) {
        s.studentID = student;
        s.questionNumber = question;
        // Feedback about a score limit belongs to the answer that was just left.
        s.gradingBoundaryFeedback.reset();
    });
    refresh();
}

// What dragging a row would carry, with the title to show. Empty when the row is out of range, not
// draggable, or lacks a student or question.
std::optional<std::pair<AssignmentDragItem, QString>> GradingStepPane::dragItem(int row) const
{
    if (row < 0 || row >= model_.rowCount())
        return std::nullopt;
    const GradingSidebarRow& r = model_.row(row);
    if (!r.draggable || !r.dragStudent || !r.question)
        return std::nullopt;
    return std::pair(AssignmentDragItem::studentQuestion(*r.dragStudent, *r.question), r.dragTitle);
}

void GradingStepPane::startDrag(int row)
{
    // A copy of its own, so the drag does not depend on rows that may be rebuilt while it runs.
    const auto item = dragItem(row);
    if (!item)
        return;
    actions_->startDrag(item->first, item->second, sidebar_->list());
}

// Asks which corrections to reset for the student, the question or both that the row stands for.
// Nothing is shown when a needed callback is unset, the row matches nothing in the project, or
// there are no choices.
void GradingStepPane::showResetChoices(int row)
{
    if (!callbacks_.resetCorrections || !callbacks_.presentAlert || row < 0 || row >= model_.rowCount())
        return;
    const GradingSidebarRow& r = model_.row(row);
    const Project& project = context_.document.project();
    // The row holds identifiers; the objects are looked up in the current project. An empty
    // identifier equals none of them, so its pointer stays null.
    const Student* student = nullptr;
    const Question* question = nullptr;
    for (const Student& s : project.students)
        if (r.student == s.id)
            student = &s;
    for (const Question& q : project.questions)
        if (r.question == q.number)
            question = &q;
    if (!student && !question)
        return;
    GradingSidebarContent content;
    content.students = WindowLookups::gradingWorkflowStudents(project, state_());
    content.questions = project.questions;
    const auto choices = content.resetRequest(student, question);
    if (!choices)
        return;
    // "Correcties resetten?": one destructive button per choice, then "Annuleer".
    WindowAlert alert{GradingSidebarTexts::resetTitle, GradingSidebarTexts::resetMessage, {}};
    // The buttons are added in the order of the choices, so the index the alert returns is also
    // the index of the choice. A button inserted before them would shift that.
    for (const GradingSidebarResetAction& choice : *choices)
        alert.buttons.append({choice.title, WindowAlertButton::Role::destructive, choice.enabled, choice.help()});
    alert.buttons.append({QStringLiteral("Annuleer"), WindowAlertButton::Role::cancel});
    QPointer<GradingStepPane> self(this);
    // The answer can come after this method has returned and even after the pane is gone, so the
    // choices are copied and the pane is held through a guarded pointer.
    callbacks_.presentAlert(alert, [self, choices = *choices](std::optional<int> chosen) {
        // With two choices the buttons are 0 and 1 and "Annuleer" is 2, which the size test turns
        // away like a dismissed alert. A disabled choice is refused here as well.
        if (!self || !chosen || *chosen < 0 || *chosen >= choices.size() || !choices[*chosen].enabled)
            return;
        if (self->callbacks_.resetCorrections)
            self->callbacks_.resetCorrections(choices[*chosen].scope);
    });
}

} // namespace zv
