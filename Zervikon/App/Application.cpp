/*
 * Starts Qt, shows one main window without content and returns the event loop's exit code.
 */
#include "Zervikon/App/Application.h"

#include <QApplication>
#include <QMainWindow>

namespace zv {

int runApplication(int argc, char** argv)
{
    // Must come before the window, since Qt allows no widget without an application object.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Zervikon"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zervikon"));
    window.setMinimumSize(950, 620);
    window.resize(1152, 720);
    window.show();
    return app.exec();
}

} // namespace zv
