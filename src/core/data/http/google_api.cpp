#include "data/http/google_api.h"

#include <boost/json.hpp>

namespace veyra {

GoogleRequestError::GoogleRequestError(int status, QString message)
    : Failure(QStringLiteral("HTTP %1: %2").arg(status).arg(message)), status_(status),
      message_(std::move(message)) {}

ApiError::ApiError(int status, QString message)
    : Failure(QStringLiteral("HTTP %1 — %2").arg(status).arg(message)), status_(status),
      message_(std::move(message)) {}

boost::json::value parseJson(const QByteArray& text) {
    boost::system::error_code ec;
    boost::json::value v =
        boost::json::parse(boost::json::string_view(text.constData(), size_t(text.size())), ec);
    if (ec) throw FormatError(QStringLiteral("Not JSON: ") + QString::fromStdString(ec.message()));
    return v;
}

QString googleErrorMessage(const QByteArray& body) {
    boost::system::error_code ec;
    const boost::json::value v =
        boost::json::parse(boost::json::string_view(body.constData(), size_t(body.size())), ec);
    if (!ec && v.is_object()) {
        if (const auto* err = v.as_object().if_contains("error"); err && err->is_object()) {
            if (const auto* msg = err->as_object().if_contains("message"); msg && msg->is_string())
                return QString::fromUtf8(msg->get_string().data(), qsizetype(msg->get_string().size()));
        }
    }
    return QString::fromUtf8(body);
}

QCoro::Task<boost::json::value> googleJson(HttpClient& client, HttpRequest request) {
    const HttpResponse resp = co_await client.send(std::move(request));
    if (!resp.ok()) throw GoogleRequestError(resp.status, googleErrorMessage(resp.body));
    if (resp.body.trimmed().isEmpty()) co_return boost::json::value();
    co_return parseJson(resp.body);
}

HttpRequest jsonPost(QUrl url, const boost::json::value& body, QByteArray method) {
    HttpRequest req;
    req.method = std::move(method);
    req.url = std::move(url);
    req.headers = {{"Content-Type", "application/json"}};
    const std::string text = boost::json::serialize(body);
    req.body = QByteArray(text.data(), qsizetype(text.size()));
    return req;
}

} // namespace veyra
