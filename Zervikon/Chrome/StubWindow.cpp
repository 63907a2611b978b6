/*
 * Shows a simple titled window, at most one for each identifier: show brings an existing one
 * forward and builds a new one otherwise.
 */
#include "Zervikon/Chrome/StubWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace zv::StubWindow {

QWidget* show(const QString& identifier, const QString& title, const QString& text, QSize size)
{
    // The object name is the only record of an open window. For one that is found, the title, text
    // and size passed in are ignored.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == identifier) {
            w->show();
            w->raise();
            w->activateWindow();
            return w;
        }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(identifier);
    // Closing deletes the window, so the next call builds a fresh one and a returned pointer must
    // not be used after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* heading = new QLabel(title, window);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    auto* body = new QLabel(text, window);
    body->setWordWrap(true);
    body->setAlignment(Qt::AlignCenter);
    body->setTextFormat(Qt::PlainText);
    body->setForegroundRole(QPalette::PlaceholderText);
    // Equal stretches above and below keep the two labels in the middle.
    layout->addStretch(1);
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addStretch(1);
    window->resize(size);
    window->show();
    return window;
}

} // namespace zv::StubWindow
