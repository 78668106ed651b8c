#include "data/google/auth.h"

#include "data/google/loopback_receiver.h"
#include "l10n.h"
#include "platform/services.h"

#include <QUrl>
#include <boost/json.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace veyra {

namespace {

namespace json = boost::json;

QString qstr(const json::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
json::string jstr(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return json::string(utf8.constData(), size_t(utf8.size()));
}

std::optional<json::value> parseJson(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(utf8.constData(), size_t(utf8.size())), ec);
    if (ec) return std::nullopt;
    return v;
}

QString toText(const json::object& object) {
    return QString::fromStdString(json::serialize(object));
}

QByteArray base64url(const QByteArray& bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Unguessable text from the system's CSPRNG.
QByteArray randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), bytes) != 1)
        throw Failure(t("Rastgele sayı üretilemedi.", "No random numbers could be drawn."));
    return base64url(raw);
}

// PKCE S256: base64url(SHA-256(verifier)).
QByteArray codeChallenge(const QByteArray& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(verifier.constData(), size_t(verifier.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        throw Failure(QStringLiteral("SHA-256"));
    return base64url(QByteArray(reinterpret_cast<const char*>(digest), int(size)));
}

// Google's error code as it may be shown: printable ASCII, short.
QString shownError(const QString& error) {
    QString shown;
    for (const QChar c : error.left(64))
        shown += (c.unicode() >= 0x21 && c.unicode() <= 0x7e) ? c : QChar(u'?');
    return shown;
}

QString damagedFile(const QString& name) {
    return QStringLiteral("\"%1\": ").arg(name) + t("Dosya bozuk.", "The file is damaged.");
}

} // namespace

Auth::Auth(std::shared_ptr<LocalFiles> files, Endpoints endpoints, std::shared_ptr<UrlOpener> urlOpener,
           ClientFactory clientFactory)
    : files_(std::move(files)), endpoints_(std::move(endpoints)), urlOpener_(std::move(urlOpener)),
      clientFactory_(std::move(clientFactory)) {}

OAuthClientId Auth::parseClientJson(const QString& fileText) {
    const auto value = parseJson(fileText);
    if (!value) throw FormatError(t("Dosya JSON değil.", "The file is not JSON."));
    if (!value->is_object())
        throw FormatError(t("Dosya JSON nesnesi değil.", "The file is not a JSON object."));
    const json::object& root = value->get_object();

    if (const auto* web = root.if_contains("web"); web && !web->is_null())
        throw FormatError(t("Bu bir \"Web application\" istemcisi. Google Cloud'da türü \"Desktop app\" "
                            "(Masaüstü uygulaması) olan bir OAuth istemcisi oluştur.",
                            "This is a \"Web application\" client. In Google Cloud create an OAuth client "
                            "of type \"Desktop app\"."));

    const json::value* data = &*value;
    if (const auto* installed = root.if_contains("installed"); installed && !installed->is_null())
        data = installed;
    if (data->is_object()) {
        const auto* id = data->get_object().if_contains("client_id");
        const auto* secret = data->get_object().if_contains("client_secret");
        if (id && id->is_string() && secret && secret->is_string())
            return {qstr(id->get_string()), qstr(secret->get_string())};
    }
    throw FormatError(t("client_id / client_secret bulunamadı. Google Cloud'dan indirilen OAuth istemci JSON "
                        "dosyasını seç.",
                        "No client_id / client_secret found. Pick the OAuth client JSON downloaded from "
                        "Google Cloud."));
}

QCoro::Task<> Auth::importClientJson(QString fileText) {
    const auto self = shared_from_this();
    const OAuthClientId client = parseClientJson(fileText);
    json::object stored;
    stored["id"] = jstr(client.id);
    stored["secret"] = client.secret ? json::value(jstr(*client.secret)) : json::value(nullptr);
    // The client secret is no business of other users either.
    co_await files_->write(clientFile, toText(stored), Access::restricted);
}

QCoro::Task<bool> Auth::hasClient() {
    const auto self = shared_from_this();
    co_return co_await files_->exists(clientFile);
}

QCoro::Task<bool> Auth::hasToken() {
    const auto self = shared_from_this();
    co_return co_await files_->exists(tokenFile);
}

OAuthClientId Auth::parseStoredClient(const QString& text) {
    const auto value = parseJson(text);
    const json::object* object = value && value->is_object() ? &value->get_object() : nullptr;
    const auto* id = object ? object->if_contains("id") : nullptr;
    if (!id || !id->is_string()) throw FormatError(damagedFile(clientFile));
    OAuthClientId client{qstr(id->get_string()), std::nullopt};
    if (const auto* secret = object->if_contains("secret"); secret && !secret->is_null()) {
        if (!secret->is_string()) throw FormatError(damagedFile(clientFile));
        client.secret = qstr(secret->get_string());
    }
    return client;
}

QString Auth::parseStoredRefreshToken(const QString& text) {
    const auto value = parseJson(text);
    const json::object* object = value && value->is_object() ? &value->get_object() : nullptr;
    const auto* refresh = object ? object->if_contains("refresh") : nullptr;
    if (!refresh || !refresh->is_string()) throw FormatError(damagedFile(tokenFile));
    return qstr(refresh->get_string());
}

QCoro::Task<OAuthClientId> Auth::clientId() {
    const QString text = co_await files_->read(clientFile);
    co_return parseStoredClient(text);
}

QCoro::Task<std::shared_ptr<AuthorizedClient>> Auth::signIn() {
    const auto self = shared_from_this();
    const OAuthClientId client = co_await clientId();

    // RFC 8252 / RFC 7636: a fresh verifier and state per attempt, the code only
    // redeemable by whoever holds the verifier.
    const QByteArray verifier = randomToken(32);
    const QString state = QString::fromLatin1(randomToken(24));
    const auto receiver = std::make_unique<LoopbackReceiver>(state, successPage());
    const QString redirectUri = receiver->redirectUri();

    HttpRequest authorize;
    authorize.url = QUrl(endpoints_.oauthAuthorize);
    authorize.query.emplace_back(QStringLiteral("client_id"), client.id);
    authorize.query.emplace_back(QStringLiteral("redirect_uri"), redirectUri);
    authorize.query.emplace_back(QStringLiteral("response_type"), QStringLiteral("code"));
    authorize.query.emplace_back(QStringLiteral("scope"), oauthScopes().join(u' '));
    authorize.query.emplace_back(QStringLiteral("code_challenge"),
                                 QString::fromLatin1(codeChallenge(verifier)));
    authorize.query.emplace_back(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    authorize.query.emplace_back(QStringLiteral("state"), state);
    // A refresh token on every consent, also for a user who consented before.
    authorize.query.emplace_back(QStringLiteral("access_type"), QStringLiteral("offline"));
    authorize.query.emplace_back(QStringLiteral("prompt"), QStringLiteral("consent"));
    if (!urlOpener_ || !urlOpener_->open(authorize.fullUrl().toString(QUrl::FullyEncoded)))
        throw Failure(t("Tarayıcı açılamadı.", "The browser could not be opened."));

    const LoopbackReceiver::Redirect redirect = co_await receiver->wait();
    if (!redirect.error.isEmpty()) {
        if (redirect.error == QLatin1String("access_denied"))
            throw ConsentFailed(redirect.error,
                                t("Google'a erişim izni verilmedi.", "Access to Google was not granted."));
        throw ConsentFailed(redirect.error,
                            t("Google girişi tamamlanmadı", "The Google sign-in did not complete") +
                                QStringLiteral(" (") + shownError(redirect.error) + QStringLiteral(")."));
    }

    std::unique_ptr<HttpClient> inner = clientFactory_();
    QueryList form;
    form.emplace_back(QStringLiteral("code"), redirect.code);
    form.emplace_back(QStringLiteral("client_id"), client.id);
    form.emplace_back(QStringLiteral("client_secret"), client.secret);
    form.emplace_back(QStringLiteral("redirect_uri"), redirectUri);
    form.emplace_back(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    form.emplace_back(QStringLiteral("code_verifier"), QString::fromLatin1(verifier));
    std::optional<TokenGrant> grant;
    std::exception_ptr failure;
    try {
        grant = co_await requestToken(*inner, QUrl(endpoints_.oauthToken), std::move(form));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        inner->close();
        std::rethrow_exception(failure);
    }
    if (!grant->refreshToken) {
        inner->close();
        throw SignInRequired(t("Google yenileme anahtarı vermedi.", "Google returned no refresh token."));
    }

    auto authorized =
        AuthorizedClient::create(std::move(inner), client, QUrl(endpoints_.oauthToken), *grant->refreshToken);
    authorized->setAccessToken(*grant);
    json::object stored;
    stored["refresh"] = jstr(*grant->refreshToken);
    try {
        co_await files_->write(tokenFile, toText(stored), Access::restricted);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        authorized->close();
        std::rethrow_exception(failure);
    }
    co_return authorized;
}

QCoro::Task<std::shared_ptr<AuthorizedClient>> Auth::restore() {
    const auto self = shared_from_this();
    const QString stored = co_await files_->read(tokenFile);
    const QString refresh = parseStoredRefreshToken(stored);
    const OAuthClientId client = co_await clientId();

    auto authorized =
        AuthorizedClient::create(clientFactory_(), client, QUrl(endpoints_.oauthToken), refresh);
    std::optional<QString> refusal;
    std::exception_ptr failure;
    try {
        // The first access token now, so a refused consent shows before any source runs.
        co_await authorized->renew();
    } catch (const TokenRefused& e) {
        refusal = e.text();
    } catch (...) {
        failure = std::current_exception();
    }
    if (refusal || failure) authorized->close();
    if (refusal) {
        co_await signOut();
        throw SignInRequired(
            t("Oturum süresi doldu, tekrar giriş yap. (", "Your session expired, please sign in again. (") +
            *refusal + QStringLiteral(")"));
    }
    if (failure) std::rethrow_exception(failure);
    co_return authorized;
}

QCoro::Task<> Auth::signOut() {
    const auto self = shared_from_this();
    const bool stored = co_await files_->exists(tokenFile);
    if (stored) co_await files_->remove(tokenFile);
    // A write cut short by a crash leaves the refresh token in the temporary file.
    co_await files_->remove(tokenFile + tmpSuffix);
}

QCoro::Task<> Auth::reset() {
    const auto self = shared_from_this();
    co_await signOut();
    const bool stored = co_await files_->exists(clientFile);
    if (stored) co_await files_->remove(clientFile);
    co_await files_->remove(clientFile + tmpSuffix);
}

QByteArray Auth::successPage() {
    return LoopbackReceiver::page(QStringLiteral("Giriş tamam · Signed in"),
                                  QStringLiteral("Bu sekmeyi kapatıp Veyra'ya dönebilirsin."),
                                  QStringLiteral("You can close this tab and return to Veyra."));
}

} // namespace veyra
