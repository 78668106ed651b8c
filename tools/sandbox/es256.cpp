/*
 * Builds a P-256 key pair from a 64-bit seed, exports it as PEM and checks ES256 JSON Web Tokens
 * against it. The Es256Key constructor derives the private scalar, computes the public point and
 * assembles an EVP_PKEY with OpenSSL's parameter builder. verify rebuilds a DER signature from raw
 * r||s bytes before OpenSSL checks it. checkAscToken splits a token, decodes header and claims as
 * JSON, and returns a JwtCheck carrying the first failed rule's message, or a default JwtCheck
 * when all pass.
 */
#include "sandbox/es256.h"

#include <QList>
#include <boost/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <stdexcept>

namespace veyra::sandbox {

namespace {

// Adapts an OpenSSL free function to unique_ptr, so the handles below are released when they leave
// scope, including when check throws.
template <typename T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using SigPtr = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// Turns any failed OpenSSL step into a runtime_error carrying a short label.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

} // namespace

// SHA-256 is deterministic, so the same seed produces the same key pair on every run.
Es256Key::Es256Key(std::uint64_t seed) {
    GroupPtr group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    check(bool(group), "P-256");
    // Scalar = SHA-256 of the seed and a label, reduced into [1, n-1].
    unsigned char digest[SHA256_DIGEST_LENGTH];
    const QByteArray material = "veyra-sandbox-asc-key:" + QByteArray::number(qulonglong(seed));
    SHA256(reinterpret_cast<const unsigned char*>(material.constData()), size_t(material.size()), digest);
    BnPtr priv(BN_bin2bn(digest, sizeof digest, nullptr));
    BnPtr order(BN_new());
    BN_CTX* bnctx = BN_CTX_new();
    check(priv && order && bnctx && EC_GROUP_get_order(group.get(), order.get(), bnctx), "order");
    BnPtr orderLess(BN_dup(order.get()));
    // Reducing mod n-1 and then adding 1 puts the scalar in 1..n-1, never zero; a digest equal to
    // n-1 becomes 0 and then 1.
    check(BN_sub_word(orderLess.get(), 1) && BN_mod(priv.get(), priv.get(), orderLess.get(), bnctx) &&
              BN_add_word(priv.get(), 1),
          "scalar");
    PointPtr pub(EC_POINT_new(group.get()));
    check(pub && EC_POINT_mul(group.get(), pub.get(), priv.get(), nullptr, nullptr, bnctx), "public point");
    // The uncompressed form is a 0x04 prefix plus 32-byte x and y, 65 bytes in all; any other
    // length is rejected below.
    unsigned char pubBytes[65];
    const size_t pubLen = EC_POINT_point2oct(group.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, pubBytes,
                                             sizeof pubBytes, bnctx);
    BN_CTX_free(bnctx);
    check(pubLen == 65, "public octets");

    BldPtr bld(OSSL_PARAM_BLD_new());
    // The private scalar and the public point are passed together as a key pair, so key_ serves
    // both p8 and verify.
    check(bld && OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) &&
              OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get()) &&
              OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, pubBytes, pubLen),
          "params");
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    check(params && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
              EVP_PKEY_fromdata(ctx.get(), &key_, EVP_PKEY_KEYPAIR, params.get()) == 1,
          "key");
}

Es256Key::~Es256Key() {
    EVP_PKEY_free(key_);
}

// The private key goes out as unencrypted PEM into a memory BIO; the QByteArray copies the bytes,
// because the BIO's buffer is freed along with bio.
QByteArray Es256Key::p8() const {
    BioPtr bio(BIO_new(BIO_s_mem()));
    check(bio && PEM_write_bio_PrivateKey(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, qsizetype(size));
}

bool Es256Key::verify(const QByteArray& message, const QByteArray& raw) const {
    // JOSE fixes a P-256 signature at 64 bytes, a 32-byte r followed by a 32-byte s; other lengths
    // fail before any OpenSSL call.
    if (raw.size() != 64) return false;
    // JOSE carries r||s; OpenSSL verifies the DER form.
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    SigPtr sig(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes, 32, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + 32, 32, nullptr);
    // On success ECDSA_SIG_set0 takes ownership of r and s, so sig frees them; on failure they are
    // still ours and are freed here.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char* der = nullptr;
    // With der null, i2d_ECDSA_SIG allocates the buffer itself, and OPENSSL_free releases it after
    // verification.
    const int derLen = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLen <= 0) return false;
    MdCtxPtr md(EVP_MD_CTX_new());
    // EVP_DigestVerify hashes the message with SHA-256 itself, so the caller passes the signing
    // input, not a digest.
    const bool ok = md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, key_) == 1 &&
                    EVP_DigestVerify(md.get(), der, size_t(derLen),
                                     reinterpret_cast<const unsigned char*>(message.constData()),
                                     size_t(message.size())) == 1;
    OPENSSL_free(der);
    return ok;
}

// Rules are checked in order and the first failure returns. The signature is checked before any
// claim, and now is in the same seconds as exp and iat.
JwtCheck checkAscToken(const QByteArray& token, const Es256Key& key, const QString& keyId,
                       const QString& issuer, std::int64_t now) {
    namespace json = boost::json;
    const QList<QByteArray> parts = token.split('.');
    // Exactly two dots are required; empty segments pass this test but fail to decode as JSON
    // below.
    if (parts.size() != 3) return {QStringLiteral("not a JWT")};
    const auto decodePart = [](const QByteArray& part) -> std::optional<json::object> {
        const auto decoded = QByteArray::fromBase64Encoding(
            part, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return std::nullopt;
        boost::system::error_code ec;
        json::value v =
            json::parse(json::string_view(decoded.decoded.constData(), size_t(decoded.decoded.size())), ec);
        if (ec || !v.is_object()) return std::nullopt;
        return std::move(v.as_object());
    };
    const auto text = [](const json::object& o, const char* k) -> QString {
        // Missing or non-string fields become an empty QString and then fail against any non-empty
        // expected value.
        const auto* v = o.if_contains(k);
        return v && v->is_string()
                   ? QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()))
                   : QString();
    };
    const auto integer = [](const json::object& o, const char* k) -> std::optional<std::int64_t> {
        const auto* v = o.if_contains(k);
        if (v && v->is_int64()) return v->get_int64();
        // Unsigned values above the int64 maximum come out negative after the cast, so such an exp
        // is reported as expired.
        if (v && v->is_uint64()) return std::int64_t(v->get_uint64());
        return std::nullopt;
    };
    const auto header = decodePart(parts[0]);
    const auto claims = decodePart(parts[1]);
    if (!header || !claims) return {QStringLiteral("header or claims are not base64url JSON")};
    if (text(*header, "alg") != QLatin1String("ES256")) return {QStringLiteral("alg is not ES256")};
    if (text(*header, "kid") != keyId) return {QStringLiteral("unknown key id")};
    const auto signature = QByteArray::fromBase64Encoding(
        parts[2], QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    // The signing input is the received encoded segments joined by a dot, not re-encoded JSON, so
    // the bytes match what was signed.
    if (!signature || !key.verify(parts[0] + QByteArrayLiteral(".") + parts[1], signature.decoded))
        return {QStringLiteral("bad signature")};
    if (text(*claims, "iss") != issuer) return {QStringLiteral("unknown issuer")};
    if (text(*claims, "aud") != QLatin1String("appstoreconnect-v1"))
        return {QStringLiteral("wrong audience")};
    const auto exp = integer(*claims, "exp");
    const auto iat = integer(*claims, "iat");
    if (!exp) return {QStringLiteral("no exp")};
    if (*exp <= now) return {QStringLiteral("expired")};
    // exp must be after now and at most 1200 seconds ahead: with now 1000, exp 2200 passes and
    // 2201 fails.
    if (*exp - now > 20 * 60) return {QStringLiteral("exp more than 20 minutes ahead")};
    // iat is optional and may run up to 60 seconds ahead of now.
    if (iat && *iat > now + 60) return {QStringLiteral("issued in the future")};
    return {};
}

} // namespace veyra::sandbox
