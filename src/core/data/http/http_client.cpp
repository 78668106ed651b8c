#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace veyra {

namespace {

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

QByteArray percentEncode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%').append(hex[b >> 4]).append(hex[b & 15]);
        }
    }
    return out;
}

} // namespace

QByteArray encodeQuery(const QueryList& query) {
    QByteArray out;
    for (const auto& [key, value] : query) {
        if (!value) continue;
        if (!out.isEmpty()) out.append('&');
        out.append(percentEncode(key)).append('=').append(percentEncode(*value));
    }
    return out;
}

QString encodePathSegment(const QString& segment) {
    return QString::fromLatin1(percentEncode(segment));
}

QUrl HttpRequest::fullUrl() const {
    const QByteArray q = encodeQuery(query);
    if (q.isEmpty()) return url;
    QUrl u = url;
    u.setQuery(QString::fromLatin1(q), QUrl::StrictMode);
    return u;
}

bool HttpRequest::keepsToOrigin() const {
    if (carriesSecret || !body.isEmpty()) return true;
    for (const auto& [name, value] : headers)
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
            name.compare("Proxy-Authorization", Qt::CaseInsensitive) == 0 ||
            name.compare("Cookie", Qt::CaseInsensitive) == 0)
            return true;
    static const QStringList secretNames{
        QStringLiteral("key"),           QStringLiteral("api_key"),  QStringLiteral("access_token"),
        QStringLiteral("token"),         QStringLiteral("id_token"), QStringLiteral("refresh_token"),
        QStringLiteral("client_secret"), QStringLiteral("code"),     QStringLiteral("code_verifier")};
    for (const auto& [name, value] : query)
        if (value && secretNames.contains(name, Qt::CaseInsensitive)) return true;
    return false;
}

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

HttpStatusError::HttpStatusError(int status, QByteArray body, QString message)
    : Failure(QStringLiteral("HTTP %1: %2")
                  .arg(status)
                  .arg(message.isEmpty() ? QString::fromUtf8(body.left(2000)) : message)),
      status_(status), body_(std::move(body)) {}

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, QueryList query, HeaderList headers) {
    HttpRequest req;
    req.url = std::move(url);
    req.query = std::move(query);
    req.headers = std::move(headers);
    co_return co_await send(std::move(req));
}

QCoro::Task<QByteArray> HttpClient::fetch(HttpRequest request) {
    HttpResponse resp = co_await send(std::move(request));
    if (!resp.ok()) throw HttpStatusError(resp.status, std::move(resp.body));
    co_return std::move(resp.body);
}

} // namespace veyra
