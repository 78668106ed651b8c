#include "data/model/date_time.h"

#include <QTest>
#include <array>
#include <ctime>
#include <initializer_list>

using namespace veyra;

namespace {
void setZone(const char* tz) {
    qputenv("TZ", tz);
    tzset();
}
std::string key(const DateTime& d) {
    return dayKey(d).toStdString();
}
constexpr std::int64_t kHour = 3600LL * 1000000;
} // namespace

class DateTimeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { setZone("Europe/Istanbul"); }

    void isoText_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::addColumn<qint64>("micros"); // since the epoch
        QTest::addColumn<bool>("utc");
        const QString ist = "Europe/Istanbul";
        QTest::newRow("utc millis") << ist << "2025-03-07T14:05:09.123Z"
                                    << "2025-03-07T14:05:09.123Z" << qint64(1741356309123000) << true;
        QTest::newRow("utc micros") << ist << "2025-03-07T14:05:09.123456Z"
                                    << "2025-03-07T14:05:09.123456Z" << qint64(1741356309123456) << true;
        QTest::newRow("local +03") << ist << "2025-03-07T17:05:09.123"
                                   << "2025-03-07T17:05:09.123" << qint64(1741356309123000) << false;
        QTest::newRow("no fraction") << ist << "2025-03-07T17:05:09"
                                     << "2025-03-07T17:05:09.000" << qint64(1741356309000000) << false;
        QTest::newRow("no seconds") << ist << "2025-03-07T17:05"
                                    << "2025-03-07T17:05:00.000" << qint64(1741356300000000) << false;
        QTest::newRow("space, lower z") << ist << "2025-03-07 14:05:09z"
                                        << "2025-03-07T14:05:09.000Z" << qint64(1741356309000000) << true;
        QTest::newRow("offset") << ist << "2025-03-07T16:05:09.5+02:00"
                                << "2025-03-07T14:05:09.500Z" << qint64(1741356309500000) << true;
        QTest::newRow("negative offset") << ist << "2025-03-07T09:35:09-0430"
                                         << "2025-03-07T14:05:09.000Z" << qint64(1741356309000000) << true;
        QTest::newRow("nanoseconds cut") << ist << "2025-03-07T14:05:09.1234569Z"
                                         << "2025-03-07T14:05:09.123456Z" << qint64(1741356309123456) << true;
        QTest::newRow("day key") << ist << "2025-03-07"
                                 << "2025-03-07T00:00:00.000" << qint64(1741294800000000) << false;
        QTest::newRow("basic form") << ist << "20250307T000000Z"
                                    << "2025-03-07T00:00:00.000Z" << qint64(1741305600000000) << true;
        QTest::newRow("new york winter") << "America/New_York"
                                         << "2025-01-15T08:00:00.000"
                                         << "2025-01-15T08:00:00.000" << qint64(1736946000000000) << false;
        QTest::newRow("new york summer") << "America/New_York"
                                         << "2025-07-15T08:00:00.000001"
                                         << "2025-07-15T08:00:00.000001" << qint64(1752580800000001) << false;
        QTest::newRow("repeated hour is the earlier")
            << "America/New_York"
            << "2025-11-02T01:30:00"
            << "2025-11-02T01:30:00.000" << qint64(1762061400000000) << false;
        QTest::newRow("skipped hour moves on")
            << "America/New_York"
            << "2025-03-09T02:30:00"
            << "2025-03-09T03:30:00.000" << qint64(1741505400000000) << false;
        QTest::newRow("first instant") << "America/New_York"
                                       << "1970-01-01T00:00:00.000Z"
                                       << "1970-01-01T00:00:00.000Z" << qint64(0) << true;
    }
    void isoText() {
        QFETCH(QString, zone);
        QFETCH(QString, text);
        QFETCH(QString, written);
        QFETCH(qint64, micros);
        QFETCH(bool, utc);
        setZone(zone.toUtf8().constData());
        const std::string t = text.toStdString();
        ZoneCache cache;
        for (ZoneCache* c : {static_cast<ZoneCache*>(nullptr), &cache}) {
            const auto d = DateTime::parse(t, c);
            QVERIFY(d);
            QCOMPARE(d->microsSinceEpoch(), micros);
            QCOMPARE(d->isUtc(), utc);
            std::string out;
            d->appendIso(out, c);
            QCOMPARE(QString::fromStdString(out), written);
            QCOMPARE(DateTime::parse(out, c), d);
        }
    }

    void rejectsBadTexts_data() {
        QTest::addColumn<QString>("text");
        for (const char* t :
             {"", "yesterday", "2025-3-7", "2025-02-29", "2024-13-01", "2025-00-10", "2025-01-32",
              "2025-01-01T24:00", "2025-01-01T10:60", "2025-01-01T10:00:61", "2025-01-01T10:00:00.",
              "2025-01-01T10:00:00.5Q", "2025-01-01T", "2025-01-01X10:00", "2025-01-01T10:00+5",
              "2025-01-01T10:00+25:00", "2025-01-01 ", "02025-01-01",
              // the writer's own shape with a wrong part
              "2025-02-29T10:00:00", "2025-01-01T24:00:00Z", "2025-01-01T10:60:00.000",
              "2025-01-01T10:00:00.00aZ", "2025-01-01T10:00:00.123ZZ", "2025-01-0xT10:00:00",
              // outside what the writer ever wrote, also when an offset carries the instant there
              "0000-01-01", "0001-01-01T00:00:00+01:00", "9999-12-31T23:00:00-05:00",
              "+010000-01-01T04:00:00.000Z", "-000001-01-01T00:00:00.000Z"})
            QTest::newRow(t) << QString(t);
    }
    void readsDatesOlderFilesHold_data() {
        QTest::addColumn<QString>("text");
        // A review without a time was kept at the epoch: 1969 in a western zone.
        for (const char* t : {"1969-12-31T16:00:00.000", "1969-12-31T23:59:59.999999Z",
                              "1970-01-01T01:00:00+02:00", "0001-01-01"})
            QTest::newRow(t) << QString(t);
    }
    void readsDatesOlderFilesHold() {
        QFETCH(QString, text);
        const auto d = DateTime::parse(text.toStdString());
        QVERIFY(d);
        QVERIFY(!d->inRange()); // kept, though no source makes such dates now
    }
    void rejectsBadTexts() {
        QFETCH(QString, text);
        QCOMPARE(DateTime::parse(text.toStdString()), std::nullopt);
    }

    // Whatever in-range value the writer is given, in any zone, the reader takes its text back
    // as the same value; the first and last instants are the edges in that zone's terms.
    void rangeEdgesRoundTrip_data() {
        QTest::addColumn<QString>("zone");
        for (const char* z : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/New_York"})
            QTest::newRow(z) << QString(z);
    }
    void rangeEdgesRoundTrip() {
        QFETCH(QString, zone);
        setZone(zone.toUtf8().constData());
        const DateTime edges[] = {
            DateTime::local(1970, 1, 1), DateTime::local(9999, 12, 31, 23, 59, 59, 999, 999),
            DateTime::utc(1970, 1, 1), DateTime::utc(9999, 12, 31, 23, 59, 59, 999, 999),
            DateTime::local(2025, 6, 1, 12, 0, 0, 0, 1)};
        ZoneCache cache;
        for (const DateTime& d : edges) {
            QVERIFY(d.inRange());
            std::string iso, day;
            d.appendIso(iso, &cache);
            appendDayKey(day, d, &cache);
            QCOMPARE(iso.size() >= 4 && iso[4] == '-', true);
            QCOMPARE(DateTime::parse(iso), d);
            // Days are local midnights; their keys read back as those.
            if (!d.isUtc()) QCOMPARE(DateTime::parse(day), d.startOfDay());
        }
        // One step outside either end is out, whatever the zone.
        QVERIFY(!DateTime::local(1970, 1, 1).addMicros(-1).inRange());
        QVERIFY(!DateTime::utc(10000, 1, 1).inRange());
        QVERIFY(!DateTime::fromMicros(INT64_MAX).inRange());
        QVERIFY(!DateTime::fromMicros(INT64_MIN).inRange());
    }

    void checkedConstructors() {
        setZone("America/New_York");
        QCOMPARE(DateTime::checkedLocal(2025, 3, 7), DateTime::local(2025, 3, 7));
        QCOMPARE(DateTime::checkedUtc(2024, 2, 29, 23, 59, 59), DateTime::utc(2024, 2, 29, 23, 59, 59));
        for (const auto& [y, m, d] :
             std::initializer_list<std::array<std::int64_t, 3>>{{9999, 99, 99},
                                                                {2025, 0, 1},
                                                                {2025, 1, 0},
                                                                {2025, 2, 29},
                                                                {20244446, 1, 1},
                                                                {1969, 12, 31},
                                                                {10000, 1, 1},
                                                                {INT64_MAX, INT64_MIN, INT64_MAX}}) {
            QVERIFY(!DateTime::checkedLocal(y, m, d));
            QVERIFY(!DateTime::checkedUtc(y, m, d));
        }
        QVERIFY(!DateTime::checkedUtc(2025, 1, 1, 24));
        QVERIFY(!DateTime::checkedUtc(2025, 1, 1, 0, 60));

        QCOMPARE(DateTime::checkedFromSecs(1741356309, 5), DateTime::fromMicros(1741356309000005));
        QCOMPARE(DateTime::checkedFromSecs(0, 0, true), DateTime::fromMicros(0, true));
        // Local epoch is 1969 in New York: outside the range.
        QVERIFY(!DateTime::checkedFromSecs(0));
        for (std::int64_t secs :
             {std::int64_t(253402300800), std::int64_t(9300000000000), INT64_MAX, INT64_MIN})
            QVERIFY(!DateTime::checkedFromSecs(secs, 0, true));
        QVERIFY(!DateTime::checkedFromSecs(1741356309, 1000000));
    }

    void dayKeys_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("hoursLong");
        QTest::newRow("istanbul plain day") << "Europe/Istanbul"
                                            << "2025-03-05" << 24;
        QTest::newRow("istanbul 2015 spring") << "Europe/Istanbul"
                                              << "2015-03-29" << 23;
        QTest::newRow("istanbul 2015 autumn") << "Europe/Istanbul"
                                              << "2015-11-08" << 25;
        QTest::newRow("new york spring") << "America/New_York"
                                         << "2025-03-09" << 23;
        QTest::newRow("new york autumn") << "America/New_York"
                                         << "2025-11-02" << 25;
        QTest::newRow("sao paulo midnight gap") << "America/Sao_Paulo"
                                                << "2018-11-04" << 23;
    }
    // A day key reads as local midnight, every instant of that day has that key, and the
    // next day starts after the day's real length.
    void dayKeys() {
        QFETCH(QString, zone);
        QFETCH(QString, day);
        QFETCH(int, hoursLong);
        setZone(zone.toUtf8().constData());
        ZoneCache cache;
        const auto start = DateTime::parse(day.toStdString());
        QVERIFY(start);
        QCOMPARE(DateTime::parse(day.toStdString(), &cache), start);
        QCOMPARE(start->fields().day, day.right(2).toInt());
        QVERIFY(start->fields().hour <= 1); // midnight, or 01:00 where midnight does not exist
        QCOMPARE(QString::fromStdString(key(*start)), day);
        for (int m = 0; m < hoursLong * 60; m += 15) {
            const DateTime t = start->addMicros(std::int64_t(m) * 60 * 1000000);
            QCOMPARE(QString::fromStdString(key(t)), day);
            QCOMPARE(dayKey(t, &cache).toQString(), day);
            QCOMPARE(dayKey(t.toUtc()).toQString(), day); // the local date, also of a UTC value
        }
        const DateTime next = start->addMicros(hoursLong * kHour);
        QVERIFY(QString::fromStdString(key(next)) != day);
        QCOMPARE(DateTime::parse(key(next)), next);
    }

    void lateEveningKeepsItsDay() {
        setZone("America/New_York");
        const DateTime d = DateTime::local(2025, 3, 5, 23, 59);
        QCOMPARE(key(d), std::string("2025-03-05"));
        QCOMPARE(DateTime::parse("2025-03-05"), DateTime::local(2025, 3, 5));
        // 03:30 UTC on the 6th is still the evening of the 5th in New York.
        QCOMPARE(key(DateTime::utc(2025, 3, 6, 3, 30)), std::string("2025-03-05"));
        QCOMPARE(key(DateTime::utc(2025, 3, 6, 5, 0)), std::string("2025-03-06"));
    }

    // The cached conversions agree with the C library hour by hour across zone changes.
    void cacheAgreesWithTheLibrary_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("from");
        QTest::newRow("new york spring") << "America/New_York"
                                         << "2025-03-08";
        QTest::newRow("new york autumn") << "America/New_York"
                                         << "2025-11-01";
        QTest::newRow("istanbul 2016 end of dst") << "Europe/Istanbul"
                                                  << "2016-09-06";
        QTest::newRow("lord howe half hour") << "Australia/Lord_Howe"
                                             << "2025-04-05";
    }
    void cacheAgreesWithTheLibrary() {
        QFETCH(QString, zone);
        QFETCH(QString, from);
        setZone(zone.toUtf8().constData());
        ZoneCache cache;
        const DateTime start = *DateTime::parse(from.toStdString());
        for (int step = 0; step < 4 * 24 * 4; ++step) {
            const DateTime t = start.addMicros(std::int64_t(step) * 15 * 60 * 1000000 + 123456);
            std::string direct, cached;
            t.appendIso(direct);
            t.appendIso(cached, &cache);
            QCOMPARE(cached, direct);
            QCOMPARE(DateTime::parse(cached, &cache), DateTime::parse(direct));
        }
    }

    void fieldsAndQt() {
        const DateTime d = DateTime::utc(2025, 3, 9, 23, 59, 58, 7, 9);
        const DateFields f = d.fields();
        QCOMPARE(f.weekday, 7);
        QCOMPARE(f.millisecond, 7);
        QCOMPARE(f.microsecond, 9);
        QCOMPARE(d.toQDateTime(), QDateTime(QDate(2025, 3, 9), QTime(23, 59, 58, 7), Qt::UTC));
        QCOMPARE(DateTime::fromQDateTime(d.toQDateTime()), DateTime::utc(2025, 3, 9, 23, 59, 58, 7));
        QVERIFY(DateTime::local(2025, 1, 1) < DateTime::local(2025, 1, 1, 0, 0, 0, 0, 1));
        QCOMPARE(DateTime::local(2025, 3, 7, 15).startOfDay(), DateTime::local(2025, 3, 7));
    }
};

QTEST_GUILESS_MAIN(DateTimeTest)
#include "date_time_test.moc"
