// "snapshot.json": one field table per record drives both a direct writer and a reader that
// builds the records from the parser's events, so a large file never exists a second time as
// a JSON tree (nor, when read from a file, as a whole buffer).
#include "data/http/failure.h"
#include "data/model/models.h"
#include "data/model/utf8.h"

#include <array>
#include <atomic>
#include <bit>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>
#ifdef __linux__
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace veyra {

namespace {

// ---------------------------------------------------------------- writing

struct EscapeTable {
    bool needs[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c)
            needs[c] = true;
        needs[int('"')] = needs[int('\\')] = true;
    }
};
constexpr EscapeTable kEscape;

// The size of the last snapshot read or written in this process: the next one is about as
// large, so its buffer is made once instead of grown by doubling.
std::atomic<qsizetype> lastSnapshotSize{0};

void rememberSize(std::size_t n) {
    lastSnapshotSize.store(qsizetype(n), std::memory_order_relaxed);
}

// Writes through a raw cursor into a QByteArray that grows without clearing its new bytes;
// every piece first makes sure of room for its longest form.
class Writer {
public:
    explicit Writer(QByteArray& out, qsizetype expected = 0) { start(out, expected); }
    ~Writer() { finish(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Set while a second thread writes the later apps of `list` (see Snapshot::toJsonPieces): this
    // writer leaves them out and writes what follows them into `rest`.
    struct LaterApps {
        const List<AppData>* list;
        std::size_t from;
        QByteArray* rest;
    };
    const LaterApps* laterApps = nullptr;

    // Ends the text written so far and goes on in `next`.
    void continueIn(QByteArray& next) {
        finish();
        start(next, 0);
    }

    void raw(std::string_view s) {
        room(s.size());
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    template <std::size_t N> void raw(const char (&s)[N]) {
        room(N - 1);
        std::memcpy(p_, s, N - 1);
        p_ += N - 1;
    }
    void c(char ch) {
        room(1);
        *p_++ = ch;
    }
    // A separator and a quoted key with its colon, padded to sixteen bytes in the field table.
    void key(char sep, const char (&json)[16], std::size_t n) {
        room(17);
        *p_++ = sep;
        std::memcpy(p_, json, n <= 8 ? 8 : 16);
        p_ += n;
    }
    void str(std::string_view s) {
        room(s.size() * 6 + 2);
        char* o = p_;
        *o++ = '"';
        const char* p = s.data();
        const char* end = p + s.size();
        const char* run = p;
#ifdef __SSE2__
        // Sixteen bytes at a time, stored as they are read: most texts need no escape at all.
        if (end - p >= 16) {
            const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                          control = _mm_set1_epi8(0x1f);
            while (end - p >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i hit =
                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                 _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
                const int mask = _mm_movemask_epi8(hit);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                if (mask == 0) {
                    p += 16;
                    o += 16;
                    continue;
                }
                const int at = std::countr_zero(unsigned(mask));
                o = escape(o + at, static_cast<unsigned char>(p[at]));
                p += at + 1;
            }
            run = p;
        }
#endif
        while (p != end) {
            // Eight bytes at a time while none of them needs an escape.
            if (end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                if (!needsEscape(w)) {
                    p += 8;
                    continue;
                }
            }
            const auto ch = static_cast<unsigned char>(*p);
            if (!kEscape.needs[ch]) {
                ++p;
                continue;
            }
            std::memcpy(o, run, std::size_t(p - run));
            o += p - run;
            run = ++p;
            o = escape(o, ch);
        }
        std::memcpy(o, run, std::size_t(end - run));
        o += end - run;
        *o++ = '"';
        p_ = o;
    }
    void text(const Text& t) {
        str(t.view());
    }
    void null() {
        raw("null");
    }
    void integer(std::int64_t v) {
        room(24);
        p_ = std::to_chars(p_, p_ + 24, v).ptr;
    }
    // Shortest text that reads back to the same double; whole numbers keep a ".0" so
    // they stay reals. JSON has no NaN or infinity: those become null.
    void real(double v) {
        if (!std::isfinite(v)) return null();
        room(40);
        char* start = p_;
        p_ = std::to_chars(p_, p_ + 40, v).ptr;
        if (std::string_view(start, std::size_t(p_ - start)).find_first_of(".e") == std::string_view::npos) {
            *p_++ = '.';
            *p_++ = '0';
        }
    }
    // The same days recur in every app's lists: each distinct one is worked out once.
    void day(const DateTime& d) {
        room(DateTime::maxIsoLength + 2);
        *p_++ = '"';
        const auto bits = std::uint64_t(d.microsSinceEpoch()) * 2 + d.isUtc();
        DaySlot& slot = days_[std::size_t((bits * 0x9E3779B97F4A7C15ULL) >> 54)];
        if (slot.used && slot.value == d) {
            std::memcpy(p_, slot.text, sizeof slot.text);
            p_ += sizeof slot.text;
        } else {
            char* const start = p_;
            p_ = writeDayKey(p_, d, &zone_);
            if (p_ - start == qsizetype(sizeof slot.text)) {
                std::memcpy(slot.text, start, sizeof slot.text);
                slot.value = d;
                slot.used = true;
            }
        }
        *p_++ = '"';
    }
    void iso(const DateTime& d) {
        room(DateTime::maxIsoLength + 2);
        *p_++ = '"';
        p_ = d.writeIso(p_, &zone_);
        *p_++ = '"';
    }

private:
    static bool needsEscape(std::uint64_t w) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        const std::uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
        // A zero byte in quote or backslash, or a byte below 0x20 in w.
        const std::uint64_t zero = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
        const std::uint64_t control = (w - ones * 0x20) & ~w;
        return ((zero | control) & highs) != 0;
    }
    static char* escape(char* o, unsigned char c) {
        *o++ = '\\';
        switch (c) {
        case '"':
            *o++ = '"';
            break;
        case '\\':
            *o++ = '\\';
            break;
        case '\n':
            *o++ = 'n';
            break;
        case '\r':
            *o++ = 'r';
            break;
        case '\t':
            *o++ = 't';
            break;
        case '\b':
            *o++ = 'b';
            break;
        case '\f':
            *o++ = 'f';
            break;
        default: {
            static constexpr char hex[] = "0123456789abcdef";
            const char u[5] = {'u', '0', '0', hex[c >> 4], hex[c & 15]};
            std::memcpy(o, u, 5);
            o += 5;
        }
        }
        return o;
    }
    void room(std::size_t n) {
        if (std::size_t(end_ - p_) >= n) return;
        grow(n);
    }
    void start(QByteArray& out, qsizetype expected) {
        out_ = &out;
        const qsizetype used = out.size();
        out.resize(used + std::max<qsizetype>(4096, expected + expected / 32));
        largePages(out.data() + used, out.data() + out.size());
        p_ = out.data() + used;
        end_ = p_; // the first piece brings in the first stretch
        populated_ = used;
    }
    void finish() {
        out_->resize(p_ - out_->data());
    }
    // The cursor may run only over pages already brought in: they come a stretch at a time in
    // one call, instead of one fault per page (a third of the whole write on a large snapshot).
    void grow(std::size_t n) {
        QByteArray& out = *out_;
        const qsizetype used = p_ - out.data();
        if (out.size() - used < qsizetype(n)) {
            out.resize(std::max<qsizetype>(used + qsizetype(n), out.size() * 2));
            largePages(out.data() + used, out.data() + out.size());
        }
        char* const base = out.data();
        const qsizetype from = std::max(populated_, used);
        const qsizetype to = std::min(out.size(), std::max(used + qsizetype(n), from + kStretch));
        populate(base + from, base + to);
        populated_ = to;
        p_ = base + used;
        end_ = base + to;
    }
    // A large buffer's whole 2 MB stretches are asked for as large pages, where the system gives
    // them on request: one fault then brings in 512 pages (the writer's fresh pages cost four
    // times less). Elsewhere this does nothing.
    static void largePages(char* from, char* to) {
#ifdef MADV_HUGEPAGE
        adviseWhole(from, to, std::uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
        (void)from, (void)to;
#endif
    }
    static void populate(char* from, char* to) {
#ifdef MADV_POPULATE_WRITE
        // Pages it cannot bring in (an older kernel) are faulted in as they are written.
        adviseWhole(from, to, 4096, MADV_POPULATE_WRITE);
#else
        (void)from, (void)to;
#endif
    }
    // Gives the advice for the whole units of `unit` bytes between the two places.
    static void adviseWhole(char* from, char* to, std::uintptr_t unit, int advice) {
        const std::uintptr_t a = (reinterpret_cast<std::uintptr_t>(from) + unit - 1) & ~(unit - 1);
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(to) & ~(unit - 1);
        if (b > a) madvise(reinterpret_cast<void*>(a), b - a, advice);
    }

    static constexpr qsizetype kStretch = qsizetype(1) << 20;
    struct DaySlot {
        DateTime value;
        bool used = false;
        char text[10];
    };
    std::vector<DaySlot> days_ = std::vector<DaySlot>(1024);
    QByteArray* out_;
    char* p_;
    char* end_;
    qsizetype populated_ = 0;
    ZoneCache zone_;
};

// ---------------------------------------------------------------- fields

[[noreturn]] void fail(const char* what) {
    throw FormatError(QStringLiteral("snapshot: ") + QString::fromUtf8(what));
}

// One JSON value as the parser reports it; a container only by its kind.
struct Value {
    enum Kind : std::uint8_t { string, int64, uint64, real, boolean, null, object, array } kind;
    std::string_view s{};
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    bool b = false;

    bool container() const { return kind == object || kind == array; }
};

// What a field made of a value: taken, of the wrong type (the read fails), or taken as the
// default with the container value skipped (keys whose odd values are not an error).
enum class Got : std::uint8_t { ok, wrong, skip };

// Codecs: how one member is written and read. Readers are templates on the reader so they
// can call back into it (it is defined after the tables it is built from).
struct TextC {
    using M = Text;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) { w.text(m); }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::string) return Got::wrong;
        m = r.text(v.s);
        return Got::ok;
    }
};

// A text that repeats across records (names, languages, devices, ids): shared, not copied.
struct SharedTextC : TextC {
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::string) return Got::wrong;
        m = r.shared(v.s);
        return Got::ok;
    }
};

template <class T> struct OptionalOf { using type = std::optional<T>; };
template <> struct OptionalOf<Text> { using type = MaybeText; };

template <class C> struct Opt {
    using M = typename OptionalOf<typename C::M>::type;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) {
        if (m)
            C::write(w, *m);
        else
            w.null();
    }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        typename C::M x{};
        const Got g = C::read(r, x, v);
        if (g == Got::ok) m = std::move(x);
        return g;
    }
};

// Left out of the file when absent instead of written as null.
template <class C> struct IfPresent : Opt<C> {
    static bool written(const typename Opt<C>::M& m) { return m.has_value(); }
};

struct IntC {
    using M = std::int64_t;
    static bool written(const M&) { return true; }
    static void write(Writer& w, M m) { w.integer(m); }
    template <class Rd> static Got read(Rd&, M& m, const Value& v) {
        if (v.kind != Value::int64) return Got::wrong;
        m = v.i;
        return Got::ok;
    }
};

struct RealC {
    using M = double;
    static bool written(const M&) { return true; }
    static void write(Writer& w, M m) { w.real(m); }
    template <class Rd> static Got read(Rd&, M& m, const Value& v) {
        switch (v.kind) {
        case Value::real:
            m = v.d;
            return Got::ok;
        case Value::int64:
            m = double(v.i);
            return Got::ok;
        case Value::uint64:
            m = double(v.u);
            return Got::ok;
        default:
            return Got::wrong;
        }
    }
};

// Required on reading: a value JSON cannot hold is stored as no earnings.
struct EarningsC : RealC {
    static void write(Writer& w, M m) { w.real(std::isfinite(m) ? m : 0.0); }
};

struct DayC {
    using M = DateTime;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) { w.day(m); }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::string) return Got::wrong;
        m = r.date(v.s, "a day that does not parse");
        return Got::ok;
    }
};

struct IsoC {
    using M = DateTime;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) { w.iso(m); }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::string) return Got::wrong;
        m = r.date(v.s, "a date-time that does not parse");
        return Got::ok;
    }
};

// A date-time that reads as absent when it is not one.
struct LenientIsoC : Opt<IsoC> {
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        m = v.kind == Value::string ? r.tryDate(v.s) : std::nullopt;
        return v.container() ? Got::skip : Got::ok;
    }
};

struct StatusC {
    using M = AppStatus;
    static bool written(const M&) { return true; }
    static void write(Writer& w, M m) {
        w.c('"');
        w.raw(appStatusName(m));
        w.c('"');
    }
    template <class Rd> static Got read(Rd&, M& m, const Value& v) {
        m = v.kind == Value::string ? appStatusFromName(v.s).value_or(AppStatus::unknown)
                                    : AppStatus::unknown;
        return v.container() ? Got::skip : Got::ok;
    }
};

// Written only for App Store apps; anything but "ios" reads as Google Play.
struct PlatformC {
    using M = StorePlatform;
    static bool written(M m) { return m == StorePlatform::ios; }
    static void write(Writer& w, M) { w.raw("\"ios\""); }
    template <class Rd> static Got read(Rd&, M& m, const Value& v) {
        m = v.kind == Value::string && v.s == "ios" ? StorePlatform::ios : StorePlatform::android;
        return v.container() ? Got::skip : Got::ok;
    }
};

template <class T, class F> void writeArray(Writer& w, const List<T>& items, F&& each) {
    w.c('[');
    bool first = true;
    for (const T& item : items) {
        if (!first) w.c(',');
        first = false;
        each(item);
    }
    w.c(']');
}

// Version codes: texts, and any scalar turned into its text form.
struct TextsC {
    using M = List<Text>;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) {
        writeArray(w, m, [&](const Text& t) { w.text(t); });
    }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::array) return Got::wrong;
        r.pushTexts(&m);
        return Got::ok;
    }
};

template <class R> void writeRecord(Writer& w, const R& r);

template <class R> struct RecordC {
    using M = R;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) { writeRecord(w, m); }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::object) return Got::wrong;
        m = R{};
        r.pushRecord(&m);
        return Got::ok;
    }
};

template <class R> struct ListC {
    using M = List<R>;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) {
        if constexpr (std::is_same_v<R, AppData>)
            if (w.laterApps && w.laterApps->list == &m) {
                w.c('[');
                for (std::size_t i = 0; i < w.laterApps->from; ++i) {
                    if (i) w.c(',');
                    writeRecord(w, m[i]);
                }
                w.continueIn(*w.laterApps->rest);
                w.c(']');
                return;
            }
        writeArray(w, m, [&](const R& item) { writeRecord(w, item); });
    }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::array) return Got::wrong;
        r.template pushList<R>(&m);
        return Got::ok;
    }
};

// Lists that came later: left out while empty, so older files still round-trip byte for byte.
template <class R> struct IfAnyC : ListC<R> {
    static bool written(const List<R>& m) { return !m.empty(); }
};

// An optional record, left out when absent; read in place, like a list's element.
template <class R> struct IfPresentRecordC {
    using M = std::optional<R>;
    static bool written(const M& m) { return m.has_value(); }
    static void write(Writer& w, const M& m) { writeRecord(w, *m); }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::object) return Got::wrong;
        m.emplace();
        r.pushRecord(&*m);
        return Got::ok;
    }
};

// The two maps of the snapshot: source errors, and App Store sales by day.
template <class V> struct MapC {
    using M = OrderedMap<V>;
    static bool written(const M&) { return true; }
    static void write(Writer& w, const M& m) {
        w.c('{');
        bool first = true;
        for (const auto& [key, value] : m) {
            if (!first) w.c(',');
            first = false;
            w.text(key);
            w.c(':');
            if constexpr (std::is_same_v<V, Text>)
                w.text(value);
            else
                ListC<IosSale>::write(w, value);
        }
        w.c('}');
    }
    template <class Rd> static Got read(Rd& r, M& m, const Value& v) {
        if (v.kind != Value::object) return Got::wrong;
        m = {};
        r.pushMap(&m);
        return Got::ok;
    }
};

template <class R, class C> struct Field {
    using Codec = C;
    std::string_view key;
    typename C::M R::*member;
    bool required;
    char json[16]{}; // "key": as written
    std::size_t jsonSize;

    constexpr Field(std::string_view k, typename C::M R::*m, bool req)
        : key(k), member(m), required(req), jsonSize(k.size() + 3) {
        json[0] = '"';
        for (std::size_t i = 0; i < k.size(); ++i)
            json[i + 1] = k[i];
        json[k.size() + 1] = '"';
        json[k.size() + 2] = ':';
    }
};

constexpr bool required = true;
template <class C, class R>
constexpr Field<R, C> field(std::string_view key, typename C::M R::*m, bool req = false) {
    return {key, m, req};
}

template <class... F> struct Table {
    const char* name;
    std::tuple<F...> fields;
};
template <class... F> constexpr Table<F...> table(const char* name, F... fields) {
    return {name, {fields...}};
}

// The stored form, record by record: keys in the order written, codec and whether required.
constexpr auto tableOf(std::type_identity<PlayApp>) {
    return table("app identity", field<TextC>("p", &PlayApp::id, required),
                 field<TextC>("t", &PlayApp::title, required), field<PlatformC>("pl", &PlayApp::platform),
                 field<IfPresent<TextC>>("b", &PlayApp::bundleId));
}
constexpr auto tableOf(std::type_identity<TrackRelease>) {
    return table("release", field<SharedTextC>("t", &TrackRelease::track, required),
                 field<SharedTextC>("s", &TrackRelease::status, required),
                 field<Opt<SharedTextC>>("n", &TrackRelease::name),
                 field<TextsC>("v", &TrackRelease::versionCodes),
                 field<IfPresent<RealC>>("f", &TrackRelease::userFraction));
}
constexpr auto tableOf(std::type_identity<InstallDay>) {
    return table("install day", field<DayC>("d", &InstallDay::day, required),
                 field<IntC>("i", &InstallDay::installs, required),
                 field<IntC>("u", &InstallDay::uninstalls, required),
                 field<IntC>("a", &InstallDay::activeDevices, required));
}
constexpr auto tableOf(std::type_identity<CountryInstalls>) {
    return table("country installs", field<SharedTextC>("c", &CountryInstalls::country, required),
                 field<IntC>("i", &CountryInstalls::installs, required),
                 field<IntC>("a", &CountryInstalls::activeDevices, required));
}
constexpr auto tableOf(std::type_identity<RevenueDay>) {
    return table("revenue day", field<DayC>("d", &RevenueDay::day, required),
                 field<SharedTextC>("a", &RevenueDay::admobAppId, required),
                 field<EarningsC>("e", &RevenueDay::earnings, required),
                 field<IntC>("i", &RevenueDay::impressions, required),
                 field<IntC>("r", &RevenueDay::requests, required),
                 field<IntC>("m", &RevenueDay::matchedRequests, required));
}
constexpr auto tableOf(std::type_identity<VitalsDay>) {
    return table("vitals day", field<DayC>("d", &VitalsDay::day, required),
                 field<Opt<RealC>>("c", &VitalsDay::crashRate),
                 field<Opt<RealC>>("uc", &VitalsDay::userCrashRate),
                 field<Opt<RealC>>("a", &VitalsDay::anrRate),
                 field<Opt<RealC>>("ua", &VitalsDay::userAnrRate), field<Opt<IntC>>("u", &VitalsDay::users));
}
constexpr auto tableOf(std::type_identity<ErrorIssue>) {
    return table(
        "error issue", field<TextC>("id", &ErrorIssue::id, required),
        field<SharedTextC>("t", &ErrorIssue::type, required), field<TextC>("c", &ErrorIssue::cause, required),
        field<TextC>("l", &ErrorIssue::location, required), field<IntC>("r", &ErrorIssue::reports, required),
        field<IntC>("u", &ErrorIssue::users, required), field<Opt<IsoC>>("s", &ErrorIssue::lastReportAt));
}
constexpr auto tableOf(std::type_identity<StoreRating>) {
    return table("store rating", field<RealC>("average", &StoreRating::average, required),
                 field<IfPresent<IntC>>("count", &StoreRating::count),
                 field<DayC>("day", &StoreRating::day, required));
}
constexpr auto tableOf(std::type_identity<RatingDay>) {
    return table("rating day", field<DayC>("d", &RatingDay::day, required),
                 field<IfPresent<RealC>>("a", &RatingDay::dailyAverage),
                 field<IfPresent<RealC>>("t", &RatingDay::totalAverage));
}
constexpr auto tableOf(std::type_identity<CountryRating>) {
    return table("country rating", field<SharedTextC>("c", &CountryRating::country, required),
                 field<DayC>("d", &CountryRating::day, required),
                 field<RealC>("a", &CountryRating::average, required),
                 field<IntC>("n", &CountryRating::ratedDays, required));
}
constexpr auto tableOf(std::type_identity<VersionVitalsDay>) {
    return table("version vitals day", field<DayC>("d", &VersionVitalsDay::day, required),
                 field<SharedTextC>("v", &VersionVitalsDay::versionCode, required),
                 field<IfPresent<RealC>>("uc", &VersionVitalsDay::userCrashRate),
                 field<IfPresent<RealC>>("ua", &VersionVitalsDay::userAnrRate),
                 field<IfPresent<IntC>>("u", &VersionVitalsDay::users));
}
constexpr auto tableOf(std::type_identity<Review>) {
    return table("review", field<TextC>("id", &Review::id, required),
                 field<SharedTextC>("a", &Review::author, required),
                 field<IntC>("s", &Review::stars, required), field<TextC>("t", &Review::text, required),
                 field<IsoC>("tm", &Review::time, required), field<Opt<SharedTextC>>("l", &Review::language),
                 field<Opt<SharedTextC>>("v", &Review::appVersion),
                 field<Opt<SharedTextC>>("d", &Review::device), field<Opt<TextC>>("r", &Review::reply));
}
constexpr auto tableOf(std::type_identity<IosSale>) {
    return table("App Store sale", field<SharedTextC>("a", &IosSale::appleId, required),
                 field<SharedTextC>("c", &IosSale::country), field<IntC>("u", &IosSale::units));
}
constexpr auto tableOf(std::type_identity<ProceedsDay>) {
    return table("proceeds day", field<DayC>("d", &ProceedsDay::day, required),
                 field<SharedTextC>("c", &ProceedsDay::currency, required),
                 field<IntC>("u", &ProceedsDay::units, required),
                 field<EarningsC>("p", &ProceedsDay::proceeds, required));
}
constexpr auto tableOf(std::type_identity<PhasedRelease>) {
    return table("phased release", field<SharedTextC>("v", &PhasedRelease::version, required),
                 field<SharedTextC>("s", &PhasedRelease::state, required),
                 field<IntC>("d", &PhasedRelease::day, required));
}
constexpr auto tableOf(std::type_identity<AdMobApp>) {
    return table("AdMob app", field<SharedTextC>("id", &AdMobApp::id, required),
                 field<TextC>("n", &AdMobApp::name, required),
                 field<Opt<SharedTextC>>("p", &AdMobApp::storeId));
}
constexpr auto tableOf(std::type_identity<AppData>) {
    return table(
        "app", field<RecordC<PlayApp>>("app", &AppData::app, required),
        field<StatusC>("st", &AppData::status), field<ListC<TrackRelease>>("rel", &AppData::releases),
        field<Opt<TextC>>("ico", &AppData::iconUrl), field<Opt<TextC>>("fea", &AppData::featureUrl),
        field<LenientIsoC>("cc", &AppData::consoleCheckedAt),
        field<ListC<InstallDay>>("inst", &AppData::installs),
        field<ListC<CountryInstalls>>("ctry", &AppData::countries),
        field<ListC<VitalsDay>>("vit", &AppData::vitals), field<ListC<ErrorIssue>>("iss", &AppData::issues),
        field<ListC<Review>>("rev", &AppData::reviews),
        field<IfPresentRecordC<StoreRating>>("storeRating", &AppData::storeRating),
        field<IfAnyC<RatingDay>>("rtd", &AppData::ratingDays),
        field<IfAnyC<VersionVitalsDay>>("vv", &AppData::versionVitals),
        field<IfPresent<IsoC>>("isf", &AppData::issuesSince),
        field<IfAnyC<ProceedsDay>>("prc", &AppData::proceeds),
        field<IfPresentRecordC<PhasedRelease>>("phr", &AppData::phasedRelease),
        field<IfAnyC<CountryRating>>("rtc", &AppData::ratingCountries));
}
constexpr auto tableOf(std::type_identity<Snapshot>) {
    return table(
        "snapshot", field<IsoC>("at", &Snapshot::fetchedAt, required),
        field<ListC<AppData>>("apps", &Snapshot::apps), field<ListC<AdMobApp>>("adm", &Snapshot::admobApps),
        field<ListC<RevenueDay>>("rev", &Snapshot::revenue), field<TextC>("cur", &Snapshot::currency),
        field<MapC<Text>>("err", &Snapshot::errors), field<MapC<List<IosSale>>>("ios", &Snapshot::iosSales));
}

template <class R> constexpr auto kTable = tableOf(std::type_identity<R>{});
template <class R> constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(kTable<R>.fields)>;

// ---------------------------------------------------------------- writing

template <class R> void writeRecord(Writer& w, const R& r) {
    char sep = '{';
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    using C = typename std::remove_cvref_t<decltype(f)>::Codec;
                    const auto& m = r.*f.member;
                    if (!C::written(m)) return;
                    w.key(sep, f.json, f.jsonSize);
                    sep = ',';
                    C::write(w, m);
                }(),
                ...);
        },
        kTable<R>.fields);
    w.c('}');
}

// ---------------------------------------------------------------- reading

class Reader;
using SetFn = Got (*)(Reader&, void* record, const Value&);

// A record kind as the reader sees it, made from its table.
struct Ops {
    const char* name;
    std::size_t count;
    std::uint32_t required = 0;
    std::array<std::uint32_t, 24> packed{};
    std::array<std::string_view, 24> keys{};
    std::array<SetFn, 24> set{};
    void* (*start)(Reader&) = nullptr;      // a fresh element of a list
    void (*finish)(Reader&) = nullptr;      // that element complete
    void (*take)(Reader&, void*) = nullptr; // the elements into their list
};

// Keys of up to four bytes are compared as one packed integer; a longer key packs to a value
// no short key can have (four 0xFF bytes are not UTF-8) and is compared as text.
constexpr std::uint32_t longKey = 0xFFFFFFFFu;
constexpr std::uint32_t pack(std::string_view k) {
    if (k.size() > 4) return longKey;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < k.size(); ++i)
        v |= std::uint32_t(static_cast<unsigned char>(k[i])) << (8 * i);
    return v;
}

template <class R> const R& defaults() {
    static const R d{};
    return d;
}

template <class R, std::size_t I> Got setField(Reader& r, void* record, const Value& v) {
    constexpr const auto& f = std::get<I>(kTable<R>.fields);
    using C = typename std::remove_cvref_t<decltype(f)>::Codec;
    auto& m = static_cast<R*>(record)->*f.member;
    if (v.kind == Value::null) {
        if (f.required) return Got::wrong;
        m = defaults<R>().*f.member;
        return Got::ok;
    }
    return C::read(r, m, v);
}

template <class R> void* startElement(Reader& r);
template <class R> void finishElement(Reader& r);
template <class R> void takeElements(Reader& r, void* list);

template <class R, std::size_t... I> constexpr Ops makeOps(std::index_sequence<I...>) {
    static_assert(sizeof...(I) <= 24);
    Ops o{kTable<R>.name, sizeof...(I)};
    ((o.keys[I] = std::get<I>(kTable<R>.fields).key, o.packed[I] = pack(std::get<I>(kTable<R>.fields).key),
      o.required |= std::get<I>(kTable<R>.fields).required ? 1u << I : 0u, o.set[I] = &setField<R, I>),
     ...);
    if constexpr (!std::is_same_v<R, Snapshot> && !std::is_same_v<R, PlayApp> &&
                  !std::is_same_v<R, StoreRating> && !std::is_same_v<R, PhasedRelease>) {
        o.start = &startElement<R>;
        o.finish = &finishElement<R>;
        o.take = &takeElements<R>;
    }
    return o;
}
template <class R> constexpr Ops makeOps() {
    return makeOps<R>(std::make_index_sequence<kFieldCount<R>>{});
}

template <class R> constexpr Ops kOps = makeOps<R>();

// Moves the built items into an exactly sized list; the scratch keeps its capacity.
template <class T> List<T> take(std::vector<T>& scratch) {
    List<T> list(
        std::vector<T>(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end())));
    scratch.clear();
    return list;
}

std::string numberText(double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

template <class R> struct Scratch {
    R cur;
    std::vector<R> items;
};

// The parser's handler: a stack of frames, one per open container that matters.
class Reader {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    Snapshot result;

    Reader() {
        // Known containers nest six deep; unknown ones share one frame: no reallocation.
        frames_.reserve(16);
        frames_.push_back({Frame::root});
    }
    // A reader of the apps list's elements alone, each given as a text of its own.
    struct AppsOnly {};
    explicit Reader(AppsOnly) : Reader() {
        frames_.push_back({Frame::list, -1, 0, 0, &kOps<AppData>, nullptr});
    }

    bool done() const { return done_; }

    // Whether the text so far ended just after an app of the snapshot's apps list.
    bool betweenApps() const {
        return frames_.size() == 3 && frames_[1].type == Frame::record && frames_[1].target == &result &&
               frames_[2].type == Frame::list && frames_[2].ops == &kOps<AppData> && keyBuf_.empty() &&
               strBuf_.empty() && numBuf_.empty();
    }
    std::vector<AppData>& apps() { return scratch<AppData>().items; }

    // Called by the codecs.
    Text text(std::string_view v) { return arena_.make(v); }
    // One block per distinct repeated text (up to a table's worth); short ones live inline.
    Text shared(std::string_view v) {
        if (v.size() <= 7 || v.size() > kSharedMax) return arena_.make(v);
        // Its first and last eight bytes and its length tell such short texts apart well enough.
        std::uint64_t head, tail;
        std::memcpy(&head, v.data(), 8);
        std::memcpy(&tail, v.data() + v.size() - 8, 8);
        const std::uint64_t mixed =
            (head * 0x9E3779B97F4A7C15ULL) ^ (tail + v.size()) * 0xC2B2AE3D27D4EB4FULL;
        const auto h = std::size_t(mixed ^ (mixed >> 29));
        for (std::size_t i = h & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            Text& slot = shared_[i];
            if (slot.empty()) {
                if (sharedCount_ >= kSlots / 2) return arena_.make(v);
                ++sharedCount_;
                slot = arena_.make(v);
                return slot;
            }
            if (slot.view() == v) return slot;
        }
    }
    DateTime date(std::string_view v, const char* what) {
        if (v.size() == kDayLength) return day(v, what);
        auto d = DateTime::parse(v, &zone_);
        if (!d) fail(what);
        return *d;
    }
    std::optional<DateTime> tryDate(std::string_view v) { return DateTime::parse(v, &zone_); }
    template <class R> void pushRecord(R* r) { frames_.push_back({Frame::record, -1, 0, 0, &kOps<R>, r}); }
    template <class R> void pushList(List<R>* l) { frames_.push_back({Frame::list, -1, 0, 0, &kOps<R>, l}); }
    void pushTexts(List<Text>* l) { frames_.push_back({Frame::texts, -1, 0, 0, nullptr, l}); }
    void pushMap(OrderedMap<Text>* m) { frames_.push_back({Frame::errors, -1, 0, 0, nullptr, m}); }
    void pushMap(OrderedMap<List<IosSale>>* m) { frames_.push_back({Frame::sales, -1, 0, 0, nullptr, m}); }

    template <class R> Scratch<R>& scratch() { return std::get<Scratch<R>>(scratch_); }
    // A day's sales list complete: into the map of the frame below.
    void putSales(List<IosSale> sales) {
        static_cast<OrderedMap<List<IosSale>>*>(top().target)->set(std::move(key_), std::move(sales));
    }

    // Parser events.
    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

    bool on_object_begin(boost::json::error_code&) {
        Frame& f = top();
        switch (f.type) {
        case Frame::skip:
            ++f.depth;
            return true;
        case Frame::root:
            pushRecord(&result);
            return true;
        case Frame::list: {
            const Ops* ops = f.ops;
            frames_.push_back({Frame::record, -1, 0, 0, ops, ops->start(*this)});
            return true;
        }
        default:
            return value(f, {Value::object});
        }
    }

    bool on_object_end(std::size_t, boost::json::error_code&) {
        const Frame f = pop();
        if (f.type != Frame::record) return true;
        if ((f.seen & f.ops->required) != f.ops->required) missing(f);
        Frame& parent = top();
        if (parent.type == Frame::list)
            parent.ops->finish(*this);
        else if (parent.type == Frame::root)
            done_ = true;
        return true;
    }

    bool on_array_begin(boost::json::error_code&) {
        Frame& f = top();
        switch (f.type) {
        case Frame::skip:
            ++f.depth;
            return true;
        case Frame::sales:
            frames_.push_back({Frame::list, -1, 0, 0, &kOps<IosSale>, nullptr});
            return true;
        default:
            return value(f, {Value::array});
        }
    }

    bool on_array_end(std::size_t, boost::json::error_code&) {
        const Frame f = pop();
        if (f.type == Frame::list)
            f.ops->take(*this, f.target);
        else if (f.type == Frame::texts)
            *static_cast<List<Text>*>(f.target) = take(vers_);
        return true;
    }

    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        keyBuf_.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        std::string_view key(s.data(), s.size());
        if (!keyBuf_.empty()) {
            keyBuf_.append(key);
            key = keyBuf_;
        }
        Frame& f = top();
        if (f.type == Frame::record)
            f.field = fieldOf(*f.ops, key, f.field);
        else if (f.type == Frame::errors || f.type == Frame::sales)
            key_ = Text(key);
        keyBuf_.clear();
        return true;
    }

    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        strBuf_.append(s.data(), s.size());
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        std::string_view v(s.data(), s.size());
        if (!strBuf_.empty()) {
            strBuf_.append(v);
            v = strBuf_;
        }
        Frame& f = top();
        if (f.type == Frame::texts)
            vers_.emplace_back(v);
        else if (f.type == Frame::errors)
            static_cast<OrderedMap<Text>*>(f.target)->set(std::move(key_), text(v));
        else
            value(f, {Value::string, v});
        strBuf_.clear();
        return true;
    }

    bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
        numBuf_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t v, boost::json::string_view, boost::json::error_code&) {
        numBuf_.clear();
        Frame& f = top();
        if (f.type == Frame::texts) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            vers_.emplace_back(std::string_view(buf, std::size_t(r.ptr - buf)));
            return true;
        }
        return value(f, {.kind = Value::int64, .i = v});
    }
    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code&) {
        numBuf_.clear();
        Frame& f = top();
        if (f.type == Frame::texts) {
            vers_.emplace_back(std::to_string(v));
            return true;
        }
        return value(f, {.kind = Value::uint64, .u = v});
    }
    bool on_double(double v, boost::json::string_view s, boost::json::error_code&) {
        // Read the digits again: the parser's own conversion is not always the nearest double.
        numBuf_.append(s.data(), s.size());
        double exact = v;
        const char* b = numBuf_.data();
        const char* e = b + numBuf_.size();
        if (b != e && *b == '-') ++b;
        if (auto r = std::from_chars(b, e, exact); r.ec == std::errc() && r.ptr == e && numBuf_[0] == '-')
            exact = -exact;
        else if (r.ec != std::errc() || r.ptr != e)
            exact = v;
        numBuf_.clear();
        Frame& f = top();
        if (f.type == Frame::texts) {
            vers_.emplace_back(numberText(exact));
            return true;
        }
        return value(f, {.kind = Value::real, .d = exact});
    }
    bool on_bool(bool b, boost::json::error_code&) {
        Frame& f = top();
        if (f.type == Frame::texts) {
            vers_.emplace_back(b ? "true" : "false");
            return true;
        }
        return value(f, {.kind = Value::boolean, .b = b});
    }
    bool on_null(boost::json::error_code&) {
        Frame& f = top();
        if (f.type == Frame::texts)
            vers_.emplace_back("null");
        else if (f.type == Frame::sales)
            static_cast<OrderedMap<List<IosSale>>*>(f.target)->set(std::move(key_), {});
        else
            value(f, {Value::null});
        return true;
    }

private:
    struct Frame {
        enum Type : std::uint8_t { root, record, list, texts, errors, sales, skip } type;
        int field = -1;
        std::uint32_t seen = 0;
        int depth = 0;            // skip: containers open inside the skipped value
        const Ops* ops = nullptr; // record: its kind; list: its elements' kind
        void* target = nullptr;   // the record, list or map being filled
    };

    // Day keys repeat across the lists of every app: each distinct one is parsed once.
    static constexpr std::size_t kDayLength = 10, kDaySlots = 1024;
    struct DaySlot {
        char key[kDayLength];
        bool used = false;
        DateTime value;
    };
    DateTime day(std::string_view v, const char* what) {
        std::uint64_t head;
        std::uint16_t tail;
        std::memcpy(&head, v.data(), 8);
        std::memcpy(&tail, v.data() + 8, 2);
        const std::uint64_t h = (head ^ (std::uint64_t(tail) << 23)) * 0x9E3779B97F4A7C15ULL;
        DaySlot& slot = days_[std::size_t(h >> 54) & (kDaySlots - 1)];
        if (slot.used && std::memcmp(slot.key, v.data(), kDayLength) == 0) return slot.value;
        auto d = DateTime::parse(v, &zone_);
        if (!d) fail(what);
        std::memcpy(slot.key, v.data(), kDayLength);
        slot.used = true;
        slot.value = *d;
        return *d;
    }

    static constexpr std::size_t kSlots = 4096;
    static constexpr std::size_t kSharedMax = 48;

    // Keys mostly come in the order written, so the one after the previous key is tried first.
    static int fieldOf(const Ops& ops, std::string_view key, int previous) {
        const std::uint32_t p = pack(key);
        if (const auto next = std::size_t(previous + 1);
            next < ops.count && ops.packed[next] == p && (p != longKey || ops.keys[next] == key))
            return int(next);
        for (std::size_t i = 0; i < ops.count; ++i)
            if (ops.packed[i] == p && (p != longKey || ops.keys[i] == key)) return int(i);
        return -1;
    }

    // A value in a frame that is not a version-code list.
    bool value(Frame& f, const Value& v) {
        switch (f.type) {
        case Frame::skip:
            if (v.container()) ++f.depth;
            return true;
        case Frame::root:
            fail("not an object");
        case Frame::list:
            fail("an array element is not an object");
        case Frame::errors:
            fail("a source error is not a text");
        case Frame::sales:
            fail("App Store sales of a day are not an array");
        case Frame::texts:
            fail("a version code is a container");
        case Frame::record:
            break;
        }
        if (f.field < 0) { // an unknown key
            if (v.container()) frames_.push_back({Frame::skip});
            return true;
        }
        f.seen |= 1u << f.field;
        const Got got = f.ops->set[std::size_t(f.field)](*this, f.target, v);
        if (got == Got::wrong) wrongType(f);
        if (got == Got::skip) frames_.push_back({Frame::skip});
        return true;
    }

    Frame& top() { return frames_.back(); }
    Frame pop() {
        Frame f = frames_.back();
        if (f.type == Frame::skip && f.depth > 0) {
            --frames_.back().depth;
            return f; // still inside the skipped value
        }
        frames_.pop_back();
        return f;
    }
    [[noreturn]] void missing(const Frame& f) {
        for (std::size_t i = 0; i < f.ops->count; ++i)
            if ((f.ops->required & (1u << i)) && !(f.seen & (1u << i))) {
                const std::string msg =
                    std::string("missing \"") + std::string(f.ops->keys[i]) + "\" in " + f.ops->name;
                fail(msg.c_str());
            }
        fail("missing key");
    }
    [[noreturn]] void wrongType(const Frame& f) {
        const std::string msg = std::string("wrong type of \"") +
                                std::string(f.ops->keys[std::size_t(f.field)]) + "\" in " + f.ops->name;
        fail(msg.c_str());
    }

    std::vector<Frame> frames_;
    std::string keyBuf_, strBuf_, numBuf_;
    Text key_; // the current key of "err" or "ios"
    ZoneCache zone_;
    bool done_ = false;
    TextArena arena_;
    std::vector<Text> vers_;
    std::tuple<Scratch<AppData>, Scratch<TrackRelease>, Scratch<InstallDay>, Scratch<CountryInstalls>,
               Scratch<VitalsDay>, Scratch<ErrorIssue>, Scratch<Review>, Scratch<AdMobApp>,
               Scratch<RevenueDay>, Scratch<IosSale>, Scratch<RatingDay>, Scratch<VersionVitalsDay>,
               Scratch<ProceedsDay>, Scratch<CountryRating>>
        scratch_;
    std::vector<Text> shared_ = std::vector<Text>(kSlots);
    std::vector<DaySlot> days_ = std::vector<DaySlot>(kDaySlots);
    std::size_t sharedCount_ = 0;
};

template <class R> void* startElement(Reader& r) {
    Scratch<R>& s = r.scratch<R>();
    s.cur = R{};
    return &s.cur;
}
template <class R> void finishElement(Reader& r) {
    Scratch<R>& s = r.scratch<R>();
    s.items.push_back(std::move(s.cur));
}
template <class R> void takeElements(Reader& r, void* list) {
    List<R> items = take(r.scratch<R>().items);
    if constexpr (std::is_same_v<R, IosSale>)
        if (!list) return r.putSales(std::move(items));
    *static_cast<List<R>*>(list) = std::move(items);
}

boost::json::parse_options parseOptions() {
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true; // checked by Utf8Check, in one pass
    options.max_depth = 256;           // unknown keys may hold deep values; they are skipped
    return options;
}

// Feeds one piece to the parser; `last` when no more follow.
void feed(boost::json::basic_parser<Reader>& parser, std::string_view piece, bool last) {
    boost::json::error_code ec;
    const std::size_t n = parser.write_some(!last, piece.data(), piece.size(), ec);
    if (ec)
        throw FormatError(
            QStringLiteral("snapshot: not valid JSON (%1)").arg(QString::fromStdString(ec.message())));
    if (n < piece.size()) fail("text after the JSON value");
}

Snapshot finish(boost::json::basic_parser<Reader>& parser) {
    if (!parser.handler().done()) fail("not an object");
    return std::move(parser.handler().result);
}

// ---------------------------------------------------------------- reading in two halves

// A large snapshot is nearly all its apps list: a second thread reads the later apps while this
// one reads the rest. At anything unexpected (an error anywhere, a text not laid out as the
// writer lays it out) the caller reads the whole text the plain way, so what is read and what a
// damaged file is told stay exactly those of one reader.

// Pieces of the text from an offset on, each valid until the next; empty at the end.
using Pieces = std::function<std::string_view()>;
using PiecesFrom = std::function<Pieces(std::size_t offset)>;

// Small texts are read the plain way: the second thread is for large ones.
constexpr std::size_t kTwoHalvesMin = std::size_t(4) << 20;
// Where one app ends and the next begins as the writer lays them out ("app" first in each). A
// quote inside a string is always escaped, so these bytes never lie inside one; the first half's
// reader still confirms that they sit between two apps of the snapshot's list.
constexpr std::string_view kBetweenApps = R"(},{"app":{)";

// The comma of the first place at or after `at` where two apps may meet.
std::optional<std::size_t> findSplit(const PiecesFrom& from, std::size_t at) {
    for (;;) {
        const Pieces next = from(at);
        const std::string_view piece = next();
        if (piece.size() < kBetweenApps.size()) return std::nullopt;
        if (const std::size_t k = piece.find(kBetweenApps); k != std::string_view::npos) return at + k + 1;
        at += piece.size() - (kBetweenApps.size() - 1);
    }
}

struct LaterApps {
    std::vector<AppData> apps;
    std::size_t end = 0; // the list's closing bracket
    bool read = false;
};

bool jsonSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The apps from the comma at `at` to the end of the list, each read as a text of its own.
LaterApps readLaterApps(const PiecesFrom& from, std::size_t at, const std::stop_token& stop) {
    LaterApps out;
    boost::json::parse_options options = parseOptions();
    options.max_depth -= 2; // the list and the snapshot hold each app in the whole text
    boost::json::basic_parser<Reader> parser(options, Reader::AppsOnly{});
    Utf8Check utf8;
    bool inApp = false;
    const Pieces next = from(at);
    for (std::string_view piece = next(); !piece.empty(); at += piece.size(), piece = next()) {
        // Both ends of the range are ASCII, so its pieces are checked as one text.
        if (stop.stop_requested() || !utf8.feed(piece)) return out;
        for (std::size_t i = 0; i < piece.size();) {
            if (inApp) {
                boost::json::error_code ec;
                i += parser.write_some(true, piece.data() + i, piece.size() - i, ec);
                if (ec) return out;
                if (parser.done()) {
                    parser.reset();
                    inApp = false;
                    if (stop.stop_requested()) return out;
                }
            } else if (jsonSpace(piece[i])) {
                ++i;
            } else if (piece[i] == ',') {
                inApp = true;
                ++i;
            } else if (piece[i] == ']') {
                out.end = at + i;
                out.apps = std::move(parser.handler().apps());
                out.read = true;
                return out;
            } else {
                return out;
            }
        }
    }
    return out;
}

// Feeds [at, end) of the text, checking its UTF-8 on the way.
void feedRange(boost::json::basic_parser<Reader>& parser, Utf8Check& utf8, const PiecesFrom& from,
               std::size_t at, std::size_t end) {
    const Pieces next = from(at);
    while (at < end) {
        std::string_view piece = next();
        if (piece.empty()) fail("cut short");
        piece = piece.substr(0, end - at);
        if (!utf8.feed(piece)) fail("not valid UTF-8");
        feed(parser, piece, false);
        at += piece.size();
    }
}

std::optional<Snapshot> readInTwo(const PiecesFrom& from, std::size_t size) {
    if (size < kTwoHalvesMin) return std::nullopt;
    const std::optional<std::size_t> split = findSplit(from, size / 2);
    if (!split) return std::nullopt;
    LaterApps later;
    std::exception_ptr laterFailure;
    // Asked to stop and joined on every way out.
    std::jthread worker([&](const std::stop_token& stop) {
        try {
            later = readLaterApps(from, *split, stop);
        } catch (const FormatError&) {
            // not read: the plain way says why
        } catch (...) {
            laterFailure = std::current_exception();
        }
    });
    const auto joined = [&](bool stopping) {
        if (stopping) worker.request_stop();
        worker.join();
        if (laterFailure) std::rethrow_exception(laterFailure);
    };
    boost::json::basic_parser<Reader> parser(parseOptions());
    Utf8Check utf8;
    try {
        feedRange(parser, utf8, from, 0, *split);
    } catch (const FormatError&) {
        joined(true);
        return std::nullopt;
    }
    if (!parser.handler().betweenApps()) {
        joined(true);
        return std::nullopt;
    }
    joined(false);
    if (!later.read) return std::nullopt;
    std::vector<AppData>& apps = parser.handler().apps();
    apps.insert(apps.end(), std::make_move_iterator(later.apps.begin()),
                std::make_move_iterator(later.apps.end()));
    try {
        const Pieces next = from(later.end);
        for (std::string_view piece = next(); !piece.empty(); piece = next()) {
            if (!utf8.feed(piece)) return std::nullopt;
            feed(parser, piece, false);
        }
        if (!utf8.complete()) return std::nullopt;
        feed(parser, {}, true);
        rememberSize(size);
        return finish(parser);
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

PiecesFrom inMemory(std::string_view json) {
    return [json](std::size_t offset) -> Pieces {
        return
            [rest = json.substr(std::min(offset, json.size()))]() mutable { return std::exchange(rest, {}); };
    };
}

PiecesFrom fromFile(const Snapshot::ReadAt& readAt) {
    return [&readAt](std::size_t offset) -> Pieces {
        auto buffer = std::make_shared<std::vector<char>>(std::size_t(1) << 16);
        return [&readAt, buffer, offset]() mutable {
            const std::size_t n = readAt(offset, buffer->data(), buffer->size());
            offset += n;
            return std::string_view(buffer->data(), n);
        };
    };
}

// Where the later half of the apps begins, by their rough size; 0 when there is no later half.
std::size_t laterAppsFrom(const List<AppData>& apps) {
    const auto weight = [](const AppData& a) {
        return 8 + 4 * a.reviews.size() + a.installs.size() + a.vitals.size() + a.countries.size() +
               a.issues.size();
    };
    std::size_t total = 0;
    for (const AppData& a : apps)
        total += weight(a);
    std::size_t sum = 0;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        if (sum * 2 >= total) return i;
        sum += weight(apps[i]);
    }
    return 0;
}

} // namespace

QByteArrayList Snapshot::toJsonPieces() const {
    const qsizetype expected = lastSnapshotSize.load(std::memory_order_relaxed);
    // A large snapshot's later apps are written by a second thread into a piece of their own;
    // nothing is copied to put them in place.
    const std::size_t from = expected >= qsizetype(kTwoHalvesMin) ? laterAppsFrom(apps) : 0;
    QByteArrayList pieces(from == 0 ? 1 : 3);
    if (from == 0) {
        Writer w(pieces[0], expected);
        writeRecord(w, *this);
    } else {
        QByteArray& later = pieces[1];
        std::exception_ptr failure;
        {
            // Joined on every way out.
            std::jthread worker([&] {
                try {
                    Writer w(later, expected * 5 / 8);
                    for (std::size_t i = from; i < apps.size(); ++i) {
                        w.c(',');
                        writeRecord(w, apps[i]);
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            const Writer::LaterApps job{&apps, from, &pieces[2]};
            Writer w(pieces[0], expected * 5 / 8);
            w.laterApps = &job;
            writeRecord(w, *this);
        }
        if (failure) std::rethrow_exception(failure);
    }
    qsizetype size = 0;
    for (const QByteArray& p : pieces)
        size += p.size();
    rememberSize(std::size_t(size));
    return pieces;
}

QByteArray Snapshot::toJson() const {
    QByteArrayList pieces = toJsonPieces();
    if (pieces.size() == 1) return std::move(pieces[0]);
    return pieces.join();
}

Snapshot Snapshot::fromJson(std::string_view json) {
    if (std::optional<Snapshot> read = readInTwo(inMemory(json), json.size())) return std::move(*read);
    rememberSize(json.size());
    Utf8Check utf8;
    if (!utf8.feed(json) || !utf8.complete()) fail("not valid UTF-8");
    boost::json::basic_parser<Reader> parser(parseOptions());
    feed(parser, json, true);
    return finish(parser);
}

Snapshot Snapshot::fromJsonPieces(const std::function<std::size_t(char*, std::size_t)>& next) {
    Utf8Check utf8;
    boost::json::basic_parser<Reader> parser(parseOptions());
    std::vector<char> buf(std::size_t(1) << 16);
    std::size_t total = 0;
    for (;;) {
        const std::size_t n = next(buf.data(), buf.size());
        const std::string_view piece(buf.data(), n);
        if (!utf8.feed(piece)) fail("not valid UTF-8");
        if (n == 0) {
            if (!utf8.complete()) fail("not valid UTF-8");
            feed(parser, piece, true);
            rememberSize(total);
            return finish(parser);
        }
        total += n;
        feed(parser, piece, false);
    }
}

} // namespace veyra

namespace veyra {

Snapshot Snapshot::fromJsonAt(const ReadAt& readAt, std::size_t size) {
    if (std::optional<Snapshot> read = readInTwo(fromFile(readAt), size)) return std::move(*read);
    std::size_t offset = 0;
    return fromJsonPieces([&](char* buffer, std::size_t capacity) {
        const std::size_t n = readAt(offset, buffer, capacity);
        offset += n;
        return n;
    });
}

} // namespace veyra
