#include "figures/format.h"
#include "l10n.h"
#include "run_in_zone.h"

#include <QTest>
#include <optional>

using namespace veyra;

Q_DECLARE_METATYPE(std::optional<std::int64_t>)
Q_DECLARE_METATYPE(std::optional<double>)

// Every table runs in both languages with the process locale C, so a figure that picks up
// the system's locale instead of the interface language shows.
class FormatTest : public QObject {
    Q_OBJECT

    static void useLang(bool turkish) { L10n::setLang(turkish ? AppLang::tr : AppLang::en); }

private Q_SLOTS:
    void fmtInt_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<std::optional<std::int64_t>>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent tr") << true << std::optional<std::int64_t>() << "—";
        QTest::newRow("absent en") << false << std::optional<std::int64_t>() << "—";
        QTest::newRow("zero") << false << std::optional<std::int64_t>(0) << "0";
        QTest::newRow("under a thousand tr") << true << std::optional<std::int64_t>(999) << "999";
        QTest::newRow("millions tr") << true << std::optional<std::int64_t>(1234567) << "1.234.567";
        QTest::newRow("millions en") << false << std::optional<std::int64_t>(1234567) << "1,234,567";
        QTest::newRow("negative tr") << true << std::optional<std::int64_t>(-4500) << "-4.500";
        QTest::newRow("negative en") << false << std::optional<std::int64_t>(-4500) << "-4,500";
    }
    void fmtInt() {
        QFETCH(bool, turkish);
        QFETCH(std::optional<std::int64_t>, value);
        QFETCH(QString, text);
        useLang(turkish);
        QCOMPARE(veyra::fmtInt(value), text);
    }

    void fmtMoney_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("USD en") << false << "USD" << 1234.5 << "$1,234.50";
        QTest::newRow("USD tr") << true << "USD" << 1234.5 << "$1.234,50";
        QTest::newRow("EUR en") << false << "EUR" << 0.0 << "€0.00";
        QTest::newRow("EUR tr") << true << "EUR" << 12.346 << "€12,35";
        QTest::newRow("TRY tr") << true << "TRY" << 1500.0 << "₺1.500,00";
        QTest::newRow("GBP en") << false << "GBP" << 3.0 << "£3.00";
        QTest::newRow("CHF code and space") << false << "CHF" << 1234.5 << "CHF 1,234.50";
        QTest::newRow("CHF tr") << true << "CHF" << 1234.5 << "CHF 1.234,50";
        QTest::newRow("lower-case usd is not USD") << false << "usd" << 2.0 << "usd 2.00";
        QTest::newRow("JPY has no decimals") << false << "JPY" << 1234.6 << "JPY 1,235";
        QTest::newRow("negative") << false << "USD" << -5.0 << "-$5.00";
    }
    void fmtMoney() {
        QFETCH(bool, turkish);
        QFETCH(QString, currency);
        QFETCH(double, amount);
        QFETCH(QString, text);
        useLang(turkish);
        QCOMPARE(veyra::fmtMoney(currency, amount), text);
    }

    void fmtPct_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << true << std::optional<double>() << 2 << "—";
        QTest::newRow("threshold tr") << true << std::optional<double>(0.0109) << 2 << "%1.09";
        QTest::newRow("threshold en") << false << std::optional<double>(0.0109) << 2 << "1.09%";
        QTest::newRow("rounds tr") << true << std::optional<double>(0.00471) << 2 << "%0.47";
        QTest::newRow("rounds en") << false << std::optional<double>(0.00471) << 2 << "0.47%";
        QTest::newRow("one digit tr") << true << std::optional<double>(0.00471) << 1 << "%0.5";
        QTest::newRow("one digit en") << false << std::optional<double>(0.00471) << 1 << "0.5%";
        QTest::newRow("no grouping tr") << true << std::optional<double>(12.5) << 1 << "%1250.0";
        QTest::newRow("no grouping en") << false << std::optional<double>(12.5) << 1 << "1250.0%";
        QTest::newRow("share tr") << true << std::optional<double>(0.862) << 1 << "%86.2";
        QTest::newRow("zero") << false << std::optional<double>(0.0) << 2 << "0.00%";
        QTest::newRow("negative tr") << true << std::optional<double>(-0.015) << 1 << "%-1.5";
        QTest::newRow("whole tr") << true << std::optional<double>(0.2) << 0 << "%20";
        QTest::newRow("many digits en") << false << std::optional<double>(0.123456) << 6 << "12.345600%";
    }
    void fmtPct() {
        QFETCH(bool, turkish);
        QFETCH(std::optional<double>, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        useLang(turkish);
        QCOMPARE(veyra::fmtPct(value, digits), text);
    }

    void fmtDecimal_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("rating tr") << true << 4.14 << 1 << "4.1";
        QTest::newRow("rating en") << false << 4.14 << 1 << "4.1";
        QTest::newRow("store rating tr") << true << 3.766 << 2 << "3.77";
        QTest::newRow("whole tr") << true << 20.0 << 0 << "20";
        QTest::newRow("no grouping tr") << true << 1234.5 << 1 << "1234.5";
    }
    void fmtDecimal() {
        QFETCH(bool, turkish);
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        useLang(turkish);
        QCOMPARE(veyra::fmtDecimal(value, digits), text);
    }

    void countryName_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("tr") << true << "DE"
                            << "Almanya";
        QTest::newRow("en") << false << "DE"
                            << "Germany";
        QTest::newRow("lower case") << false << "jp"
                                    << "Japan";
        QTest::newRow("unknown kept") << false << "ZZZ"
                                      << "ZZZ";
        QTest::newRow("not a code") << true << "de_DE@x"
                                    << "de_DE@x";
        QTest::newRow("empty") << false << ""
                               << "";
    }
    void countryName() {
        QFETCH(bool, turkish);
        QFETCH(QString, code);
        QFETCH(QString, name);
        useLang(turkish);
        QCOMPARE(veyra::countryName(code), name);
    }

    void fmtDates_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("August tr") << true << 8 << "7 Ağu"
                                   << "7 Ağu 09:05";
        QTest::newRow("August en") << false << 8 << "7 Aug"
                                   << "7 Aug 09:05";
        QTest::newRow("June tr") << true << 6 << "7 Haz"
                                 << "7 Haz 09:05";
        QTest::newRow("December en") << false << 12 << "7 Dec"
                                     << "7 Dec 09:05";
    }
    void fmtDates() {
        QFETCH(bool, turkish);
        QFETCH(int, month);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        useLang(turkish);
        const DateTime d = DateTime::local(2025, month, 7, 9, 5);
        QCOMPARE(fmtDate(d), date);
        QCOMPARE(fmtDateTime(d), dateTime);
        // A UTC value is shown in local time.
        QCOMPARE(fmtDateTime(d.toUtc()), dateTime);
    }

    void fmtCompact_data() {
        QTest::addColumn<bool>("turkish");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("small en") << false << qint64(999) << "999";
        QTest::newRow("thousands en") << false << qint64(1234) << "1.2K";
        // The locale data puts a no-break space before the Turkish abbreviations.
        QTest::newRow("thousands tr") << true << qint64(1234) << QStringLiteral("1,2\u00A0B");
        QTest::newRow("millions en") << false << qint64(1500000) << "1.5M";
        QTest::newRow("millions tr") << true << qint64(1500000) << QStringLiteral("1,5\u00A0Mn");
    }
    void fmtCompact() {
        QFETCH(bool, turkish);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        useLang(turkish);
        QCOMPARE(veyra::fmtCompact(value), text);
    }

    void sizedImage_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QString>("result");
        QTest::newRow("icon") << "https://play-lh.example/abc"
                              << "s88"
                              << "https://play-lh.example/abc=s88";
        QTest::newRow("feature") << "https://play-lh.example/abc"
                                 << "w640"
                                 << "https://play-lh.example/abc=w640";
        QTest::newRow("already sized") << "https://play-lh.example/abc=s64"
                                       << "s88"
                                       << "https://play-lh.example/abc=s64";
        QTest::newRow("query with =") << "https://x.example/i?id=1"
                                      << "s88"
                                      << "https://x.example/i?id=1";
        QTest::newRow("App Store artwork") << "https://is1.example/thumb/a/512x512bb.jpg"
                                           << "s88"
                                           << "https://is1.example/thumb/a/512x512bb.jpg";
        QTest::newRow("picture file, any case") << "http://127.0.0.1:9/img/icon/64.PNG"
                                                << "s88"
                                                << "http://127.0.0.1:9/img/icon/64.PNG";
    }
    void sizedImage() {
        QFETCH(QString, url);
        QFETCH(QString, spec);
        QFETCH(QString, result);
        QCOMPARE(veyra::sizedImage(url, spec), result);
    }
};

// Dates are shown in local time; a fixed zone keeps the table's clock times.
int main(int argc, char** argv) {
    return test::runInZone<FormatTest>(argc, argv, "Europe/Istanbul");
}

#include "format_test.moc"
