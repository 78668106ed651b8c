#pragma once

#include <QByteArray>
#include <QString>

namespace veyra::test {

// A report as Play writes it: UTF-16LE after a byte-order mark (the tests run little-endian),
// CRLF line ends.
inline QByteArray playFile(QString csv) {
    csv.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(csv.utf16()), csv.size() * 2);
}

} // namespace veyra::test
