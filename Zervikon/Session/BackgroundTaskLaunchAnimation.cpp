/*
 * Plays a short flight of window slices into a button of the same window. An anchor has to be
 * registered for the top-level window first; animate() then notes the launch, finds the host
 * window, grabs it into a pixmap and lays an overlay over it. The overlay stores no progress: each
 * paint takes the elapsed time from the scheduler's clock and asks the geometry code for each
 * slice's state. The same scheduler removes the overlay after a fixed time.
 */
#include "Zervikon/Session/BackgroundTaskLaunchAnimation.h"

#include "Platform/Accessibility/Motion.h"
#include "Platform/Timing/Scheduler.h"
#include "Zervikon/Session/BackgroundTaskLaunchGeometry.h"
#include "Zervikon/Session/BackgroundTasks.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace zv::BackgroundTaskLaunchAnimation {

namespace {

// Keyed by top-level window. The keys are only compared, never dereferenced, and a destroyed
// button reads as null through its QPointer.
QHash<QWidget*, QPointer<QWidget>>& anchors()
{
    static QHash<QWidget*, QPointer<QWidget>> table;
    return table;
}

int& overlayCount()
{
    static int count = 0;
    return count;
}

// A transparent layer over the host window that draws the flying slices of its snapshot.
class Overlay final : public QWidget {
public:
    Overlay(QWidget* host, QPixmap snapshot, QList<BackgroundTaskLaunchGeometry::Slice> slices, Scheduler& scheduler)
        : QWidget(host), snapshot_(std::move(snapshot)), slices_(std::move(slices)), scheduler_(scheduler),
          start_(scheduler.now())
    {
        // Clicks pass through to the window beneath while the slices fly.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(host->rect());
        // The timer only asks for repaints, about 60 a second. Positions follow the clock, so a
        // late frame skips ahead and does not slow the flight.
        frames_.setInterval(16);
        connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        frames_.start();
        ++overlayCount();
    }
    ~Overlay() override { --overlayCount(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double t = double((scheduler_.now() - start_).count()) / 1000.0;
        // Size in logical units: a pixmap 1600 pixels wide at ratio 2 gives 800.
        const double pw = snapshot_.width() / snapshot_.devicePixelRatio();
        const double ph = snapshot_.height() / snapshot_.devicePixelRatio();
        for (const auto& slice : slices_) {
            const auto s = BackgroundTaskLaunchGeometry::state(slice, t);
            if (s.opacity <= 0 || s.scale <= 0)
                continue;
            // The source rectangle is in the pixmap's own pixels, so the unit coordinates are
            // scaled by the device pixel ratio again.
            const QRectF source(slice.contentsRect.x() * pw * snapshot_.devicePixelRatio(), 0,
                                slice.contentsRect.width() * pw * snapshot_.devicePixelRatio(), ph * snapshot_.devicePixelRatio());
            // The state's position is the slice's centre, hence the half sizes subtracted below.
            const QSizeF size = slice.frame.size() * s.scale;
            const QRectF target(s.position.x() - size.width() / 2, s.position.y() - size.height() / 2, size.width(), size.height());
            p.setOpacity(s.opacity);
            p.drawPixmap(target, snapshot_, source);
        }
    }

private:
    QPixmap snapshot_;
    QList<BackgroundTaskLaunchGeometry::Slice> slices_;
    Scheduler& scheduler_;
    std::chrono::milliseconds start_;
    QTimer frames_;
};

} // namespace

void registerAnchor(QWidget* window, QWidget* anchor)
{
    if (!window)
        return;
    auto& table = anchors();
    // Entries whose button is gone are swept out before the new one goes in.
    for (auto it = table.begin(); it != table.end();)
        it = it.value() ? std::next(it) : table.erase(it);
    table.insert(window->window(), anchor);
}

QWidget* anchor(QWidget* window)
{
    if (!window)
        return nullptr;
    auto it = anchors().constFind(window->window());
    // A button moved to another top-level window no longer counts; mapTo() in animate() needs the
    // host to be its ancestor.
    if (it == anchors().constEnd() || !it.value() || it.value()->window() != window->window())
        return nullptr;
    return it.value();
}

int runningOverlays() { return overlayCount(); }

void animate(QWidget* window, BackgroundTasks* tasks, Scheduler* scheduler)
{
    if (!window)
        return;
    QWidget* host = window->window();
    if (host->windowModality() == Qt::WindowModal && host->parentWidget())
        host = host->parentWidget()->window();
    (tasks ? *tasks : BackgroundTasks::shared()).noteLaunch();
    // The launch is noted by now, so the buttons pulse even when the flight is skipped.
    if (Motion::reducesMotion())
        return;
    QWidget* target = anchor(host);
    if (!target)
        return;
    if (host->width() <= 0 || host->height() <= 0)
        return;
    // Grabbed before the new overlay exists, so that it is not part of its own picture.
    const QPixmap snapshot = host->grab();
    if (snapshot.isNull())
        return;
    Scheduler& clock = scheduler ? *scheduler : Scheduler::main();
    const QRectF source(QPointF(0, 0), QSizeF(host->size()));
    const QPointF goal = target->mapTo(host, target->rect().center());
    auto* overlay = new Overlay(host, snapshot, BackgroundTaskLaunchGeometry::slices(source, goal), clock);
    overlay->show();
    overlay->raise();
    // The host owns the overlay as its child and may destroy it before the delay ends; the guard
    // is null then.
    QPointer<QWidget> guard(overlay);
    clock.after(std::chrono::milliseconds(qRound(BackgroundTaskLaunchGeometry::overlaySeconds * 1000)), [guard] {
        if (guard)
            delete guard.data();
    });
}

} // namespace zv::BackgroundTaskLaunchAnimation
