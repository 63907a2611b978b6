#pragma once
// Secrets in the user's keychain: generic password items named by a service and an account. The
// system keychain is the desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain,
// never a plaintext file in its place. Calls block until the keychain has answered (an unlock
// prompt included); they may come from any thread.
#include <QByteArray>
#include <QString>

namespace zv::keychain {

enum class Status {
    success,
    itemNotFound, // no item with this service and account
    failed,       // no keychain, access refused, or another failure
};

struct Item {
    QString service;
    QString account;
};

class Backend {
public:
    virtual ~Backend() = default;
    // The item's data into `data`; itemNotFound when there is none.
    virtual Status read(const Item& item, QByteArray& data) = 0;
    // Stores `data` as the item's, replacing what it held.
    virtual Status write(const Item& item, const QByteArray& data) = 0;
    // Removes the item; itemNotFound when there was none.
    virtual Status remove(const Item& item) = 0;
};

// The desktop's Secret Service, made on first use.
Backend& system();
// Replaces what system() returns (tests); nullptr restores the Secret Service.
void setSystemForTesting(Backend* backend);

} // namespace zv::keychain
