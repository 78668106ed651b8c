#pragma once

#include "data/http/failure.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace veyra {

// Reads a file the user picked (an OAuth client file, an App Store key) as UTF-8 text on a
// worker thread. Such files are small: anything over `limit` bytes is refused unread with
// FileError, so a wrong pick cannot fill memory. The text is never logged.
QCoro::Task<QString> readPickedFile(QString path, qint64 limit);

inline constexpr qint64 clientFileLimit = 1024 * 1024; // an OAuth client file is under 1 KiB
inline constexpr qint64 keyFileLimit = 64 * 1024;      // a .p8 key is under 1 KiB

} // namespace veyra
