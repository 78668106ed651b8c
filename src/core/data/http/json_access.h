#pragma once

#include <QString>
#include <boost/json.hpp>
#include <cmath>
#include <cstdint>
#include <optional>

// Lenient readers of Google's JSON answers: a missing member and a member of another
// type both read as absent.
namespace veyra::json_access {

inline QString qstr(boost::json::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

inline const boost::json::object* objectAt(const boost::json::object& o, boost::json::string_view key) {
    const boost::json::value* v = o.if_contains(key);
    return v && v->is_object() ? &v->get_object() : nullptr;
}

inline const boost::json::array* arrayAt(const boost::json::object& o, boost::json::string_view key) {
    const boost::json::value* v = o.if_contains(key);
    return v && v->is_array() ? &v->get_array() : nullptr;
}

inline std::optional<QString> stringAt(const boost::json::object& o, boost::json::string_view key) {
    const boost::json::value* v = o.if_contains(key);
    if (!v || !v->is_string()) return std::nullopt;
    return qstr(v->get_string());
}

// An integer sent as a JSON integer or as decimal text (Google sends int64 fields as text).
// Any other value, a JSON double included, reads as absent.
inline std::optional<std::int64_t> integerOf(const boost::json::value* v) {
    if (!v) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64()) return std::nullopt; // past int64: no wrap to a negative count
    if (v->is_string()) {
        bool ok = false;
        const qint64 n = qstr(v->get_string()).toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// As integerOf, and also a JSON double without a fraction that fits in 64 bits (2.0, 3e2).
inline std::optional<std::int64_t> integerOrWholeDoubleOf(const boost::json::value* v) {
    if (v && v->is_double()) {
        const double d = v->get_double();
        if (std::trunc(d) == d && std::abs(d) < 9.2e18) return std::int64_t(d);
        return std::nullopt;
    }
    return integerOf(v);
}

} // namespace veyra::json_access
