/*
 * Creates and checks detached Ed25519 signatures with libsodium, over bytes in memory or a whole
 * file. Each public function makes sure the library is initialised before calling it. Verification
 * reports wrong sizes and unreadable files as false, while signing throws on a key of the wrong
 * size.
 */
#include "Platform/Crypto/Ed25519.h"

#include <QFile>

#include <sodium.h>

#include <stdexcept>

namespace zv::ed25519 {

namespace {

void initialiseSodium()
{
    // Runs once, even when several threads arrive together. sodium_init returns 1 if the library
    // was already initialised, so only a negative value is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

// libsodium takes the signature and key as bare pointers without lengths, so a shorter array would
// be read past its end.
bool sizesFit(const QByteArray& signature, const QByteArray& publicKey)
{
    return signature.size() == signatureBytes && publicKey.size() == publicKeyBytes;
}

} // namespace

bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!sizesFit(signature, publicKey))
        return false;
    initialiseSodium();
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData()))
           == 0;
}

bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey)
{
    if (!sizesFit(signature, publicKey))
        return false;
    initialiseSodium();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // Mapped, not read: an archive of many megabytes is never copied into memory.
    const uchar* bytes = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !bytes)
        return false;
    // Gives the call a valid address for an empty file; with length 0 the byte is not part of the
    // message.
    static const unsigned char empty = 0;
    // The result is stored first because the mapping must last until the check is done.
    const bool valid = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                                   bytes ? bytes : &empty, quint64(size),
                                                   reinterpret_cast<const unsigned char*>(publicKey.constData()))
                       == 0;
    if (bytes)
        file.unmap(const_cast<uchar*>(bytes));
    return valid;
}

KeyPair generateKeyPair()
{
    initialiseSodium();
    KeyPair pair{QByteArray(publicKeyBytes, Qt::Uninitialized), QByteArray(secretKeyBytes, Qt::Uninitialized)};
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                        reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray sign(const QByteArray& message, const QByteArray& secretKey)
{
    if (secretKey.size() != secretKeyBytes)
        throw std::invalid_argument("an Ed25519 secret key has 64 bytes");
    initialiseSodium();
    QByteArray signature(signatureBytes, Qt::Uninitialized);
    // The length output is null because a detached signature always fills signatureBytes.
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.constData()), quint64(message.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

} // namespace zv::ed25519
