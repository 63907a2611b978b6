#pragma once
// The close command's key for the windows without a menu bar of their own (settings, help, about,
// the libraries and the panels): pressed while such a window is in front, it closes that window as
// its close button does. A project window's menu bar takes the key itself; a window that runs
// modally (an alert, a sheet, a file panel) keeps it.
#include <QKeySequence>
#include <QObject>

class QWidget;

namespace zv {

class KeyWindowClose final : public QObject {
public:
    // Watches the application's key presses while it lives.
    explicit KeyWindowClose(const QKeySequence& key, QObject* parent = nullptr);
    ~KeyWindowClose() override;

    // Whether the key closes `window`: a shown top-level window, dialog or panel that runs no modal
    // session and is no window of project tabs.
    static bool closes(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QKeySequence key_;
};

} // namespace zv
