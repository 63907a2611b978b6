/*
 * Shows a title line, an optional detail line and a menu button, and gets its content through
 * display. The constructor builds the three widgets once; later calls only change their text,
 * visibility and items. The read methods report what the labels currently hold, so no second copy
 * of the texts is kept.
 */
#include "Zervikon/Workflow/AssignmentHeader.h"

#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"
#include "Zervikon/Workflow/GradingHeadingLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zv {

AssignmentHeader::AssignmentHeader(Scheduler& clock, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new GradingHeadingLabel(clock, true, this);
    title_->setObjectName(QStringLiteral("header-title"));
    title_->setAccessibleDescription(QStringLiteral("kop"));
    detail_ = new GradingHeadingLabel(clock, false, this);
    detail_->setObjectName(QStringLiteral("header-detail"));
    // The stretches above and below centre the lines vertically, also when the detail is hidden
    // and the title stands alone.
    lines->addStretch();
    lines->addWidget(title_);
    lines->addWidget(detail_);
    lines->addStretch();
    row->addLayout(lines, 1);
    row->addSpacing(12);
    actions_ = new ScoreMenuButton({}, QStringLiteral("Koppelacties"), QStringLiteral("ellipsis"),
                                   ScoreMenuButton::defaultUnavailableReason(), this);
    row->addWidget(actions_);
}

void AssignmentHeader::display(GradingHeadingValue title, const std::optional<GradingHeadingValue>& detail,
                               const QList<ActionMenuItem>& items, bool enabled, bool reduceMotion)
{
    // The title was taken by value so its position can be replaced here. Without a detail it has
    // no position, whatever the caller passed.
    title.position = detail ? detail->position : std::nullopt;
    const QColor tint = palette().color(QPalette::Highlight);
    title_->setLine({title}, reduceMotion, tint);
    if (detail)
        detail_->setLine({*detail}, reduceMotion, tint);
    else
        detail_->clearLine();
    detail_->setVisible(detail.has_value());
    actions_->setItems(items);
    actions_->setEnabled(enabled);
}

QString AssignmentHeader::title() const { return title_->line().value.title; }

QString AssignmentHeader::detail() const
{
    // Asks for visibility relative to the header, so the text is also reported while the window
    // itself is not on screen.
    return detail_->isVisibleTo(this) ? detail_->line().value.title : QString();
}

} // namespace zv
