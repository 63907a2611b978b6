/*
 * Draws one heading line and runs two independent animations: the bounce or glow for new feedback,
 * and the roll between titles. setLine compares the incoming line with the stored one, starts
 * whichever animation is due and then stores the new line. Each animation keeps a start time and a
 * chain of 16 ms scheduled calls that request repaints. paintEvent works out the position from the
 * clock, so a late call drops frames without stretching the animation.
 */
#include "Zervikon/Workflow/GradingHeadingLabel.h"

#include "Zervikon/Chrome/Symbols.h"
#include "Zervikon/Chrome/WorkspaceTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace zv {

using namespace std::chrono_literals;

QColor systemGreen(bool dark) { return dark ? QColor(48, 209, 88) : QColor(52, 199, 89); }

GradingHeadingLabel::~GradingHeadingLabel()
{
    // Both pending calls hold this, so neither may outlive the widget.
    tick_.cancel();
    rollTick_.cancel();
}

GradingHeadingLabel::GradingHeadingLabel(Scheduler& clock, bool primary, QWidget* parent)
    : QWidget(parent), clock_(clock), primary_(primary)
{
    QFont f = font();
    if (primary) {
        f.setPointSizeF(f.pointSizeF() * 1.45);
        f.setWeight(QFont::DemiBold);
    } else {
        f.setPointSizeF(f.pointSizeF() * 0.95);
    }
    setFont(f);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GradingHeadingLabel::setLine(const GradingHeadingLine& line, bool reduceMotion, const QColor& accent)
{
    const std::optional<QUuid> feedback = line.feedback ? std::optional(line.feedback->id) : std::nullopt;
    // Feedback is told apart by id: setting the same line again leaves a running bounce alone,
    // while a new id restarts it from zero.
    if (feedback && feedback != feedbackID_) {
        // One tick chain at a time, so that the destructor cancels the only pending tick.
        tick_.cancel();
        nudgeStart_ = clock_.now();
        // The lambda receives itself as an argument so that each scheduled call can carry a copy
        // and schedule the next one. The first round runs at once, inside setLine.
        const auto step = [this](auto&& self) -> void {
            update();
            const double t = double((clock_.now() - *nudgeStart_).count()) / 1000.0;
            if (t < GradingHeadingNudge::riseDuration + GradingHeadingNudge::fallDuration)
                tick_ = clock_.after(16ms, [this, self] { self(self); });
            else
                nudgeStart_.reset();
        };
        step(step);
    }
    feedbackID_ = feedback;
    if (hasLine_) {
        // Must come before line_ is overwritten below, because the transition is built from the
        // old and the new value.
        if (auto transition = GradingHeading::transitionAfterChange(line_.value, line.value, reduceMotion)) {
            rollTick_.cancel();
            roll_ = std::move(transition);
            rollStart_ = clock_.now();
            const auto step = [this](auto&& self) -> void {
                update();
                if (rollStart_ && double((clock_.now() - *rollStart_).count()) / 1000.0 < GradingHeading::rollDuration)
                    rollTick_ = clock_.after(16ms, [this, self] { self(self); });
                else
                    roll_.reset();
            };
            // update() only queues a paint, so this first round is painted with the new line_
            // although that is assigned later.
            step(step);
        }
    }
    hasLine_ = true;
    line_ = line;
    reduceMotion_ = reduceMotion;
    accent_ = accent;
    setAccessibleName(line.complete ? line.value.title + QLatin1String(", ") + GradingHeadingLine::completeText
                                    : line.value.title);
    updateGeometry();
    update();
}

// The feedback id and a running bounce stay as they are, so setting the same feedback again
// afterwards doesn't bounce a second time.
void GradingHeadingLabel::clearLine()
{
    rollTick_.cancel();
    roll_.reset();
    rollStart_.reset();
    hasLine_ = false;
    line_ = {};
    update();
}

QSize GradingHeadingLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // A complete line reserves one text height plus 5 pixels for the check; paintEvent subtracts
    // the same amount before eliding the title, so the two must change together.
    return {fm.horizontalAdvance(line_.value.title) + (line_.complete ? fm.height() + 5 : 0) + 8, fm.height() + 2};
}

GradingRollFrame GradingHeadingLabel::titleFrame() const
{
    const std::optional<double> elapsed =
        rollStart_ && roll_ ? std::optional(double((clock_.now() - *rollStart_).count()) / 1000.0) : std::nullopt;
    return GradingHeading::frame(line_.value, roll_, GradingHeading::phase(elapsed));
}

void GradingHeadingLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const std::optional<double> t =
        nudgeStart_ ? std::optional(double((clock_.now() - *nudgeStart_).count()) / 1000.0) : std::nullopt;
    const double v = GradingHeadingNudge::value(t);
    const double d = line_.feedback ? line_.feedback->direction : 0;
    const QFontMetricsF fm(font());
    const QString title = fm.elidedText(line_.value.title, Qt::ElideRight, width() - (line_.complete ? fm.height() + 5 : 0));
    const qreal textWidth = fm.horizontalAdvance(title);
    const double tint = GradingHeadingNudge::tintOpacity(v, d, reduceMotion_);
    if (tint > 0) {
        QColor c = accent_;
        c.setAlphaF(float(tint));
        QPainterPath bg;
        bg.addRoundedRect(QRectF(0, 0, textWidth + 4, height()), 3, 3);
        p.fillPath(bg, c);
    }
    QColor ink = palette().color(QPalette::WindowText);
    if (!primary_)
        ink = palette().color(QPalette::PlaceholderText);
    const GradingRollFrame frame = titleFrame();
    const GradingHeading::RollOffsets roll = GradingHeading::offsets(frame, height());
    const qreal nudge = GradingHeadingNudge::offset(v, d, reduceMotion_);
    p.setClipRect(rect());
    if (frame.previous) {
        QColor faded = ink;
        // The old title fades as the roll proceeds: at phase 0.25 it is drawn with 75% of the
        // ink's alpha.
        faded.setAlphaF(float(ink.alphaF() * (1 - frame.phase)));
        p.setPen(faded);
        p.drawText(QRectF(2, *roll.previous, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(*frame.previous, Qt::ElideRight, width()));
    }
    p.setPen(ink);
    p.drawText(QRectF(2, nudge + roll.value, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (line_.complete) {
        const qreal s = fm.height() * 0.7;
        Symbols::draw(p, QStringLiteral("checkmark"), QRectF(textWidth + 7, (height() - s) / 2, s, s),
                      systemGreen(isDarkAppearance(palette())));
    }
}

} // namespace zv
