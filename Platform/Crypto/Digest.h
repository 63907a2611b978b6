#pragma once
// Streaming SHA-256 and SHA-1 over OpenSSL's libcrypto, which uses the processor's SHA
// instructions where it has them (several times the speed of a portable implementation).
#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace zv::crypto {

class Digest {
public:
    enum class Algorithm { sha1, sha256 };
    explicit Digest(Algorithm algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void add(QByteArrayView bytes);
    // The digest of everything added (raw bytes); the object is spent afterwards.
    QByteArray result();

    static QByteArray of(Algorithm algorithm, QByteArrayView bytes);

    struct Context;

private:
    std::unique_ptr<Context> d;
};

} // namespace zv::crypto
