#pragma once
// The one bearer token of a keychain service: a generic-password item with the account name
// "session". The token is the only account datum that outlives the app; it is read, stored and
// deleted here and nowhere else, and never logged.
#include <QString>

#include <functional>
#include <optional>

namespace zv {

struct AccountTokenVault {
    // The stored token, or none; throws AccountError::keychain.
    std::function<std::optional<QString>()> read;
    // A token replaces the stored one; none deletes it. Throws AccountError::keychain.
    std::function<void(const std::optional<QString>&)> write;

    static constexpr char accountName[] = "session";

    // The owner issuer's token (the primary broker's in a plain build).
    static const AccountTokenVault& keychain();
    // The member issuer's token, except in the cloud pilot bundle.
    static const AccountTokenVault& memberKeychain();
    // The member issuer's token in the cloud pilot bundle.
    static const AccountTokenVault& cloudSyntheticPilotKeychain();

    // A vault over the system keychain's item of `service` (platform keychain layer).
    static AccountTokenVault keychain(const QString& service);
};

} // namespace zv
