/*
 * Wraps an OpenSSL digest context: the constructor starts it, add feeds it any number of times,
 * and result ends it. Failures throw.
 */
#include "Platform/Crypto/Digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace zv::crypto {

struct Digest::Context {
    EVP_MD_CTX* context = nullptr;
    ~Context() { EVP_MD_CTX_free(context); }
};

// If this throws, the already built member d still frees the context.
Digest::Digest(Algorithm algorithm) : d(std::make_unique<Context>())
{
    d->context = EVP_MD_CTX_new();
    if (!d->context || !EVP_DigestInit_ex(d->context, algorithm == Algorithm::sha256 ? EVP_sha256() : EVP_sha1(), nullptr))
        throw std::runtime_error("digest: cannot initialise");
}

// Defined here, where Context is complete, as unique_ptr needs.
Digest::~Digest() = default;

void Digest::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty() && !EVP_DigestUpdate(d->context, bytes.data(), size_t(bytes.size())))
        throw std::runtime_error("digest: update failed");
}

QByteArray Digest::result()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!EVP_DigestFinal_ex(d->context, out, &n))
        throw std::runtime_error("digest: final failed");
    // n is the length actually written, 20 bytes for SHA-1 and 32 for SHA-256.
    return QByteArray(reinterpret_cast<const char*>(out), int(n));
}

QByteArray Digest::of(Algorithm algorithm, QByteArrayView bytes)
{
    Digest digest(algorithm);
    digest.add(bytes);
    return digest.result();
}

} // namespace zv::crypto
