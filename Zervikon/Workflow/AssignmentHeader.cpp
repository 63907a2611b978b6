#include "Zervikon/Workflow/AssignmentHeader.h"

#include "Zervikon/ProjectWindow/WindowState.h"
#include "Zervikon/ScanCanvas/ScoreMenuButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace zv {

AssignmentHeader::AssignmentHeader(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(int(WindowState::gradingHeaderHeight));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("header-title"));
    title_->setTextFormat(Qt::PlainText);
    QFont heading = title_->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.35);
    heading.setWeight(QFont::DemiBold);
    title_->setFont(heading);
    title_->setAccessibleDescription(QStringLiteral("kop"));
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("header-detail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setForegroundRole(QPalette::PlaceholderText);
    lines->addWidget(title_);
    lines->addWidget(detail_);
    row->addLayout(lines, 1);
    row->addSpacing(12);
    actions_ = new ScoreMenuButton({}, QStringLiteral("Koppelacties"), QStringLiteral("ellipsis"),
                                   ScoreMenuButton::defaultUnavailableReason(), this);
    row->addWidget(actions_);
}

void AssignmentHeader::display(const QString& title, const std::optional<QString>& detail,
                               const QList<ActionMenuItem>& items, bool enabled)
{
    title_->setText(title);
    detail_->setText(detail.value_or(QString()));
    detail_->setVisible(detail.has_value());
    actions_->setItems(items);
    actions_->setEnabled(enabled);
}

QString AssignmentHeader::title() const { return title_->text(); }

QString AssignmentHeader::detail() const { return detail_->isVisibleTo(this) ? detail_->text() : QString(); }

} // namespace zv
