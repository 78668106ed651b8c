#include "data/appstore/asc_token.h"

#include "data/http/failure.h"
#include "data/store/settings.h"
#include "l10n.h"

#include <QRegularExpression>
#include <boost/json.hpp>
#include <cmath>
#include <memory>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/sha.h>
#include <stdexcept>
#include <vector>

namespace veyra {

namespace {

QString notPemText() {
    return t(".p8 dosyası okunamadı (PEM değil).", "Couldn't read the .p8 file (not PEM).");
}

QString notKeyText() {
    return t(".p8 dosyası App Store Connect API anahtarı gibi görünmüyor.",
             "The .p8 file doesn't look like an App Store Connect API key.");
}

// A failure inside OpenSSL is a bug or an exhausted process, never bad input.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

struct BnCtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct GroupFree {
    void operator()(EC_GROUP* g) const { EC_GROUP_free(g); }
};
struct PointFree {
    void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};

// Standard base64 with padding (RFC 4648 §4); nullopt for anything else.
std::optional<QByteArray> decodeBase64Strict(const QByteArray& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        int v[4];
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                // Padding only in the last two places of the last group.
                if (!last || j < 2) return std::nullopt;
                ++pad;
                v[j] = 0;
            } else {
                if (pad > 0) return std::nullopt;
                v[j] = value(c);
                if (v[j] < 0) return std::nullopt;
            }
        }
        const quint32 n =
            (quint32(v[0]) << 18) | (quint32(v[1]) << 12) | (quint32(v[2]) << 6) | quint32(v[3]);
        out.append(char(n >> 16));
        if (pad < 2) out.append(char((n >> 8) & 0xff));
        if (pad < 1) out.append(char(n & 0xff));
    }
    return out;
}

// Minimal DER reading: just enough to find the scalar inside PKCS#8 / SEC1.
struct DerError {};

struct Tlv {
    unsigned tag = 0; // the identifier octet (low tag numbers only)
    QByteArray contents;
    qsizetype size = 0; // bytes used, header included
};

Tlv readTlv(const QByteArray& bytes, qsizetype pos) {
    const qsizetype n = bytes.size();
    if (pos >= n) throw DerError{};
    Tlv tlv;
    tlv.tag = quint8(bytes[pos]);
    qsizetype p = pos + 1;
    if ((tlv.tag & 0x1f) == 0x1f) throw DerError{}; // high tag numbers never occur in these keys
    if (p >= n) throw DerError{};
    const quint8 first = quint8(bytes[p++]);
    quint64 length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7f;
        if (count == 0 || count > 4) throw DerError{}; // indefinite or absurd
        for (int i = 0; i < count; ++i) {
            if (p >= n) throw DerError{};
            length = (length << 8) | quint8(bytes[p++]);
        }
    }
    if (length > quint64(n - p)) throw DerError{};
    tlv.contents = bytes.mid(p, qsizetype(length));
    tlv.size = p + qsizetype(length) - pos;
    return tlv;
}

std::vector<Tlv> sequenceElements(const Tlv& tlv) {
    if (tlv.tag != 0x30) throw DerError{};
    std::vector<Tlv> out;
    qsizetype pos = 0;
    while (pos < tlv.contents.size()) {
        Tlv e = readTlv(tlv.contents, pos);
        pos += e.size;
        out.push_back(std::move(e));
    }
    return out;
}

QByteArray scalarBytes(const QByteArray& der) {
    const std::vector<Tlv> outer = sequenceElements(readTlv(der, 0));
    if (outer.size() < 3 || outer[2].tag != 0x04) throw DerError{};
    const std::vector<Tlv> inner = sequenceElements(readTlv(outer[2].contents, 0));
    if (inner.size() < 2 || inner[1].tag != 0x04) throw DerError{};
    return inner[1].contents;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    QByteArray out(32, '\0');
    unsigned int len = 0;
    check(HMAC(EVP_sha256(), key.constData(), int(key.size()),
               reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
               reinterpret_cast<unsigned char*>(out.data()), &len) != nullptr &&
              len == 32,
          "HMAC");
    return out;
}

struct Curve {
    std::unique_ptr<EC_GROUP, GroupFree> group;
    BigNum order;
};

Curve p256() {
    Curve c;
    c.group.reset(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    check(c.group != nullptr, "P-256");
    check(EC_GROUP_get_order(c.group.get(), c.order.get(), nullptr) == 1, "order");
    return c;
}

// int2octets of RFC 6979 for a 256-bit order.
QByteArray int2octets(const BigNum& v) {
    return _fixed32(v);
}

// bits2int for a 256-bit digest and a 256-bit order is the plain big-endian number.
BigNum bits2int(const QByteArray& bits) {
    return _toBigInt(bits);
}

} // namespace

BigNum::BigNum() : bn_(BN_new()) {
    check(bn_ != nullptr, "BN_new");
}

BigNum::BigNum(const BigNum& other) : bn_(BN_dup(other.bn_)) {
    check(bn_ != nullptr, "BN_dup");
}

BigNum& BigNum::operator=(BigNum other) noexcept {
    std::swap(bn_, other.bn_);
    return *this;
}

BigNum::~BigNum() {
    BN_clear_free(bn_);
}

bool BigNum::operator==(const BigNum& other) const {
    return BN_cmp(bn_, other.bn_) == 0;
}

QByteArray BigNum::toHex() const {
    char* hex = BN_bn2hex(bn_);
    check(hex != nullptr, "BN_bn2hex");
    QByteArray out(hex);
    OPENSSL_free(hex);
    return out;
}

BigNum _toBigInt(const QByteArray& bigEndian) {
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(bigEndian.constData()),
                           int(bigEndian.size()), nullptr);
    check(bn != nullptr, "BN_bin2bn");
    return BigNum(bn);
}

QByteArray _fixed32(const BigNum& value) {
    const int bytes = BN_num_bytes(value.get());
    QByteArray full(std::max(bytes, 32), '\0');
    check(BN_bn2binpad(value.get(), reinterpret_cast<unsigned char*>(full.data()), int(full.size())) >= 0,
          "BN_bn2binpad");
    return full.right(32);
}

QByteArray _b64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

EcPrivateKey parseP8(const QString& p8) {
    static const QRegularExpression armour(QStringLiteral("-----[A-Z ]+-----"));
    // Unicode white space, and the byte order mark an editor may put before the armour.
    static const QRegularExpression space(QStringLiteral("[\\s\\x{FEFF}]"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    QString body = p8;
    // PEM lines around something else: the file is PEM, its content is not a key.
    static const QRegularExpression opening(QStringLiteral("^[\\s\\x{FEFF}]*-----BEGIN [A-Z ]+-----"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const bool armoured = body.contains(opening);
    const QString notReadable = armoured ? notKeyText() : notPemText();
    body.remove(armour);
    body.remove(space);
    // Anything outside Latin-1 cannot be base64 anyway; toLatin1 would turn it into "?".
    for (QChar c : body)
        if (c.unicode() > 0x7f) throw FormatError(notReadable);
    const std::optional<QByteArray> der = decodeBase64Strict(body.toLatin1());
    if (!der) throw FormatError(notReadable);
    try {
        return EcPrivateKey{_toBigInt(scalarBytes(*der))};
    } catch (const DerError&) {
        throw FormatError(notKeyText());
    }
}

QByteArray es256Sign(const EcPrivateKey& key, const QByteArray& message) {
    const Curve curve = p256();
    const BIGNUM* n = curve.order.get();
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
    check(ctx != nullptr, "BN_CTX_new");

    // A scalar of n or more names the same key as its remainder.
    BigNum x;
    check(BN_nnmod(x.get(), key.scalar.get(), n, ctx.get()) == 1, "x mod n");
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);

    const QByteArray h1 = sha256(message);
    const BigNum e = bits2int(h1);
    BigNum z2;
    check(BN_nnmod(z2.get(), e.get(), n, ctx.get()) == 1, "h mod n");

    // RFC 6979 §3.2, steps b to h, with HMAC-SHA-256.
    const QByteArray xOctets = int2octets(x);
    const QByteArray hOctets = int2octets(z2);
    QByteArray v(32, '\x01');
    QByteArray k(32, '\x00');
    k = hmacSha256(k, v + '\x00' + xOctets + hOctets);
    v = hmacSha256(k, v);
    k = hmacSha256(k, v + '\x01' + xOctets + hOctets);
    v = hmacSha256(k, v);

    std::unique_ptr<EC_POINT, PointFree> point(EC_POINT_new(curve.group.get()));
    check(point != nullptr, "EC_POINT_new");
    BigNum r, s, kInv, rx, t;
    for (;;) {
        v = hmacSha256(k, v); // qlen == hlen: one block is enough
        BigNum nonce = bits2int(v);
        BN_set_flags(nonce.get(), BN_FLG_CONSTTIME);
        if (!BN_is_zero(nonce.get()) && BN_cmp(nonce.get(), n) < 0) {
            check(EC_POINT_mul(curve.group.get(), point.get(), nonce.get(), nullptr, nullptr, ctx.get()) == 1,
                  "k*G");
            check(EC_POINT_get_affine_coordinates(curve.group.get(), point.get(), rx.get(), nullptr,
                                                  ctx.get()) == 1,
                  "affine");
            check(BN_nnmod(r.get(), rx.get(), n, ctx.get()) == 1, "r");
            if (!BN_is_zero(r.get())) {
                // s = k⁻¹ (e + r·x) mod n
                check(BN_mod_mul(t.get(), r.get(), x.get(), n, ctx.get()) == 1, "r*x");
                check(BN_mod_add(t.get(), t.get(), e.get(), n, ctx.get()) == 1, "e+rx");
                check(BN_mod_inverse(kInv.get(), nonce.get(), n, ctx.get()) != nullptr, "1/k");
                check(BN_mod_mul(s.get(), kInv.get(), t.get(), n, ctx.get()) == 1, "s");
                if (!BN_is_zero(s.get())) break;
            }
        }
        k = hmacSha256(k, v + '\x00');
        v = hmacSha256(k, v);
    }
    return _fixed32(r) + _fixed32(s);
}

QString ascToken(const QString& issuer, const QString& keyId, const QString& p8,
                 std::optional<DateTime> now) {
    // Whole seconds, the fraction dropped.
    const std::int64_t iat = (now ? *now : DateTime::now()).secsSinceEpoch();

    boost::json::object header;
    header["alg"] = "ES256";
    header["kid"] = keyId.toStdString();
    header["typ"] = "JWT";
    boost::json::object claims;
    claims["iss"] = issuer.toStdString();
    claims["iat"] = iat;
    claims["exp"] = iat + 1140;
    claims["aud"] = "appstoreconnect-v1";

    const std::string headerJson = boost::json::serialize(header);
    const std::string claimsJson = boost::json::serialize(claims);
    const QByteArray input =
        _b64url(QByteArray::fromStdString(headerJson)) + '.' + _b64url(QByteArray::fromStdString(claimsJson));
    const EcPrivateKey key = parseP8(p8);
    return QString::fromLatin1(input + '.' + _b64url(es256Sign(key, input)));
}

QString ascToken(const AscCredentials& credentials, std::optional<DateTime> now) {
    return ascToken(credentials.issuer.toQString(), credentials.key.toQString(), credentials.p8.toQString(),
                    now);
}

} // namespace veyra
