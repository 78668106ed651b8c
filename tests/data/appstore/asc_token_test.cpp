#include "data/appstore/asc_token.h"
#include "data/http/failure.h"
#include "l10n.h"

#include <QRegularExpression>
#include <QTest>
#include <boost/json.hpp>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

using namespace veyra;

namespace {

// RFC 6979 A.2.5: the P-256 key of the published vectors.
const QByteArray rfcScalar = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";
const QByteArray rfcUx = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6";
const QByteArray rfcUy = "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";

const char certificatePem[] = R"(-----BEGIN CERTIFICATE-----
MIIBczCCARmgAwIBAgIUK4Cq161klBJZDD5djuepYO/P+bAwCgYIKoZIzj0EAwIw
DzENMAsGA1UEAwwEdGVzdDAeFw0yNjEyMTYyMjI3NDdaFw0zNjEyMTMyMjI3NDda
MA8xDTALBgNVBAMMBHRlc3QwWTATBgcqhkjOPQIBBggqhkjOPQMBBwNCAATcAEkV
shgwWQne/Iu3kzMmSJldXaSZbMyEZRiFT2m+UNjWgqYbRsBrk0t4vAWEGwdJRq+A
N2sm/vhNeud2kqp2o1MwUTAdBgNVHQ4EFgQUWdC2rEu1xvBTzakVMDGdfUVwFSUw
HwYDVR0jBBgwFoAUWdC2rEu1xvBTzakVMDGdfUVwFSUwDwYDVR0TAQH/BAUwAwEB
/zAKBggqhkjOPQQDAgNIADBFAiEA4jpxVX0oibHZkUQtmBf7G3pJxOHhEUksUwMY
PCqPDFwCICZFRMgsHOndjJD2H7QanQxKOM7kBBbK5AgzKzD+4TAf
-----END CERTIFICATE-----
)";

const char rsaKeyPem[] = R"(-----BEGIN PRIVATE KEY-----
MIIBVQIBADANBgkqhkiG9w0BAQEFAASCAT8wggE7AgEAAkEA5e7DOSudNsf65gWt
gusBLsdM4GTUfG509+ltEyejtR/8LWrvJV70cdiCkzQT9XBhk7tW6HZm5BJPDeOY
45LaswIDAQABAkBXsm07TOs1jaigOuIm4MMeuF0V6N8yZl6uf5VejOvflI5IoVPe
fUqENzpJjTH3fVIjp4Ko2xyviz7j9MF1t+FhAiEA+vdENQLSfTU2eW7bmk1iGwLd
H7Sxzi4hxDYrTWLEhiUCIQDqi30UWF3q3rhBQhe2R6szq5ov/QS7/yXGISK2J5up
9wIhAN+xbHNPy6xctOxyGn2jwfFPkSdEmUOsrN5GZjx477CdAiEAzxd+x1oHAvzI
YAaFfVLmnWbla33SklQE/F4BkiiCz50CIF+i4O55eBAvIaIhtD+3oc2AQpNX/fS7
As4jETqdorlv
-----END PRIVATE KEY-----
)";

const QString notPem = QStringLiteral("Couldn't read the .p8 file (not PEM).");
const QString notKey = QStringLiteral("The .p8 file doesn't look like an App Store Connect API key.");

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// PKCS#8 around a SEC1 key holding `scalar` as its private key octets, the way Apple's
// ".p8" files are laid out (without the optional public key).
QByteArray pkcs8Der(const QByteArray& scalar) {
    const QByteArray algorithm = QByteArray::fromHex("301306072a8648ce3d020106082a8648ce3d030107");
    const QByteArray ec = QByteArray::fromHex("020101") + char(0x04) + char(scalar.size()) + scalar;
    const QByteArray ecSeq = char(0x30) + QByteArray(1, char(ec.size())) + ec;
    const QByteArray octets = char(0x04) + QByteArray(1, char(ecSeq.size())) + ecSeq;
    const QByteArray body = QByteArray::fromHex("020100") + algorithm + octets;
    return char(0x30) + QByteArray(1, char(body.size())) + body;
}

QString pem(const QByteArray& der, const char* eol = "\n") {
    const QByteArray b64 = der.toBase64();
    QString out = QStringLiteral("-----BEGIN PRIVATE KEY-----") + eol;
    for (qsizetype i = 0; i < b64.size(); i += 64)
        out += QString::fromLatin1(b64.mid(i, 64)) + eol;
    return out + QStringLiteral("-----END PRIVATE KEY-----") + eol;
}

// The public point of a scalar, computed by OpenSSL, as an EVP key for its verifier.
Pkey publicKey(const QByteArray& scalar) {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    EC_POINT* point = EC_POINT_new(group);
    BIGNUM* x =
        BN_bin2bn(reinterpret_cast<const unsigned char*>(scalar.constData()), int(scalar.size()), nullptr);
    EC_POINT_mul(group, point, x, nullptr, nullptr, nullptr);
    unsigned char buf[65];
    const size_t len =
        EC_POINT_point2oct(group, point, POINT_CONVERSION_UNCOMPRESSED, buf, sizeof buf, nullptr);
    BN_free(x);
    EC_POINT_free(point);
    EC_GROUP_free(group);

    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, buf, len);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return Pkey(key);
}

QByteArray publicPointHex(const Pkey& key) {
    unsigned char buf[65];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, buf, sizeof buf, &len);
    return QByteArray(reinterpret_cast<const char*>(buf), qsizetype(len)).toHex().toUpper();
}

// OpenSSL's own verdict on a raw r||s signature of `message`.
bool verifies(const Pkey& key, const QByteArray& message, const QByteArray& rs) {
    if (rs.size() != 64) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(rs.constData()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int derLen = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key.get());
    const int rc =
        EVP_DigestVerify(ctx, der, size_t(derLen),
                         reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    return rc == 1;
}

QByteArray fromB64url(const QString& part) {
    return QByteArray::fromBase64(part.toLatin1(),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString messageOf(const QString& p8) {
    try {
        parseP8(p8);
    } catch (const FormatError& e) {
        return e.text();
    }
    return {};
}

} // namespace

class AscTokenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { L10n::setLang(AppLang::en); }

    void rfc6979Vectors_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("r");
        QTest::addColumn<QByteArray>("s");
        QTest::newRow("sample")
            << QByteArray("sample")
            << QByteArray("EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716")
            << QByteArray("F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
        QTest::newRow("test")
            << QByteArray("test")
            << QByteArray("F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367")
            << QByteArray("019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083");
    }

    void rfc6979Vectors() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, r);
        QFETCH(QByteArray, s);
        // The key goes through the same reader as a user's file.
        const EcPrivateKey key = parseP8(pem(pkcs8Der(QByteArray::fromHex(rfcScalar))));
        QCOMPARE(key.scalar.toHex(), rfcScalar);
        const QByteArray sig = es256Sign(key, message);
        QCOMPARE(sig.left(32).toHex().toUpper(), r);
        QCOMPARE(sig.mid(32).toHex().toUpper(), s);
        // Guards the helper that the other checks rely on.
        const Pkey pub = publicKey(QByteArray::fromHex(rfcScalar));
        QCOMPARE(publicPointHex(pub), "04" + rfcUx + rfcUy);
        QVERIFY(verifies(pub, message, sig));
    }

    void helpers() {
        QCOMPARE(_toBigInt({}).toHex(), QByteArray("0"));
        QCOMPARE(_toBigInt(QByteArray::fromHex("0001ff")).toHex(), QByteArray("01FF"));
        QCOMPARE(_fixed32(_toBigInt(QByteArray::fromHex("01ff"))),
                 QByteArray(30, '\0') + QByteArray::fromHex("01ff"));
        // Only the low 256 bits survive.
        const QByteArray wide = QByteArray::fromHex("ab") + QByteArray(32, '\x11');
        QCOMPARE(_fixed32(_toBigInt(wide)), QByteArray(32, '\x11'));
        QCOMPARE(_b64url(QByteArray::fromHex("fbff")), QByteArray("-_8"));
        QCOMPARE(_b64url(""), QByteArray(""));
    }

    void tokenLayout() {
        const QByteArray scalar = QByteArray::fromHex(rfcScalar);
        const QString p8 = pem(pkcs8Der(scalar));
        const DateTime now = DateTime::fromMicros(1767225600LL * 1000000, true);
        const QString token = ascToken(QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                                       QStringLiteral("2X9R4HXF34"), p8, now);

        const QStringList parts = token.split(QLatin1Char('.'));
        QCOMPARE(parts.size(), 3);
        QCOMPARE(fromB64url(parts[0]), QByteArray(R"({"alg":"ES256","kid":"2X9R4HXF34","typ":"JWT"})"));
        QCOMPARE(
            fromB64url(parts[1]),
            QByteArray(R"({"iss":"69a6de70-03db-47e3-e053-5b8c7c11a4d1","iat":1767225600,"exp":1767226740,)"
                       R"("aud":"appstoreconnect-v1"})"));
        QCOMPARE(parts[2].size(), 86);
        QVERIFY(!token.contains(QLatin1Char('=')) && !token.contains(QLatin1Char('+')) &&
                !token.contains(QLatin1Char('/')));
        QVERIFY(verifies(publicKey(scalar), (parts[0] + QLatin1Char('.') + parts[1]).toLatin1(),
                         fromB64url(parts[2])));

        // Deterministic per second; a fraction of a second changes nothing.
        QCOMPARE(ascToken(QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                          QStringLiteral("2X9R4HXF34"), p8, now.addMicros(999999)),
                 token);
        const QString next = ascToken(QStringLiteral("69a6de70-03db-47e3-e053-5b8c7c11a4d1"),
                                      QStringLiteral("2X9R4HXF34"), p8, now.addSecs(1));
        QVERIFY(next != token);
        const auto claims =
            boost::json::parse(fromB64url(next.split(QLatin1Char('.'))[1]).toStdString()).as_object();
        QCOMPARE(claims.at("iat").as_int64(), 1767225601);
        QCOMPARE(claims.at("exp").as_int64() - claims.at("iat").as_int64(), 1140);
    }

    void tokenWithDefaultClock() {
        const QByteArray scalar = QByteArray::fromHex(rfcScalar);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const QString token = ascToken(QStringLiteral("i"), QStringLiteral("k"), pem(pkcs8Der(scalar)));
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        const auto claims =
            boost::json::parse(fromB64url(token.split(QLatin1Char('.'))[1]).toStdString()).as_object();
        QVERIFY(claims.at("iat").as_int64() >= before && claims.at("iat").as_int64() <= after);
    }

    // Random keys from OpenSSL, also ones whose scalar starts with a zero byte, written both
    // as 32 padded bytes and as the 31 significant ones: every token verifies.
    void tokensVerify_data() {
        QTest::addColumn<QByteArray>("scalar");
        QTest::addColumn<bool>("trimLeadingZero");
        QByteArray zeroLed;
        for (int i = 0; i < 3 || zeroLed.isEmpty(); ++i) {
            EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
            BIGNUM* priv = nullptr;
            EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &priv);
            QByteArray bytes(32, '\0');
            BN_bn2binpad(priv, reinterpret_cast<unsigned char*>(bytes.data()), 32);
            BN_clear_free(priv);
            EVP_PKEY_free(key);
            if (bytes[0] == '\0' && zeroLed.isEmpty()) zeroLed = bytes;
            if (i < 3) QTest::addRow("random %d", i) << bytes << false;
            QVERIFY(i < 5000);
        }
        QTest::newRow("leading zero, padded") << zeroLed << false;
        QTest::newRow("leading zero, 31 bytes") << zeroLed << true;
    }

    void tokensVerify() {
        QFETCH(QByteArray, scalar);
        QFETCH(bool, trimLeadingZero);
        const QByteArray stored = trimLeadingZero ? scalar.mid(1) : scalar;
        const Pkey pub = publicKey(scalar);
        for (int second = 0; second < 4; ++second) {
            const QString token =
                ascToken(QStringLiteral("issuer"), QStringLiteral("KEY"), pem(pkcs8Der(stored)),
                         DateTime::fromMicros((1700000000LL + second * 7) * 1000000));
            const int dot = token.lastIndexOf(QLatin1Char('.'));
            QCOMPARE(token.size() - dot - 1, 86);
            QVERIFY(verifies(pub, token.left(dot).toLatin1(), fromB64url(token.mid(dot + 1))));
        }
    }

    void parseP8Texts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: parses to the RFC key

        const QByteArray der = pkcs8Der(QByteArray::fromHex(rfcScalar));
        const QString clean = pem(der);
        QString blanks = pem(der, "\r\n");
        blanks.insert(blanks.indexOf(QLatin1Char('\n')) + 1, QStringLiteral("\r\n  \t\r\n"));
        blanks.insert(blanks.indexOf(QLatin1Char('\n')) + 10, QStringLiteral("  "));
        QTest::newRow("clean") << clean << QString();
        QTest::newRow("windows line ends, blanks")
            << QStringLiteral("\r\n") + blanks + QStringLiteral("\r\n\r\n") << QString();
        QTest::newRow("byte order mark, no-break space")
            << QChar(0xFEFF) + QString(clean).replace(QLatin1Char('\n'), QChar(0x00A0)) << QString();
        QTest::newRow("bare base64") << QString::fromLatin1(der.toBase64()) << QString();
        QTest::newRow("EC armour") << QString(clean).replace(QStringLiteral("PRIVATE KEY"),
                                                             QStringLiteral("EC PRIVATE KEY"))
                                   << QString();
        // The file is PEM; what its lines hold is not a key.
        QTest::newRow("PEM lines around no key")
            << QStringLiteral("-----BEGIN PRIVATE KEY-----\nnot a key!\n-----END PRIVATE KEY-----") << notKey;
        QTest::newRow("missing padding") << QString::fromLatin1(der.toBase64()).chopped(2) << notPem;
        QTest::newRow("non-Latin text") << QStringLiteral("anahtarı") << notPem;
        QTest::newRow("lower-case armour stays") << QStringLiteral("-----begin key-----\n") + clean << notPem;
        QTest::newRow("certificate") << QString::fromLatin1(certificatePem) << notKey;
        QTest::newRow("RSA key") << QString::fromLatin1(rsaKeyPem) << notKey;
        QTest::newRow("empty file") << QString() << notKey;
        QTest::newRow("armour only") << QStringLiteral(
                                            "-----BEGIN PRIVATE KEY-----\n-----END PRIVATE KEY-----\n")
                                     << notKey;
        QTest::newRow("truncated") << QString::fromLatin1(der.left(der.size() - 3).toBase64()) << notKey;
        QTest::newRow("huge length") << QString::fromLatin1(
                                            QByteArray::fromHex("3084ffffffff0201").toBase64())
                                     << notKey;
    }

    void parseP8Texts() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(messageOf(text), message);
        if (message.isEmpty()) QCOMPARE(parseP8(text).scalar.toHex(), rfcScalar);
    }

    void messagesFollowTheLanguage() {
        L10n::setLang(AppLang::tr);
        QCOMPARE(messageOf(QStringLiteral("?")), QStringLiteral(".p8 dosyası okunamadı (PEM değil)."));
        QCOMPARE(messageOf(QString()),
                 QStringLiteral(".p8 dosyası App Store Connect API anahtarı gibi görünmüyor."));
        L10n::setLang(AppLang::en);
    }
};

QTEST_GUILESS_MAIN(AscTokenTest)
#include "asc_token_test.moc"
