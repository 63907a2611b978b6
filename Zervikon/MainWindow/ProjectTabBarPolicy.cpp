/*
 * Subscribes to the tab host its page currently sits in and queues a check for each report. A
 * host-changed event on the page moves the subscription to the new host, which is then checked
 * too.
 */
#include "Zervikon/MainWindow/ProjectTabBarPolicy.h"

#include "Platform/Document/WindowTabHost.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace zv {

ProjectTabBarPolicy::ProjectTabBarPolicy(QWidget* page) : QObject(page), page_(page)
{
    page->installEventFilter(this);
    observeTabGroup();
}

bool ProjectTabBarPolicy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == page_ && event->type() == WindowTabHost::hostChangedEvent())
        observeTabGroup();
    return false;
}

void ProjectTabBarPolicy::observeTabGroup()
{
    WindowTabHost* host = page_ ? WindowTabHost::hostOf(page_) : nullptr;
    if (host == observed_)
        return;
    // Without this, a host the page has left would go on triggering checks.
    if (observed_)
        disconnect(observed_, nullptr, this, nullptr);
    observed_ = host;
    if (!observed_)
        return;
    // Reports come once at once and then at every change of the group or of the key window.
    connect(observed_, &WindowTabHost::pagesChanged, this, &ProjectTabBarPolicy::check);
    connect(observed_, &WindowTabHost::becameActive, this, &ProjectTabBarPolicy::check);
    check();
}

void ProjectTabBarPolicy::check()
{
    QPointer<ProjectTabBarPolicy> self(this);
    // The zero delay lets the current event finish first. The host is looked up again inside,
    // because the page may have moved by then.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        self->observeTabGroup();
        WindowTabHost* host = self->observed_;
        if (host && host->pages().size() == 1 && host->isTabBarVisible())
            host->toggleTabBar();
    });
}

} // namespace zv
