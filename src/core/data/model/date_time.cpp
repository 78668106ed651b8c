#include "data/model/date_time.h"

#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <ctime>

namespace veyra {

namespace {

constexpr std::int64_t kMicros = 1000000;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = DateTime::floorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t y;
    int m, d;
};

constexpr Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = DateTime::floorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (m <= 2), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(20154).y == 2025 && civilFromDays(20154).m == 3 && civilFromDays(20154).d == 7);

constexpr bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
constexpr int daysInMonth(std::int64_t y, int m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

std::int64_t offsetAtUtcDirect(std::int64_t utcSecs) {
    const std::time_t t = static_cast<std::time_t>(utcSecs);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

// The UTC instant of a wall-clock time, given as seconds counted like UTC. A time that occurs
// twice (clocks turned back) is the earlier instant; a time that does not exist (clocks
// turned forward) is read with the offset from before the change. Unlike mktime, whose
// choice there depends on earlier calls, the answer depends on the time alone.
std::int64_t utcFromLocalDirect(std::int64_t localSecs) {
    const std::int64_t before = offsetAtUtcDirect(localSecs - 86400);
    const std::int64_t after = offsetAtUtcDirect(localSecs + 86400);
    const std::int64_t tBefore = localSecs - before, tAfter = localSecs - after;
    const bool beforeFits = offsetAtUtcDirect(tBefore) == before;
    if (before == after) return tBefore;
    const bool afterFits = offsetAtUtcDirect(tAfter) == after;
    if (beforeFits && afterFits) return std::min(tBefore, tAfter);
    if (afterFits) return tAfter;
    return tBefore;
}

std::int64_t localSecsOf(std::int64_t y, int month, int day, int hour, int minute, int second) {
    // Month overflow moves the year, day overflow moves on through the calendar.
    y += DateTime::floorDiv(month - 1, 12);
    month = int((month - 1) - DateTime::floorDiv(month - 1, 12) * 12) + 1;
    return (daysFromCivil(y, month, 1) + day - 1) * 86400 + std::int64_t(hour) * 3600 + minute * 60 + second;
}

char* put2(char* p, int v) {
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
    return p + 2;
}
char* put3(char* p, int v) {
    p[0] = char('0' + v / 100);
    return put2(p + 1, v % 100);
}

char* putYear(char* p, std::int64_t y) {
    if (y >= 0 && y <= 9999) return put2(put2(p, int(y / 100)), int(y % 100));
    // Outside four digits: a sign and six digits.
    *p++ = y < 0 ? '-' : '+';
    std::int64_t a = y < 0 ? -y : y;
    for (int i = 5; i >= 0; --i) {
        p[i] = char('0' + a % 10);
        a /= 10;
    }
    return p + 6;
}

} // namespace

ZoneCache::ZoneCache() : toLocal_(new Entry[2 * size_]), fromLocal_(new Entry[size_]) {
    for (std::size_t i = 0; i < 2 * size_; ++i)
        toLocal_[i] = {INT64_MIN, 0};
    for (std::size_t i = 0; i < size_; ++i)
        fromLocal_[i] = {INT64_MIN, 0};
}
ZoneCache::~ZoneCache() = default;

// Offsets are kept per whole day when the day has no zone change; from UTC also per hour
// around a change (the second half of that table).
std::int64_t ZoneCache::offsetAtUtc(std::int64_t utcSecs) {
    const std::int64_t day = DateTime::floorDiv(utcSecs, 86400);
    Entry& d = toLocal_[std::size_t(day) & (size_ - 1)];
    if (d.key == day) return d.offset;
    const std::int64_t hour = DateTime::floorDiv(utcSecs, 3600);
    Entry& h = toLocal_[size_ + (std::size_t(hour) & (size_ - 1))];
    if (h.key == hour) return h.offset;
    const std::int64_t a = offsetAtUtcDirect(day * 86400), b = offsetAtUtcDirect(day * 86400 + 86399);
    if (a == b) {
        d = {day, a};
        return a;
    }
    const std::int64_t ha = offsetAtUtcDirect(hour * 3600), hb = offsetAtUtcDirect(hour * 3600 + 3599);
    if (ha != hb) return offsetAtUtcDirect(utcSecs);
    h = {hour, ha};
    return ha;
}

std::int64_t ZoneCache::utcFromLocal(std::int64_t localSecs) {
    const std::int64_t day = DateTime::floorDiv(localSecs, 86400);
    Entry& d = fromLocal_[std::size_t(day) & (size_ - 1)];
    if (d.key == day) return localSecs - d.offset;
    // Every instant that a wall-clock time of this day can stand for lies in this window.
    const std::int64_t a = offsetAtUtcDirect(day * 86400 - 86400),
                       b = offsetAtUtcDirect(day * 86400 + 2 * 86400);
    if (a != b) return utcFromLocalDirect(localSecs);
    d = {day, a};
    return localSecs - a;
}

DateTime DateTime::now() {
    using namespace std::chrono;
    return fromMicros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

DateTime DateTime::nowUtc() {
    return now().toUtc();
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond) {
    const std::int64_t secs = utcFromLocalDirect(localSecsOf(year, month, day, hour, minute, second));
    return fromMicros(secs * kMicros + std::int64_t(millisecond) * 1000 + microsecond);
}

DateTime DateTime::utc(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       int microsecond) {
    const std::int64_t secs = localSecsOf(year, month, day, hour, minute, second);
    return fromMicros(secs * kMicros + std::int64_t(millisecond) * 1000 + microsecond, true);
}

bool DateTime::inRange(ZoneCache* cache) const {
    // A coarse bound first keeps the calendar arithmetic far from overflow.
    constexpr std::int64_t slack = 2 * 86400 * kMicros;
    constexpr std::int64_t lo = daysFromCivil(minYear, 1, 1) * 86400 * kMicros - slack;
    constexpr std::int64_t hi = daysFromCivil(maxYear + 1, 1, 1) * 86400 * kMicros + slack;
    const std::int64_t us = microsSinceEpoch();
    if (us < lo || us > hi) return false;
    // Days away from both ends are in range in every zone.
    if (us >= lo + 2 * slack && us <= hi - 2 * slack) return true;
    const int year = fields(cache).year;
    return year >= minYear && year <= maxYear;
}

namespace {

bool possibleFields(std::int64_t year, std::int64_t month, std::int64_t day, int hour, int minute,
                    int second) {
    return year >= DateTime::minYear && year <= DateTime::maxYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, int(month)) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
           second >= 0 && second <= 59;
}

std::optional<DateTime> ifInRange(DateTime d) {
    if (!d.inRange()) return std::nullopt;
    return d;
}

} // namespace

std::optional<DateTime> DateTime::checkedLocal(std::int64_t year, std::int64_t month, std::int64_t day,
                                               int hour, int minute, int second) {
    if (!possibleFields(year, month, day, hour, minute, second)) return std::nullopt;
    return ifInRange(local(int(year), int(month), int(day), hour, minute, second));
}

std::optional<DateTime> DateTime::checkedUtc(std::int64_t year, std::int64_t month, std::int64_t day,
                                             int hour, int minute, int second) {
    if (!possibleFields(year, month, day, hour, minute, second)) return std::nullopt;
    return ifInRange(utc(int(year), int(month), int(day), hour, minute, second));
}

std::optional<DateTime> DateTime::checkedFromSecs(std::int64_t secs, std::int64_t micros, bool utc) {
    // Far enough outside the range to reject before multiplying.
    constexpr std::int64_t limit = 400'000'000'000LL;
    if (secs < -limit || secs > limit || micros < 0 || micros >= kMicros) return std::nullopt;
    return ifInRange(fromMicros(secs * kMicros + micros, utc));
}

DateTime DateTime::fromQDateTime(const QDateTime& dt) {
    const bool utc = dt.timeSpec() == Qt::UTC || dt.timeSpec() == Qt::OffsetFromUTC ||
                     (dt.timeSpec() == Qt::TimeZone && dt.timeZone() != QTimeZone::systemTimeZone());
    return fromMillis(dt.toMSecsSinceEpoch(), utc);
}

QDateTime DateTime::toQDateTime() const {
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(millisSinceEpoch(), isUtc() ? Qt::UTC : Qt::LocalTime);
    return d;
}

DateFields DateTime::fields(ZoneCache* cache) const {
    const std::int64_t secs = secsSinceEpoch();
    const std::int64_t offset = isUtc() ? 0 : cache ? cache->offsetAtUtc(secs) : offsetAtUtcDirect(secs);
    const std::int64_t local = secs + offset;
    const std::int64_t days = floorDiv(local, 86400);
    const std::int64_t sod = local - days * 86400;
    const int sub = int(microsSinceEpoch() - secs * kMicros);
    const Civil c = civilFromDays(days);
    DateFields f;
    f.year = int(c.y);
    f.month = c.m;
    f.day = c.d;
    f.hour = int(sod / 3600);
    f.minute = int(sod / 60 % 60);
    f.second = int(sod % 60);
    f.millisecond = sub / 1000;
    f.microsecond = sub % 1000;
    f.weekday = int(((days % 7) + 7 + 3) % 7) + 1;
    return f;
}

DateTime DateTime::startOfDay() const {
    const DateFields f = fields();
    return isUtc() ? utc(f.year, f.month, f.day) : local(f.year, f.month, f.day);
}

char* DateTime::writeIso(char* p, ZoneCache* cache) const {
    const DateFields f = fields(cache);
    p = putYear(p, f.year);
    *p++ = '-';
    p = put2(p, f.month);
    *p++ = '-';
    p = put2(p, f.day);
    *p++ = 'T';
    p = put2(p, f.hour);
    *p++ = ':';
    p = put2(p, f.minute);
    *p++ = ':';
    p = put2(p, f.second);
    *p++ = '.';
    p = put3(p, f.millisecond);
    if (f.microsecond != 0) p = put3(p, f.microsecond);
    if (isUtc()) *p++ = 'Z';
    return p;
}

void DateTime::appendIso(std::string& out, ZoneCache* cache) const {
    char buf[maxIsoLength];
    out.append(buf, std::size_t(writeIso(buf, cache) - buf));
}

std::string DateTime::toIso() const {
    std::string s;
    appendIso(s);
    return s;
}

char* writeDayKey(char* p, const DateTime& d, ZoneCache* cache) {
    const DateFields f = d.toLocal().fields(cache);
    p = putYear(p, f.year);
    *p++ = '-';
    p = put2(p, f.month);
    *p++ = '-';
    return put2(p, f.day);
}

void appendDayKey(std::string& out, const DateTime& d, ZoneCache* cache) {
    char buf[DateTime::maxIsoLength];
    out.append(buf, std::size_t(writeDayKey(buf, d, cache) - buf));
}

Text dayKey(const DateTime& d, ZoneCache* cache) {
    std::string s;
    appendDayKey(s, d, cache);
    return Text(s);
}

namespace {

bool isDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}
int two(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The form the writer makes, "2025-03-07T14:05:09", then ".123" or ".123456", then "Z" for
// UTC, in years well inside the range: read straight from its fixed places. Anything else,
// valid or not, is left to the general reader (nothing).
std::optional<DateTime> parseWritten(std::string_view s, ZoneCache* cache) {
    const std::size_t n = s.size();
    if (n < 19 || n > 27) return std::nullopt;
    const char* p = s.data();
    if (p[4] != '-' || p[7] != '-' || p[10] != 'T' || p[13] != ':' || p[16] != ':') return std::nullopt;
    for (const int at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (!isDigit(p[at])) return std::nullopt;
    std::size_t i = 19;
    int micros = 0;
    if (i < n && p[i] == '.') {
        const std::size_t digits = (n - i - 1) - (p[n - 1] == 'Z');
        if (digits != 3 && digits != 6) return std::nullopt;
        for (std::size_t k = 0; k < digits; ++k) {
            if (!isDigit(p[i + 1 + k])) return std::nullopt;
            micros = micros * 10 + (p[i + 1 + k] - '0');
        }
        if (digits == 3) micros *= 1000;
        i += 1 + digits;
    }
    const bool utc = i < n && p[i] == 'Z';
    if (i + utc != n) return std::nullopt;
    const int year = two(p) * 100 + two(p + 2), month = two(p + 5), day = two(p + 8);
    const int hour = two(p + 11), minute = two(p + 14), second = two(p + 17);
    if (year < 2 || year >= DateTime::maxYear || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const std::int64_t naive = localSecsOf(year, month, day, hour, minute, second);
    if (utc) return DateTime::fromMicros(naive * kMicros + micros, true);
    const std::int64_t secs = cache ? cache->utcFromLocal(naive) : utcFromLocalDirect(naive);
    return DateTime::fromMicros(secs * kMicros + micros);
}

} // namespace

std::optional<DateTime> DateTime::parse(std::string_view s, ZoneCache* cache) {
    if (auto d = parseWritten(s, cache)) return d;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digit = [&](std::size_t at) { return at < n && s[at] >= '0' && s[at] <= '9'; };
    // Reads exactly `count` digits.
    auto number = [&](int count, int& out) {
        out = 0;
        for (int k = 0; k < count; ++k) {
            if (!digit(i)) return false;
            out = out * 10 + (s[i++] - '0');
        }
        return true;
    };
    auto skip = [&](char c) {
        if (i < n && s[i] == c) ++i;
    };

    int year, month, day, hour = 0, minute = 0, second = 0, micros = 0;
    if (!number(4, year)) return std::nullopt;
    skip('-');
    if (!number(2, month)) return std::nullopt;
    skip('-');
    if (!number(2, day)) return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;

    bool zoned = false;
    int offset = 0;
    if (i < n) {
        if (s[i] != 'T' && s[i] != ' ') return std::nullopt;
        ++i;
        if (!number(2, hour)) return std::nullopt;
        if (i < n && (s[i] == ':' || digit(i))) {
            skip(':');
            if (!number(2, minute)) return std::nullopt;
            if (i < n && (s[i] == ':' || digit(i))) {
                skip(':');
                if (!number(2, second)) return std::nullopt;
                if (i < n && (s[i] == '.' || s[i] == ',')) {
                    ++i;
                    if (!digit(i)) return std::nullopt;
                    int k = 0;
                    for (; digit(i); ++i, ++k)
                        if (k < 6) micros = micros * 10 + (s[i] - '0');
                    for (; k < 6; ++k)
                        micros *= 10;
                }
            }
        }
        if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
        if (i < n) {
            skip(' ');
            if (i < n && (s[i] == 'Z' || s[i] == 'z')) {
                ++i;
                zoned = true;
            } else if (i < n && (s[i] == '+' || s[i] == '-')) {
                const int sign = s[i++] == '-' ? -1 : 1;
                int oh = 0, om = 0;
                if (!number(2, oh)) return std::nullopt;
                if (i < n) {
                    skip(':');
                    if (!number(2, om)) return std::nullopt;
                }
                if (oh > 23 || om > 59) return std::nullopt;
                zoned = true;
                offset = sign * (oh * 3600 + om * 60);
            }
            if (i != n) return std::nullopt;
        }
    }

    // Files written before sources kept dates within the range may hold earlier ones (a review
    // without a time was kept at the epoch, 1969 in a western zone): they must still read, or
    // the whole cache with every kept review would be lost. Years 0001–9999 read.
    if (year < 1) return std::nullopt;
    const std::int64_t naive = localSecsOf(year, month, day, hour, minute, second);
    DateTime d;
    if (zoned) {
        d = fromMicros((naive - offset) * kMicros + micros, true);
    } else {
        const std::int64_t secs = cache ? cache->utcFromLocal(naive) : utcFromLocalDirect(naive);
        d = fromMicros(secs * kMicros + micros);
    }
    // An offset can carry the instant past either end ("9999-12-31T23:00:00-05:00"); no offset
    // moves it by a year, so only the first and last years need their fields worked out.
    if (year <= 1 || year >= maxYear) {
        const int shown = d.fields(cache).year;
        if (shown < 1 || shown > maxYear) return std::nullopt;
    }
    return d;
}

} // namespace veyra
