/*
 * Draws and drives the toolbar's round buttons, menu button and mode pickers, and reports when a
 * view's window becomes active or inactive. Sizes and inks come from the metrics functions,
 * measured in the caption font, and the look arrives through a ToolbarAppearance that the owner
 * passes to each control. The pickers do not change their own selection on a click: they emit the
 * index, and the owner answers with setSelectedIndex. Painting and hit testing derive their
 * rectangles from the same helpers on each call, so a change of font, width or label style reaches
 * both together.
 */
#include "Zervikon/Chrome/ToolbarControls.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/ThemedMenuRows.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace zv {

using namespace ToolbarControlMetrics;

namespace ToolbarLook {

// Primary and secondary ink are the palette's text colour, the latter at 55 % opacity, so both
// follow a palette change; white ink does not depend on the palette.
QColor ink(ToolbarInk ink, const QPalette& palette)
{
    switch (ink) {
    case ToolbarInk::white: return CollegeColors::activeControlInk();
    case ToolbarInk::primary: return palette.color(QPalette::WindowText);
    case ToolbarInk::secondary: {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(0.55f);
        return c;
    }
    }
    return palette.color(QPalette::WindowText);
}

QFont captionFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(int(captionFontSize)); // design points are logical pixels
    f.setWeight(QFont::Normal);
    return f;
}

CaptionMeasure captionMeasure(const QFont& base)
{
    // The lambda holds its own copy of the metrics, so the measure stays usable after this call
    // and after the base font is gone. It must be made anew when the widget's font changes.
    const QFontMetricsF fm(captionFont(base));
    return [fm](const QString& text) { return fm.horizontalAdvance(text); };
}

void paintGlass(QPainter& p, const QPainterPath& shape, const ToolbarAppearance& a)
{
    // White ink counts as a dark background even when the theme is light, since a saturated
    // toolbar needs the light veil as well.
    const bool onDark = a.whiteInk() || a.dark;
    p.fillPath(shape, onDark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 22));
}

void paintHoverCircle(QPainter& p, const QRectF& circle, bool selected, bool dark, const QPalette& palette)
{
    QColor fill(Qt::white);
    fill.setAlphaF(float(hoverCircleFillOpacity(selected, dark)));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    QColor border = palette.color(QPalette::WindowText);
    border.setAlphaF(float(hoverCircleBorderOpacity));
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the 1-pixel border inside the circle; centred on the edge, half
    // of it would fall outside. The painter is left with this pen and no brush, so callers set
    // their own before drawing on.
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace ToolbarLook

// ---- CircularToolbarButton

CircularToolbarButton::CircularToolbarButton(const QString& title, const QString& symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol)
{
    setTitle(title);
    setCursor(Qt::ArrowCursor);
    // Without a focus policy a click leaves the keyboard focus where it was, for instance in the
    // document being worked on.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

// The title doubles as tooltip, accessible name and caption, so all three change together. An
// unchanged title returns early and causes no new layout.
void CircularToolbarButton::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    setToolTip(title);
    setAccessibleName(title);
    updateGeometry();
    update();
}

void CircularToolbarButton::setSymbol(const QString& symbol)
{
    symbol_ = symbol;
    update();
}

// These are all the captions the button may come to show. They only reserve width; the text
// painted is still the title.
void CircularToolbarButton::setCaptions(const QStringList& captions)
{
    captions_ = captions;
    updateGeometry();
}

void CircularToolbarButton::setAppearance(const ToolbarAppearance& a)
{
    if (a == appearance_)
        return;
    // Compared before the new appearance is stored. Of its fields the label style is the one
    // sizeHint measures with, so other changes need just a repaint and do not disturb the
    // toolbar's layout.
    const bool resized = a.labelStyle != appearance_.labelStyle;
    appearance_ = a;
    if (resized)
        updateGeometry();
    update();
}

QSize CircularToolbarButton::sizeHint() const
{
    // Without a list of captions the current title sets the width, and the button may then change
    // size with its title.
    const QStringList captions = captions_.isEmpty() ? QStringList{title_} : captions_;
    const double w = stableToolbarControlWidth(captions, appearance_.labelStyle, ToolbarLook::captionMeasure(font()));
    return QSize(int(std::ceil(w)), int(std::ceil(toolbarControlHeight(showsCaption()))));
}

QRectF CircularToolbarButton::circleRect() const { return QRectF((width() - surfaceHeight) / 2, 0, surfaceHeight, surfaceHeight); }

// Clicks count inside the circle and in the strip below it, including the gap above the caption,
// but not in the corners beside the circle. In a button 80 wide the circle's centre is (40, 18); a
// click at (24, 2) is about 22.6 away, beyond the radius of 18, and misses.
bool CircularToolbarButton::hitButton(const QPoint& pos) const
{
    const QRectF c = circleRect();
    const QPointF d = QPointF(pos) - c.center();
    if (std::hypot(d.x(), d.y()) <= surfaceHeight / 2)
        return true;
    return showsCaption() && QRectF(0, surfaceHeight, width(), height() - surfaceHeight).contains(pos);
}

void CircularToolbarButton::enterEvent(QEnterEvent* e)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(e);
}

void CircularToolbarButton::leaveEvent(QEvent* e)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(e);
}

// Paints from back to front: glass, hover circle, checked disc, glyph, caption. The glyph has to
// come after the discs, which would otherwise cover it.
void CircularToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = circleRect();
    QPainterPath shape;
    shape.addEllipse(circle);
    ToolbarLook::paintGlass(p, shape, appearance_);
    // A button held down keeps the highlight even when the pointer has left it; a disabled one
    // never shows it.
    if ((hovered_ || isDown()) && isEnabled())
        ToolbarLook::paintHoverCircle(p, circle, false, appearance_.dark || appearance_.whiteInk(), palette());
    if (isChecked()) {
        QColor sel = appearance_.whiteInk() ? QColor(255, 255, 255, 60) : accent(WorkStep::assignment);
        sel.setAlpha(appearance_.whiteInk() ? 60 : 50);
        p.setPen(Qt::NoPen);
        p.setBrush(sel);
        p.drawEllipse(circle.adjusted(3, 3, -3, -3));
    }
    const ToolbarInks inks = toolbarInks(isEnabled(), appearance_.saturated, appearance_.windowActive);
    // The lift is subtracted from y and so moves the glyph up: with a lift of 2.25 its top is at
    // 18 - 9 - 2.25 = 6.75.
    const QRectF glyph(circle.center().x() - glyphSize / 2, circle.center().y() - glyphSize / 2 - glyphLift(symbol_),
                       glyphSize, glyphSize);
    Symbols::draw(p, symbol_, glyph, ToolbarLook::ink(inks.surface, palette()));
    if (showsCaption()) {
        p.setFont(ToolbarLook::captionFont(font()));
        p.setPen(ToolbarLook::ink(inks.caption, palette()));
        const QRectF caption(0, surfaceHeight + captionSpacing, width(), captionHeight);
        // Shortening matters when the layout gives less than the size hint, or when the title is
        // wider than the captions the width was reserved for.
        const QString text = QFontMetricsF(p.font()).elidedText(title_, Qt::ElideRight, caption.width());
        p.drawText(caption, Qt::AlignHCenter | Qt::AlignVCenter, text);
    }
}

// ---- CircularToolbarMenu

CircularToolbarMenu::CircularToolbarMenu(const QString& title, const QString& symbol, QWidget* parent)
    : CircularToolbarButton(title, symbol, parent)
{
    connect(this, &QAbstractButton::clicked, this, &CircularToolbarMenu::toggle);
}

// Only stores the items; an open menu keeps its rows, and the new ones appear at the next opening.
void CircularToolbarMenu::setItems(const QList<ToolbarMenuItem>& items, const QColor& tint)
{
    items_ = items;
    tint_ = tint;
}

void CircularToolbarMenu::toggle()
{
    if (menu_ && menu_->isVisible()) {
        menu_->close();
        return;
    }
    // One popup for the button's life, filled anew on each opening: a fresh one would make a new
    // native window each time.
    if (!menu_) {
        menu_ = new QMenu(this);
        menu_->setToolTipsVisible(true);
    }
    QMenu* menu = menu_;
    // Clearing deletes the actions the menu owns and their connections with them, so a reopened
    // menu does not trigger the items of an earlier opening.
    menu->clear();
    // The menu's own ink: the button's may be the white of a saturated toolbar.
    const QColor ink = QApplication::palette(menu).color(QPalette::WindowText);
    for (const ToolbarMenuItem& item : items_) {
        QAction* a = menu->addAction(Symbols::icon(item.symbol, ink), item.title);
        a->setEnabled(item.enabled);
        if (item.help)
            a->setToolTip(*item.help);
        // The list closes first, then the item acts.
        connect(a, &QAction::triggered, this, [perform = item.perform] {
            // The callback was copied into the connection, so replacing the items meanwhile does
            // no harm. The timer has no receiver object, so the callback still runs if the button
            // is destroyed before the event loop gets to it.
            if (perform)
                QTimer::singleShot(0, perform);
        });
    }
    // Applied once all rows are in, because the columns are lined up over the whole menu, and
    // before the size hint below is read for the position. Without an onClick the menu handles
    // clicks itself and the triggered connections above do the work.
    ThemedMenuRows::apply(menu, tint_, false);
    // The menu's trailing edge on the button's, so it stays inside the window.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : width() - menu->sizeHint().width();
    // The menu opens 3 pixels below the circle, at y = 39, and so lies over the caption when there
    // is one.
    menu->popup(mapToGlobal(QPoint(x, int(surfaceHeight) + 3)));
}

// ---- RoundedModePicker

RoundedModePicker::RoundedModePicker(const QString& title, const QList<ToolbarModeOption>& options, QWidget* parent)
    : QWidget(parent), options_(options), tint_(accent(WorkStep::assignment))
{
    setAccessibleName(title);
}

void RoundedModePicker::setOptions(const QList<ToolbarModeOption>& options)
{
    options_ = options;
    updateGeometry();
    update();
}

// The index is not checked: one that matches no option simply leaves no segment highlighted.
void RoundedModePicker::setSelectedIndex(int index)
{
    selected_ = index;
    update();
}

void RoundedModePicker::setSelectionTint(const QColor& tint)
{
    tint_ = tint;
    update();
}

void RoundedModePicker::setInToolbar(bool inToolbar, const ToolbarAppearance& appearance)
{
    inToolbar_ = inToolbar;
    appearance_ = appearance;
    updateGeometry();
    update();
}

QSize RoundedModePicker::sizeHint() const
{
    const QFontMetricsF fm(font());
    double widest = 0;
    for (const auto& o : options_)
        widest = std::max(widest, fm.horizontalAdvance(o.label));
    // The padding of 24 covers the selected label's heavier weight, which this regular-weight
    // measure leaves out. A widest label of 60.4 gives 61 + 24 = 85, and three options 3 * 85 + 4
    // = 259; the 4 are the margins of 2 at each end that segmentRect takes off again.
    const double segment = std::ceil(widest) + 24;
    const double h = std::max(fm.height() + 10, inToolbar_ ? surfaceHeight : 0.0);
    return QSize(int(std::ceil(segment * options_.size())) + 4, int(std::ceil(h)));
}

QRectF RoundedModePicker::segmentRect(int index) const
{
    // An empty list must stop here, before the division by its size and the reading of its largest
    // element. The empty rectangle returned contains no point, so it cannot be hit either.
    if (options_.isEmpty() || index < 0 || index >= options_.size())
        return {};
    const double inner = width() - 4;
    const double h = inToolbar_ ? std::min<double>(height(), 30) : height();
    // Equal segments while the widest label fits each; narrower, every label keeps its own width
    // (in the selected weight) and the room left is shared, so that a short label gives way
    // before a long one is cut.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(bold);
    QList<double> needed;
    double total = 0;
    for (const ToolbarModeOption& o : options_) {
        needed << std::ceil(fm.horizontalAdvance(o.label)) + 12;
        total += needed.last();
    }
    const double equal = inner / options_.size();
    const double widest = *std::max_element(needed.cbegin(), needed.cend());
    double left = 2;
    double w = equal;
    for (int i = 0; i <= index; ++i) {
        // The widths add up to the inner width in each case. Labels needing 100, 60 and 40 get 80
        // each when 240 is too narrow for equal parts of 100? No: there each keeps its need plus a
        // third of the spare 40, so 113.3, 73.3 and 53.3. With only 160 they shrink by the factor
        // 0.8 to 80, 48 and 32.
        w = widest <= equal      ? equal
            : total <= inner     ? needed[i] + (inner - total) / options_.size()
                                 : needed[i] * inner / total;
        if (i < index)
            left += w;
    }
    // The pill keeps 2 pixels of track above and below: in a toolbar picker 36 high the track is
    // 30, and the segment runs from y = 5 to 31.
    return QRectF(left, (height() - h) / 2 + 2, w, h - 4);
}

void RoundedModePicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double h = inToolbar_ ? std::min<double>(height(), 30) : height();
    // Half-pixel edges put the 1-pixel border on whole pixels, so it is drawn crisp and inside the
    // widget.
    const QRectF track(0.5, (height() - h) / 2 + 0.5, width() - 1, h - 1);
    const bool darkLook = inToolbar_ && appearance_.whiteInk();
    QPainterPath capsule;
    capsule.addRoundedRect(track, track.height() / 2, track.height() / 2);
    if (inToolbar_)
        ToolbarLook::paintGlass(p, capsule, appearance_);
    else
        p.fillPath(capsule, palette().color(QPalette::Button));
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.12f);
    p.setPen(QPen(border, 1));
    p.drawPath(capsule);
    for (int i = 0; i < options_.size(); ++i) {
        const QRectF r = segmentRect(i);
        const bool sel = i == selected_;
        if (sel) {
            QPainterPath pill;
            pill.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(pill, darkLook ? QColor(255, 255, 255, 70) : tint_);
        }
        // On white-ink toolbars all labels take the active ink; elsewhere only the selected one
        // does, as it stands on the tint.
        const QColor text = sel || darkLook ? CollegeColors::activeControlInk() : palette().color(QPalette::WindowText);
        p.setPen(text);
        QFont f = font();
        f.setWeight(sel ? QFont::DemiBold : QFont::Normal);
        p.setFont(f);
        // The 6 pixels held back are less than the 12 segmentRect adds to each label, so a label
        // is cut only once the segments have had to shrink.
        p.drawText(r, Qt::AlignCenter, QFontMetricsF(f).elidedText(options_.at(i).label, Qt::ElideRight, r.width() - 6));
    }
}

// Only the place of the release decides. A click on the selected segment goes out as reselected,
// so the owner can tell it from a change.
void RoundedModePicker::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < options_.size(); ++i) {
        if (!segmentRect(i).contains(e->position()))
            continue;
        if (i == selected_) {
            Q_EMIT reselected(i);
        } else {
            Q_EMIT picked(i);
        }
        return;
    }
}

// ---- ToolbarModePicker

ToolbarModePicker::ToolbarModePicker(const QString& title, const QList<ToolbarModeOption>& options, Placement placement,
                                     QWidget* parent)
    : QWidget(parent), title_(title), options_(options), placement_(placement), tint_(accent(WorkStep::assignment))
{
    setAccessibleName(title);
    setMouseTracking(true);
    // Only a tab bar gets the child picker. It stays alive while captions are shown and is merely
    // hidden, so switching the label style back needs no rebuilding.
    if (placement_ == Placement::tabBar) {
        segments_ = new RoundedModePicker(title, options, this);
        connect(segments_, &RoundedModePicker::picked, this, &ToolbarModePicker::picked);
    }
    // Run once with the initial appearance so that the child starts with the right visibility and
    // size.
    setAppearance(appearance_);
}

QStringList ToolbarModePicker::labels() const
{
    QStringList out;
    for (const auto& o : options_)
        out << o.label;
    return out;
}

bool ToolbarModePicker::showsCaptions() const
{
    return placement_ != Placement::contentHeader && showsTitles(appearance_.labelStyle);
}

// True only for a tab bar, which is why sizeHint can use segments_ without a null check.
bool ToolbarModePicker::usesNativeSegments() const { return placement_ == Placement::tabBar && !showsCaptions(); }

ModePickerGeometry ToolbarModePicker::geometryNow() const
{
    return modePickerGeometry(labels(), placement_ == Placement::tabBar, width_, placement_ == Placement::contentHeader,
                              appearance_.labelStyle, ToolbarLook::captionMeasure(font()));
}

void ToolbarModePicker::setSelectedIndex(int index)
{
    selected_ = index;
    if (segments_)
        segments_->setSelectedIndex(index);
    update();
}

void ToolbarModePicker::setSelectionTint(const QColor& tint)
{
    tint_ = tint;
    if (segments_)
        segments_->setSelectionTint(tint);
    update();
}

// The width is exact for the circles, whose cells divide it evenly, but only a minimum for the
// child segments. Passing no value returns to the measured width.
void ToolbarModePicker::setFixedControlWidth(std::optional<double> width)
{
    width_ = width;
    updateGeometry();
}

void ToolbarModePicker::setAppearance(const ToolbarAppearance& a)
{
    appearance_ = a;
    if (segments_) {
        // The child must know it is in a toolbar before its size hint is read, since that raises
        // its height to at least 36. It is resized here because a new appearance need not bring a
        // resize event; the centring is done in resizeEvent.
        segments_->setInToolbar(true, a);
        segments_->setVisible(usesNativeSegments());
        segments_->resize(segments_->sizeHint());
    }
    updateGeometry();
    update();
}

QSize ToolbarModePicker::sizeHint() const
{
    if (usesNativeSegments()) {
        const QSize s = segments_->sizeHint();
        return QSize(std::max(s.width(), int(std::ceil(width_.value_or(0)))), std::max(s.height(), int(surfaceHeight)));
    }
    const ModePickerGeometry g = geometryNow();
    return QSize(int(std::ceil(g.frameWidth())), int(std::ceil(toolbarControlHeight(showsCaptions()))));
}

void ToolbarModePicker::resizeEvent(QResizeEvent*)
{
    if (segments_) {
        const QSize s = segments_->sizeHint();
        // Centred on the 36-pixel surface instead of the full height, at the place the circles'
        // capsule takes.
        segments_->setGeometry((width() - s.width()) / 2, (int(surfaceHeight) - s.height()) / 2, s.width(), s.height());
    }
}

QRectF ToolbarModePicker::surfaceRect() const
{
    const ModePickerGeometry g = geometryNow();
    const double w = placement_ == Placement::tabBar ? g.controlWidth : g.surfaceWidth;
    return QRectF((width() - w) / 2, 0, w, surfaceHeight);
}

QRectF ToolbarModePicker::buttonRect(int index) const
{
    const ModePickerGeometry g = geometryNow();
    // Cells start at the control's edge, not the capsule's. Three cells of 32 in a frame of 100
    // start at 2, so the first circle is centred at 18 and runs from 4 to 32, leaving 4 pixels to
    // the capsule's end.
    const double left = (width() - g.controlWidth) / 2;
    const QRectF segment(left + index * g.segmentWidth, 0, g.segmentWidth, surfaceHeight);
    return QRectF(segment.center().x() - g.buttonSize / 2, segment.center().y() - g.buttonSize / 2, g.buttonSize,
                  g.buttonSize);
}

// The whole cell is the target, not just its circle, while the caption below the surface is not.
// The width test also keeps an empty picker from dividing by zero.
std::optional<int> ToolbarModePicker::indexAt(const QPointF& pos) const
{
    const ModePickerGeometry g = geometryNow();
    const double left = (width() - g.controlWidth) / 2;
    if (pos.y() < 0 || pos.y() > surfaceHeight || g.segmentWidth <= 0)
        return std::nullopt;
    // Floor is needed because a plain cast rounds towards zero: 5 pixels left of 32-pixel cells
    // gives -0.16, which would become segment 0 instead of the -1 rejected below.
    const int i = int(std::floor((pos.x() - left) / g.segmentWidth));
    if (i < 0 || i >= options_.size())
        return std::nullopt;
    return i;
}

void ToolbarModePicker::paintEvent(QPaintEvent*)
{
    // The child picker paints itself; drawing here as well would put a second capsule behind it.
    if (usesNativeSegments())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    QPainterPath capsule;
    capsule.addRoundedRect(surface, surface.height() / 2, surface.height() / 2);
    ToolbarLook::paintGlass(p, capsule, appearance_);
    const bool vivid = appearance_.saturated && placement_ != Placement::contentHeader;
    const QColor fill = modePickerSelectionFill(tint_, vivid);
    for (int i = 0; i < options_.size(); ++i) {
        const QRectF b = buttonRect(i);
        const bool sel = i == selected_;
        if (sel) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(b);
        }
        // Drawn over the selection fill and under the symbol. A selected circle passes its state
        // on to get the fainter fill that lets the tint through.
        if (placement_ != Placement::tabBar && hovered_ == i)
            ToolbarLook::paintHoverCircle(p, b, sel, appearance_.dark || vivid, palette());
        const QColor ink = sel || vivid ? CollegeColors::activeControlInk() : palette().color(QPalette::WindowText);
        const QString symbol = options_.at(i).symbol.isEmpty() ? QStringLiteral("circle") : options_.at(i).symbol;
        Symbols::draw(p, symbol,
                      QRectF(b.center().x() - glyphSize / 2, b.center().y() - glyphSize / 2, glyphSize, glyphSize), ink);
    }
    if (showsCaptions()) {
        const ModePickerGeometry g = geometryNow();
        const double left = (width() - g.controlWidth) / 2;
        p.setFont(ToolbarLook::captionFont(font()));
        const ToolbarInks inks = toolbarInks(isEnabled(), appearance_.saturated, appearance_.windowActive);
        p.setPen(ToolbarLook::ink(inks.caption, palette()));
        for (int i = 0; i < options_.size(); ++i) {
            // Captions are not shortened here: a measured cell is at least 12 wider than the
            // widest one, but a fixed width has to leave enough room itself.
            const QRectF r(left + i * g.segmentWidth, surfaceHeight + captionSpacing, g.segmentWidth, captionHeight);
            p.drawText(r, Qt::AlignCenter, options_.at(i).label);
        }
    }
}

void ToolbarModePicker::mouseMoveEvent(QMouseEvent* e)
{
    // Mouse tracking delivers moves without a button held. A tab bar reports no segment, so it
    // gets neither hover circle nor per-segment tooltip here.
    const auto i = placement_ == Placement::tabBar ? std::nullopt : indexAt(e->position());
    if (i != hovered_) {
        hovered_ = i;
        update();
    }
    if (i)
        setToolTip(options_.at(*i).label);
}

void ToolbarModePicker::leaveEvent(QEvent*)
{
    hovered_.reset();
    update();
}

void ToolbarModePicker::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The circles emit picked for the selected segment too, so the receiver must cope with an
    // unchanged index.
    if (const auto i = indexAt(e->position()))
        Q_EMIT picked(*i);
}

// ---- WorkspaceWindowActivity

WorkspaceWindowActivity::WorkspaceWindowActivity(QWidget* view) : QObject(view), view_(view)
{
    // The view's own events show when it is shown or moved to another window. The first evaluation
    // waits for the event loop, as the view may not be in its window yet; with this object as
    // receiver, a pending call is dropped when it is destroyed.
    view->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this] { QTimer::singleShot(0, this, &WorkspaceWindowActivity::evaluate); });
    QTimer::singleShot(0, this, &WorkspaceWindowActivity::evaluate);
}

bool WorkspaceWindowActivity::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::WindowStateChange:
        // Only events of the view itself can move the second filter to another window; events of
        // the watched window go straight on to the evaluation.
        if (watched == view_ && view_->window() != window_) {
            if (window_)
                window_->removeEventFilter(this);
            window_ = view_->window();
            if (window_ && window_ != view_)
                window_->installEventFilter(this);
        }
        // After the event is handled, when the key window and app state have settled.
        QTimer::singleShot(0, this, &WorkspaceWindowActivity::evaluate);
        break;
    default: break;
    }
    // The filter only observes, so the event still reaches its target.
    return false;
}

void WorkspaceWindowActivity::evaluate()
{
    // Before the native window exists there is nothing to report, and last_ stays unset, so the
    // first real state is still announced.
    if (!view_ || !view_->window()->windowHandle())
        return;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive && view_->window()->isActiveWindow();
    // One switch of application can queue several evaluations; the first emits and the rest stop
    // here. With last_ unset the first result is emitted whether it is active or not.
    if (last_ && *last_ == active)
        return;
    last_ = active;
    Q_EMIT changed(active);
}

} // namespace zv
