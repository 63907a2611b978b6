/*
 * Mirrors the document controller's read signals as rows in the task panel, one per path. The
 * first read starts a single delayed call that may bring the panel forward, and the end of the
 * last read cancels that call or closes the panel. `shownPanel_` records that the panel was
 * brought up here, and only then is it closed here.
 */
#include "Zervikon/Session/ProjectOpenProgress.h"

#include "Platform/Document/DocumentController.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QFileInfo>
#include <QPointer>

namespace zv {

namespace {

BackgroundTaskActivity reading(double fraction)
{
    return BackgroundTaskActivity{BackgroundTaskActivity::Kind::opening, std::nullopt, fraction, false};
}

} // namespace

ProjectOpenProgress::ProjectOpenProgress(DocumentController& documents, BackgroundTasks& tasks, Scheduler& scheduler,
                                         QObject* parent)
    : QObject(parent), tasks_(tasks), scheduler_(scheduler)
{
    connect(&documents, &DocumentController::readStarted, this, &ProjectOpenProgress::started);
    connect(&documents, &DocumentController::readProgressed, this, &ProjectOpenProgress::progressed);
    connect(&documents, &DocumentController::readFinished, this, &ProjectOpenProgress::finished);
}

ProjectOpenProgress::~ProjectOpenProgress()
{
    // Rows of reads still under way are removed here, since no finished() will arrive to do it.
    panelCall_.cancel();
    for (const QUuid& id : std::as_const(rows_))
        tasks_.remove(id);
}

void ProjectOpenProgress::started(const QString& path)
{
    // A path that is already being read keeps its row and starts again at 0.
    auto it = rows_.find(path);
    if (it == rows_.end())
        it = rows_.insert(path, QUuid::createUuid());
    tasks_.update(reading(0), *it, QFileInfo(path).completeBaseName());
    // The delay counts from the first read, not from each one: with reads started at 0 and 100 ms
    // and the first done at 200 ms, the panel still appears at 250 ms for the second.
    if (panelCall_.isPending() || shownPanel_)
        return;
    QPointer<ProjectOpenProgress> self(this);
    panelCall_ = scheduler_.after(panelDelay, [self] {
        if (self)
            self->showPanel();
    });
}

void ProjectOpenProgress::progressed(const QString& path, double fraction)
{
    // Progress for a path without a row is ignored, so it cannot bring back a row that finished()
    // has removed.
    if (const auto it = rows_.constFind(path); it != rows_.constEnd())
        tasks_.update(reading(fraction), *it, QFileInfo(path).completeBaseName());
}

void ProjectOpenProgress::showPanel()
{
    if (rows_.isEmpty())
        return;
    BackgroundTasks::Panel* panel = tasks_.panel();
    // `shownPanel_` stays false here, which keeps finished() from closing a panel that was already
    // open.
    if (panel && panel->isVisible())
        return; // open already: the teacher keeps it
    tasks_.makePanel().orderFront();
    shownPanel_ = true;
}

void ProjectOpenProgress::finished(const QString& path)
{
    const auto it = rows_.constFind(path);
    if (it == rows_.constEnd())
        return;
    tasks_.remove(*it);
    rows_.erase(it);
    if (!rows_.isEmpty())
        return;
    panelCall_.cancel();
    if (!shownPanel_)
        return;
    shownPanel_ = false;
    if (BackgroundTasks::Panel* panel = tasks_.panel(); panel && panel->isVisible() && tasks_.entries().isEmpty())
        panel->close();
}

} // namespace zv
