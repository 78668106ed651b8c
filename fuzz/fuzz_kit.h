#pragma once

// Shared by the fuzz targets: the input as Qt and JSON values, and a Qt core application
// for the targets that run a coroutine.

#include "data/http/failure.h"
#include "data/model/date_time.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <boost/json.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace veyra::fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline std::string_view view(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline QString text(const std::uint8_t* data, std::size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

// What the HTTP layer would hand a source; nothing when the bytes are no JSON.
inline std::optional<boost::json::value> json(const std::uint8_t* data, std::size_t size) {
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(view(data, size), ec);
    if (ec) return std::nullopt;
    return v;
}

// A broken promise between a writer and its reader: report it as a crash.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Every date a reader lets through is written into the snapshot as ISO text: that text
// must read back as the same instant, or the next start loses the whole file.
inline void checkStorable(const DateTime& date) {
    const std::string iso = date.toIso();
    const std::optional<DateTime> back = DateTime::parse(std::string_view(iso));
    if (!back || back->microsSinceEpoch() != date.microsSinceEpoch())
        fail("a date the snapshot would store does not read back");
}

inline void makeApplication() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

} // namespace veyra::fuzz
