// The token vault: over an in-memory keychain, and once against a real Secret Service (GNOME
// Keyring in a private D-Bus session) where one can be started.
#include "Zervikon/Account/AccountTokenVault.h"

#include "Zervikon/Account/AccountSession.h"
#include "tests/support/OnlineFixtures.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zv {
namespace {

const QString memberItem = QStringLiteral("eu.velmora.zervikon.account-member/session");
const QString productionItem = QStringLiteral("eu.velmora.zervikon.account-production/session");

bool failsWithKeychainError(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AccountError& e) {
        return e.errorCase() == AccountError::Case::keychain;
    }
    return false;
}

TEST(AccountTokenVault, RoundTripReplaceAndRemoval)
{
    test::MemoryKeychain keychain;
    const AccountTokenVault& member = AccountTokenVault::memberKeychain();
    const AccountTokenVault& production = AccountTokenVault::keychain();

    EXPECT_EQ(member.read(), std::nullopt);
    EXPECT_NO_THROW(member.write(std::nullopt)); // deleting nothing succeeds

    member.write(QStringLiteral("zvm_first"));
    member.write(QStringLiteral("zvm_second"));
    EXPECT_EQ(member.read(), QStringLiteral("zvm_second"));
    EXPECT_EQ(keychain.items().keys(), QStringList{memberItem});

    // Each service holds its own item.
    production.write(QStringLiteral("owner-token"));
    EXPECT_EQ(member.read(), QStringLiteral("zvm_second"));
    member.write(std::nullopt);
    EXPECT_EQ(member.read(), std::nullopt);
    EXPECT_EQ(production.read(), QStringLiteral("owner-token"));
    EXPECT_EQ(AccountTokenVault::cloudSyntheticPilotKeychain().read(), std::nullopt);

    // The empty text is a token, not the absence of one.
    member.write(QString());
    ASSERT_TRUE(member.read().has_value());
    EXPECT_TRUE(member.read()->isEmpty());
}

TEST(AccountTokenVault, FailuresAreKeychainErrors)
{
    test::MemoryKeychain keychain;
    const AccountTokenVault& member = AccountTokenVault::memberKeychain();

    // Data that is not UTF-8 fails every read and is left in place.
    keychain.setItem(QStringLiteral("eu.velmora.zervikon.account-member"), QStringLiteral("session"), "\xff\xfe");
    EXPECT_TRUE(failsWithKeychainError([&] { member.read(); }));
    EXPECT_TRUE(failsWithKeychainError([&] { member.read(); }));
    EXPECT_EQ(keychain.items().value(memberItem), QByteArray("\xff\xfe"));
    member.write(QStringLiteral("zvm_new"));
    EXPECT_EQ(member.read(), QStringLiteral("zvm_new"));

    keychain.setFailing(true);
    EXPECT_TRUE(failsWithKeychainError([&] { member.read(); }));
    EXPECT_TRUE(failsWithKeychainError([&] { member.write(QStringLiteral("zvm_other")); }));
    EXPECT_TRUE(failsWithKeychainError([&] { member.write(std::nullopt); }));
}

// Set in the private session the outer run starts.
constexpr char insideSessionVariable[] = "ZERVIKON_INSIDE_SECRET_SERVICE";

void realKeychainRoundTrip()
{
    const AccountTokenVault vault = AccountTokenVault::keychain(QStringLiteral("eu.velmora.zervikon.test-vault"));
    const AccountTokenVault neighbour = AccountTokenVault::keychain(QStringLiteral("eu.velmora.zervikon.test-other"));
    EXPECT_EQ(vault.read(), std::nullopt);
    EXPECT_NO_THROW(vault.write(std::nullopt));
    vault.write(QStringLiteral("zvm_") + QString(64, u'c'));
    neighbour.write(QStringLiteral("neighbour"));
    vault.write(QStringLiteral("zvm_") + QString(64, u'd'));
    EXPECT_EQ(vault.read(), QStringLiteral("zvm_") + QString(64, u'd'));
    vault.write(std::nullopt);
    EXPECT_EQ(vault.read(), std::nullopt);
    EXPECT_EQ(neighbour.read(), QStringLiteral("neighbour"));
    vault.write(QString());
    ASSERT_TRUE(vault.read().has_value());
    EXPECT_TRUE(vault.read()->isEmpty());

    // Bytes that are not UTF-8 (stored through the platform layer) fail the read and stay.
    const keychain::Item raw{QStringLiteral("eu.velmora.zervikon.test-raw"), QStringLiteral("session")};
    ASSERT_EQ(keychain::system().write(raw, QByteArray("\xff\xfe")), keychain::Status::success);
    const AccountTokenVault rawVault = AccountTokenVault::keychain(raw.service);
    EXPECT_TRUE(failsWithKeychainError([&] { rawVault.read(); }));
    QByteArray data;
    EXPECT_EQ(keychain::system().read(raw, data), keychain::Status::success);
    EXPECT_EQ(data, QByteArray("\xff\xfe"));
}

TEST(AccountTokenVaultSecretService, RoundTripInAPrivateSession)
{
    if (qEnvironmentVariableIsSet(insideSessionVariable)) {
        realKeychainRoundTrip();
        return;
    }
    const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (bus.isEmpty() || daemon.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty())
        GTEST_SKIP() << "no dbus-run-session, dbus-send or gnome-keyring-daemon: the Secret Service test needs them";

    // A home of its own, so the user's keyrings are never touched; GNOME Keyring makes a login
    // keyring there, unlocked with a test password, and serves the Secret Service on the bus.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString script = QStringLiteral(
        "set -u\n"
        "mkdir -p \"$HOME/data\" \"$HOME/config\" \"$HOME/run\" && chmod 700 \"$HOME/run\"\n"
        "export XDG_DATA_HOME=\"$HOME/data\" XDG_CONFIG_HOME=\"$HOME/config\" XDG_RUNTIME_DIR=\"$HOME/run\"\n"
        "printf 'zervikon-test' | \"$1\" --unlock --components=secrets >/dev/null || exit 77\n"
        // The daemon forks before it owns its name; a request before that would start another,
        // locked one.
        "for i in $(seq 100); do\n"
        "  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \\\n"
        "    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true && break\n"
        "  sleep 0.05\n"
        "done\n"
        "shift\n"
        "exec \"$@\"\n");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QString::fromLatin1(insideSessionVariable), QStringLiteral("1"));
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(bus, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                    daemon, QCoreApplication::applicationFilePath(),
                    QStringLiteral("--gtest_filter=AccountTokenVaultSecretService.RoundTripInAPrivateSession")});
    ASSERT_TRUE(run.waitForStarted());
    ASSERT_TRUE(run.waitForFinished(120000)) << "the private session did not end";
    const QByteArray output = run.readAll();
    if (run.exitCode() == 77)
        GTEST_SKIP() << "GNOME Keyring could not start here: " << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
} // namespace zv
