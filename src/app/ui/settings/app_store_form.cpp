#include "ui/settings/app_store_form.h"

#include "l10n.h"

#include <QRegularExpression>
#include <QStringList>

namespace veyra::settings {

QString fileNameOf(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

std::optional<QString> keyIdFromFileName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("AuthKey_([A-Z0-9]+)\\.p8"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

std::variant<AscCredentials, QString> credentialsOf(const KeyForm& form) {
    const QString issuer = form.issuer.trimmed();
    const QString key = form.keyId.trimmed();
    // Names what is missing, in the form's order.
    QStringList missing;
    if (issuer.isEmpty()) missing << QStringLiteral("Issuer ID");
    if (key.isEmpty()) missing << QStringLiteral("Key ID");
    if (!form.p8) missing << t(".p8 dosyası", "the .p8 file");
    if (missing.size() == 3)
        return t("Issuer ID, Key ID ve .p8 dosyası gerekli.",
                 "Issuer ID, Key ID and the .p8 file are required.");
    if (missing.size() == 2)
        return t(missing[0] + QStringLiteral(" ve ") + missing[1] + QStringLiteral(" gerekli."),
                 missing[0] + QStringLiteral(" and ") + missing[1] + QStringLiteral(" are required."));
    if (missing.size() == 1)
        return t(missing[0] + QStringLiteral(" gerekli."), missing[0] + QStringLiteral(" is required."));
    AscCredentials c;
    c.issuer = issuer;
    c.key = key;
    c.p8 = *form.p8;
    c.vendor = form.vendor.trimmed();
    return c;
}

} // namespace veyra::settings
