#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

typedef struct evp_pkey_st EVP_PKEY;

namespace veyra::sandbox {

// The sandbox's App Store Connect key: a P-256 key pair made from the seed, so the same
// seed gives the same ".p8" file.
class Es256Key {
public:
    explicit Es256Key(std::uint64_t seed);
    ~Es256Key();
    Es256Key(const Es256Key&) = delete;
    Es256Key& operator=(const Es256Key&) = delete;

    // The private key as Apple hands it out: PKCS#8 PEM ("-----BEGIN PRIVATE KEY-----").
    QByteArray p8() const;
    // Checks an ES256 signature given the JOSE way (raw r||s, 64 bytes) over `message`.
    bool verify(const QByteArray& message, const QByteArray& rawSignature) const;

private:
    EVP_PKEY* key_ = nullptr;
};

// Why a bearer token was refused, or empty when it is good.
struct JwtCheck {
    QString problem;
    bool ok() const { return problem.isEmpty(); }
};

// Checks an App Store Connect token: ES256 header with the key id, the signature, and
// the claims (issuer, audience, an expiry in the future and at most 20 minutes away).
JwtCheck checkAscToken(const QByteArray& token, const Es256Key& key, const QString& keyId,
                       const QString& issuer, std::int64_t nowSeconds);

} // namespace veyra::sandbox
