#pragma once
// Every project file being read is a task of the task panel: "Project openen", the file's name and
// how far the read has come. A read still going after a moment brings the panel to the front, so
// that a big project shows at once that it is on its way; once the reads are done the panel goes
// again, unless it was open before or other tasks remain.
#include "Platform/Timing/Scheduler.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <chrono>

namespace zv {
class BackgroundTasks;
class DocumentController;

class ProjectOpenProgress : public QObject {
    Q_OBJECT
public:
    // How long a read runs before the panel comes to the front.
    static constexpr std::chrono::milliseconds panelDelay{250};

    ProjectOpenProgress(DocumentController& documents, BackgroundTasks& tasks, Scheduler& scheduler,
                        QObject* parent = nullptr);
    ~ProjectOpenProgress() override;

private:
    void started(const QString& path);
    void progressed(const QString& path, double fraction);
    void finished(const QString& path);
    void showPanel();

    BackgroundTasks& tasks_;
    Scheduler& scheduler_;
    // The task of each file being read.
    QHash<QString, QUuid> rows_;
    ScheduledCall panelCall_;
    bool shownPanel_ = false;
};

} // namespace zv
