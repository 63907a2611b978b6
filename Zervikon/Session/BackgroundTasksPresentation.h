#pragma once
// What the toolbar button and the task panel show of the registry, as plain values: the glyph,
// the accessibility text, the pulse ring and the idle/running transition, the panel's rows and
// its empty state.
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/CloudRun/CloudBatchRunner.h"
#include "Zervikon/Model/DisplayNumbers.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QLocale>
#include <QString>
#include <chrono>
#include <optional>

namespace zv {

namespace BackgroundTasksButton {

enum class GlyphKind { ring, spinner, symbol };
struct Glyph {
    GlyphKind kind = GlyphKind::symbol;
    double fraction = 0;  // ring
    QString symbol;       // symbol
    QString identity;     // symbol: "warning" or "complete"
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

Glyph glyph(bool hasEntries, std::optional<double> fraction, std::optional<BackgroundTaskOutcome> lastOutcome);
// "running" while tasks run, "idle" otherwise: a change between the two plays the transition.
QString identity(bool hasEntries);
QString accessibilityStatus(bool hasEntries, std::optional<double> fraction, const QLocale& locale = DisplayNumbers::locale());
inline QString label() { return QStringLiteral("Achtergrondtaken"); }

// The transition between idle and running. The entering glyph turns from 360 degrees, grows from
// 8 % and fades in; the leaving one turns on to -360 degrees, shrinks and fades out.
struct Vortex {
    double angle = 0;
    double scale = 1;
    double opacity = 1;
};
// The transition's progress after `seconds`: a spring (response 0.62 s, damping 0.78), or under
// reduced motion an ease-out fade of 0.15 s.
double transitionProgress(double seconds, bool reduceMotion);
bool transitionFinished(double seconds, bool reduceMotion);
Vortex entering(double progress, bool reduceMotion);
Vortex leaving(double progress, bool reduceMotion);

// A damped spring from 0 to 1 (no initial velocity).
double spring(double seconds, double response, double dampingFraction);
double easeOut(double t);

// The arc's change of fraction: ease-out over 0.18 s; immediate under reduced motion.
inline constexpr double arcAnimationSeconds = 0.18;

// The pulse ring of one button. A completion pulse cancels the completion pulse still running; a
// launch pulse is never cancelled.
class Pulse {
public:
    explicit Pulse(Scheduler& scheduler) : scheduler_(scheduler) {}
    ~Pulse();
    // One pulse; `force` for a launch. Without force it shows nothing until a task has completed.
    void run(bool force, bool hasOutcome, bool reduceMotion, bool completion);
    bool showsPulse() const { return showsPulse_; }
    // 0 to 1: the ring grows to 1.55 times its size (not under reduced motion) and fades out.
    double phase() const;
    double ringScale(bool reduceMotion) const { return reduceMotion ? 1.0 : 1.0 + 0.55 * phase(); }
    double ringOpacity() const { return 1.0 - phase(); }
    // Called whenever the ring's look changes.
    std::function<void()> changed;

private:
    Scheduler& scheduler_;
    bool showsPulse_ = false;
    std::chrono::milliseconds phaseStart_{0};
    double phaseSeconds_ = 0.72;
    ScheduledCall completionRun_;
    QList<ScheduledCall> launchRuns_;
};

} // namespace BackgroundTasksButton

namespace BackgroundTasksPanelModel {

struct EmptyState {
    QString title;
    QString symbol;
    friend bool operator==(const EmptyState&, const EmptyState&) = default;
};
EmptyState emptyState(std::optional<BackgroundTaskOutcome> lastOutcome);
// The finished batches, the five most recently started first.
QList<CloudBatchRunner::Job> recentBatches(const QList<CloudBatchRunner::Job>& jobs);
inline QString recentBatchesHeader() { return QStringLiteral("Recente cloudbatches"); }

struct Row {
    QString title;
    QString symbol;
    QString projectName;
    std::optional<QString> line;   // "Herkenning stoppen…" while stopping, else the detail
    std::optional<double> fraction;
    QString percent;               // the fraction as a whole percentage
    bool showsStop = false;
    bool stopEnabled = false;
    QString stopHelp;
    std::optional<QString> stopDisabledReason;
};
Row row(const BackgroundTasks::Entry& entry, const QLocale& locale = DisplayNumbers::locale());
// A whole percentage in the locale's percent format.
QString wholePercent(double fraction, const QLocale& locale = DisplayNumbers::locale());

} // namespace BackgroundTasksPanelModel

} // namespace zv
