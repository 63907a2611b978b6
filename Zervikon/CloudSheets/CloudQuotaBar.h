#pragma once
// The quota bar: one capsule that shows how much of the available cloud quota an estimated job
// would use and by how much it would exceed it, with a light band gliding over the estimated part.
// Meter changes ease in and out over 0.25 s; under reduce motion they jump and no band moves.
// Hidden from accessibility (the views around it state the figures in text).
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/CloudRun/CloudRecognitionEstimate.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace zv {
class Preferences;

class CloudQuotaBar final : public QWidget, private AnimationClock::Client {
    Q_OBJECT
public:
    static constexpr int barHeight = 12;
    static constexpr double changeSeconds = 0.25;
    static constexpr double highlightPeriod = 3;
    static constexpr double highlightShare = 0.26;

    // The widths of the drawn layers, in points of a bar `width` wide.
    struct Layers {
        double available = 0;
        double covered = 0;
        double shortage = 0;
        double shortageStart = 0; // where the shortage starts: the end of the available quota
        double estimated = 0;     // the highlight's mask: covered plus shortage
    };
    static Layers layers(const CloudRecognitionEstimate::QuotaMeter& meter, double width);
    // The leading edge of the highlight at `seconds` on a bar `width` wide.
    static double highlightLeadingEdge(double seconds, double width);

    // Frames come from `clock` (the window's when none); reduce motion from `preferences`
    // (the standard store when none).
    explicit CloudQuotaBar(CloudRecognitionEstimate::QuotaMeter meter, QWidget* parent = nullptr,
                           AnimationClock* clock = nullptr, Preferences* preferences = nullptr);
    ~CloudQuotaBar() override;

    const CloudRecognitionEstimate::QuotaMeter& meter() const { return meter_; }
    // A new meter; the drawn layers move to it (at once under reduce motion).
    void setMeter(const CloudRecognitionEstimate::QuotaMeter& meter);

    // What is drawn now.
    Layers currentLayers() const;
    QColor accentColor() const;
    double shortageOpacity() const;
    bool drawsHighlight() const;
    bool reduceMotion() const;
    // Whether the bar asks its clock for frames now.
    bool asksForFrames() const { return clock_ && clock_->isAnimating(this); }

    QSize sizeHint() const override { return {200, barHeight}; }
    QSize minimumSizeHint() const override { return {24, barHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void animationFrame(double now) override;
    void resumeOrStop();
    double now() const;
    double progress() const;

    CloudRecognitionEstimate::QuotaMeter meter_;
    // The fractions the change animates from, and when it started.
    struct Fractions {
        double available = 0, covered = 0, shortage = 0;
    };
    Fractions from_;
    double changeStart_ = -1;
    QPointer<AnimationClock> clock_;
    Preferences& preferences_;
};

} // namespace zv
