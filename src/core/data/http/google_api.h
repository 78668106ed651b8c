#pragma once

#include "data/http/failure.h"
#include "data/http/http_client.h"

#include <QCoro/QCoroTask>
#include <boost/json/value.hpp>
#include <optional>

namespace veyra {

// A failed Google API call. The text holds the status number and Google's message, so
// the refresh guard, the "suspended" test and the user-facing wording can read it.
class GoogleRequestError : public Failure {
public:
    GoogleRequestError(int status, QString message);
    int status() const noexcept { return status_; }
    const QString& message() const noexcept { return message_; }

private:
    int status_;
    QString message_;
};

// A failure of the Play Developer Reporting API: text "HTTP <status> — <message>".
class ApiError : public Failure {
public:
    ApiError(int status, QString message);
    int status() const noexcept { return status_; }
    const QString& message() const noexcept { return message_; }

private:
    int status_;
    QString message_;
};

// Google's {"error": {"code", "message", "status"}} message when the body has one, else the body.
QString googleErrorMessage(const QByteArray& body);

// Sends a request and parses a 2xx JSON answer (an empty body gives null);
// any other status raises GoogleRequestError.
QCoro::Task<boost::json::value> googleJson(HttpClient& client, HttpRequest request);
// The same for a JSON body; sets "Content-Type: application/json".
HttpRequest jsonPost(QUrl url, const boost::json::value& body, QByteArray method = "POST");

// Parses JSON text; FormatError on anything else.
boost::json::value parseJson(const QByteArray& text);

} // namespace veyra
