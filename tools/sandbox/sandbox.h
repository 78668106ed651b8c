#pragma once

#include "data/http/endpoints.h"
#include "sandbox/account.h"
#include "sandbox/es256.h"
#include "sandbox/http_server.h"
#include "sandbox/random.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace veyra::sandbox {

struct SandboxOptions {
    int apps = 12;
    std::uint64_t seed = 1;
    int latencyMs = 0;    // added to every answer
    double faultRate = 0; // share of data requests that fail (OAuth and control paths never do)
    QStringList faultKinds{QStringLiteral("503"), QStringLiteral("429"), QStringLiteral("drop"),
                           QStringLiteral("stall")};
    int stallMs = 30000; // a stalled request is dropped after this
    quint16 port = 0;    // 0: the system picks
    QDate today;         // invalid: the local date at start
    int accessTokenSeconds = 3599;
    QString latestVersion = QStringLiteral("0.2.0"); // what "version.json" announces
};

// One answered (or failed) request, for tests and the benchmark.
struct ServedRequest {
    QByteArray method;
    QString path; // decoded
    std::vector<std::pair<QString, QString>> query;
    QString service;
    int status = 0;
    QString fault;    // "", "503", "429", "drop", "stall"
    qint64 bytes = 0; // of the answer's body
    qint64 atMs = 0;  // when it arrived (steady clock); answered latencyMs later
};

// The loopback twin of every remote service Veyra calls, on one 127.0.0.1 port. Every
// service sits at its production paths, so all Endpoints share this origin (the website
// lives under "/site/").
class Sandbox : public QObject {
    Q_OBJECT
public:
    explicit Sandbox(SandboxOptions options, QObject* parent = nullptr);
    ~Sandbox() override;

    bool start();
    quint16 port() const;
    QString origin() const; // "http://127.0.0.1:PORT"
    // The address of an app's picture ("icon" or "feature"), the same on every answer.
    QString imageAddress(const QString& kind, const QString& key) const;
    Endpoints endpoints() const;

    // The Google client file ("installed" form) and App Store key that match this sandbox.
    QString clientId() const { return clientId_; }
    QString clientSecret() const { return clientSecret_; }
    QByteArray clientJson() const;
    QString ascIssuer() const { return ascIssuer_; }
    QString ascKeyId() const { return ascKeyId_; }
    QByteArray p8() const { return key_->p8(); }
    QByteArray ascJson() const;      // {"issuer","key","p8","vendor"}
    QByteArray settingsJson() const; // the reports bucket filled in
    // Writes the endpoints to `endpointsFile` and "client.json", "asc.json",
    // "AuthKey_<key id>.p8" and "settings.json" beside it (the secrets owner-only).
    void writeFiles(const QString& endpointsFile) const;

    Account& account() { return account_; }
    const SandboxOptions& options() const { return options_; }

    // Knobs while running.
    void setLatency(int ms) { options_.latencyMs = ms; }
    void setFaultRate(double rate) { options_.faultRate = rate; }
    void setFaultKinds(QStringList kinds) { options_.faultKinds = std::move(kinds); }
    void setStallMs(int ms) { options_.stallMs = ms; }
    void setRefuseRefreshTokens(bool refuse) { refuseRefresh_ = refuse; }
    void setDenyConsent(bool deny) { denyConsent_ = deny; }
    void expireAccessTokens();
    // New reviews and status changes (see Account::evolve).
    void evolve();
    // Pauses the phased releases under way.
    void pausePhasedReleases();

    const std::vector<ServedRequest>& log() const { return log_; }
    void clearLog() { log_.clear(); }

private:
    struct AuthCode {
        QString clientId;
        QString redirectUri;
        QString challenge;
        QString method;
        QStringList scopes;
        bool offline = false;
        qint64 issuedMs = 0;
    };
    struct AccessToken {
        qint64 expiresMs = 0;
        QStringList scopes;
    };

    Response handle(const Request& request);
    Response route(const Request& request, const QString& service);
    QString serviceOf(const QByteArray& rawPath) const;
    // An answer for a Google data request without a valid bearer token, or nothing.
    std::optional<Response> checkBearer(const Request& request, const QString& scope) const;
    std::optional<Response> checkAscBearer(const Request& request) const;

    Response oauthAuthorize(const Request& request);
    Response oauthToken(const Request& request);
    QString issueAccessToken(const QStringList& scopes);
    Response reporting(const Request& request);
    Response publisher(const Request& request);
    Response storage(const Request& request);
    Response listObjects(const Request& request, const QString& bucket);
    Response admob(const Request& request);
    Response playStore(const Request& request);
    Response appStoreConnect(const Request& request);
    Response appStoreLookup(const Request& request);
    Response website(const Request& request);
    Response image(const Request& request);
    Response control(const Request& request);

    SandboxOptions options_;
    Account account_;
    std::unique_ptr<Es256Key> key_;
    std::unique_ptr<HttpServer> server_;
    Stream faults_;
    QString clientId_;
    QString clientSecret_;
    QString ascIssuer_;
    QString ascKeyId_;
    QHash<QString, AuthCode> codes_;
    QHash<QString, AccessToken> accessTokens_;
    QHash<QString, QStringList> refreshTokens_;
    QHash<QString, QString> edits_; // edit id -> package
    bool refuseRefresh_ = false;
    bool denyConsent_ = false;
    std::uint64_t serial_ = 0;
    std::vector<ServedRequest> log_;
};

} // namespace veyra::sandbox
