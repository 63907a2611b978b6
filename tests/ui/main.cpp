#include "Zervikon/Account/WebSignInDialog.h"
#include "Zervikon/App/ZervikonApplication.h"
#include "Zervikon/SchoolService/SomtodayBrowserConfiguration.h"
#include "tests/support/LoopbackHttpsServer.h"
#include "tests/support/SomtodayFixtures.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Offscreen by default, on one screen of 1440 x 900 without window frames.
    QTemporaryDir config;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString file = config.filePath("screens.json");
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(R"({"synchronousWindowSystemEvents":true,"windowFrameMargins":false,)"
                R"("screens":[{"name":"Test","x":0,"y":0,"width":1440,"height":900,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);
    zv::ZervikonApplication::setOrganizationName(QStringLiteral("Velmora"));
    zv::ZervikonApplication::setApplicationName(QStringLiteral("Zervikon Tests"));
    zv::WebSignIn::registerCallbackScheme();
    // The sign-in windows reach the loopback account servers over TLS: the web engine accepts the
    // key those servers present (and no other certificate it cannot verify). The school service's
    // sign-in route resolves to one loopback port, which the sign-in check's tests serve.
    QStringList route;
    for (const QString& origin : zv::SomtodayPilotOrigins::build().all())
        route << QUrl(origin).host();
    const quint16 schoolService = zv::test::LoopbackHttpsServer::freeLoopbackPort();
    qputenv(zv::test::schoolServicePortVariable, QByteArray::number(schoolService));
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            (qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + ' ' + zv::test::LoopbackHttpsServer::webEngineTrustFlag() + ' ' +
             zv::test::LoopbackHttpsServer::webEngineHostMap(route, schoolService))
                .trimmed());
    zv::ZervikonApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
