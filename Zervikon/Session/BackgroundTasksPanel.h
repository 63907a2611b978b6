#pragma once
// The content of the floating "Achtergrondtaken" panel: every running task with its progress and
// a stop control, the recent finished cloud batches, or how the last task ended.
#include "Zervikon/Session/BackgroundTasksPresentation.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <memory>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zv {
class BackgroundTaskRow;

class BackgroundTasksPanel : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundTasksPanel(BackgroundTasks& tasks, CloudBatchRunner* runner = nullptr, QWidget* parent = nullptr);

    bool showsEmptyState() const;
    QString emptyTitle() const;
    // What the last task said about its outcome, under the title; empty when it said nothing.
    QString emptyDetail() const;
    QString emptySymbol() const { return emptySymbol_; }
    // The row of a task, or none.
    BackgroundTaskRow* row(const QUuid& id) const;
    int rowCount() const { return int(rows_.size()); }
    int batchCount() const;

private:
    void rebuild();

    BackgroundTasks& tasks_;
    CloudBatchRunner& runner_;
    QStackedLayout* stack_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* batches_;
    QVBoxLayout* batchLayout_;
    QLabel* emptyIcon_;
    QLabel* emptyTitle_;
    QLabel* emptyDetail_;
    QString emptySymbol_;
    QHash<QUuid, BackgroundTaskRow*> rows_;
};

// One task's row.
class BackgroundTaskRow : public QWidget {
    Q_OBJECT
public:
    BackgroundTaskRow(BackgroundTasks& tasks, const QUuid& id, QWidget* parent);
    void set(const BackgroundTasksPanelModel::Row& row);
    const BackgroundTasksPanelModel::Row& shown() const { return row_; }
    QWidget* stopButton() const;

private:
    BackgroundTasks& tasks_;
    QUuid id_;
    BackgroundTasksPanelModel::Row row_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* project_;
    QLabel* line_;
    QWidget* progressRow_;
    class QProgressBar* bar_;
    QLabel* percent_;
    class QToolButton* stop_;
};

// Makes the panel window of the registry: a floating utility window titled "Achtergrondtaken"
// that starts at 400 x 265 and can be made as small as 315 x 185.
std::unique_ptr<BackgroundTasks::Panel> makeBackgroundTasksPanel(BackgroundTasks& tasks);

} // namespace zv
