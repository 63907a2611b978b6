#pragma once
// One heading line of a step header: its title rolls up or down when the shown thing changes, in
// the order of the values' positions, and switches at once with reduce motion; a check follows a
// complete line, and the line bounces (or glows with reduce motion) at the end of the grading order.
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"

#include "Platform/Timing/Scheduler.h"

#include <QColor>
#include <QWidget>
#include <chrono>

namespace zv {

// The system's green of completion marks.
QColor systemGreen(bool dark);

class GradingHeadingLabel final : public QWidget {
public:
    GradingHeadingLabel(Scheduler& clock, bool primary, QWidget* parent = nullptr);
    ~GradingHeadingLabel() override;
    void setLine(const GradingHeadingLine& line, bool reduceMotion, const QColor& accent);
    const GradingHeadingLine& line() const { return line_; }
    // Forgets the line, as a line left out does: the next line shows without a roll.
    void clearLine();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Scheduler& clock_;
    bool primary_;
    GradingHeadingLine line_;
    bool reduceMotion_ = false;
    QColor accent_;
    std::optional<QUuid> feedbackID_;
    std::optional<std::chrono::milliseconds> nudgeStart_;
    ScheduledCall tick_;
    // The title roll after the shown thing changed.
    std::optional<GradingHeading::Transition> roll_;
    std::optional<std::chrono::milliseconds> rollStart_;
    ScheduledCall rollTick_;
    bool hasLine_ = false;

public:
    // The frame the title draws now; for tests.
    GradingRollFrame titleFrame() const;
};

} // namespace zv
