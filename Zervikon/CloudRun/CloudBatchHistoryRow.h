#pragma once
// The row of one cloud batch job in the background task panel: a disclosure group headed by the
// mode's title and the job's status, which opens onto the counts and one block per outcome.
// Titles and messages are shown as plain text; the teacher can copy a message. A row made anew for
// the same job keeps the disclosure state the teacher left it in.
#include "Zervikon/CloudRun/CloudBatchRunner.h"

#include <QWidget>

class QToolButton;

namespace zv {

class CloudBatchHistoryRow : public QWidget {
    Q_OBJECT
public:
    explicit CloudBatchHistoryRow(const CloudBatchRunner::Job& job, QWidget* parent = nullptr);

    const CloudBatchRunner::Job& job() const { return job_; }
    bool isOpen() const;
    void setOpen(bool open);
    QToolButton* disclosureButton() const { return disclosure_; }
    // The visible texts of the row.
    QString shownText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CloudBatchRunner::Job job_;
    bool open_ = false;
    QToolButton* disclosure_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace zv
