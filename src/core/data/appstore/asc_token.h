#pragma once

#include "data/model/date_time.h"

#include <QByteArray>
#include <QString>
#include <openssl/bn.h>
#include <optional>

namespace veyra {

struct AscCredentials;

// An owned, copyable OpenSSL big integer; never negative here.
class BigNum {
public:
    BigNum();
    explicit BigNum(BIGNUM* owned) : bn_(owned) {}
    BigNum(const BigNum& other);
    BigNum(BigNum&& other) noexcept : bn_(other.bn_) { other.bn_ = nullptr; }
    BigNum& operator=(BigNum other) noexcept;
    ~BigNum();

    const BIGNUM* get() const { return bn_; }
    BIGNUM* get() { return bn_; }
    bool operator==(const BigNum& other) const;
    // Upper-case hex without leading zeros ("0" for zero).
    QByteArray toHex() const;

private:
    BIGNUM* bn_;
};

// The secret scalar of an App Store Connect key; the curve is always P-256.
struct EcPrivateKey {
    BigNum scalar;
};

// Reads the private scalar from the text of a ".p8" file (PKCS#8 around SEC1).
// Throws FormatError with a text for the user when the text is no such key.
EcPrivateKey parseP8(const QString& p8);

// The ES256 bearer token for App Store Connect, issued at `now` (default: the current
// time), valid for 19 minutes. Parses the key on every call; callers cache the token.
QString ascToken(const AscCredentials& credentials, std::optional<DateTime> now = std::nullopt);
// The same from the parts of the credentials.
QString ascToken(const QString& issuer, const QString& keyId, const QString& p8,
                 std::optional<DateTime> now = std::nullopt);

// ECDSA over P-256 with SHA-256 of `message`, nonce per RFC 6979: r then s, 32 bytes each.
QByteArray es256Sign(const EcPrivateKey& key, const QByteArray& message);

// Helpers of the token, exposed for tests.
BigNum _toBigInt(const QByteArray& bigEndian);
QByteArray _fixed32(const BigNum& value);
QByteArray _b64url(const QByteArray& bytes);

} // namespace veyra
