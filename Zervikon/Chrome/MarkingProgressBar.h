#pragma once
// The work-step progress bar of the window's progress track: completed of total items in the
// step's colour with the percentage inside the fill, a light band sweeping along it, bubbles
// drifting inside the fill and a shine with sparks when the step reaches 100 %. A click speeds
// the band and bubbles up for a moment. Bar, band, bubbles and label are painted in one pass per
// frame of the window's animation clock; under reduce motion every effect stands at its end.
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/ProgressFlow.h"

#include <QDateTime>
#include <QPointer>
#include <QStaticText>
#include <QWidget>
#include <optional>
#include <vector>

namespace zv {
class Preferences;
class ProgressCompletionSplash;
class WorkspaceWindowActivity;

class MarkingProgressBar final : public QWidget, private AnimationClock::Client {
    Q_OBJECT
public:
    static inline const QString boostActionName = QStringLiteral("Versnel de voortgangsanimatie");

    // Frames come from `clock` (the window's when none).
    explicit MarkingProgressBar(Preferences& preferences, QWidget* parent = nullptr, AnimationClock* clock = nullptr);
    ~MarkingProgressBar() override;

    // The bar's inputs: the step's counts, its colour, the accessible label and the start of a
    // completion event of the step shown (none without one).
    void set(qint64 completed, qint64 total, const QColor& tint, const QString& label,
             std::optional<QDateTime> completion = std::nullopt);

    // A tap: the band and bubbles speed up (nothing under reduce motion).
    void boost();

    // What the bar shows now (its animated fill, percentage and band).
    double fraction() const; // the animated fill, unclamped
    double displayedPercentage() const;
    QString percentText() const;
    bool targetComplete() const;
    double bandCentre() const;
    // The label's rectangle, none while the fill is too narrow for it.
    std::optional<QRectF> labelBounds() const;
    const ProgressFlowTiming& timing() const { return timing_; }
    // The bubble layer as painted now: whether the bar shows it (not under reduce motion), the
    // width of the fill it shows (none at 100 %), each lane's opacity and the bubbles drawn.
    struct BubbleLayer {
        bool shown = false;
        double filled = 0;
        std::array<double, ProgressBubbles::lanes> laneOpacity{};
        std::vector<ProgressBubbles::Placed> drawn;
    };
    BubbleLayer bubbleLayer() const;
    bool reduceMotion() const;
    bool isSplashing() const;
    QColor barColor() const;
    QString label() const { return label_; }
    AnimationClock* clock() const { return clock_; }
    // Whether the bar asks its clock for frames now.
    bool asksForFrames() const { return clock_ && clock_->isAnimating(this); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;
    bool event(QEvent* event) override;

private:
    void animationFrame(double now) override;
    void resumeOrStop();
    void advance(double now);
    void updateSplash(double now);
    BubbleLayer bubbleLayer(double now, const std::optional<QRectF>& label) const;
    QColor animatedTint(double now) const;
    double now() const;
    bool saturated() const;

    Preferences& preferences_;
    QPointer<AnimationClock> clock_;
    WorkspaceWindowActivity* activity_;
    QPointer<ProgressCompletionSplash> splash_;

    qint64 completed_ = 0;
    qint64 total_ = 0;
    QColor tint_;
    QColor tintFrom_;
    double tintStart_ = -1;
    QString label_;
    std::optional<QDateTime> completion_;
    std::optional<QDateTime> splashFor_;
    bool hasInputs_ = false;

    ProgressFlowTiming timing_;
    ProgressSpring spring_;
    bool complete_ = false;
    bool completeKnown_ = false;

    // Painting caches (filled when their input changes, not per frame).
    QFont labelFont_;
    QStaticText labelText_;
    double labelTextFor_ = -1;
    double labelWidth_ = 0;
};

} // namespace zv
