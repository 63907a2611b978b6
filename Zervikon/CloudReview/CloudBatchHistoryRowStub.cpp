// Stub until the history row is built: the job's mode and status.
#include "Zervikon/CloudReview/CloudBatchHistoryRow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zv {

CloudBatchHistoryRow::CloudBatchHistoryRow(const CloudBatchRunner::Job& job, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* title = new QLabel(CloudAssessmentRun::title(job.mode) + QStringLiteral(" · ") + CloudBatchRunner::title(job.status), this);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
}

} // namespace zv
