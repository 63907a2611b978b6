// The process entry: the application object, then the app controller with its windows and menus.
// A launch while the app runs for this user hands its files to the running app and ends.
#include "Platform/Document/Document.h"
#include "Platform/Info/AppInfo.h"
#include "Platform/Instance/SingleInstance.h"
#include "Platform/Preferences/Preferences.h"
#include "Zervikon/Account/WebSignInDialog.h"
#include "Zervikon/App/AppController.h"
#include "Zervikon/App/LaunchRequests.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/Session/NativeWorkspaceViewMenu.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace zv;
    // The names first: they place the preferences.
    ZervikonApplication::setOrganizationName(QStringLiteral("Velmora"));
    ZervikonApplication::setOrganizationDomain(QStringLiteral("velmora.nl"));
    ZervikonApplication::setApplicationName(QStringLiteral("Zervikon"));
    // The full-screen menu default, for this run only (never stored).
    NativeWorkspaceViewMenu::prepareForLaunch(Preferences::standard());
    // The sign-in window's callback scheme is known to the web engine before it starts.
    WebSignIn::registerCallbackScheme();
    ZervikonApplication application(argc, argv);

    QStringList files = ZervikonApplication::arguments();
    files.removeFirst();
    files.removeIf([](const QString& a) { return a.startsWith(QLatin1Char('-')); });
    for (QString& file : files)
        file = Document::standardizedPath(file);
    SingleInstance instance(SingleInstance::runtimeFolder(QString::fromLatin1(instanceFolderName)));
    const SingleInstance::Claim claim = instance.claim(files);
    switch (claim.outcome) {
    case SingleInstance::Outcome::handedOver:
        return 0;
    case SingleInstance::Outcome::failed:
        std::fprintf(stderr, "zervikon: %s\n", qPrintable(claim.error));
        return 1;
    case SingleInstance::Outcome::standalone:
        std::fprintf(stderr, "zervikon: %s Zervikon draait zonder te controleren of het al open is.\n",
                     qPrintable(claim.error));
        break;
    case SingleInstance::Outcome::primary:
        break;
    }

    // The app speaks Dutch; so do Qt's own dialogs and panels.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Dutch, QLocale::Netherlands), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        ZervikonApplication::installTranslator(&qtTexts);
    ZervikonApplication::setApplicationDisplayName(QStringLiteral("Zervikon"));
    // The version of the app's information file, which the About panel shows with its build.
    ZervikonApplication::setApplicationVersion(
        AppInfo::main().string(QStringLiteral("CFBundleShortVersionString")).value_or(QString()));
    ZervikonApplication::setDesktopFileName(QStringLiteral("nl.velmora.zervikon"));
    NativeWorkspaceViewMenu::shared().start();

    AppController app(application);
    if (instance.isPrimary()) {
        QString error;
        if (instance.listen(&error))
            app.serve(instance);
        else
            std::fprintf(stderr, "zervikon: %s\n", qPrintable(error));
    }
    return app.run(files);
}
