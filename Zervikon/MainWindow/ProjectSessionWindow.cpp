/*
 * Connects a project page to the tab host it currently sits in: it watches both for events,
 * reports them to anchor_, and answers questions about the window's frame, state and screen. The
 * answers look up the host on each call, because a page can move to another host; a page without
 * one gets a fallback value. Bursts of moves and resizes are gathered by the timer liveResize_
 * into one report.
 */
#include "Zervikon/MainWindow/ProjectSessionWindow.h"

#include "Platform/Document/WindowTabHost.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace zv {

ProjectSessionWindow::ProjectSessionWindow(ProjectSession& session, std::optional<QString> projectPath,
                                           std::shared_ptr<ProjectWindowPlacement> placement, ProjectDocument* document,
                                           ProjectExportOptions exportOptions, QWidget* page)
    : QObject(page), page_(page), anchor_(session, std::move(projectPath), std::move(placement), document,
                                          std::move(exportOptions), *this)
{
    liveResize_.setSingleShot(true);
    liveResize_.setInterval(liveResizeMilliseconds);
    // Runs once no move or resize has restarted the timer for liveResizeMilliseconds. A waiting
    // full-screen phase goes out first, so the anchor knows the new state before it hears of the
    // frame. The single-shot timer has stopped by now, so isInLiveResize() is already false during
    // these calls.
    connect(&liveResize_, &QTimer::timeout, this, [this] {
        if (pendingFullScreen_) {
            anchor_.fullScreenChanged(*pendingFullScreen_);
            pendingFullScreen_.reset();
        }
        anchor_.windowFrameChanged();
    });
    watchedPage_ = page;
    page->installEventFilter(this);
    // The page may already be in a host, for which no host change event would come any more.
    followHost();
}

WindowTabHost* ProjectSessionWindow::host(QObject* window) const { return WindowTabHost::hostOf(window); }

QObject* ProjectSessionWindow::currentWindow() const { return page_ && host(page_) ? page_.data() : nullptr; }

void ProjectSessionWindow::followHost()
{
    WindowTabHost* now = page_ ? host(page_) : nullptr;
    // watchedHost_ is a plain pointer and may outlive its host; observed_ turns null with the host
    // and tells whether the pointer may still be used.
    QObject* before = observed_.isNull() ? nullptr : watchedHost_;
    if (now == before)
        return;
    // Without this the old host's moves and activations would still be reported for a page that
    // has left it.
    if (before) {
        before->removeEventFilter(this);
        disconnect(before, nullptr, this, nullptr);
    }
    observed_ = now;
    watchedHost_ = now;
    if (observed_) {
        observed_->installEventFilter(this);
        // isKeyOrMain() depends on both the active window and the current tab, so either change is
        // reported.
        connect(observed_, &WindowTabHost::becameActive, this, [this] { anchor_.windowActivityChanged(); });
        connect(observed_, &WindowTabHost::currentPageChanged, this, [this] { anchor_.windowActivityChanged(); });
    }
    anchor_.movedToWindow();
}

void ProjectSessionWindow::update(std::optional<QString> projectPath, ProjectDocument* document,
                                  ProjectExportOptions exportOptions)
{
    anchor_.update(std::move(projectPath), document, std::move(exportOptions));
}

void ProjectSessionWindow::windowWillClose()
{
    if (page_)
        anchor_.windowWillClose(page_);
}

// Only listens: it returns false on every path, so the page and the host still handle their
// events. A filter runs before its target, so willDraw() comes before the page paints.
bool ProjectSessionWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedPage_) {
        if (event->type() == WindowTabHost::hostChangedEvent())
            followHost();
        else if (event->type() == QEvent::Paint)
            anchor_.willDraw();
        return false;
    }
    if (watched != watchedHost_ || observed_.isNull())
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
        // Events that arrive while setFrame() is setting the geometry do not count as a live
        // resize.
        if (!settingFrame_)
            liveResize_.start();
        break;
    case QEvent::WindowStateChange: {
        // The event carries the old state and the host already has the new one. Entering full
        // screen reports willEnter at once and didEnter when the timer runs out; moves and resizes
        // during the transition push that moment back.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const bool was = change->oldState() & Qt::WindowFullScreen;
        const bool is = observed_->windowState() & Qt::WindowFullScreen;
        if (!was && is) {
            anchor_.fullScreenChanged(ProjectSessionWindowAnchor::FullScreenPhase::willEnter);
            pendingFullScreen_ = ProjectSessionWindowAnchor::FullScreenPhase::didEnter;
            liveResize_.start();
        } else if (was && !is) {
            anchor_.fullScreenChanged(ProjectSessionWindowAnchor::FullScreenPhase::willExit);
            pendingFullScreen_ = ProjectSessionWindowAnchor::FullScreenPhase::didExit;
            liveResize_.start();
        }
        // The XOR leaves only the bits that changed: from maximized to maximized and minimized it
        // leaves minimized, which is reported; from normal to maximized it does not.
        if ((change->oldState() ^ observed_->windowState()) & Qt::WindowMinimized)
            anchor_.windowActivityChanged();
        break;
    }
    default: break;
    }
    return false;
}

QRectF ProjectSessionWindow::frame(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h ? QRectF(h->geometry()) : QRectF();
}

void ProjectSessionWindow::setFrame(QObject* window, const QRectF& frame)
{
    WindowTabHost* h = host(window);
    if (!h)
        return;
    settingFrame_ = true;
    // Rounds outward to whole pixels: a left edge of 10.4 with width 100 becomes 10 to 111, so
    // width 101. Whole numbers stay as they are.
    h->setGeometry(frame.toAlignedRect());
    settingFrame_ = false;
}

bool ProjectSessionWindow::isFullScreen(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h && h->isFullScreen();
}

bool ProjectSessionWindow::isMiniaturized(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h && h->isMinimized();
}

// A page without a host counts as a window with one tab.
int ProjectSessionWindow::tabCount(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h ? int(h->pages().size()) : 1;
}

bool ProjectSessionWindow::isVisible(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h && h->isVisible();
}

// Also true for the quiet interval after the last move and while a full-screen phase is waiting.
bool ProjectSessionWindow::isInLiveResize(QObject*) const { return liveResize_.isActive(); }

bool ProjectSessionWindow::isKeyOrMain(QObject* window) const
{
    WindowTabHost* h = host(window);
    // A background tab of the active window does not count, so at most one page of a host gets
    // true.
    return h && h->isActiveWindow() && h->currentPage() == window;
}

QList<QRectF> ProjectSessionWindow::screenVisibleFrames() const
{
    QList<QRectF> out;
    for (QScreen* s : QGuiApplication::screens())
        out.append(QRectF(s->availableGeometry()));
    return out;
}

std::optional<QRectF> ProjectSessionWindow::screenVisibleFrame(QObject* window) const
{
    WindowTabHost* h = host(window);
    QScreen* s = h ? h->screen() : nullptr;
    if (!s)
        return std::nullopt;
    return QRectF(s->availableGeometry());
}

QSizeF ProjectSessionWindow::minimumSize(QObject* window) const
{
    WindowTabHost* h = host(window);
    return h ? QSizeF(h->minimumSize()) : QSizeF(ProjectWindowSizing::minimumWidth, ProjectWindowSizing::minimumHeight);
}

} // namespace zv
