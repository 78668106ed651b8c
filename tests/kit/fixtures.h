#pragma once

#include <QByteArray>
#include <zlib.h>

namespace veyra::test {

// JSON fixtures are written with single quotes for legibility.
inline QByteArray j(const char* text) {
    return QByteArray(text).replace('\'', '"');
}

// A real gzip (RFC 1952) stream, as Apple sends its reports.
inline QByteArray gzip(const QByteArray& data) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace veyra::test
