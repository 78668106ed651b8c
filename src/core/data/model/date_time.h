#pragma once

#include "data/model/text.h"

#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veyra {

// Calendar fields of an instant in one zone.
struct DateFields {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int millisecond = 0, microsecond = 0;
    int weekday = 4; // 1 Monday .. 7 Sunday
};

class ZoneCache;

// An instant with microsecond precision, seen either in the local zone of the process
// or in UTC. The zone only changes how the instant is shown (fields, ISO text, day key);
// ordering is by instant. Local offsets come from the C library (localtime_r), so TZ applies.
class DateTime {
public:
    constexpr DateTime() = default; // the epoch, local

    static constexpr DateTime fromMicros(std::int64_t microsSinceEpoch, bool utc = false) {
        DateTime d;
        // Beyond the packed range a value saturates: far outside every stored year either way.
        constexpr std::int64_t most = (std::int64_t(1) << 62) - 1;
        const std::int64_t us = microsSinceEpoch > most    ? most
                                : microsSinceEpoch < -most ? -most
                                                           : microsSinceEpoch;
        d.bits_ = us * 2 + std::int64_t(utc);
        return d;
    }
    static DateTime fromMillis(std::int64_t millis, bool utc = false) {
        return fromMicros(millis * 1000, utc);
    }
    static DateTime now();
    static DateTime nowUtc();
    // From calendar fields in the local zone (overflow moves on: 24:00 is the next day). A time
    // that occurs twice is the earlier instant; one skipped by the clocks uses the old offset.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0, int microsecond = 0);
    static DateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0, int microsecond = 0);
    // A day key ("2025-03-07", local midnight) or an ISO-8601 text: a "T" or space before the
    // time, optional seconds and fraction (digits past microseconds are cut), then "Z" for
    // UTC, a "+hh:mm" offset (the instant in UTC), or nothing for local time.
    static std::optional<DateTime> parse(std::string_view text, ZoneCache* cache = nullptr);
    static std::optional<DateTime> parse(const QString& text) { return parse(Text(text).view()); }
    static std::optional<DateTime> parse(const char* text) { return parse(std::string_view(text)); }
    static DateTime fromQDateTime(const QDateTime& dt);

    // Every date-time the program stores lies in these years, as the value is shown (UTC
    // fields for a UTC value, local ones otherwise): its text then always has a four-digit
    // year, and what the writer writes the reader reads back. Outside input is checked
    // against it where it enters; `parse` rejects anything outside.
    static constexpr int minYear = 1970, maxYear = 9999;
    bool inRange(ZoneCache* cache = nullptr) const;
    // From calendar fields that are all possible (month 1-12, a day of that month, a time of
    // day) and give a value in range; nothing otherwise. Never overflows.
    static std::optional<DateTime> checkedLocal(std::int64_t year, std::int64_t month, std::int64_t day,
                                                int hour = 0, int minute = 0, int second = 0);
    static std::optional<DateTime> checkedUtc(std::int64_t year, std::int64_t month, std::int64_t day,
                                              int hour = 0, int minute = 0, int second = 0);
    // Seconds since the epoch (and microseconds within the second), when the value is in range.
    static std::optional<DateTime> checkedFromSecs(std::int64_t secs, std::int64_t micros = 0,
                                                   bool utc = false);

    constexpr std::int64_t microsSinceEpoch() const { return bits_ >> 1; }
    constexpr std::int64_t millisSinceEpoch() const { return floorDiv(microsSinceEpoch(), 1000); }
    constexpr std::int64_t secsSinceEpoch() const { return floorDiv(microsSinceEpoch(), 1000000); }
    constexpr bool isUtc() const { return bits_ & 1; }
    constexpr DateTime toUtc() const { return fromMicros(microsSinceEpoch(), true); }
    constexpr DateTime toLocal() const { return fromMicros(microsSinceEpoch(), false); }
    constexpr DateTime addMicros(std::int64_t us) const {
        return fromMicros(microsSinceEpoch() + us, isUtc());
    }
    constexpr DateTime addSecs(std::int64_t s) const { return addMicros(s * 1000000); }
    QDateTime toQDateTime() const;

    DateFields fields(ZoneCache* cache = nullptr) const;
    // Midnight of the same calendar day, in the same zone.
    DateTime startOfDay() const;

    // "2025-03-07T14:05:09.123", microseconds only when not zero, "Z" only for UTC.
    std::string toIso() const;
    void appendIso(std::string& out, ZoneCache* cache = nullptr) const;
    // Writes the ISO text at `out` (room for maxIsoLength bytes) and returns its end.
    char* writeIso(char* out, ZoneCache* cache = nullptr) const;
    static constexpr int maxIsoLength = 40;
    QString toIsoString() const { return QString::fromStdString(toIso()); }

    // By instant, then local before UTC: the order of the packed value.
    friend constexpr bool operator==(const DateTime& a, const DateTime& b) { return a.bits_ == b.bits_; }
    friend constexpr std::strong_ordering operator<=>(const DateTime& a, const DateTime& b) {
        return a.bits_ <=> b.bits_;
    }

    static constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
        return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
    }

private:
    // Microseconds shifted left by one, the UTC flag in bit 0: one word per stored date (a
    // snapshot keeps a few hundred thousand). Years ±146,000 fit.
    std::int64_t bits_ = 0;
};

// The local calendar date of the value: "yyyy-MM-dd".
Text dayKey(const DateTime& d, ZoneCache* cache = nullptr);
void appendDayKey(std::string& out, const DateTime& d, ZoneCache* cache = nullptr);
char* writeDayKey(char* out, const DateTime& d, ZoneCache* cache = nullptr); // room for maxIsoLength

// Remembers local-zone offsets by the hour for one batch of conversions (reading or
// writing a snapshot), where the C library would otherwise be asked per value. Only days
// (or, around a change, hours) without a zone change inside are kept. Not for sharing between threads; make a
// new one after TZ changes.
class ZoneCache {
public:
    ZoneCache();
    ~ZoneCache();
    ZoneCache(const ZoneCache&) = delete;
    ZoneCache& operator=(const ZoneCache&) = delete;

    // Offset of local time from UTC, in seconds, at the UTC instant.
    std::int64_t offsetAtUtc(std::int64_t utcSecs);
    // The UTC instant (seconds) of a local wall-clock time given as seconds of a UTC-like count.
    std::int64_t utcFromLocal(std::int64_t localSecs);

private:
    struct Entry {
        std::int64_t key;
        std::int64_t offset;
    };
    static constexpr std::size_t size_ = 1024;
    std::unique_ptr<Entry[]> toLocal_, fromLocal_;
};

} // namespace veyra
