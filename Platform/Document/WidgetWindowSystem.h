#pragma once
// The window system over Qt widgets: tab hosts count as tab groups of their pages, window-modal
// dialogs as sheets, QFileDialog as the open and save panels.
#include "Platform/Document/WindowSystem.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace zv {

class WidgetWindowSystem final : public QObject, public WindowSystem {
    Q_OBJECT
public:
    explicit WidgetWindowSystem(QObject* parent = nullptr);

    bool isApplicationActive() const override;
    bool hasModalWindow() const override;
    QObject* keyWindow() const override;
    QObject* mainWindow() const override;
    QList<QObject*> orderedWindows() const override;
    bool hasAttachedSheet(QObject* window) const override;
    bool isFilePanelVisible() const override;
    bool isVisible(QObject* window) const override;
    bool isMiniaturized(QObject* window) const override;
    QList<QObject*> tabGroupWindows(QObject* window) const override;
    QObject* selectedTab(QObject* window) const override;

    // A window that can be the main window: a document window or a standalone window, not a panel,
    // dialog or popup.
    static bool canBeMain(const QWidget* topLevel);
    // The logical window a top-level stands for (a tab host: its selected page).
    static QObject* logical(QWidget* topLevel);
    // The top-level widget a logical window lives in.
    static QWidget* topLevelOf(QObject* window);

private:
    void noteActivated(QWindow* window);
    QList<QPointer<QWidget>> activationOrder_;
    QPointer<QWidget> lastMain_;
};

} // namespace zv
