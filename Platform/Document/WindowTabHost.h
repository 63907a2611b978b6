#pragma once
// A top-level window whose document windows are tabs. The tab bar appears when a second tab joins
// and can be toggled; a policy of the application hides it for a single tab.
#include <QList>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QTabWidget;

namespace zv {

class WindowTabHost : public QMainWindow {
    Q_OBJECT
public:
    explicit WindowTabHost(QWidget* parent = nullptr);
    ~WindowTabHost() override;

    // Adds a document window as a tab after the current one (or at the end) and selects it.
    void addTab(QWidget* page, bool select = true);
    // Takes a page out (it keeps existing); the host closes itself when no page is left.
    void removeTab(QWidget* page);
    QList<QWidget*> pages() const;
    QWidget* currentPage() const;
    void setCurrentPage(QWidget* page);

    bool isTabBarVisible() const;
    void setTabBarVisible(bool visible);
    void toggleTabBar() { setTabBarVisible(!isTabBarVisible()); }
    // Lets the user pick one of the tabs.
    void showTabOverview();
    void toggleFullScreen();

    // The host a page is a tab of.
    static WindowTabHost* hostOf(const QObject* page);
    // Sent to a page after it became a tab of a host or stopped being one.
    static QEvent::Type hostChangedEvent();
    static QList<WindowTabHost*> hosts();
    // A page's window title for a document's name: the name as shown (text::shownName), with the
    // modified placeholder "[*]" after it; a "[*]" of the name's own shows as written.
    static QString pageTitle(const QString& name);
    // The title as it reads, Qt's way: in each run of "[*]" an odd count makes the last one the
    // modified mark ("*" when `modified`, else nothing); "[*][*]" reads "[*]".
    static QString resolvedTitle(const QString& title, bool modified);

    // Asked before a page closes (the user closed its tab or the window); false keeps it open.
    static void setCloseHandler(std::function<bool(QWidget* page)> handler);
    // Gives every new host its menus.
    static void setDecorator(std::function<void(WindowTabHost&)> decorator);
    // Asks each page to close; false when one of them stayed open.
    bool closePages();

Q_SIGNALS:
    // The list of pages changed.
    void pagesChanged();
    void currentPageChanged(QWidget* page);
    // The host became the active window.
    void becameActive();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncTitle();
    QTabWidget* tabs_;
    bool closing_ = false;
};

} // namespace zv
