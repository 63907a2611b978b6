// The process entry: the application object, then the app controller with its windows and menus.
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Settings/NativeWorkspaceViewMenu.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv)
{
    using namespace zv;
    // The names first: they place the preferences.
    ZervikonApplication::setOrganizationName(QStringLiteral("Velmora"));
    ZervikonApplication::setOrganizationDomain(QStringLiteral("velmora.nl"));
    ZervikonApplication::setApplicationName(QStringLiteral("Zervikon"));
    // The full-screen menu default, for this run only (never stored).
    NativeWorkspaceViewMenu::prepareForLaunch(Preferences::standard());
    ZervikonApplication application(argc, argv);
    // The app speaks Dutch; so do Qt's own dialogs and panels.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        ZervikonApplication::installTranslator(&qtTexts);
    ZervikonApplication::setApplicationDisplayName(QStringLiteral("Zervikon"));
    ZervikonApplication::setApplicationVersion(QStringLiteral(ZERVIKON_VERSION));
    ZervikonApplication::setDesktopFileName(QStringLiteral("nl.velmora.zervikon"));
    NativeWorkspaceViewMenu::shared().start();

    QStringList files = ZervikonApplication::arguments();
    files.removeFirst();
    files.removeIf([](const QString& a) { return a.startsWith(QLatin1Char('-')); });
    AppController app(application);
    return app.run(files);
}
