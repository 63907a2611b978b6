/*
 * Paints an animated progress bar with a percentage label, drifting light and bubbles, and plays a
 * short splash over it when the work is complete. set() is the entry point for data: it retargets
 * a spring for the filled part, starts a tint fade and decides whether the splash may begin. While
 * the bar is visible and has data, an animation clock calls back each frame, and painting derives
 * the picture from the current time. Reduce motion bypasses the spring, fade, bubbles and splash
 * and stops the clock. The splash is a separate child of the window, so the bar places, ends and
 * deletes it.
 */
#include "Zervikon/Chrome/MarkingProgressBar.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Chrome/ToolbarControls.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"
#include "Zervikon/Model/ZervikonPreferences.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zv {

namespace MarkingProgressBarFile {

constexpr double tintDuration = 0.25; // the toolbar's step transition
constexpr double highlightOpacity = 0.27;
constexpr int splashRise = int(MarkingProgress::splashRise);

// One painted layer: the tint from 72 % to full strength, and the slanted light band over it.
void drawFlowLayer(QPainter& p, double width, double height, double strength, double centre, const QColor& tint)
{
    // An empty bar has a filled width of 0, so the second layer ends here.
    if (width <= 0 || height <= 0)
        return;
    const QRectF area(0, 0, width, height);
    QColor from = tint, to = tint;
    // The tint's own alpha is multiplied in. Strength 0.6 with an opaque tint runs from alpha
    // 0.432 at the left to 0.6 at the right.
    from.setAlphaF(float(strength * 0.72 * tint.alphaF()));
    to.setAlphaF(float(strength * tint.alphaF()));
    QLinearGradient fill(QPointF(0, height / 2), QPointF(width, height / 2));
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillRect(area, fill);
    const MarkingProgress::Band band = MarkingProgress::band(width, height, strength, centre, highlightOpacity);
    QLinearGradient light(band.start, band.end);
    light.setColorAt(0, QColor(255, 255, 255, 0));
    light.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(band.peak)));
    light.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(area, light);
}

// A bubble: a faint white disc with a brighter rim and a small highlight near its top.
void drawBubble(QPainter& p, const ProgressBubbles::Placed& b, double opacity)
{
    // All parts scale with the diameter: at 10 the highlight starts 2.4 from the left and 2.3 from
    // the top and measures 3 by 1.9.
    const double d = b.diameter;
    const QRectF disc(b.centre.x() - d / 2, b.centre.y() - d / 2, d, d);
    // Replaces the painter's opacity rather than multiplying it, and pen and brush change too, so
    // the caller must save and restore the painter around its bubbles.
    p.setOpacity(opacity * b.opacity);
    static const QPen rim(QColor::fromRgbF(1, 1, 1, 0.32f), 0.6);
    static const QBrush body(QColor::fromRgbF(1, 1, 1, 0.08f));
    static const QBrush shine(QColor::fromRgbF(1, 1, 1, 0.38f));
    p.setPen(rim);
    p.setBrush(body);
    p.drawEllipse(disc);
    const QRectF glint(disc.left() + 0.24 * d, disc.top() + 0.23 * d, 0.3 * d, 0.19 * d);
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(glint, glint.height() / 2, glint.height() / 2);
}

// Reports the bar to assistive technology as a leaf with a name, a value and one action. It holds
// no state and reads the widget on each query.
class ProgressBarAccessible final : public QAccessibleWidget {
public:
    explicit ProgressBarAccessible(MarkingProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    QString text(QAccessible::Text t) const override
    {
        auto* bar = static_cast<MarkingProgressBar*>(widget());
        if (t == QAccessible::Name)
            return bar->label();
        // The value follows the displayed fraction, so during a spring movement it can lie between
        // the old and new percentages.
        if (t == QAccessible::Value)
            return bar->percentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QStringList actionNames() const override
    {
        auto* bar = static_cast<MarkingProgressBar*>(widget());
        // No action is offered under reduce motion, matching boost(), which then returns without
        // effect.
        return bar->reduceMotion() ? QStringList() : QStringList{MarkingProgressBar::boostActionName};
    }
    void doAction(const QString& name) override
    {
        if (name == MarkingProgressBar::boostActionName)
            static_cast<MarkingProgressBar*>(widget())->boost();
    }
};

// Qt asks installed factories with a class name and an object. Both checks must pass before the
// cast, and a null result lets Qt try elsewhere.
QAccessibleInterface* accessibleProgressBar(const QString& className, QObject* object)
{
    if (className == QLatin1String("zv::MarkingProgressBar") && object && object->isWidgetType())
        return new ProgressBarAccessible(static_cast<MarkingProgressBar*>(object));
    return nullptr;
}

} // namespace MarkingProgressBarFile

using namespace MarkingProgressBarFile;

// The 0.84 s shine and sparks over a completed bar, reaching 20 points above it: a layer of the
// window over the bar that exists only while it plays.
class ProgressCompletionSplash final : public QWidget, private AnimationClock::Client {
public:
    // Its parent is the window rather than the bar, because a child of the bar would be clipped to
    // it and could not draw above its top edge. Mouse events pass through to the widgets below.
    ProgressCompletionSplash(MarkingProgressBar* bar, QWidget* window) : QWidget(window), bar_(bar)
    {
        setObjectName(QStringLiteral("progress-splash"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    ~ProgressCompletionSplash() override
    {
        if (clock_)
            clock_->stop(this);
    }

    // Starts or restarts the splash. `now` must come from the same clock, because painting and the
    // end test subtract it from that clock's time.
    void begin(AnimationClock* clock, double now)
    {
        // Leaves a previous clock first, so that only one clock drives the splash.
        if (clock_ && clock_ != clock)
            clock_->stop(this);
        clock_ = clock;
        started_ = now;
        place();
        raise();
        show();
        update();
        if (clock_)
            clock_->start(this);
    }
    // May be called at any time, also when nothing plays. Clearing the start time is what makes
    // isPlaying() false.
    void end()
    {
        started_.reset();
        if (clock_)
            clock_->stop(this);
        hide();
    }
    bool isPlaying() const { return started_.has_value(); }
    double started() const { return started_.value_or(0); }
    void place()
    {
        if (!bar_ || !parentWidget())
            return;
        // Maps the bar's corner into window coordinates and extends the area upwards only. A bar
        // at y 100 with a rise of 20 gives a splash from y 80 down to the bar's bottom edge.
        const QPoint at = bar_->mapTo(parentWidget(), QPoint(0, 0));
        setGeometry(at.x(), at.y() - splashRise, bar_->width(), bar_->height() + splashRise);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!started_ || !bar_ || !clock_)
            return;
        // A clock reading before the start counts as 0.
        const double t = std::max(0.0, clock_->now() - *started_);
        const double w = width(), h = height(), barHeight = bar_->height();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ProgressSplash::Shine shine = ProgressSplash::shine(t, w, h, barHeight);
        QLinearGradient glare(shine.start, shine.end);
        glare.setColorAt(0, QColor(255, 255, 255, 0));
        glare.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, float(shine.peak)));
        glare.setColorAt(1, QColor(255, 255, 255, 0));
        // The glare covers just the bar's strip at the bottom, while the sparks below may use the
        // full height.
        p.fillRect(QRectF(0, h - barHeight, w, barHeight), glare);
        const QColor tint = bar_->barColor();
        p.setPen(Qt::NoPen);
        ProgressSplash::Spark spark;
        for (int i = 0; i < ProgressSplash::sparks; ++i) {
            if (!ProgressSplash::spark(i, t, w, h, barHeight, spark))
                continue;
            p.setOpacity(spark.opacity);
            p.setBrush(spark.tinted ? tint : QColor(Qt::white));
            p.drawEllipse(spark.centre, spark.radius, spark.radius);
        }
    }

private:
    void animationFrame(double now) override
    {
        // The splash ends itself on the first frame at or past its duration, which also takes it
        // off the clock.
        if (!started_ || now - *started_ >= MarkingProgress::splashDuration) {
            end();
            return;
        }
        update();
    }

    // Guarded pointers, since the bar and the clock can be destroyed independently of this widget.
    // They read as null afterwards and are tested before use.
    QPointer<MarkingProgressBar> bar_;
    QPointer<AnimationClock> clock_;
    std::optional<double> started_;
};

MarkingProgressBar::MarkingProgressBar(Preferences& preferences, QWidget* parent, AnimationClock* clock)
    : QWidget(parent), preferences_(preferences), clock_(clock)
{
    // The static initialiser runs once per process, so further bars don't install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleProgressBar);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("progress-bar"));
    // Qt doesn't clear the background for this widget, so paintEvent() must cover the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(int(MarkingProgress::barHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    labelFont_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    labelFont_.setPixelSize(10);
    labelFont_.setWeight(QFont::DemiBold);
    labelText_.setTextFormat(Qt::PlainText);
    labelText_.setPerformanceHint(QStaticText::AggressiveCaching);
    activity_ = new WorkspaceWindowActivity(this);
    connect(activity_, &WorkspaceWindowActivity::changed, this, qOverload<>(&QWidget::update));
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key == Motion::reduceMotionKey) {
            // Switching to reduce motion settles everything at once: the spring jumps to the real
            // fraction, the tint fade loses its starting colour and a playing splash ends.
            // Otherwise old movements could resume when the setting is turned off again.
            if (reduceMotion()) {
                spring_.reset(MarkingProgress::fraction(completed_, total_));
                tintFrom_ = tint_;
                if (splash_)
                    splash_->end();
            }
            resumeOrStop();
            update();
        } else if (key == ZervikonPreferences::saturatedToolbarColorsKey) {
            update();
        }
    });
}

MarkingProgressBar::~MarkingProgressBar()
{
    if (clock_)
        clock_->stop(this);
    // The window owns the splash, so it would outlive the bar. If the window has already destroyed
    // it, the guarded pointer is null and the delete does nothing.
    delete splash_.data();
}

// Time in seconds. Until a clock is given or the first show supplies one, the main scheduler's
// milliseconds are divided by 1000.
double MarkingProgressBar::now() const { return clock_ ? clock_->now() : double(Scheduler::main().now().count()) / 1000.0; }

bool MarkingProgressBar::reduceMotion() const { return Motion::reducesMotion(preferences_); }

bool MarkingProgressBar::saturated() const
{
    return preferences_.boolValue(ZervikonPreferences::saturatedToolbarColorsKey)
        .value_or(ZervikonPreferences::defaultSaturatedToolbarColors);
}

// Takes a new state. The first call adopts fraction and tint without animation, and later calls
// animate only what changed.
void MarkingProgressBar::set(qint64 completed, qint64 total, const QColor& tint, const QString& label,
                             std::optional<QDateTime> completion)
{
    const double t = now();
    const bool reduce = reduceMotion();
    const double target = MarkingProgress::fraction(completed, total);
    if (!hasInputs_) {
        spring_.reset(target);
        tint_ = tintFrom_ = tint;
    } else {
        // Repeating the same fraction leaves a running spring movement undisturbed.
        if (target != spring_.target()) {
            if (reduce)
                spring_.reset(target);
            else
                spring_.retarget(target, t);
        }
        if (tint != tint_) {
            // A colour change during a fade continues from the colour now on screen.
            // animatedTint() reads the old tint_ and tintStart_, so it has to run before both are
            // overwritten.
            tintFrom_ = reduce ? tint : animatedTint(t);
            tint_ = tint;
            tintStart_ = t;
        }
    }
    completed_ = completed;
    total_ = total;
    // Completion is judged from the target, not from the spring's present position, so the timing
    // changes as soon as the data is complete.
    const bool complete = MarkingProgress::displayed(target, MarkingProgress::targetComplete(completed, total)) == 1;
    // The timing is told only about the first state and real changes, not on every call with the
    // same state.
    if (!completeKnown_ || complete != complete_)
        timing_.setComplete(complete, t);
    complete_ = complete;
    completeKnown_ = true;
    hasInputs_ = true;
    if (label != label_) {
        label_ = label;
        setAccessibleName(label);
    }
    completion_ = std::move(completion);
    // Withdrawing the completion forgets which one was celebrated, so even the same time can play
    // again later.
    if (!completion_)
        splashFor_.reset();
    // Must follow the assignments above, as it reads the counts and the completion from the
    // fields.
    updateSplash(t);
    update();
    resumeOrStop();
}

void MarkingProgressBar::boost()
{
    if (reduceMotion())
        return;
    timing_.boost(now());
    update();
}

double MarkingProgressBar::fraction() const
{
    // Reduce motion reads the counts directly and so shows the target at once.
    return reduceMotion() ? MarkingProgress::fraction(completed_, total_) : spring_.value(now());
}

bool MarkingProgressBar::targetComplete() const { return MarkingProgress::targetComplete(completed_, total_); }

double MarkingProgressBar::displayedPercentage() const { return MarkingProgress::displayed(fraction(), targetComplete()); }

QString MarkingProgressBar::percentText() const
{
    return MarkingProgress::percentText(displayedPercentage(), locale());
}

double MarkingProgressBar::bandCentre() const
{
    return reduceMotion() ? MarkingProgress::restingBandCentre : timing_.bandCentre(now());
}

// Returns where the percentage goes, centred in the filled part, or nothing if it doesn't fit. It
// also refreshes the cached text, so paintEvent() calls it before drawing labelText_.
std::optional<QRectF> MarkingProgressBar::labelBounds() const
{
    const double shown = displayedPercentage();
    // Text layout and measuring are repeated only when the displayed value changes. The cache is
    // filled from a const method, hence the cast.
    if (shown != labelTextFor_) {
        auto* self = const_cast<MarkingProgressBar*>(this);
        self->labelTextFor_ = shown;
        self->labelText_.setText(MarkingProgress::percentText(shown, locale()));
        self->labelText_.prepare(QTransform(), labelFont_);
        self->labelWidth_ = std::ceil(QFontMetricsF(labelFont_).horizontalAdvance(labelText_.text()));
    }
    const double filled = width() * std::clamp(fraction(), 0.0, 1.0);
    // Needs 8 points to spare. A 24 point label wants 32 filled points: on a 240 point bar 13 %
    // (31.2) hides it and 14 % (33.6) shows it.
    if (labelWidth_ + 8 > filled)
        return std::nullopt;
    return QRectF((filled - labelWidth_) / 2, 0, labelWidth_, height());
}

MarkingProgressBar::BubbleLayer MarkingProgressBar::bubbleLayer() const { return bubbleLayer(now(), labelBounds()); }

// Computes the bubbles for one moment without painting. The time and label bounds are passed in so
// that a paint uses the same values for bubbles and text.
MarkingProgressBar::BubbleLayer MarkingProgressBar::bubbleLayer(double t, const std::optional<QRectF>& label) const
{
    BubbleLayer layer;
    if (reduceMotion())
        return layer;
    layer.shown = true;
    // None at 100 %: the fill is complete and the shine takes over.
    const double f = fraction();
    const double shown = displayedPercentage();
    // Both tests are needed: the displayed value must be 1 and the counts complete. The fill then
    // becomes 0, so the lanes get their opacity for 0 and the early return leaves the list empty.
    const double fill = shown == 1 && targetComplete() ? 0 : std::clamp(f, 0.0, 1.0);
    const double w = width(), h = height();
    layer.filled = w * fill;
    for (int lane = 0; lane < ProgressBubbles::lanes; ++lane)
        layer.laneOpacity[std::size_t(lane)] = ProgressBubbles::laneOpacity(lane, fill);
    if (layer.filled <= 0)
        return layer;
    const ProgressBubbles::Clearance clearance{label};
    const double phase = timing_.bubblePhase(t);
    ProgressBubbles::Placed bubble;
    for (int lane = 0; lane < ProgressBubbles::lanes; ++lane)
        for (int j = 0; j < ProgressBubbles::perLane; ++j)
            if (ProgressBubbles::place(lane, j, w, h, layer.filled, fill, phase, clearance, bubble))
                layer.drawn.push_back(bubble);
    return layer;
}

bool MarkingProgressBar::isSplashing() const { return splash_ && splash_->isPlaying(); }

// Blends each channel from tintFrom_ to tint_ over a quarter of a second. A negative start time,
// equal colours or reduce motion give the final tint directly.
QColor MarkingProgressBar::animatedTint(double t) const
{
    if (tintStart_ < 0 || tintFrom_ == tint_ || reduceMotion())
        return tint_;
    const double k = easeOut((t - tintStart_) / tintDuration);
    if (k >= 1)
        return tint_;
    return QColor::fromRgbF(float(tintFrom_.redF() + (tint_.redF() - tintFrom_.redF()) * k),
                            float(tintFrom_.greenF() + (tint_.greenF() - tintFrom_.greenF()) * k),
                            float(tintFrom_.blueF() + (tint_.blueF() - tintFrom_.blueF()) * k),
                            float(tintFrom_.alphaF() + (tint_.alphaF() - tintFrom_.alphaF()) * k));
}

QColor MarkingProgressBar::barColor() const
{
    const QColor window = palette().color(QPalette::Window);
    return MarkingProgress::barColor(animatedTint(now()), saturated(), activity_->isActive(),
                                     isDarkAppearance(window), window);
}

// Called on new data and on each frame, so the splash waits until the spring has visually filled
// the bar.
void MarkingProgressBar::updateSplash(double t)
{
    const double filled = width() * std::clamp(fraction(), 0.0, 1.0);
    // Half a point of tolerance: a 240 point bar counts as full from 239.5, about 99.8 %. A
    // completion set while the bar is hidden stays pending until it is visible.
    const bool shows = !reduceMotion() && completion_ && isVisible() && width() > 0 && filled >= width() - 0.5 &&
                       targetComplete();
    if (!shows) {
        if (splash_ && splash_->isPlaying())
            splash_->end();
        return;
    }
    // One splash per completion. Later frames, or hiding and showing the bar, don't replay it,
    // while a different completion time starts a new one.
    if (splashFor_ == completion_)
        return;
    splashFor_ = completion_;
    if (!splash_)
        splash_ = new ProgressCompletionSplash(this, window());
    splash_->begin(clock_, t);
}

// The clock runs as long as the bar is visible with data, even when the fraction is at rest,
// because the band and bubbles keep moving. Call it after changing any of the three conditions.
void MarkingProgressBar::resumeOrStop()
{
    if (!clock_)
        return;
    if (!reduceMotion() && isVisible() && hasInputs_)
        clock_->start(this);
    else
        clock_->stop(this);
}

void MarkingProgressBar::animationFrame(double t)
{
    updateSplash(t);
    update();
}

void MarkingProgressBar::paintEvent(QPaintEvent*)
{
    const double t = now();
    const bool reduce = reduceMotion();
    const bool strong = saturated();
    const double w = width(), h = height();
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const double centre = reduce ? MarkingProgress::restingBandCentre : timing_.bandCentre(t);
    const QColor color = barColor();
    const double f = fraction();
    const double filled = w * std::clamp(f, 0.0, 1.0);
    // The faint first layer is the track over the full width; the second covers the filled part.
    // Both share the band centre, so the light crosses them together.
    drawFlowLayer(p, w, h, strong ? 0.12 : 0.08, centre, color);
    drawFlowLayer(p, filled, h, strong ? 1.0 : 0.6, centre, color);

    const std::optional<QRectF> label = labelBounds();
    const BubbleLayer bubbles = bubbleLayer(t, label);
    if (!bubbles.drawn.empty()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Bubbles are cut off at the edge of the filled part.
        p.setClipRect(QRectF(0, 0, bubbles.filled, h));
        const double layer = strong ? 1.0 : 0.52;
        for (const ProgressBubbles::Placed& bubble : bubbles.drawn)
            drawBubble(p, bubble, layer);
        p.restore();
    }
    if (label) {
        // Centres the laid-out text on the label bounds. It is drawn twice, first in translucent
        // black 0.6 points lower as a shadow, then in white on top.
        const QSizeF size = labelText_.size();
        const QPointF at(label->center().x() - size.width() / 2, (h - size.height()) / 2);
        p.setFont(labelFont_);
        p.setPen(QColor::fromRgbF(0, 0, 0, 0.74f * 0.7f));
        p.drawStaticText(at + QPointF(0, 0.6), labelText_);
        p.setPen(Qt::white);
        p.drawStaticText(at, labelText_);
    }
}

void MarkingProgressBar::mousePressEvent(QMouseEvent* event)
{
    // A left click is consumed even when reduce motion makes boost() do nothing. Other buttons
    // take the default handling.
    if (event->button() == Qt::LeftButton) {
        boost();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void MarkingProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The clock is looked up at the first show unless the constructor received one, and is kept
    // from then on.
    if (!clock_)
        clock_ = &AnimationClock::of(this);
    resumeOrStop();
}

void MarkingProgressBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Stops frames while hidden. An interrupted splash is ended and not resumed, because its
    // completion is already recorded as celebrated.
    if (clock_)
        clock_->stop(this);
    if (splash_)
        splash_->end();
}

void MarkingProgressBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LocaleChange) {
        // Discards the cache key, so the next labelBounds() formats the percentage again, for
        // example with another locale's number style.
        labelTextFor_ = -1;
        update();
    }
}

bool MarkingProgressBar::event(QEvent* event)
{
    // The splash is no child of the bar and doesn't follow it, so a playing one is repositioned
    // when the bar moves or changes size.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        if (splash_ && splash_->isPlaying())
            splash_->place();
    return QWidget::event(event);
}

QSize MarkingProgressBar::sizeHint() const { return QSize(240, int(MarkingProgress::barHeight)); }

QSize MarkingProgressBar::minimumSizeHint() const { return QSize(40, int(MarkingProgress::barHeight)); }

} // namespace zv
