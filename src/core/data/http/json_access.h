#pragma once

#include <QString>
#include <boost/json.hpp>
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

} // namespace veyra::json_access
