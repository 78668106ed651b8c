#pragma once

#include "data/store/settings.h"

#include <QString>
#include <optional>
#include <variant>

// The App Store key form's rules, apart from its widgets.
namespace veyra::settings {

// The file's name: the last "/"-separated part of its path.
QString fileNameOf(const QString& path);
// The Key ID App Store Connect writes into a downloaded key's name ("AuthKey_ABC123.p8"), to
// fill an empty Key ID field; absent for any other name.
std::optional<QString> keyIdFromFileName(const QString& name);

struct KeyForm {
    QString issuer, keyId, vendor;
    std::optional<QString> p8; // the chosen file's text
};
// The credentials to connect with, or the message when something required is missing.
std::variant<AscCredentials, QString> credentialsOf(const KeyForm& form);

} // namespace veyra::settings
