#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace veyra {

enum class AppLang { tr, en };

// The one interface language of the process. Every visible text is a Turkish/English pair
// resolved by t() against it at the moment the text is made.
class L10n {
public:
    // Before anything sets it, the system language (computed on first read).
    static AppLang lang();
    static void setLang(AppLang lang);
    // Turkish when the system locale name starts with "tr" (any case), else English.
    static AppLang systemLang();
    static AppLang langOfLocaleName(QStringView localeName);
    // "tr" and "en" exactly; anything else (also "system") follows the system.
    static AppLang resolve(QStringView setting);
    static AppLang resolve(std::string_view setting) {
        return resolve(QString::fromUtf8(setting.data(), qsizetype(setting.size())));
    }
    static bool isTr() { return lang() == AppLang::tr; }
    // The locale for date and number formatting: "tr_TR" or "en_US".
    static QString locale();
};

// The text of the current language. Literals are UTF-8; only the chosen one is converted.
inline QString t(const char* tr, const char* en) {
    return QString::fromUtf8(L10n::isTr() ? tr : en);
}
// Texts built with values: both are made by the caller, the chosen one is passed on (no copy).
inline QString t(const QString& tr, const QString& en) {
    return L10n::isTr() ? tr : en;
}
inline QString t(QString&& tr, QString&& en) {
    return L10n::isTr() ? std::move(tr) : std::move(en);
}

} // namespace veyra
