#pragma once

#include "data/http/json_access.h"
#include "sandbox/http_server.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <boost/json.hpp>
#include <optional>

namespace veyra::sandbox {

namespace json = boost::json;

json::string js(const QString& s);
QString qs(const json::value* v); // text of a JSON string, else a null QString
QByteArray toBytes(const json::value& v);
std::optional<json::object> parseObject(const QByteArray& body);
using json_access::integerOf;

// Google's error body ("google.rpc" form; `legacy` adds the older "errors" array).
Response googleError(int code, const QString& message, const QString& status, bool legacy = false,
                     const QString& reason = QString());
// App Store Connect's JSON:API error body.
Response ascError(int status, const QString& code, const QString& title, const QString& detail);

// A decimal as Google writes metric values: plain digits, no exponent, no trailing zeros.
QString decimalText(double value);
QString rfc3339(const QDateTime& time);   // UTC, "Z"
QString isoOffset(const QDateTime& time); // "2026-06-02T08:10:34-07:00" in Apple's Pacific style
json::object dateObject(QDate day, bool withZone);
std::optional<QDate> dateFrom(const json::value* v);

// UTF-16LE with a byte-order mark, the encoding of Play's report files.
QByteArray utf16leWithBom(const QString& text);
QByteArray gzip(const QByteArray& data);
// A small square PNG in one colour with a lighter inner square.
QByteArray iconPng(std::uint32_t rgb, int width, int height);

} // namespace veyra::sandbox
