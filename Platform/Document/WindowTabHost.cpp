/*
 * Shows document windows as tabs of one top-level window and keeps its title, tab texts and tab
 * bar in step with them. Pages come in through addTab() and leave through removeTab(), which both
 * send the page hostChangedEvent() and emit pagesChanged(). In between, an event filter on the
 * page passes title and modified changes on to the tab and, for the current page, the window.
 * Closing a tab, closePages() and closeEvent() ask the shared close handler first and then use
 * removeTab(); taking out the last page closes the host. The list of hosts, the close handler and
 * the decorator are shared by the whole process.
 */
#include "Platform/Document/WindowTabHost.h"

#include "Platform/Text/ShownText.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

namespace zv {

namespace {

QList<QPointer<WindowTabHost>>& allHosts()
{
    static QList<QPointer<WindowTabHost>> hosts;
    return hosts;
}

std::function<bool(QWidget*)>& closeHandler()
{
    static std::function<bool(QWidget*)> handler;
    return handler;
}

std::function<void(WindowTabHost&)>& decorator()
{
    static std::function<void(WindowTabHost&)> d;
    return d;
}

} // namespace

WindowTabHost::WindowTabHost(QWidget* parent) : QMainWindow(parent), tabs_(new QTabWidget(this))
{
    // The host deletes itself once a close is accepted, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    tabs_->setDocumentMode(true);
    tabs_->setTabsClosable(true);
    tabs_->setMovable(true);
    tabs_->tabBar()->setVisible(false);
    tabs_->tabBar()->setExpanding(true);
    setCentralWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        syncTitle();
        Q_EMIT currentPageChanged(currentPage());
    });
    connect(tabs_, &QTabWidget::tabCloseRequested, this, [this](int index) {
        QWidget* page = tabs_->widget(index);
        // Without a handler nothing objects and the page goes.
        if (page && (!closeHandler() || closeHandler()(page)))
            removeTab(page);
    });
    allHosts().append(this);
    // The decorator runs while the host has no pages yet, and only for hosts made after it was
    // set.
    if (decorator())
        decorator()(*this);
}

WindowTabHost::~WindowTabHost()
{
    allHosts().removeIf([this](const QPointer<WindowTabHost>& h) { return !h || h.data() == this; });
}

void WindowTabHost::setCloseHandler(std::function<bool(QWidget*)> handler) { closeHandler() = std::move(handler); }
void WindowTabHost::setDecorator(std::function<void(WindowTabHost&)> d) { decorator() = std::move(d); }

QList<WindowTabHost*> WindowTabHost::hosts()
{
    QList<WindowTabHost*> out;
    for (const auto& h : allHosts())
        if (h)
            out.append(h.data());
    return out;
}

WindowTabHost* WindowTabHost::hostOf(const QObject* page)
{
    // Null or an object that is no widget casts to null, which is no host's tab, so the answer is
    // then null.
    for (WindowTabHost* h : hosts())
        if (h->tabs_->indexOf(const_cast<QWidget*>(qobject_cast<const QWidget*>(page))) >= 0)
            return h;
    return nullptr;
}

QEvent::Type WindowTabHost::hostChangedEvent()
{
    // Registered once, on the first call; each later call must return the same number for pages to
    // recognise the event.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QString WindowTabHost::pageTitle(const QString& name)
{
    // Doubling the name's own placeholders makes their count even, and the one appended makes the
    // last run odd: "A[*]" becomes "A[*][*][*]", which resolvedTitle() reads as "A[*]", or "A[*]*"
    // when modified.
    return text::shownName(name).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]");
}

QString WindowTabHost::resolvedTitle(const QString& title, bool modified)
{
    const QString mark = QStringLiteral("[*]");
    QString out = title;
    for (qsizetype at = out.indexOf(mark); at >= 0; at = out.indexOf(mark, at)) {
        qsizetype count = 0;
        while (out.mid(at + count * mark.size(), mark.size()) == mark)
            ++count;
        at += count * mark.size();
        // After an odd run, step back over its last placeholder and replace that one: in
        // "A[*][*][*]" the run ends at 10, so the replacement is at 7. The search then goes on
        // behind the pairs, which stay until the end.
        if (count % 2) {
            at -= mark.size();
            out.replace(at, mark.size(), modified ? QStringLiteral("*") : QString());
        }
    }
    // What is left are pairs, each standing for one literal "[*]".
    return out.replace(QStringLiteral("[*][*]"), mark);
}

namespace {
// A tab shows the page's title as a window title reads; an "&" of the name is no mnemonic there.
QString tabTitle(const QWidget* page)
{
    return WindowTabHost::resolvedTitle(page->windowTitle(), page->isWindowModified())
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void tellPage(QWidget* page)
{
    QEvent event(WindowTabHost::hostChangedEvent());
    // sendEvent() delivers before it returns, so the event can live on the stack and the page has
    // reacted by the time the caller goes on.
    QCoreApplication::sendEvent(page, &event);
}
} // namespace

void WindowTabHost::addTab(QWidget* page, bool select)
{
    if (!page || tabs_->indexOf(page) >= 0)
        return;
    // With tabs A, B, C and A current, the new page gets index 1, between A and B.
    const int at = tabs_->count() == 0 ? 0 : tabs_->currentIndex() + 1;
    tabs_->insertTab(at, page, tabTitle(page));
    page->installEventFilter(this);
    if (tabs_->count() > 1)
        tabs_->tabBar()->setVisible(true);
    if (select)
        tabs_->setCurrentIndex(at);
    syncTitle();
    // Sent once the page is in the tab widget, so that hostOf() already finds this host when the
    // page asks.
    tellPage(page);
    Q_EMIT pagesChanged();
}

void WindowTabHost::removeTab(QWidget* page)
{
    const int index = tabs_->indexOf(page);
    if (index < 0)
        return;
    page->removeEventFilter(this);
    tabs_->removeTab(index);
    // QTabWidget::removeTab() does not delete the page; dropping the parent keeps it from being
    // destroyed along with the host, and leaves its lifetime to others.
    page->setParent(nullptr);
    tellPage(page);
    Q_EMIT pagesChanged();
    if (tabs_->count() == 0) {
        // The close() that follows enters closeEvent(), which now accepts without asking the
        // handler.
        closing_ = true;
        close();
    } else {
        syncTitle();
    }
}

QList<QWidget*> WindowTabHost::pages() const
{
    QList<QWidget*> out;
    for (int i = 0; i < tabs_->count(); ++i)
        out.append(tabs_->widget(i));
    return out;
}

QWidget* WindowTabHost::currentPage() const { return tabs_->currentWidget(); }

void WindowTabHost::setCurrentPage(QWidget* page)
{
    if (tabs_->indexOf(page) >= 0)
        tabs_->setCurrentWidget(page);
}

// isVisibleTo() tells whether the bar would show inside the tab widget, so the answer also holds
// while the host itself is hidden.
bool WindowTabHost::isTabBarVisible() const { return tabs_->tabBar()->isVisibleTo(tabs_); }

void WindowTabHost::setTabBarVisible(bool visible)
{
    if (visible == isTabBarVisible())
        return;
    tabs_->tabBar()->setVisible(visible);
}

void WindowTabHost::showTabOverview()
{
    QMenu menu(this);
    for (QWidget* page : pages()) {
        QAction* a = menu.addAction(resolvedTitle(page->windowTitle(), false).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setCheckable(true);
        a->setChecked(page == currentPage());
        // The QPointer covers a page destroyed while the menu is open.
        connect(a, &QAction::triggered, this, [this, page = QPointer<QWidget>(page)] {
            if (page)
                setCurrentPage(page);
        });
    }
    menu.exec(mapToGlobal(rect().center() - QPoint(menu.sizeHint().width() / 2, menu.sizeHint().height() / 2)));
}

void WindowTabHost::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

bool WindowTabHost::closePages()
{
    // pages() returns a list of its own, so taking tabs out does not disturb the loop. Pages that
    // agreed before a refusal have already left the host.
    for (QWidget* page : pages()) {
        if (closeHandler() && !closeHandler()(page))
            return false;
        removeTab(page);
    }
    return true;
}

void WindowTabHost::closeEvent(QCloseEvent* event)
{
    if (closing_ || tabs_->count() == 0) {
        event->accept();
        return;
    }
    // Refused to begin with, so that an early return leaves the window open. With tabs A, B, C and
    // a refusal by B, A is gone while B and C stay.
    event->ignore();
    const QList<QWidget*> open = pages();
    for (QWidget* page : open) {
        // The handler may itself have taken out pages that are still in this list; they are not
        // asked again.
        if (tabs_->indexOf(page) < 0)
            continue;
        if (closeHandler() && !closeHandler()(page))
            return;
        removeTab(page);
    }
    if (tabs_->count() == 0)
        event->accept();
}

void WindowTabHost::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Qt sends this event on losing activation too, hence the second test.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Q_EMIT becameActive();
}

bool WindowTabHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange) {
        if (auto* page = qobject_cast<QWidget*>(watched)) {
            const int index = tabs_->indexOf(page);
            if (index >= 0)
                tabs_->setTabText(index, tabTitle(page));
            if (page == currentPage())
                syncTitle();
        }
    }
    // The event is only observed: the base class decides, so the page still handles its own
    // change.
    return QMainWindow::eventFilter(watched, event);
}

void WindowTabHost::syncTitle()
{
    QWidget* page = currentPage();
    if (!page)
        return;
    QString title = page->windowTitle();
    // Qt shows the modified state only at a "[*]" in the title, so a page title without one gets
    // it at the end.
    if (!title.contains(QStringLiteral("[*]")))
        title += QStringLiteral("[*]");
    setWindowTitle(title);
    setWindowModified(page->isWindowModified());
}

} // namespace zv
