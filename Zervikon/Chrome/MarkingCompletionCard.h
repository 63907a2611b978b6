#pragma once
// The banner over the workspace when a work step is completed: a floating card with a title, a
// check mark and one light line, fading in and out over 2.6 s, and for three of the steps a burst
// of confetti from the two bottom corners. It lies over its whole parent, takes no mouse events
// and paints card and confetti in one pass per frame of the window's animation clock; only the
// places that changed are repainted. Under reduce motion the card stands fully opaque, without
// confetti.
#include "Zervikon/Chrome/AnimationClock.h"
#include "Zervikon/Chrome/MarkingCompletionEffect.h"

#include <QBrush>
#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>

namespace zv {

class MarkingCompletionCard final : public QWidget, private AnimationClock::Client {
    Q_OBJECT
public:
    // Lies over `parent`; frames come from `clock` (the window's when none).
    explicit MarkingCompletionCard(QWidget* parent, AnimationClock* clock = nullptr);
    ~MarkingCompletionCard() override;

    // Shows the banner of `kind` that started at `started`; the same banner again keeps its clock.
    void present(MarkingCompletionEffect::Kind kind, const QDateTime& started, bool allowConfetti, bool reduceMotion);
    void dismiss();

    QString title() const { return title_; }
    QString subtitle() const { return subtitle_; }
    bool showsConfetti() const { return confetti_; }
    // Seconds since the banner started, and the card's opacity now.
    double age() const;
    double currentOpacity() const;
    // The rounded card, in this widget's coordinates.
    QRect cardRect() const;
    // Confetti pieces in the air now.
    int piecesInAir() const;
    bool isAnimating() const;
    // Whether the banner asks its clock for frames now.
    bool asksForFrames() const { return clock_ && clock_->isAnimating(this); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animationFrame(double now) override;
    void place();
    void renderCard();
    QFont titleFont() const;
    QFont subtitleFont() const;
    AnimationClock* clock();

    QPointer<AnimationClock> clock_;
    MarkingCompletionEffect::Kind kind_ = MarkingCompletionEffect::Kind::grading;
    QString title_;
    QString subtitle_;
    QDateTime started_;
    double startedAt_ = 0; // on the animation clock
    bool confetti_ = false;
    bool reduceMotion_ = false;
    double paintedOpacity_ = -1;
    QRect card_;      // the card with room for its shadow
    QPixmap cardImage_;
    std::array<QBrush, 5> brushes_;
    std::array<QRect, MarkingCompletionEffect::confettiPieces> lastPieces_{};
};

} // namespace zv
