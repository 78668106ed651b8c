#pragma once

#include "data/model/models.h"
#include "data/model/text.h"

#include <boost/json/object.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyra {

// The user's choices ("settings.json"). Immutable; change with copyWith.
struct Settings {
    std::vector<Text> buckets;       // install report buckets, trimmed, none empty
    OrderedMap<AppStatus> overrides; // app id -> status marked by hand
    bool readConsole = true;         // read release status from the Play Console
    bool notifications = true;       // post the changes of a refresh
    Text language = "system";        // "system", "tr" or "en"

    // The values to replace; what is left absent keeps its old value.
    struct Changes {
        std::optional<std::vector<Text>> buckets;
        std::optional<OrderedMap<AppStatus>> overrides;
        std::optional<bool> readConsole;
        std::optional<bool> notifications;
        std::optional<Text> language;
    };
    // s.copyWith({.readConsole = false})
    Settings copyWith(Changes c) const;

    boost::json::object toJson() const;
    // Throws FormatError on a value of the wrong JSON type.
    static Settings fromJson(const boost::json::object& j);
    std::string encode() const; // JSON text without indentation
    // Parses JSON text that must hold an object; throws FormatError.
    static Settings decode(std::string_view json);

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The App Store Connect API key ("asc.json"). A secret: its text form never leaves the file.
struct AscCredentials {
    Text issuer;
    Text key;
    Text p8;     // the whole ".p8" private key file
    Text vendor; // empty when the user gave none

    boost::json::object toJson() const;
    static AscCredentials fromJson(const boost::json::object& j); // throws FormatError
    std::string encode() const;
    static AscCredentials decode(std::string_view json); // throws FormatError

    friend bool operator==(const AscCredentials&, const AscCredentials&) = default;
};

// Parses JSON text that must hold an object (settings and key files); throws FormatError.
boost::json::object parseJsonObject(std::string_view json, const char* what);

} // namespace veyra
