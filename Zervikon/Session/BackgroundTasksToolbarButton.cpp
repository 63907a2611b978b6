/*
 * Draws the round toolbar control and animates it from the registry's signals. registryChanged
 * compares the new state with the one on display and records start times for the idle/running
 * transition or the arc; paintEvent derives the picture from those times and the scheduler's
 * clock. The frame timer only settles finished animations and asks for repaints, so a late tick
 * drops frames but does not slow the motion. A start time of -1 means that animation is not
 * running, and updateTimer relies on this to stop the timer.
 */
#include "Zervikon/Session/BackgroundTasksToolbarButton.h"

#include "Zervikon/Chrome/ToolbarControls.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace zv {

namespace {
// Painting, size hint and hit test share this diameter, so the visible circle and the clickable
// one stay the same.
constexpr int surface = 36; // the round control
constexpr int glyphSide = 18;
constexpr int captionGap = 3;
constexpr int captionHeight = 12;
} // namespace

// Null arguments fall back to the shared instances. pulse_ is built from scheduler_, so the class
// must declare scheduler_ before it.
BackgroundTasksToolbarButton::BackgroundTasksToolbarButton(QWidget* parent, BackgroundTasks* tasks, Scheduler* scheduler,
                                                           Preferences* preferences)
    : QAbstractButton(parent), tasks_(tasks ? *tasks : BackgroundTasks::shared()),
      scheduler_(scheduler ? *scheduler : Scheduler::main()),
      preferences_(preferences ? *preferences : Preferences::standard()), pulse_(scheduler_), frames_(new QTimer(this))
{
    setObjectName(QStringLiteral("background-tasks"));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(BackgroundTasksButton::label());
    setAccessibleName(BackgroundTasksButton::label());
    setAttribute(Qt::WA_Hover);
    frames_->setInterval(16);
    connect(frames_, &QTimer::timeout, this, &BackgroundTasksToolbarButton::tick);
    connect(this, &QAbstractButton::clicked, this, [this] { tasks_.togglePanel(); });
    pulse_.changed = [this] {
        updateTimer();
        update();
    };

    // The initial state is taken over directly, so a button created while tasks run shows them
    // without playing a transition.
    current_ = BackgroundTasksButton::glyph(!tasks_.entries().isEmpty(), tasks_.fraction(), tasks_.lastOutcome());
    identity_ = BackgroundTasksButton::identity(!tasks_.entries().isEmpty());
    arcFrom_ = arcTo_ = current_.fraction;
    setAccessibleDescription(accessibilityStatus());

    connect(&tasks_, &BackgroundTasks::entriesChanged, this, &BackgroundTasksToolbarButton::registryChanged);
    connect(&tasks_, &BackgroundTasks::lastOutcomeChanged, this, &BackgroundTasksToolbarButton::registryChanged);
    // A completion pulse is not forced and can be skipped when there is no outcome; the launch
    // pulse below always shows.
    connect(&tasks_, &BackgroundTasks::completionPulseChanged, this, [this] {
        pulse_.run(false, tasks_.lastOutcome().has_value(), reduceMotion(), true);
    });
    connect(&tasks_, &BackgroundTasks::launchPulseChanged, this, [this] {
        pulse_.run(true, tasks_.lastOutcome().has_value(), reduceMotion(), false);
    });
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key == ZervikonPreferences::saturatedToolbarColorsKey)
            update();
    });
}

BackgroundTasksToolbarButton::~BackgroundTasksToolbarButton() = default;

// Seconds on the same clock as the pulse, so one scheduler drives every animation of the button.
double BackgroundTasksToolbarButton::now() const { return double(scheduler_.now().count()) / 1000.0; }
bool BackgroundTasksToolbarButton::reduceMotion() const { return Motion::reducesMotion(preferences_); }

bool BackgroundTasksToolbarButton::isSaturated() const
{
    return preferences_.boolValue(ZervikonPreferences::saturatedToolbarColorsKey)
        .value_or(ZervikonPreferences::defaultSaturatedToolbarColors);
}

BackgroundTasksButton::Glyph BackgroundTasksToolbarButton::glyph() const { return current_; }

QString BackgroundTasksToolbarButton::accessibilityStatus() const
{
    return BackgroundTasksButton::accessibilityStatus(!tasks_.entries().isEmpty(), tasks_.fraction());
}

bool BackgroundTasksToolbarButton::isTransitioning() const
{
    // previous_ can outlive the transition until the next tick clears it, so the elapsed time is
    // checked as well.
    return previous_ && transitionStart_ >= 0 &&
           !BackgroundTasksButton::transitionFinished(now() - transitionStart_, reduceMotion());
}

void BackgroundTasksToolbarButton::setShowsCaption(bool shows)
{
    if (shows == showsCaption_)
        return;
    showsCaption_ = shows;
    // The caption changes sizeHint, so the layout has to ask for it again; a repaint alone would
    // leave the old size.
    updateGeometry();
    update();
}

QSize BackgroundTasksToolbarButton::sizeHint() const
{
    if (!showsCaption_)
        return QSize(surface, surface);
    const int captionWidth = QFontMetrics(ToolbarLook::captionFont(font())).horizontalAdvance(BackgroundTasksButton::label());
    // With a caption the height is 36 + 3 + 12 = 51, and the width grows if the label is wider
    // than the circle.
    return QSize(std::max(surface, captionWidth), surface + captionGap + captionHeight);
}

bool BackgroundTasksToolbarButton::hitButton(const QPoint& pos) const
{
    // Only the circle takes clicks, not the caption or the corners. In a 36 wide button the point
    // (5, 5) lies 13 off the centre both ways: 338 exceeds 324, so it misses.
    const QPointF c(width() / 2.0, surface / 2.0);
    const QPointF d = QPointF(pos) - c;
    return d.x() * d.x() + d.y() * d.y() <= (surface / 2.0) * (surface / 2.0);
}

// Runs for both entry and outcome changes, so one finished task may bring it here twice. The
// second call finds the identity unchanged and just swaps the glyph, leaving the transition's
// start time alone.
void BackgroundTasksToolbarButton::registryChanged()
{
    const bool running = !tasks_.entries().isEmpty();
    const auto next = BackgroundTasksButton::glyph(running, tasks_.fraction(), tasks_.lastOutcome());
    const QString identity = BackgroundTasksButton::identity(running);
    if (identity != identity_) {
        // Has to happen before current_ is replaced below, or the leaving glyph would be the new
        // one.
        previous_ = current_;
        previousFraction_ = arcTo_;
        transitionStart_ = now();
        identity_ = identity;
        // The entering glyph starts with its arc already at the target; only later changes of
        // fraction sweep.
        arcFrom_ = arcTo_ = next.fraction;
        arcStart_ = -1;
    } else if (next.kind == BackgroundTasksButton::GlyphKind::ring && next.fraction != arcTo_) {
        if (reduceMotion()) {
            arcFrom_ = arcTo_ = next.fraction;
            arcStart_ = -1;
        } else {
            // A change in mid-sweep continues from the arc as drawn. Going from 0.2 to 0.6, after
            // 0.09 s the eased share is 0.75 and the arc stands at 0.5, which becomes the new
            // start. With no sweep running, t = 1 makes the old target the start. arcFrom_ must be
            // computed before arcTo_ changes.
            const double t = arcStart_ < 0 ? 1 : (now() - arcStart_) / BackgroundTasksButton::arcAnimationSeconds;
            arcFrom_ = arcFrom_ + (arcTo_ - arcFrom_) * BackgroundTasksButton::easeOut(t);
            arcTo_ = next.fraction;
            arcStart_ = now();
        }
    }
    current_ = next;
    setAccessibleDescription(accessibilityStatus());
    updateTimer();
    update();
}

void BackgroundTasksToolbarButton::updateTimer()
{
    const bool animating = pulse_.showsPulse() || isTransitioning() || arcStart_ >= 0 ||
                           current_.kind == BackgroundTasksButton::GlyphKind::spinner;
    // Nothing starts while the button is hidden; showEvent calls this again to catch up.
    if (animating && isVisible() && !frames_->isActive())
        frames_->start();
    else if (!animating)
        frames_->stop();
}

void BackgroundTasksToolbarButton::tick()
{
    // Clearing the start time is what lets updateTimer see the arc as finished; otherwise the
    // timer would run on.
    if (arcStart_ >= 0 && now() - arcStart_ >= BackgroundTasksButton::arcAnimationSeconds) {
        arcFrom_ = arcTo_;
        arcStart_ = -1;
    }
    if (previous_ && !isTransitioning())
        previous_.reset();
    // Comes after the settling above, so the timer can stop on this very tick. The repaint that
    // follows draws the resting state.
    updateTimer();
    update();
}

void BackgroundTasksToolbarButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Done on showing because window() depends on the parents the button has by then, which may
    // differ from those at construction.
    BackgroundTaskLaunchAnimation::registerAnchor(window(), this);
    if (!shownOnce_) {
        shownOnce_ = true;
        // The completion pulse runs once when the button first shows: nothing before any outcome.
        pulse_.run(false, tasks_.lastOutcome().has_value(), reduceMotion(), true);
    }
    updateTimer();
}

void BackgroundTasksToolbarButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // The foreground colour depends on all three: window activation, the enabled state and the
    // palette.
    if (event->type() == QEvent::ActivationChange || event->type() == QEvent::EnabledChange ||
        event->type() == QEvent::PaletteChange)
        update();
}

void BackgroundTasksToolbarButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BackgroundTasksToolbarButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

QColor BackgroundTasksToolbarButton::foreground() const
{
    if (!isEnabled())
        return palette().color(QPalette::Disabled, QPalette::WindowText);
    // In an inactive window the saturated ink gives way to the ordinary text colour.
    if (isSaturated() && window()->isActiveWindow())
        return CollegeColors::activeControlInk();
    return palette().color(QPalette::Active, QPalette::WindowText);
}

// Unlike foreground(), this ignores the disabled state and window activation, so a progress ring
// keeps its colour in both.
QColor BackgroundTasksToolbarButton::ringInk() const
{
    return isSaturated() ? CollegeColors::activeControlInk() : palette().color(QPalette::Active, QPalette::WindowText);
}

// The fraction is passed apart from the glyph because the drawn arc may still be sweeping towards
// g.fraction.
void BackgroundTasksToolbarButton::paintGlyph(QPainter& p, const BackgroundTasksButton::Glyph& g, double fraction,
                                              const QRectF& box)
{
    using BackgroundTasksButton::GlyphKind;
    switch (g.kind) {
    case GlyphKind::ring: {
        QColor ink = ringInk();
        QColor track = ink;
        track.setAlphaF(0.26);
        p.setPen(QPen(track, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen width of 2, so the stroke stays inside the box.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        // At zero the round cap would still leave a dot at the top, so no arc is drawn.
        if (fraction > 0) {
            p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            const QRectF arc = box.adjusted(1, 1, -1, -1);
            // Qt counts sixteenths of a degree, counterclockwise from three o'clock. The arc
            // starts at twelve and the negative span runs clockwise: 0.25 gives -1440, a quarter
            // turn.
            p.drawArc(arc, 90 * 16, -qRound(fraction * 360 * 16));
        }
        break;
    }
    case GlyphKind::spinner: {
        QColor ink = isSaturated() ? CollegeColors::activeControlInk() : palette().color(QPalette::WindowText);
        const double spin = std::fmod(now(), 1.0);
        const int spokes = 12;
        const QPointF c = box.center();
        const double outer = box.width() / 2.0 - 0.5;
        const double inner = outer * 0.45;
        // The lead moves on twelve times a second, one full turn; at 0.5 s it is spoke 6.
        const int lead = int(spin * spokes);
        for (int i = 0; i < spokes; ++i) {
            const double angle = 2 * M_PI * i / spokes - M_PI / 2;
            QColor spoke = ink;
            // The lead spoke is faintest at 0.25 and the one just behind it is opaque, with the
            // others fading back from there. Adding spokes keeps the remainder from going
            // negative: for i = 5 and lead = 6 it is 11, so the alpha is 1.
            spoke.setAlphaF(0.25 + 0.75 * double((i - lead + spokes) % spokes) / (spokes - 1));
            p.setPen(QPen(spoke, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(std::cos(angle), std::sin(angle)) * inner, c + QPointF(std::cos(angle), std::sin(angle)) * outer);
        }
        break;
    }
    case GlyphKind::symbol: Symbols::draw(p, g.symbol, box, foreground()); break;
    }
}

void BackgroundTasksToolbarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred across the width but fixed to the top, as hitButton expects when the caption makes
    // the button larger.
    const QRectF circle((width() - surface) / 2.0, 0, surface, surface);
    const bool saturated = isSaturated();

    // The glass of the toolbar controls, and the hover highlight.
    QColor glass = saturated ? QColor(255, 255, 255, 38) : palette().color(QPalette::Button);
    if (!saturated)
        glass.setAlphaF(0.55);
    p.setPen(QPen(saturated ? QColor(255, 255, 255, 60) : palette().color(QPalette::Mid), 0.8));
    p.setBrush(glass);
    p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    if (hovered_ && isEnabled()) {
        QColor hover = foreground();
        hover.setAlphaF(0.16);
        p.setPen(Qt::NoPen);
        p.setBrush(hover);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    }

    const QRectF box(circle.center().x() - glyphSide / 2.0, circle.center().y() - glyphSide / 2.0, glyphSide, glyphSide);
    double arc = arcTo_;
    // The same formula as in registryChanged, so a sweep that is redirected there continues
    // without a jump. easeOut limits the time, so a late frame cannot overshoot the target.
    if (arcStart_ >= 0)
        arc = arcFrom_ + (arcTo_ - arcFrom_) *
                             BackgroundTasksButton::easeOut((now() - arcStart_) / BackgroundTasksButton::arcAnimationSeconds);

    auto drawVortex = [&](const BackgroundTasksButton::Glyph& g, double fraction, const BackgroundTasksButton::Vortex& v) {
        p.save();
        p.setOpacity(v.opacity);
        // Moving the origin to the centre and back makes the glyph turn and scale in place instead
        // of around the widget's corner. The save and restore keep its opacity and transform off
        // whatever is drawn next.
        p.translate(box.center());
        p.rotate(v.angle);
        p.scale(v.scale, v.scale);
        p.translate(-box.center());
        paintGlyph(p, g, fraction, box);
        p.restore();
    };
    // Both glyphs share one progress value, and the entering one is painted over the leaving one.
    if (previous_ && isTransitioning()) {
        const double progress = BackgroundTasksButton::transitionProgress(now() - transitionStart_, reduceMotion());
        drawVortex(*previous_, previousFraction_, BackgroundTasksButton::leaving(progress, reduceMotion()));
        drawVortex(current_, arc, BackgroundTasksButton::entering(progress, reduceMotion()));
    } else {
        paintGlyph(p, current_, arc, box);
    }

    if (pulse_.showsPulse()) {
        QColor ring = foreground();
        ring.setAlphaF(0.65 * pulse_.ringOpacity());
        const double s = pulse_.ringScale(reduceMotion());
        // At phase 0.75 the scale is 1.4125 and the ring about 25 wide. At its largest it is about
        // 28, still inside the 36 wide circle.
        const double side = glyphSide * s;
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, side - 2, side - 2));
    }

    if (showsCaption_) {
        p.setFont(ToolbarLook::captionFont(font()));
        // Follows the same conditions as the saturated ink in foreground(), so caption and symbol
        // change together.
        const bool lit = isEnabled() && saturated && window()->isActiveWindow();
        p.setPen(lit ? CollegeColors::activeControlInk() : palette().color(QPalette::PlaceholderText));
        p.drawText(QRectF(0, surface + captionGap, width(), captionHeight), Qt::AlignCenter, BackgroundTasksButton::label());
    }
}

} // namespace zv
