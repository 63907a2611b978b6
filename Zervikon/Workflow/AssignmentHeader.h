#pragma once
// The header above the document pane of the assign and link steps: whose scan or which reference
// document is shown, the page or question in view under it, and the "Koppelacties" menu button
// with the step's link actions. Both lines roll when what they show changes, in the order of the
// sidebar's rows. The window's fixed header height, 10 points of padding.
#include "Zervikon/Chrome/ActionMenuItem.h"
#include "Zervikon/ProjectWindow/GradingHeaderEffects.h"

#include <QWidget>
#include <optional>

namespace zv {
class GradingHeadingLabel;
class Scheduler;
class ScoreMenuButton;

class AssignmentHeader final : public QWidget {
public:
    explicit AssignmentHeader(Scheduler& clock, QWidget* parent = nullptr);

    // The first line, which takes the position of the second; the second, left out when none; the
    // menu's items and whether it opens.
    void display(GradingHeadingValue title, const std::optional<GradingHeadingValue>& detail,
                 const QList<ActionMenuItem>& items, bool enabled, bool reduceMotion);

    QString title() const;
    // The second line; empty while it is left out.
    QString detail() const;
    GradingHeadingLabel* titleLine() const { return title_; }
    GradingHeadingLabel* detailLine() const { return detail_; }
    ScoreMenuButton* actionsButton() const { return actions_; }

private:
    GradingHeadingLabel* title_;
    GradingHeadingLabel* detail_;
    ScoreMenuButton* actions_;
};

} // namespace zv
