#pragma once
// Ed25519 signatures (libsodium): checking a detached signature of a buffer or of a file, and
// signing and key pairs for the tools and tests that make signed feeds.
#include <QByteArray>
#include <QString>

namespace zv::ed25519 {

constexpr int publicKeyBytes = 32;
constexpr int secretKeyBytes = 64;
constexpr int signatureBytes = 64;

// Whether `signature` (64 bytes) is the signature of `message` under `publicKey` (32 bytes).
// Wrong sizes are no signature.
bool verify(const QByteArray& message, const QByteArray& signature, const QByteArray& publicKey);
// The same over a file's bytes, read in pieces; false when the file cannot be read.
bool verifyFile(const QString& path, const QByteArray& signature, const QByteArray& publicKey);

struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};
KeyPair generateKeyPair();
QByteArray sign(const QByteArray& message, const QByteArray& secretKey);

} // namespace zv::ed25519
