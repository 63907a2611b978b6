#pragma once
#include "Zervikon/CloudReview/CloudBatchRunner.h"

#include <QWidget>

namespace zv {

// The row of one batch job: its status symbol, title and counts.
class CloudBatchHistoryRow : public QWidget {
    Q_OBJECT
public:
    explicit CloudBatchHistoryRow(const CloudBatchRunner::Job& job, QWidget* parent = nullptr);
};

} // namespace zv
