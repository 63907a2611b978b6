/*
 * Maps the registry's state to glyphs, texts and panel rows, and computes the button's motion from
 * elapsed seconds. Apart from Pulse, everything here works from its arguments and keeps nothing
 * between calls. transitionProgress turns a time into a progress, which entering and leaving turn
 * into angle, scale and opacity. Pulse keeps the ring's start time and lets the scheduler end it;
 * a painter has to read phase() for each frame, because changed fires just at a ring's start and
 * end.
 */
#include "Zervikon/Session/BackgroundTasksPresentation.h"

#include "Platform/Text/ShownText.h"

#include <algorithm>
#include <cmath>

namespace zv {

using namespace std::chrono_literals;

namespace BackgroundTasksButton {

Glyph glyph(bool hasEntries, std::optional<double> fraction, std::optional<BackgroundTaskOutcome> last)
{
    // Running tasks take precedence over the last outcome, so an earlier failure stays hidden
    // until the registry is empty again.
    if (hasEntries) {
        if (fraction)
            return {GlyphKind::ring, std::clamp(*fraction, 0.0, 1.0), {}, {}};
        return {GlyphKind::spinner, 0, {}, {}};
    }
    if (last == BackgroundTaskOutcome::partial || last == BackgroundTaskOutcome::failed)
        return {GlyphKind::symbol, 0, QStringLiteral("exclamationmark.circle"), QStringLiteral("warning")};
    if (last == BackgroundTaskOutcome::cancelled)
        return {GlyphKind::symbol, 0, QStringLiteral("stop.circle"), QStringLiteral("complete")};
    // Also reached when nothing has ended yet: an empty optional equals none of the outcomes
    // above.
    return {GlyphKind::symbol, 0, QStringLiteral("checkmark.circle"), QStringLiteral("complete")};
}

// Ring and spinner share "running", so a task that gains or loses its fraction does not play the
// transition.
QString identity(bool hasEntries) { return hasEntries ? QStringLiteral("running") : QStringLiteral("idle"); }

QString accessibilityStatus(bool hasEntries, std::optional<double> fraction, const QLocale& locale)
{
    if (!hasEntries)
        return QStringLiteral("Geen actieve achtergrondtaken");
    if (!fraction)
        return QStringLiteral("Achtergrondtaken actief");
    // Keeps at most three decimals: 0.123456 becomes 12.346, and 0.5 is written as 50 without
    // trailing zeros.
    const double percent = std::round(*fraction * 100 * 1000) / 1000;
    return locale.toString(percent, 'f', QLocale::FloatingPointShortest) + locale.percent();
}

double easeOut(double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return 1 - (1 - t) * (1 - t);
}

double spring(double seconds, double response, double damping)
{
    if (seconds <= 0)
        return 0;
    const double w0 = 2 * M_PI / response;
    // Staying below 1 keeps wd above zero, which the division by wd below needs.
    const double zeta = std::clamp(damping, 0.0, 0.999);
    const double wd = w0 * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * w0 * seconds);
    return 1 - decay * (std::cos(wd * seconds) + (zeta * w0 / wd) * std::sin(wd * seconds));
}

double transitionProgress(double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return easeOut(seconds / 0.15);
    return spring(seconds, 0.62, 0.78);
}

bool transitionFinished(double seconds, bool reduceMotion)
{
    if (reduceMotion)
        return seconds >= 0.15;
    // The spring is within a thousandth of its rest for good after about 1.3 s.
    return seconds >= 1.3;
}

Vortex entering(double p, bool reduceMotion)
{
    if (reduceMotion)
        return {0, 1, std::clamp(p, 0.0, 1.0)};
    // The spring overshoots to about 1.02, so the glyph turns some 7 degrees too far and swells to
    // about 1.018 before settling. Only opacity is clamped to 1.
    return {360 * (1 - p), std::max(0.0, 0.08 + 0.92 * p), std::clamp(p, 0.0, 1.0)};
}

Vortex leaving(double p, bool reduceMotion)
{
    if (reduceMotion)
        return {0, 1, std::clamp(1 - p, 0.0, 1.0)};
    // The lower bound keeps a larger overshoot (p above 1.087) from giving a negative scale, which
    // would mirror the glyph.
    return {-360 * p, std::max(0.0, 1 - 0.92 * p), std::clamp(1 - p, 0.0, 1.0)};
}

Pulse::~Pulse()
{
    // The scheduled calls capture this, so none may stay pending once the object is gone.
    completionRun_.cancel();
    for (auto& r : launchRuns_)
        r.cancel();
}

void Pulse::run(bool force, bool hasOutcome, bool reduceMotion, bool completion)
{
    // Without this, a completion pulse at 0 ms would end one started at 500 ms after only 240 ms.
    if (completion)
        completionRun_.cancel();
    if (!force && !hasOutcome && !showsPulse_)
        return;
    showsPulse_ = true;
    phaseStart_ = scheduler_.now();
    phaseSeconds_ = reduceMotion ? 0.4 : 0.72;
    if (changed)
        changed();
    // Slightly longer than the 0.72 s phase, so the ring has faded out entirely before it is
    // hidden.
    ScheduledCall call = scheduler_.after(740ms, [this] {
        showsPulse_ = false;
        if (changed)
            changed();
    });
    if (completion) {
        completionRun_ = call;
    } else {
        // Handles of launch pulses that have ended are dropped here, so the list does not grow
        // with every launch.
        launchRuns_.removeIf([](const ScheduledCall& c) { return !c.isPending(); });
        launchRuns_.append(call);
    }
}

double Pulse::phase() const
{
    if (!showsPulse_)
        return 0;
    const double elapsed = double((scheduler_.now() - phaseStart_).count()) / 1000.0;
    // Halfway through, at 0.36 of 0.72 s, this gives 0.75; easeOut holds it at 1 once the phase is
    // over.
    return easeOut(elapsed / phaseSeconds_);
}

} // namespace BackgroundTasksButton

namespace BackgroundTasksPanelModel {

EmptyState emptyState(std::optional<BackgroundTaskOutcome> last)
{
    if (last == BackgroundTaskOutcome::partial || last == BackgroundTaskOutcome::failed)
        return {QStringLiteral("Achtergrondtaak niet volledig afgerond"), QStringLiteral("exclamationmark.circle")};
    if (last == BackgroundTaskOutcome::cancelled)
        return {QStringLiteral("Achtergrondtaak gestopt"), QStringLiteral("stop.circle")};
    return {QStringLiteral("Geen actieve achtergrondtaken"), QStringLiteral("checkmark.circle")};
}

QList<CloudBatchRunner::Job> recentBatches(const QList<CloudBatchRunner::Job>& jobs)
{
    QList<CloudBatchRunner::Job> finished;
    for (const auto& job : jobs)
        if (job.isFinished())
            finished.append(job);
    QList<CloudBatchRunner::Job> out;
    // Walks back from the end, so the list must come in start order. Seven finished jobs give
    // indexes 6 down to 2; an empty list starts at -1 and yields nothing.
    for (qsizetype i = finished.size() - 1; i >= 0 && out.size() < 5; --i)
        out.append(finished[i]);
    return out;
}

QString wholePercent(double fraction, const QLocale& locale)
{
    // Rounds to nearest, so 0.996 already reads as 100.
    return locale.toString(qRound(std::clamp(fraction, 0.0, 1.0) * 100)) + locale.percent();
}

Row row(const BackgroundTasks::Entry& entry, const QLocale& locale)
{
    Row r;
    r.title = BackgroundTaskActivity::title(entry.activity.kind);
    r.symbol = BackgroundTaskActivity::symbol(entry.activity.kind);
    // The project's name is its file's, which anyone can give: one line, nothing that turns it.
    r.projectName = text::shownName(entry.projectName);
    if (entry.activity.isStopping)
        r.line = QStringLiteral("Herkenning stoppen…");
    else if (entry.activity.detail)
        r.line = text::shownName(*entry.activity.detail);
    if (entry.activity.fraction)
        r.fraction = std::clamp(*entry.activity.fraction, 0.0, 1.0);
    if (r.fraction)
        r.percent = wholePercent(*r.fraction, locale);
    r.showsStop = entry.canStop;
    // A stopping task keeps its stop control visible but disabled, with the reason in place of the
    // help text.
    r.stopEnabled = !entry.activity.isStopping;
    r.stopHelp = entry.activity.isStopping ? QString() : QStringLiteral("Stop");
    if (entry.activity.isStopping)
        r.stopDisabledReason = QStringLiteral("De taak wordt al gestopt.");
    return r;
}

} // namespace BackgroundTasksPanelModel

} // namespace zv
