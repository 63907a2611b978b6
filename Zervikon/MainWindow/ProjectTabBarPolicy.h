#pragma once
// Hides the tab bar of a project window that is alone in its tab group, whenever the window becomes
// active or its group changes. The bar shows by itself when a second tab joins.
#include <QObject>
#include <QPointer>

class QWidget;

namespace zv {
class WindowTabHost;

class ProjectTabBarPolicy final : public QObject {
    Q_OBJECT
public:
    explicit ProjectTabBarPolicy(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observeTabGroup();
    void check();
    QPointer<QWidget> page_;
    QPointer<WindowTabHost> observed_;
};

} // namespace zv
