#include "data/store/settings.h"

#include "data/http/failure.h"

#include <algorithm>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <charconv>
#include <cmath>

namespace veyra {

namespace {

[[noreturn]] void wrongType(const char* file, const char* key) {
    throw FormatError(QStringLiteral("%1: \"%2\" has the wrong type").arg(file, key));
}

std::string_view view(const boost::json::string& s) {
    return {s.data(), s.size()};
}

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The text form of a JSON value that should have been a text.
std::string textForm(const boost::json::value& v) {
    char buf[40];
    switch (v.kind()) {
    case boost::json::kind::string:
        return std::string(view(v.get_string()));
    case boost::json::kind::int64:
        return std::string(buf, std::to_chars(buf, buf + 40, v.get_int64()).ptr);
    case boost::json::kind::uint64:
        return std::string(buf, std::to_chars(buf, buf + 40, v.get_uint64()).ptr);
    case boost::json::kind::double_: {
        std::string s(buf, std::to_chars(buf, buf + 40, v.get_double()).ptr);
        if (std::isfinite(v.get_double()) && s.find_first_of(".e") == std::string::npos) s += ".0";
        return s;
    }
    case boost::json::kind::bool_:
        return v.get_bool() ? "true" : "false";
    case boost::json::kind::null:
        return {};
    default:
        return boost::json::serialize(v);
    }
}

const boost::json::value* present(const boost::json::object& j, std::string_view key) {
    const boost::json::value* v = j.if_contains(key);
    return v && !v->is_null() ? v : nullptr;
}

std::optional<std::string_view> optionalText(const boost::json::object& j, const char* key,
                                             const char* file) {
    const auto* v = present(j, key);
    if (!v) return std::nullopt;
    if (!v->is_string()) wrongType(file, key);
    return view(v->get_string());
}

bool flag(const boost::json::object& j, const char* key) {
    const auto* v = present(j, key);
    if (!v) return true;
    if (!v->is_bool()) wrongType("settings.json", key);
    return v->get_bool();
}

boost::json::string_view jv(const Text& t) {
    return {t.data(), t.size()};
}

} // namespace

boost::json::object parseJsonObject(std::string_view json, const char* what) {
    boost::json::error_code ec;
    boost::json::value v = boost::json::parse(boost::json::string_view(json.data(), json.size()), ec);
    if (ec)
        throw FormatError(
            QStringLiteral("%1: not valid JSON (%2)").arg(what, QString::fromStdString(ec.message())));
    if (!v.is_object()) throw FormatError(QStringLiteral("%1: not a JSON object").arg(what));
    return std::move(v.get_object());
}

Settings Settings::copyWith(Changes c) const {
    Settings s = *this;
    if (c.buckets) s.buckets = std::move(*c.buckets);
    if (c.overrides) s.overrides = std::move(*c.overrides);
    if (c.readConsole) s.readConsole = *c.readConsole;
    if (c.notifications) s.notifications = *c.notifications;
    if (c.language) s.language = std::move(*c.language);
    return s;
}

boost::json::object Settings::toJson() const {
    boost::json::object j;
    boost::json::array b;
    for (const Text& name : buckets)
        b.emplace_back(jv(name));
    j["buckets"] = std::move(b);
    boost::json::object o;
    for (const auto& [id, status] : overrides) {
        const std::string_view name = appStatusName(status);
        o[jv(id)] = boost::json::string_view(name.data(), name.size());
    }
    j["overrides"] = std::move(o);
    j["readConsole"] = readConsole;
    j["notifications"] = notifications;
    j["language"] = jv(language);
    return j;
}

Settings Settings::fromJson(const boost::json::object& j) {
    Settings s;
    if (const auto* b = present(j, "buckets")) {
        if (!b->is_array()) wrongType("settings.json", "buckets");
        for (const auto& e : b->get_array()) {
            const std::string text = textForm(e);
            const std::string_view name = trimmed(text);
            if (!name.empty()) s.buckets.emplace_back(name);
        }
    }
    // Older files kept one bucket under "bucket".
    if (const auto legacy = optionalText(j, "bucket", "settings.json")) {
        const std::string_view name = trimmed(*legacy);
        if (!name.empty() && std::find(s.buckets.begin(), s.buckets.end(), Text(name)) == s.buckets.end())
            s.buckets.emplace_back(name);
    }
    if (const auto* o = present(j, "overrides")) {
        if (!o->is_object()) wrongType("settings.json", "overrides");
        for (const auto& e : o->get_object()) {
            if (!e.value().is_string()) continue;
            if (const auto status = appStatusFromName(view(e.value().get_string())))
                s.overrides.set(Text(std::string_view(e.key().data(), e.key().size())), *status);
        }
    }
    s.readConsole = flag(j, "readConsole");
    s.notifications = flag(j, "notifications");
    if (const auto lang = optionalText(j, "language", "settings.json")) s.language = Text(*lang);
    return s;
}

std::string Settings::encode() const {
    return boost::json::serialize(toJson());
}

Settings Settings::decode(std::string_view json) {
    return fromJson(parseJsonObject(json, "settings.json"));
}

boost::json::object AscCredentials::toJson() const {
    boost::json::object j;
    j["issuer"] = jv(issuer);
    j["key"] = jv(key);
    j["p8"] = jv(p8);
    j["vendor"] = jv(vendor);
    return j;
}

AscCredentials AscCredentials::fromJson(const boost::json::object& j) {
    auto required = [&](const char* k) {
        const auto* v = j.if_contains(k);
        if (!v || !v->is_string()) throw FormatError(QStringLiteral("asc.json: \"%1\" is missing").arg(k));
        return Text(view(v->get_string()));
    };
    AscCredentials c{required("issuer"), required("key"), required("p8"), {}};
    if (const auto vendor = optionalText(j, "vendor", "asc.json")) c.vendor = Text(*vendor);
    return c;
}

std::string AscCredentials::encode() const {
    return boost::json::serialize(toJson());
}

AscCredentials AscCredentials::decode(std::string_view json) {
    return fromJson(parseJsonObject(json, "asc.json"));
}

} // namespace veyra
