/*
 * Answers questions about the program's windows from Qt's current top-level widgets and a memory
 * of which were activated. noteActivated() follows Qt's focus window and keeps activationOrder_
 * and lastMain_, which orderedWindows() and mainWindow() read; the other queries look at the
 * present state only. Callers deal in logical windows, so topLevelOf() leads from a page to the
 * host around it and logical() from a host to its selected page. Both memories hold QPointers, so
 * a destroyed widget reads as null.
 */
#include "Platform/Document/WidgetWindowSystem.h"

#include "Platform/Document/WindowTabHost.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QWindow>

namespace zv {

WidgetWindowSystem::WidgetWindowSystem(QObject* parent) : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &WidgetWindowSystem::noteActivated);
}

void WidgetWindowSystem::noteActivated(QWindow* window)
{
    // Without a focus window the program has lost the focus; the order and lastMain_ stay as they
    // are, so that mainWindow() still has an answer.
    if (!window)
        return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() != window)
            continue;
        // Dead entries and the widget's former place go before it is put in front, so it is listed
        // once: activating A, B and A again leaves A, B.
        activationOrder_.removeIf([w](const QPointer<QWidget>& p) { return !p || p.data() == w; });
        activationOrder_.prepend(w);
        if (canBeMain(w))
            lastMain_ = w;
        return;
    }
}

bool WidgetWindowSystem::canBeMain(const QWidget* topLevel)
{
    if (!topLevel || !topLevel->isWindow())
        return false;
    const Qt::WindowType type = topLevel->windowType();
    // The type must be exactly Qt::Window, which leaves out dialogs, tools and popups; the cast
    // also turns away a QDialog that was given the plain window type.
    return type == Qt::Window && !qobject_cast<const QDialog*>(topLevel);
}

QObject* WidgetWindowSystem::logical(QWidget* topLevel)
{
    if (auto* host = qobject_cast<WindowTabHost*>(topLevel))
        return host->currentPage();
    return topLevel;
}

QWidget* WidgetWindowSystem::topLevelOf(QObject* window)
{
    if (auto* host = WindowTabHost::hostOf(window))
        return host;
    if (auto* w = qobject_cast<QWidget*>(window))
        return w->window();
    return nullptr;
}

bool WidgetWindowSystem::isApplicationActive() const
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        return true;
    // A program without any window of its own counts as the one in front (it just started or its
    // last window closed): there is nothing else the user could be working in of it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return false;
    return true;
}

bool WidgetWindowSystem::hasModalWindow() const
{
    QWidget* modal = QApplication::activeModalWidget();
    // A window-modal dialog does not count here; hasAttachedSheet() reports that kind.
    return modal && modal->windowModality() == Qt::ApplicationModal;
}

QObject* WidgetWindowSystem::keyWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return nullptr;
    // A sheet stands for the window it blocks, so the search goes on from its parent's top level.
    if (active->windowModality() == Qt::WindowModal && active->parentWidget())
        active = active->parentWidget()->window();
    return logical(active);
}

QObject* WidgetWindowSystem::mainWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->windowModality() == Qt::WindowModal && active->parentWidget())
        active = active->parentWidget()->window();
    if (active && canBeMain(active))
        return logical(active);
    // The active window is a panel or dialog, or there is none: the last main window answers for
    // as long as it is shown.
    if (lastMain_ && lastMain_->isVisible())
        return logical(lastMain_);
    return nullptr;
}

QList<QObject*> WidgetWindowSystem::orderedWindows() const
{
    QList<QWidget*> tops;
    // A widget activated as a window of its own may have become a tab since; isWindow() drops it
    // here, because its host lists it below.
    for (const auto& w : activationOrder_)
        if (w && w->isWindow())
            tops.append(w);
    // Visible windows that were never noted as activated have no known place, so they come last.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!tops.contains(w) && w->isVisible())
            tops.append(w);
    QList<QObject*> out;
    for (QWidget* w : tops) {
        // A host is replaced by its pages, the selected one first: tabs A, B, C with B selected
        // give B, A, C.
        if (auto* host = qobject_cast<WindowTabHost*>(w)) {
            if (QWidget* current = host->currentPage())
                out.append(current);
            for (QWidget* page : host->pages())
                if (page != host->currentPage())
                    out.append(page);
        } else if (w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup) {
            out.append(w);
        }
    }
    return out;
}

bool WidgetWindowSystem::hasAttachedSheet(QObject* window) const
{
    QWidget* top = topLevelOf(window);
    if (!top)
        return false;
    // A dialog's parent may be any widget inside the window, so the parent's window() is compared.
    // The pages of one host share that top level: a sheet over one tab counts for all of them.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowModality() == Qt::WindowModal && w->parentWidget() &&
            w->parentWidget()->window() == top)
            return true;
    return false;
}

bool WidgetWindowSystem::isFilePanelVisible() const
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(w) && w->isVisible())
            return true;
    return false;
}

bool WidgetWindowSystem::isVisible(QObject* window) const
{
    // For a tab this is the visibility of its host, so a page behind another tab counts as visible
    // too.
    QWidget* top = topLevelOf(window);
    return top && top->isVisible();
}

bool WidgetWindowSystem::isMiniaturized(QObject* window) const
{
    QWidget* top = topLevelOf(window);
    return top && top->isMinimized();
}

QList<QObject*> WidgetWindowSystem::tabGroupWindows(QObject* window) const
{
    if (auto* host = WindowTabHost::hostOf(window)) {
        QList<QObject*> out;
        for (QWidget* page : host->pages())
            out.append(page);
        return out;
    }
    return {window};
}

QObject* WidgetWindowSystem::selectedTab(QObject* window) const
{
    if (auto* host = WindowTabHost::hostOf(window))
        return host->currentPage();
    return window;
}

} // namespace zv
