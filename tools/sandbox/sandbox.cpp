/*
 * Serves a seeded developer account over loopback HTTP, imitating the OAuth, reporting,
 * publishing, storage, store and website paths the client calls. Every request goes through
 * handle, which uses serviceOf to classify the raw path by prefix, may inject a fault for data
 * services, otherwise dispatches through route, then adds latency and appends a log entry. The
 * OAuth flow keeps its state in three maps: oauthAuthorize stores one-time codes in codes_,
 * oauthToken exchanges them for access tokens in accessTokens_ and refresh tokens in
 * refreshTokens_, and checkBearer later checks those access tokens and their scopes. Client
 * credentials and key identifiers are hashed from the seed in the constructor, so one seed always
 * yields the same files from writeFiles, whereas codes and tokens come from the system random
 * generator.
 */
#include "sandbox/sandbox.h"

#include "sandbox/artwork.h"
#include "sandbox/formats.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

namespace veyra::sandbox {

namespace {

// oauthAuthorize refuses any requested scope missing from this list, and checkBearer later
// requires one specific scope among those granted.
const QStringList knownScopes{
    QStringLiteral("https://www.googleapis.com/auth/admob.readonly"),
    QStringLiteral("https://www.googleapis.com/auth/admob.report"),
    QStringLiteral("https://www.googleapis.com/auth/androidpublisher"),
    QStringLiteral("https://www.googleapis.com/auth/playdeveloperreporting"),
    QStringLiteral("https://www.googleapis.com/auth/devstorage.read_only"),
};

// Uses the system random generator rather than the seed, so codes and tokens differ on every run
// even with the same seed. The result is base64url text without padding; for example, 24 bytes
// become 32 characters.
QString randomText(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Builds a JSON body with error and error_description, the shape the token endpoint answers with.
Response oauthError(int status, const char* error, const QString& description) {
    json::object body;
    body["error"] = error;
    body["error_description"] = js(description);
    return Response::json(toBytes(body), status);
}

// Every inserted text is HTML-escaped, so a scope or title taken from the query cannot inject
// markup into the page.
Response consentPage(int status, const QString& title, const QString& detail) {
    return Response::html(("<!doctype html><html><head><meta charset=\"utf-8\"><title>" +
                           title.toHtmlEscaped() + "</title></head><body><h1>" + title.toHtmlEscaped() +
                           "</h1><p>" + detail.toHtmlEscaped() + "</p></body></html>")
                              .toUtf8(),
                          status);
}

// Only a loopback address may receive the code (RFC 8252 §7.3); any port, any path.
bool isLoopbackRedirect(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost") ||
            url.host() == QLatin1String("::1")) &&
           url.port() > 0 && url.userInfo().isEmpty() && !url.hasFragment();
}

// Applies the S256 transform: SHA-256 of the verifier's Latin-1 bytes, base64url without padding.
// The 32-byte digest always becomes 43 characters, which is then compared with the stored
// challenge.
QByteArray s256(const QString& verifier) {
    return QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Accepts 43 to 128 characters drawn from ASCII letters and digits plus "-._~". The unicode() <
// 128 test excludes non-ASCII letters such as "é", which isLetterOrNumber alone would accept.
bool validVerifier(const QString& v) {
    if (v.size() < 43 || v.size() > 128) return false;
    for (const QChar c : v)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'.' && c != u'_' && c != u'~')
            return false;
    return true;
}

} // namespace

// The account is generated from seed, app count and date, the signing key from the seed, and
// faults_ is a sequential stream keyed by the seed. As a result, the order of injected faults
// depends only on the seed and on the order in which requests arrive.
Sandbox::Sandbox(SandboxOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      account_(options_.seed, options_.apps,
               options_.today.isValid() ? options_.today : QDate::currentDate()),
      key_(std::make_unique<Es256Key>(options_.seed)), faults_(options_.seed, 0xfa17) {
    const std::uint64_t s = options_.seed;
    // Produces 12 zero-padded decimal digits (the hash modulo 10^12) followed by 6 hex digits; a
    // hash remainder of 42 would give "000000000042".
    clientId_ = QStringLiteral("%1-sandbox%2.apps.googleusercontent.com")
                    .arg(hashOf(s, {101}) % 1000000000000ull, 12, 10, QChar(u'0'))
                    .arg(hashOf(s, {102}) & 0xffffff, 6, 16, QChar(u'0'));
    clientSecret_ = QStringLiteral("GOCSPX-sandbox-%1").arg(hashOf(s, {103}), 16, 16, QChar(u'0'));
    const std::uint64_t a = hashOf(s, {104}), b = hashOf(s, {105});
    // Formats 128 hashed bits as 8-4-4-4-12 hex groups. The three groups from a use 32+16+16 of
    // its bits, and the two groups from b use its top 16 and low 48 bits.
    ascIssuer_ = QStringLiteral("%1-%2-%3-%4-%5")
                     .arg(a >> 32, 8, 16, QChar(u'0'))
                     .arg((a >> 16) & 0xffff, 4, 16, QChar(u'0'))
                     .arg(a & 0xffff, 4, 16, QChar(u'0'))
                     .arg(b >> 48, 4, 16, QChar(u'0'))
                     .arg(b & 0xffffffffffffull, 12, 16, QChar(u'0'));
    // The alphabet holds 32 characters, so each of the 10 iterations consumes 5 bits of k through
    // % 32 and / 32, which makes 50 bits in total.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::uint64_t k = hashOf(s, {106});
    for (int i = 0; i < 10; ++i, k /= 32)
        ascKeyId_ += QChar::fromLatin1(alphabet[k % 32]);
    // The server is created last, after every field the handler relies on has been set. Its
    // handler captures this, so each parsed request lands in handle on this object.
    server_ = std::make_unique<HttpServer>([this](const Request& r) { return handle(r); });
}

Sandbox::~Sandbox() = default;

bool Sandbox::start() {
    return server_->listen(options_.port);
}

quint16 Sandbox::port() const {
    return server_->port();
}

// Uses the bound port, so before start() the origin carries port 0, which is what QTcpServer
// reports when it is not listening.
QString Sandbox::origin() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// Every service shares one origin and is told apart later by path in serviceOf; only OAuth and the
// website get paths of their own here.
Endpoints Sandbox::endpoints() const {
    const QString o = origin();
    Endpoints e;
    e.oauthAuthorize = o + QStringLiteral("/o/oauth2/v2/auth");
    e.oauthToken = o + QStringLiteral("/token");
    e.playReporting = o;
    e.androidPublisher = o;
    e.cloudStorage = o;
    e.admob = o;
    e.playStore = o;
    e.appStoreConnect = o;
    e.appStore = o;
    e.appStoreLookup = o;
    e.cloudConsole = o;
    e.playConsole = o;
    e.appStoreConnectWeb = o;
    e.website = o + QStringLiteral("/site/");
    return e;
}

// Writes an installed-app client file. Its redirect_uris lists plain localhost, while
// oauthAuthorize accepts any loopback host with an explicit port.
QByteArray Sandbox::clientJson() const {
    json::object installed;
    installed["client_id"] = js(clientId_);
    installed["project_id"] = "veyra-sandbox";
    installed["auth_uri"] = js(endpoints().oauthAuthorize);
    installed["token_uri"] = js(endpoints().oauthToken);
    installed["auth_provider_x509_cert_url"] = "https://www.googleapis.com/oauth2/v1/certs";
    installed["client_secret"] = js(clientSecret_);
    installed["redirect_uris"] = json::array{"http://localhost"};
    json::object root;
    root["installed"] = std::move(installed);
    return toBytes(root);
}

// The p8 private key is embedded here, which is why writeFiles creates asc.json owner-only.
QByteArray Sandbox::ascJson() const {
    json::object o;
    o["issuer"] = js(ascIssuer_);
    o["key"] = js(ascKeyId_);
    o["p8"] = js(QString::fromLatin1(p8()));
    o["vendor"] = js(account_.vendorNumber());
    return toBytes(o);
}

QByteArray Sandbox::settingsJson() const {
    json::object o;
    o["buckets"] = json::array{js(account_.bucket())};
    o["overrides"] = json::object{};
    o["readConsole"] = true;
    o["notifications"] = true;
    o["language"] = "system";
    return toBytes(o);
}

// Every file goes into the directory of endpointsFile. Any failure throws std::runtime_error,
// which main reports before exiting with 1.
void Sandbox::writeFiles(const QString& endpointsFile) const {
    const QDir dir = QFileInfo(endpointsFile).absoluteDir();
    const auto write = [](const QString& path, const QByteArray& data, bool secret) {
        QFile f(path);
        // The old file is removed first because NewOnly refuses existing files and the permissions
        // given to open apply only when a file is created. Without the remove, a rerun would fail,
        // and with a plain overwrite the old permissions would be kept.
        f.remove();
        // Secrets are created owner-only, never readable by others even for a moment.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                    secret ? QFileDevice::ReadOwner | QFileDevice::WriteOwner
                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ReadOther) ||
            f.write(data) != data.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    };
    write(dir.filePath(QStringLiteral("client.json")), clientJson(), false);
    write(dir.filePath(QStringLiteral("settings.json")), settingsJson(), false);
    write(dir.filePath(QStringLiteral("asc.json")), ascJson(), true);
    write(dir.filePath(QStringLiteral("AuthKey_%1.p8").arg(ascKeyId_)), p8(), true);
    // Last, so a script that waits for the endpoints file finds the others complete.
    write(endpointsFile, endpoints().toJson(), false);
}

// Setting expiresMs to 0 makes checkBearer treat every current token as expired (expiresMs <=
// now), so clients get 401 until they refresh. Refresh tokens are left untouched.
void Sandbox::expireAccessTokens() {
    for (auto& token : accessTokens_)
        token.expiresMs = 0;
}

void Sandbox::pausePhasedReleases() {
    account_.pausePhasedReleases();
}

void Sandbox::evolve() {
    account_.evolve(QDateTime::currentDateTimeUtc());
}

// The order of the checks matters: "/v1/accounts" is tested before the general "/v1/" prefix, so
// "/v1/accounts/x" is admob while "/v1/apps/123" is appstore. Matching uses the still
// percent-encoded path.
QString Sandbox::serviceOf(const QByteArray& p) const {
    if (p == "/o/oauth2/v2/auth") return QStringLiteral("oauth");
    if (p == "/token") return QStringLiteral("token");
    if (p.startsWith("/v1beta1/")) return QStringLiteral("reporting");
    if (p.startsWith("/androidpublisher/v3/")) return QStringLiteral("publisher");
    if (p.startsWith("/storage/v1/") || p.startsWith("/download/storage/v1/"))
        return QStringLiteral("storage");
    if (p == "/v1/accounts" || p.startsWith("/v1/accounts/")) return QStringLiteral("admob");
    if (p.startsWith("/v1/")) return QStringLiteral("appstore");
    if (p == "/store/apps/details") return QStringLiteral("playstore");
    if (p == "/lookup") return QStringLiteral("lookup");
    if (p == "/site" || p.startsWith("/site/")) return QStringLiteral("website");
    if (p.startsWith("/img/")) return QStringLiteral("image");
    if (p.startsWith("/sandbox/")) return QStringLiteral("control");
    return QStringLiteral("unknown");
}

Response Sandbox::handle(const Request& request) {
    const QString service = serviceOf(request.rawPath);
    // The log stores the decoded path. atMs comes from the steady clock, so it measures intervals
    // between requests rather than wall time.
    ServedRequest served{
        request.method, QUrl::fromPercentEncoding(request.rawPath), request.query, service, 0, {}};
    served.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
    Response response;
    // Only data services can fail. OAuth, token, website, image and control requests always reach
    // route, so sign-in and the control endpoints stay usable under any fault rate.
    static const QStringList faulty{QStringLiteral("reporting"), QStringLiteral("publisher"),
                                    QStringLiteral("storage"),   QStringLiteral("admob"),
                                    QStringLiteral("appstore"),  QStringLiteral("playstore"),
                                    QStringLiteral("lookup")};
    // Because of short-circuiting, a value is drawn from faults_ only for eligible requests. With
    // a rate of 0.25, roughly one eligible request in four fails.
    const bool fault = options_.faultRate > 0 && !options_.faultKinds.isEmpty() && faulty.contains(service) &&
                       faults_.unit() < options_.faultRate;
    if (fault) {
        // The kind is picked uniformly from the list, so listing a kind twice, as in
        // "503,503,drop", doubles its share.
        const QString kind =
            options_.faultKinds[qsizetype(faults_.next() % quint64(options_.faultKinds.size()))];
        served.fault = kind;
        // Errors for the appstore service use the ascError body format, and errors for all other
        // services use googleError.
        const bool apple = service == QLatin1String("appstore");
        if (kind == QLatin1String("429")) {
            response = apple ? ascError(429, QStringLiteral("RATE_LIMIT_EXCEEDED"),
                                        QStringLiteral("The request rate limit has been reached."),
                                        QStringLiteral("We've received too many requests for this API."))
                             : googleError(429, QStringLiteral("Quota exceeded for quota metric 'Queries'."),
                                           QStringLiteral("RESOURCE_EXHAUSTED"));
        } else if (kind == QLatin1String("drop")) {
            response.fault = Response::Fault::drop;
        } else if (kind == QLatin1String("stall")) {
            response.fault = Response::Fault::stall;
            response.stallMs = options_.stallMs;
        } else {
            // Every kind other than 429, drop and stall ends up here, which after main's checks
            // means only "503".
            response = apple ? ascError(503, QStringLiteral("SERVICE_UNAVAILABLE"),
                                        QStringLiteral("The service is unavailable."),
                                        QStringLiteral("Try again later."))
                             : googleError(503, QStringLiteral("The service is currently unavailable."),
                                           QStringLiteral("UNAVAILABLE"));
        }
    } else {
        response = route(request, service);
    }
    // Latency is added to whatever delay route set and applies to faults too, so a dropped or
    // stalled answer also waits this long first.
    response.delayMs += options_.latencyMs;
    // Dropped and stalled answers send no status line, so they are logged with status 0.
    served.status = response.fault == Response::Fault::none ? response.status : 0;
    served.bytes = response.body.size();
    // A long demo run keeps only the recent past.
    if (log_.size() >= 200000) log_.erase(log_.begin(), log_.begin() + 100000);
    log_.push_back(std::move(served));
    return response;
}

Response Sandbox::route(const Request& request, const QString& service) {
    if (service == QLatin1String("oauth")) return oauthAuthorize(request);
    if (service == QLatin1String("token")) return oauthToken(request);
    if (service == QLatin1String("reporting")) return reporting(request);
    if (service == QLatin1String("publisher")) return publisher(request);
    if (service == QLatin1String("storage")) return storage(request);
    if (service == QLatin1String("admob")) return admob(request);
    if (service == QLatin1String("appstore")) return appStoreConnect(request);
    if (service == QLatin1String("playstore")) return playStore(request);
    if (service == QLatin1String("lookup")) return appStoreLookup(request);
    if (service == QLatin1String("website")) return website(request);
    if (service == QLatin1String("image")) return image(request);
    if (service == QLatin1String("control")) return control(request);
    return Response::html("<!doctype html><title>404</title><p>Not Found</p>", 404);
}

// --- Google OAuth -------------------------------------------------------------------

Response Sandbox::oauthAuthorize(const Request& request) {
    // The checks run in a fixed order: method, client, redirect, response_type, PKCE and scopes.
    // The redirect is validated before anything could be sent to it, so later errors are shown as
    // pages and never redirected.
    if (request.method != "GET") return consentPage(405, QStringLiteral("405"), QStringLiteral("GET only"));
    const QString clientId = request.param(QStringLiteral("client_id"));
    const QString redirectUri = request.param(QStringLiteral("redirect_uri"));
    if (clientId != clientId_)
        return consentPage(401, QStringLiteral("Error 401: invalid_client"),
                           QStringLiteral("The OAuth client was not found."));
    // A bad redirect is shown in the browser, never followed.
    if (!isLoopbackRedirect(redirectUri))
        return consentPage(400, QStringLiteral("Error 400: redirect_uri_mismatch"),
                           QStringLiteral("A desktop client may only redirect to a loopback address."));
    if (request.param(QStringLiteral("response_type")) != QLatin1String("code"))
        return consentPage(400, QStringLiteral("Error 400: invalid_request"),
                           QStringLiteral("response_type must be code."));
    const QString challenge = request.param(QStringLiteral("code_challenge"));
    QString method = request.param(QStringLiteral("code_challenge_method"));
    // A missing method counts as "plain", so a challenge without a method is compared verbatim at
    // exchange time.
    if (method.isEmpty()) method = QStringLiteral("plain");
    if (challenge.isEmpty() || (method != QLatin1String("S256") && method != QLatin1String("plain")))
        return consentPage(400, QStringLiteral("Error 400: invalid_request"),
                           QStringLiteral("A PKCE code_challenge with method S256 is required."));
    // Scopes are space-separated and empty parts are skipped, so "a  b" yields two scopes and a
    // blank value triggers the missing-scope error.
    const QStringList scopes = request.param(QStringLiteral("scope")).split(u' ', Qt::SkipEmptyParts);
    if (scopes.isEmpty())
        return consentPage(400, QStringLiteral("Error 400: invalid_request"),
                           QStringLiteral("Missing scope."));
    for (const QString& scope : scopes)
        if (!knownScopes.contains(scope))
            return consentPage(400, QStringLiteral("Error 400: invalid_scope"),
                               QStringLiteral("Some requested scopes were invalid: ") + scope);

    // Building the redirect from the redirect URI keeps its existing query. state is echoed
    // whenever it was sent, because param returns a null string only when the key is absent.
    QUrl target(redirectUri);
    QUrlQuery query(target);
    const QString state = request.param(QStringLiteral("state"));
    if (!state.isNull()) query.addQueryItem(QStringLiteral("state"), state);
    // When denyConsent_ is set, the redirect carries error=access_denied and no code is stored.
    if (denyConsent_) {
        query.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
    } else {
        const QString code = QStringLiteral("4/0Asandbox-") + randomText(24);
        // The grant keeps everything oauthToken must check later: client, exact redirect,
        // challenge and method, scopes, offline flag and issue time.
        AuthCode grant;
        grant.clientId = clientId;
        grant.redirectUri = redirectUri;
        grant.challenge = challenge;
        grant.method = method;
        grant.scopes = scopes;
        grant.offline = request.param(QStringLiteral("access_type")) == QLatin1String("offline");
        grant.issuedMs = QDateTime::currentMSecsSinceEpoch();
        codes_.insert(code, grant);
        query.addQueryItem(QStringLiteral("code"), code);
        query.addQueryItem(QStringLiteral("scope"), scopes.join(u' '));
    }
    target.setQuery(query);
    Response r = Response::html("<!doctype html><title>Moved</title>", 302);
    r.headers.emplace_back("Location", target.toString(QUrl::FullyEncoded).toUtf8());
    return r;
}

QString Sandbox::issueAccessToken(const QStringList& scopes) {
    const QString token = QStringLiteral("ya29.sandbox-") + randomText(30);
    // The qint64 cast keeps seconds * 1000 from overflowing int before it is added to the epoch
    // milliseconds.
    accessTokens_.insert(
        token, {QDateTime::currentMSecsSinceEpoch() + qint64(options_.accessTokenSeconds) * 1000, scopes});
    return token;
}

Response Sandbox::oauthToken(const Request& request) {
    if (request.method != "POST")
        return oauthError(405, "invalid_request", QStringLiteral("The token endpoint takes POST only."));
    // A prefix test lets "application/x-www-form-urlencoded; charset=UTF-8" through.
    if (!request.header("content-type").startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request", QStringLiteral("Expected a form-encoded body."));
    QHash<QString, QString> form;
    // '+' becomes a space before percent-decoding, so "%2B" still decodes to a plus. Pairs without
    // '=' or with an empty key are skipped, and for a repeated key the last value wins because
    // insert replaces.
    for (const QByteArray& pair : request.body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0) continue;
        QByteArray k = pair.left(eq), v = pair.mid(eq + 1);
        k.replace('+', ' ');
        v.replace('+', ' ');
        form.insert(QUrl::fromPercentEncoding(k), QUrl::fromPercentEncoding(v));
    }
    if (form.value(QStringLiteral("client_id")) != clientId_ ||
        form.value(QStringLiteral("client_secret")) != clientSecret_)
        return oauthError(401, "invalid_client", QStringLiteral("Unauthorized"));

    const QString grantType = form.value(QStringLiteral("grant_type"));
    json::object answer;
    if (grantType == QLatin1String("authorization_code")) {
        // A code is good for one exchange only, used or not.
        const auto found = codes_.constFind(form.value(QStringLiteral("code")));
        if (found == codes_.constEnd())
            return oauthError(400, "invalid_grant", QStringLiteral("Malformed auth code."));
        const AuthCode code = *found;
        // The code is removed before the expiry, redirect and verifier checks, so a failed
        // exchange also uses it up. Codes expire 10 minutes, or 600000 ms, after issue.
        codes_.remove(found.key());
        if (QDateTime::currentMSecsSinceEpoch() - code.issuedMs > 10 * 60 * 1000)
            return oauthError(400, "invalid_grant", QStringLiteral("The authorization code has expired."));
        // The redirect must equal the one sent to oauthAuthorize exactly, character for character.
        if (form.value(QStringLiteral("redirect_uri")) != code.redirectUri)
            return oauthError(400, "redirect_uri_mismatch", QStringLiteral("Bad Request"));
        const QString verifier = form.value(QStringLiteral("code_verifier"));
        if (verifier.isEmpty())
            return oauthError(400, "invalid_grant", QStringLiteral("Missing code verifier."));
        // Verifier syntax is checked for both methods; with "plain" the verifier must equal the
        // stored challenge verbatim.
        const bool matches =
            validVerifier(verifier) &&
            (code.method == QLatin1String("S256") ? QString::fromLatin1(s256(verifier)) == code.challenge
                                                  : verifier == code.challenge);
        if (!matches) return oauthError(400, "invalid_grant", QStringLiteral("Invalid code verifier."));
        answer["access_token"] = js(issueAccessToken(code.scopes));
        answer["expires_in"] = options_.accessTokenSeconds;
        // A refresh token is issued only when the authorize request asked for access_type=offline.
        if (code.offline) {
            const QString refresh = QStringLiteral("1//0sandbox-") + randomText(36);
            refreshTokens_.insert(refresh, code.scopes);
            answer["refresh_token"] = js(refresh);
        }
        answer["scope"] = js(code.scopes.join(u' '));
        answer["token_type"] = "Bearer";
    } else if (grantType == QLatin1String("refresh_token")) {
        const QString refresh = form.value(QStringLiteral("refresh_token"));
        // Refresh tokens are never consumed, so one can be used any number of times. Setting
        // refuseRefresh_ makes every refresh fail as if revoked.
        if (refuseRefresh_ || !refreshTokens_.contains(refresh))
            return oauthError(400, "invalid_grant", QStringLiteral("Token has been expired or revoked."));
        const QStringList scopes = refreshTokens_.value(refresh);
        answer["access_token"] = js(issueAccessToken(scopes));
        answer["expires_in"] = options_.accessTokenSeconds;
        answer["scope"] = js(scopes.join(u' '));
        answer["token_type"] = "Bearer";
    } else {
        return oauthError(400, "unsupported_grant_type", QStringLiteral("Invalid grant_type: ") + grantType);
    }
    Response r = Response::json(toBytes(answer));
    r.headers.emplace_back("Cache-Control", "no-cache, no-store, max-age=0, must-revalidate");
    return r;
}

// Returns nullopt when the request may proceed. An unknown, missing or expired token gets 401 with
// a WWW-Authenticate header, and a valid token lacking the scope gets 403. The "Bearer " prefix
// must match case exactly.
std::optional<Response> Sandbox::checkBearer(const Request& request, const QString& scope) const {
    const QByteArray auth = request.header("authorization");
    const auto token = accessTokens_.constFind(
        QString::fromLatin1(auth.startsWith("Bearer ") ? auth.mid(7).trimmed() : QByteArray()));
    if (token == accessTokens_.constEnd() || token->expiresMs <= QDateTime::currentMSecsSinceEpoch()) {
        Response r =
            googleError(401,
                        QStringLiteral("Request had invalid authentication credentials. Expected OAuth 2 "
                                       "access token, login cookie or other valid authentication "
                                       "credential."),
                        QStringLiteral("UNAUTHENTICATED"));
        r.headers.emplace_back("WWW-Authenticate",
                               "Bearer realm=\"https://accounts.google.com/\", error=\"invalid_token\"");
        return r;
    }
    if (!token->scopes.contains(scope))
        return googleError(403, QStringLiteral("Request had insufficient authentication scopes."),
                           QStringLiteral("PERMISSION_DENIED"));
    return std::nullopt;
}

// Delegates the JWT check to checkAscToken with the sandbox key, key id, issuer and current time
// in seconds. The reported problem is appended in parentheses to the 401 detail.
std::optional<Response> Sandbox::checkAscBearer(const Request& request) const {
    const QByteArray auth = request.header("authorization");
    const JwtCheck check = auth.startsWith("Bearer ")
                               ? checkAscToken(auth.mid(7).trimmed(), *key_, ascKeyId_, ascIssuer_,
                                               QDateTime::currentSecsSinceEpoch())
                               : JwtCheck{QStringLiteral("no bearer token")};
    if (check.ok()) return std::nullopt;
    return ascError(
        401, QStringLiteral("NOT_AUTHORIZED"),
        QStringLiteral("Authentication credentials are missing or invalid."),
        QStringLiteral("Provide a properly configured and signed bearer token, and make sure that it "
                       "has not expired. (") +
            check.problem + u')');
}

// --- Small services -------------------------------------------------------------------

Response Sandbox::website(const Request& request) {
    if (request.method != "GET") return Response::text("method not allowed", 405);
    if (request.rawPath == "/site/version.json") {
        json::object o;
        o["version"] = js(options_.latestVersion);
        o["url"] = js(origin() + QStringLiteral("/site/download/"));
        o["notes"] = "Sandbox release.";
        return Response::json(toBytes(o));
    }
    // mid(6) strips "/site/", so "/site/download/" shows "download/", while "/site" and "/site/"
    // both show "home".
    const QString page = request.rawPath.mid(6).isEmpty() ? QStringLiteral("home")
                                                          : QString::fromLatin1(request.rawPath.mid(6));
    return Response::html(
        ("<!doctype html><html><head><meta charset=\"utf-8\"><title>Veyra sandbox</title></head>"
         "<body><h1>Veyra sandbox</h1><p>" +
         page.toHtmlEscaped() + "</p></body></html>")
            .toUtf8());
}

// The key is inserted without encoding.
QString Sandbox::imageAddress(const QString& kind, const QString& key) const {
    // Like Google's picture addresses: no extension, sizes asked by appending "=s88" or "=w640".
    return origin() + QStringLiteral("/img/%1/%2").arg(kind, key);
}

Response Sandbox::image(const Request& request) {
    // "/img/<kind>/<key>" with Google's size options after "=" ("=s88", "=w640"); an older
    // "<key>.png" still answers. The same key always gives the same picture.
    const QStringList seg = request.segments();
    // A valid request has three segments, such as "/img/icon/abc=s88" split into img, icon and
    // "abc=s88"; only the icon and feature kinds exist.
    if (request.method != "GET" || seg.size() != 3 ||
        (seg[1] != QLatin1String("icon") && seg[1] != QLatin1String("feature")))
        return Response::text("not found", 404);
    // The key ends at the first '=' and a ".png" suffix is dropped, so "abc.png", "abc" and
    // "abc=s88" all draw the same picture. The default size is 1024x500 for features and 512x512
    // for icons, and options that sizeFromOptions rejects give 404.
    const qsizetype eq = seg[2].indexOf(QLatin1Char('='));
    QString key = eq < 0 ? seg[2] : seg[2].left(eq);
    if (key.endsWith(QStringLiteral(".png"))) key.chop(4);
    const bool feature = seg[1] == QLatin1String("feature");
    const std::optional<QSize> size = sizeFromOptions(eq < 0 ? QString() : seg[2].mid(eq + 1),
                                                      feature ? QSize(1024, 500) : QSize(512, 512));
    if (key.isEmpty() || !size) return Response::text("not found", 404);
    Response r = Response::text(artworkPng(key, feature, *size), 200, "image/png");
    r.headers.emplace_back("Cache-Control", "public, max-age=86400");
    return r;
}

Response Sandbox::control(const Request& request) {
    // Both control actions change state, so only POST is accepted; any other path under /sandbox/
    // gets 404.
    if (request.method != "POST") return Response::text("POST only", 405);
    if (request.rawPath == "/sandbox/evolve") {
        evolve();
        // "?phased=pause" also pauses the phased releases under way.
        if (request.param(QStringLiteral("phased")) == QLatin1String("pause")) pausePhasedReleases();
        return Response::text("evolved\n");
    }
    if (request.rawPath == "/sandbox/expire-tokens") {
        expireAccessTokens();
        return Response::text("expired\n");
    }
    return Response::text("unknown control\n", 404);
}

} // namespace veyra::sandbox
