// Stub until cloud batches are built: the job's title only.
#include "Zervikon/Cloud/CloudBatchHistoryRow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zv {

CloudBatchHistoryRow::CloudBatchHistoryRow(const CloudBatchRunner::Job& job, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* title = new QLabel(job.title, this);
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);
}

} // namespace zv
