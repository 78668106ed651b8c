#include "l10n.h"

#include <QLocale>
#include <atomic>

namespace veyra {

namespace {
constexpr int kUnset = -1;
std::atomic<int> current{kUnset};
} // namespace

AppLang L10n::lang() {
    int v = current.load(std::memory_order_relaxed);
    if (v == kUnset) {
        int expected = kUnset;
        current.compare_exchange_strong(expected, int(systemLang()));
        v = current.load(std::memory_order_relaxed);
    }
    return AppLang(v);
}

void L10n::setLang(AppLang lang) {
    current.store(int(lang), std::memory_order_relaxed);
}

AppLang L10n::langOfLocaleName(QStringView name) {
    return name.startsWith(u"tr", Qt::CaseInsensitive) ? AppLang::tr : AppLang::en;
}

AppLang L10n::systemLang() {
    return langOfLocaleName(QLocale::system().name());
}

AppLang L10n::resolve(QStringView setting) {
    if (setting == u"tr") return AppLang::tr;
    if (setting == u"en") return AppLang::en;
    return systemLang();
}

QString L10n::locale() {
    return isTr() ? QStringLiteral("tr_TR") : QStringLiteral("en_US");
}

} // namespace veyra
