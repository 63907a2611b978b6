/*
 * Builds token vaults as pairs of closures over one keychain item each. The service name selects
 * the item and the account name is the same for all, so vaults with different services do not
 * touch each other's token. A missing item is an ordinary answer, while a failed keychain call or
 * unreadable data becomes AccountError::keychain.
 */
#include "Zervikon/Account/AccountTokenVault.h"

#include "Platform/Keychain/Keychain.h"
#include "Zervikon/Account/AccountSession.h"

#include <QStringDecoder>

namespace zv {

namespace {

// The platform layer, by a name that the vault's own keychain() does not hide.
namespace secrets = zv::keychain;

// Being noreturn, it lets the failed case in read() end without a break.
[[noreturn]] void keychainFailure() { throw AccountError(AccountError::Case::keychain); }

} // namespace

AccountTokenVault AccountTokenVault::keychain(const QString& service)
{
    // Both closures capture the item by value, so they stay valid when the vault is copied or
    // moved.
    const secrets::Item item{service, QString::fromLatin1(accountName)};
    AccountTokenVault vault;
    vault.read = [item]() -> std::optional<QString> {
        QByteArray data;
        switch (secrets::system().read(item, data)) {
        case secrets::Status::itemNotFound: return std::nullopt;
        case secrets::Status::failed: keychainFailure();
        case secrets::Status::success: break;
        }
        // Stateless makes a sequence cut off at the end of the data count as an error. The decoder
        // converts when its result is assigned to the QString, so hasError() has to come after
        // that.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString token = utf8.decode(data);
        if (utf8.hasError())
            keychainFailure();
        // The empty text is a stored token too.
        if (token.isNull())
            token = QLatin1String("");
        return token;
    };
    vault.write = [item](const std::optional<QString>& token) {
        if (token) {
            // Removing an item that does not exist is no failure, so clearing the vault twice
            // works.
            if (secrets::system().write(item, token->toUtf8()) != secrets::Status::success)
                keychainFailure();
        } else if (secrets::system().remove(item) == secrets::Status::failed) {
            keychainFailure();
        }
    };
    return vault;
}

const AccountTokenVault& AccountTokenVault::keychain()
{
    // Built on the first call and shared from then on; the initialisation of a local static is
    // thread-safe.
    static const AccountTokenVault vault = keychain(QStringLiteral("eu.velmora.zervikon.account-production"));
    return vault;
}

const AccountTokenVault& AccountTokenVault::memberKeychain()
{
    static const AccountTokenVault vault = keychain(QStringLiteral("eu.velmora.zervikon.account-member"));
    return vault;
}

const AccountTokenVault& AccountTokenVault::cloudSyntheticPilotKeychain()
{
    static const AccountTokenVault vault = keychain(QStringLiteral("eu.velmora.zervikon.cloud-synthetic-pilot"));
    return vault;
}

} // namespace zv
