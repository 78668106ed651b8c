#include "sandbox/formats.h"

#include "sandbox/artwork.h"

#include <QBuffer>
#include <QImage>
#include <QTimeZone>
#include <zlib.h>

namespace veyra::sandbox {

json::string js(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    return json::string(utf8.constData(), size_t(utf8.size()));
}

QString qs(const json::value* v) {
    if (!v || !v->is_string()) return {};
    return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size()));
}

QByteArray toBytes(const json::value& v) {
    const std::string text = json::serialize(v);
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::optional<json::object> parseObject(const QByteArray& body) {
    boost::system::error_code ec;
    json::value v = json::parse(json::string_view(body.constData(), size_t(body.size())), ec);
    if (ec || !v.is_object()) return std::nullopt;
    return std::move(v.as_object());
}

Response googleError(int code, const QString& message, const QString& status, bool legacy,
                     const QString& reason) {
    json::object error;
    error["code"] = code;
    error["message"] = js(message);
    if (legacy) {
        json::object item;
        item["message"] = js(message);
        item["domain"] = "global";
        item["reason"] = js(reason.isEmpty() ? QStringLiteral("badRequest") : reason);
        error["errors"] = json::array{item};
    }
    error["status"] = js(status);
    json::object body;
    body["error"] = std::move(error);
    return Response::json(toBytes(body), code);
}

Response ascError(int status, const QString& code, const QString& title, const QString& detail) {
    json::object item;
    item["id"] = js(QString::number(qHash(detail) ^ qHash(code), 16));
    item["status"] = js(QString::number(status));
    item["code"] = js(code);
    item["title"] = js(title);
    item["detail"] = js(detail);
    json::object body;
    body["errors"] = json::array{item};
    return Response::json(toBytes(body), status);
}

QString decimalText(double value) {
    QString s = QString::number(value, 'f', 8);
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s.isEmpty() ? QStringLiteral("0") : s;
}

QString rfc3339(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

QString isoOffset(const QDateTime& time) {
    // A fixed Pacific offset keeps the text independent of the machine's zone data.
    const QDateTime pacific = time.toTimeZone(QTimeZone(-7 * 3600));
    return pacific.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-07:00");
}

json::object dateObject(QDate day, bool withZone) {
    json::object o;
    o["year"] = day.year();
    o["month"] = day.month();
    o["day"] = day.day();
    if (withZone) o["timeZone"] = json::object{{"id", "America/Los_Angeles"}};
    return o;
}

std::optional<QDate> dateFrom(const json::value* v) {
    if (!v || !v->is_object()) return std::nullopt;
    const auto& o = v->get_object();
    const auto y = integerOf(o.if_contains("year"));
    const auto m = integerOf(o.if_contains("month"));
    const auto d = integerOf(o.if_contains("day"));
    if (!y || !m || !d) return std::nullopt;
    const QDate date{int(*y), int(*m), int(*d)};
    if (!date.isValid()) return std::nullopt;
    return date;
}

QByteArray utf16leWithBom(const QString& text) {
    QByteArray out;
    out.reserve(2 + text.size() * 2);
    out.append(char(0xFF)).append(char(0xFE));
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QByteArray gzip(const QByteArray& data) {
    z_stream zs{};
    // windowBits 15 + 16: a gzip (RFC 1952) wrapper rather than zlib's.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray();
}

QByteArray iconPng(std::uint32_t rgb, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    const QColor inner = QColor::fromRgb(rgb).lighter(150);
    const int mx = width / 4, my = height / 4;
    for (int y = my; y < height - my; ++y)
        for (int x = mx; x < width - mx; ++x)
            image.setPixelColor(x, y, inner);
    return pngBytes(image);
}

} // namespace veyra::sandbox
