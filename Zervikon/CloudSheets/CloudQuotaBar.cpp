/*
 * Paints a quota meter as layered fills in a capsule, with a light band sweeping over the
 * estimated part. setMeter() starts an eased change from the fills on show to the new ones, and
 * currentLayers() works out the state in between for each paint. The animation clock drives
 * repaints only while the bar is visible, motion is allowed and something moves; resumeOrStop()
 * decides this and has to run after each change to one of those conditions.
 */
#include "Zervikon/CloudSheets/CloudQuotaBar.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Preferences/Preferences.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Chrome/WorkspaceThemeScope.h"
#include "Zervikon/Model/CollegeColors.h"
#include "Zervikon/Model/WorkStep.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// Slow at both ends: 0.25 gives 0.125 and 0.75 gives 0.875. The clamp holds the result at 1 once
// the time is up.
double easeInOut(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x < 0.5 ? 2 * x * x : 1 - std::pow(-2 * x + 2, 2) / 2;
}
} // namespace

CloudQuotaBar::Layers CloudQuotaBar::layers(const CloudRecognitionEstimate::QuotaMeter& meter, double width)
{
    Layers l;
    l.available = width * meter.availableWidth();
    l.covered = width * meter.coveredWidth();
    l.shortage = width * meter.shortageWidth();
    l.shortageStart = l.available;
    l.estimated = width * (meter.coveredWidth() + meter.shortageWidth());
    return l;
}

// The band enters from fully outside the left edge and leaves past the right one. With a width of
// 100 and a band of 20, the edge runs from -20 to 100 and stands at 0.5 * 120 - 20 = 40 halfway
// through the period.
double CloudQuotaBar::highlightLeadingEdge(double seconds, double width)
{
    const double w = highlightShare * width;
    const double phase = std::fmod(std::max(seconds, 0.0), highlightPeriod);
    return phase / highlightPeriod * (width + w) - w;
}

// The bar refers to the given preferences rather than copying them, so they must outlive it.
CloudQuotaBar::CloudQuotaBar(CloudRecognitionEstimate::QuotaMeter meter, QWidget* parent, AnimationClock* clock,
                             Preferences* preferences)
    : QWidget(parent), meter_(meter), clock_(clock), preferences_(preferences ? *preferences : Preferences::standard())
{
    setObjectName(QStringLiteral("cloud-quota-bar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
        if (key != Motion::reduceMotionKey)
            return;
        // Reduced motion ends a running change at once; -1 stands for "no change running", so the
        // target is drawn directly.
        if (reduceMotion())
            changeStart_ = -1;
        resumeOrStop();
        update();
    });
}

CloudQuotaBar::~CloudQuotaBar()
{
    if (clock_)
        clock_->stop(this);
}

bool CloudQuotaBar::reduceMotion() const { return Motion::reducesMotion(preferences_); }

// Without a clock the scheduler's count is divided by 1000, so 1500 becomes 1.5.
double CloudQuotaBar::now() const
{
    return clock_ ? clock_->now() : double(Scheduler::main().now().count()) / 1000.0;
}

double CloudQuotaBar::progress() const
{
    if (changeStart_ < 0 || reduceMotion())
        return 1;
    return easeInOut((now() - changeStart_) / changeSeconds);
}

void CloudQuotaBar::setMeter(const CloudRecognitionEstimate::QuotaMeter& meter)
{
    if (meter == meter_)
        return;
    // Must be read before meter_ is replaced. It captures a change still under way, so a new one
    // continues from what is on show instead of jumping.
    const Layers shown = currentLayers();
    const double w = std::max(1, width());
    // Stored as shares of the width, so the starting point scales along when the bar is resized
    // during the change. The minimum of 1 above avoids dividing by zero.
    from_ = {shown.available / w, shown.covered / w, shown.shortage / w};
    meter_ = meter;
    changeStart_ = reduceMotion() ? -1 : now();
    resumeOrStop();
    update();
}

CloudQuotaBar::Layers CloudQuotaBar::currentLayers() const
{
    const double w = width();
    Layers target = layers(meter_, w);
    const double p = progress();
    if (p >= 1)
        return target;
    // A share of 0.2 in a width of 200 starts at 40; towards a target of 100 it is at 40 + 60 *
    // 0.5 = 70 halfway.
    const auto mix = [p, w](double from, double to) { return from * w + (to - from * w) * p; };
    Layers l;
    l.available = mix(from_.available, target.available);
    l.covered = mix(from_.covered, target.covered);
    l.shortage = mix(from_.shortage, target.shortage);
    l.shortageStart = l.available;
    l.estimated = l.covered + l.shortage;
    return l;
}

QColor CloudQuotaBar::accentColor() const { return accent(workspaceStep(this)); }

double CloudQuotaBar::shortageOpacity() const { return workspaceStep(this) == WorkStep::marking ? 0.55 : 1.0; }

bool CloudQuotaBar::drawsHighlight() const { return !reduceMotion() && currentLayers().estimated > 0; }

void CloudQuotaBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF bar(rect());
    const double radius = bar.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bar, radius, radius);
    p.setClipPath(capsule);

    QColor track = palette().color(QPalette::WindowText);
    track.setAlphaF(0.06);
    p.fillRect(bar, track);

    const Layers l = currentLayers();
    const QColor tint = accentColor();
    QColor pale = tint;
    pale.setAlphaF(0.22);
    p.fillRect(QRectF(0, 0, l.available, bar.height()), pale);
    // Drawn over the pale fill, so the pale tint remains visible only where the available part
    // reaches beyond the covered part.
    p.fillRect(QRectF(0, 0, l.covered, bar.height()), tint);
    if (l.shortage > 0) {
        QColor magenta = CollegeColors::magenta();
        magenta.setAlphaF(shortageOpacity());
        p.fillRect(QRectF(l.shortageStart, 0, l.shortage, bar.height()), magenta);
    }
    if (!reduceMotion() && l.estimated > 0) {
        const double w = highlightShare * bar.width();
        const double x = highlightLeadingEdge(now(), bar.width());
        QLinearGradient band(x, 0, x + w, 0);
        band.setColorAt(0, QColor(255, 255, 255, 0));
        band.setColorAt(0.5, QColor(255, 255, 255, int(0.45 * 255)));
        band.setColorAt(1, QColor(255, 255, 255, 0));
        // Intersecting keeps the capsule clip; replacing it would let the band show in the rounded
        // corners.
        p.setClipRect(QRectF(0, 0, l.estimated, bar.height()), Qt::IntersectClip);
        p.fillRect(QRectF(x, 0, w, bar.height()), band);
    }
}

// The repaint is requested before the clock may be stopped, so the final state of a change still
// gets drawn.
void CloudQuotaBar::animationFrame(double)
{
    update();
    resumeOrStop();
}

void CloudQuotaBar::resumeOrStop()
{
    if (!clock_)
        return;
    // A meter with nothing estimated has no band, but the clock must still run until the change
    // towards it is complete.
    if (isVisible() && !reduceMotion() && (currentLayers().estimated > 0 || progress() < 1))
        clock_->start(this);
    else
        clock_->stop(this);
}

void CloudQuotaBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A clock passed to the constructor is kept; otherwise it is looked up at the first show, and
    // until then resumeOrStop() does nothing.
    if (!clock_)
        clock_ = &AnimationClock::of(this);
    resumeOrStop();
}

void CloudQuotaBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (clock_)
        clock_->stop(this);
}

} // namespace zv
