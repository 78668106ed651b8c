#include "figures/format.h"

#include "l10n.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <unicode/decimfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

namespace veyra {

namespace {

const QString dash = QStringLiteral("—");

bool turkish() {
    return L10n::isTr();
}

const icu::Locale& icuLocale() {
    static const icu::Locale tr("tr", "TR"), en("en", "US");
    return turkish() ? tr : en;
}

QString fromIcu(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

icu::UnicodeString toIcu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// ICU formatters are costly to make and a table formats thousands of cells: one per language.
template <class Make> auto& perLanguage(std::unique_ptr<icu::NumberFormat> (&cache)[2], Make make) {
    auto& slot = cache[turkish() ? 0 : 1];
    if (!slot) slot = make(icuLocale());
    return slot;
}

QString symbolOf(const QString& code) {
    if (code == QLatin1String("USD")) return QStringLiteral("$");
    if (code == QLatin1String("EUR")) return QStringLiteral("€");
    if (code == QLatin1String("TRY")) return QStringLiteral("₺");
    if (code == QLatin1String("GBP")) return QStringLiteral("£");
    return code + QLatin1Char(' ');
}

QLocale qLocale() {
    return turkish() ? QLocale(QLocale::Turkish, QLocale::Turkey)
                     : QLocale(QLocale::English, QLocale::UnitedStates);
}

} // namespace

QString fmtInt(std::optional<std::int64_t> value) {
    if (!value) return dash;
    static std::unique_ptr<icu::NumberFormat> cache[2];
    auto& f = perLanguage(cache, [](const icu::Locale& loc) {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::NumberFormat>(icu::NumberFormat::createInstance(loc, status));
    });
    icu::UnicodeString out;
    if (!f) return QString::number(*value);
    f->format(static_cast<int64_t>(*value), out);
    return fromIcu(out);
}

QString fmtMoney(const QString& currency, double amount) {
    // Keyed by language and code: a snapshot has one currency, so this stays tiny.
    static std::map<std::pair<bool, QString>, std::unique_ptr<icu::DecimalFormat>> cache;
    auto& f = cache[{turkish(), currency}];
    if (!f) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> made(
            icu::NumberFormat::createCurrencyInstance(icuLocale(), status));
        auto* decimal = dynamic_cast<icu::DecimalFormat*>(made.get());
        if (U_FAILURE(status) || !decimal)
            return QString::number(amount, 'f', 2) + QLatin1Char(' ') + currency;
        made.release();
        f.reset(decimal);
        const icu::UnicodeString code = toIcu(currency);
        // The currency's own decimals (0 for JPY, 2 for most); an unknown code gets ICU's default.
        UErrorCode digitsStatus = U_ZERO_ERROR;
        int32_t digits = 2;
        if (currency.size() == 3) {
            icu::UnicodeString upper = toIcu(currency.toUpper());
            const int32_t d = ucurr_getDefaultFractionDigits(upper.getTerminatedBuffer(), &digitsStatus);
            if (U_SUCCESS(digitsStatus)) digits = d;
        }
        f->setMinimumFractionDigits(digits);
        f->setMaximumFractionDigits(digits);
        icu::DecimalFormatSymbols symbols(*f->getDecimalFormatSymbols());
        symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, toIcu(symbolOf(currency)));
        symbols.setSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol, code);
        f->setDecimalFormatSymbols(symbols);
    }
    icu::UnicodeString out;
    f->format(amount, out);
    return fromIcu(out);
}

QString fmtPct(std::optional<double> value, int digits) {
    if (!value) return dash;
    // Plain fixed point, not the locale's number: a point in both languages.
    const QString number = fmtDecimal(*value * 100, digits);
    return turkish() ? QLatin1Char('%') + number : number + QLatin1Char('%');
}

QString fmtDecimal(double value, int digits) {
    return QString::number(value, 'f', std::max(digits, 0));
}

QString fmtDate(const DateTime& d) {
    return qLocale().toString(d.toLocal().toQDateTime(), QStringLiteral("d MMM"));
}

QString fmtDateTime(const DateTime& d) {
    return qLocale().toString(d.toLocal().toQDateTime(), QStringLiteral("d MMM HH:mm"));
}

QString fmtCompact(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    static std::optional<icu::number::LocalizedNumberFormatter> cache[2];
    auto& f = cache[turkish() ? 0 : 1];
    if (!f)
        f = icu::number::NumberFormatter::withLocale(icuLocale())
                .notation(icu::number::Notation::compactShort());
    const icu::UnicodeString out = f->formatInt(value, status).toString(status);
    if (U_FAILURE(status)) return QString::number(value);
    return fromIcu(out);
}

QString countryName(const QString& code) {
    const QByteArray region = code.trimmed().toUpper().toLatin1();
    // Only a plain region code reaches ICU: anything else would be read as a locale name.
    const bool plain = (region.size() == 2 || region.size() == 3) &&
                       std::all_of(region.begin(), region.end(),
                                   [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
    if (!plain) return code;
    const icu::Locale place("und", region.constData());
    icu::UnicodeString name;
    place.getDisplayCountry(icuLocale(), name);
    const QString text = fromIcu(name);
    return text.isEmpty() ? code : text;
}

QString sizedImage(const QString& url, const QString& spec) {
    if (url.contains(QLatin1Char('='))) return url;
    // A picture file (App Store artwork) is served at the size its name says; a suffix breaks it.
    static const QRegularExpression file(QStringLiteral("\\.(png|jpe?g|webp|gif)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (file.match(QUrl(url).path()).hasMatch()) return url;
    return url + QLatin1Char('=') + spec;
}

} // namespace veyra
