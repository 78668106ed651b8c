// "snapshot.json": a direct writer, and a reader that builds the records from the parser's
// events, so a large file never exists a second time as a JSON tree.
#include "data/http/failure.h"
#include "data/model/models.h"

#include <array>
#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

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

// Writes through a raw cursor into a QByteArray that grows without clearing its new bytes;
// every piece first makes sure of room for its longest form.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {
        const qsizetype used = out_.size();
        out_.resize(used + 4096);
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    ~Writer() { out_.resize(p_ - out_.data()); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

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
    void str(std::string_view s) {
        room(s.size() * 6 + 2);
        char* o = p_;
        *o++ = '"';
        const char* p = s.data();
        const char* end = p + s.size();
        const char* run = p;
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
    void text(const Text& t) { str(t.view()); }
    void optText(const std::optional<Text>& t) {
        if (t)
            text(*t);
        else
            null();
    }
    void null() { raw("null"); }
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
    void optReal(const std::optional<double>& v) {
        if (v)
            real(*v);
        else
            null();
    }
    void day(const DateTime& d) {
        room(DateTime::maxIsoLength + 2);
        *p_++ = '"';
        p_ = writeDayKey(p_, d, &zone_);
        *p_++ = '"';
    }
    void iso(const DateTime& d) {
        room(DateTime::maxIsoLength + 2);
        *p_++ = '"';
        p_ = d.writeIso(p_, &zone_);
        *p_++ = '"';
    }
    void optIso(const std::optional<DateTime>& d) {
        if (d)
            iso(*d);
        else
            null();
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
        const qsizetype used = p_ - out_.data();
        out_.resize(std::max<qsizetype>(used + qsizetype(n), out_.size() * 2));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    QByteArray& out_;
    char* p_;
    char* end_;
    ZoneCache zone_;
};

void write(Writer& w, const PlayApp& a) {
    w.raw("{\"p\":");
    w.text(a.id);
    w.raw(",\"t\":");
    w.text(a.title);
    if (a.platform == StorePlatform::ios) w.raw(",\"pl\":\"ios\"");
    if (a.bundleId) {
        w.raw(",\"b\":");
        w.text(*a.bundleId);
    }
    w.c('}');
}

void write(Writer& w, const TrackRelease& r) {
    w.raw("{\"t\":");
    w.text(r.track);
    w.raw(",\"s\":");
    w.text(r.status);
    w.raw(",\"n\":");
    w.optText(r.name);
    w.raw(",\"v\":[");
    bool first = true;
    for (const Text& v : r.versionCodes) {
        if (!first) w.c(',');
        first = false;
        w.text(v);
    }
    w.raw("]}");
}

void write(Writer& w, const InstallDay& d) {
    w.raw("{\"d\":");
    w.day(d.day);
    w.raw(",\"i\":");
    w.integer(d.installs);
    w.raw(",\"u\":");
    w.integer(d.uninstalls);
    w.raw(",\"a\":");
    w.integer(d.activeDevices);
    w.c('}');
}

void write(Writer& w, const CountryInstalls& c) {
    w.raw("{\"c\":");
    w.text(c.country);
    w.raw(",\"i\":");
    w.integer(c.installs);
    w.raw(",\"a\":");
    w.integer(c.activeDevices);
    w.c('}');
}

void write(Writer& w, const RevenueDay& r) {
    w.raw("{\"d\":");
    w.day(r.day);
    w.raw(",\"a\":");
    w.text(r.admobAppId);
    w.raw(",\"e\":");
    // Required on reading: a value JSON cannot hold is stored as no earnings.
    w.real(std::isfinite(r.earnings) ? r.earnings : 0.0);
    w.raw(",\"i\":");
    w.integer(r.impressions);
    w.raw(",\"r\":");
    w.integer(r.requests);
    w.raw(",\"m\":");
    w.integer(r.matchedRequests);
    w.c('}');
}

void write(Writer& w, const VitalsDay& v) {
    w.raw("{\"d\":");
    w.day(v.day);
    w.raw(",\"c\":");
    w.optReal(v.crashRate);
    w.raw(",\"uc\":");
    w.optReal(v.userCrashRate);
    w.raw(",\"a\":");
    w.optReal(v.anrRate);
    w.raw(",\"ua\":");
    w.optReal(v.userAnrRate);
    w.raw(",\"u\":");
    if (v.users)
        w.integer(*v.users);
    else
        w.null();
    w.c('}');
}

void write(Writer& w, const ErrorIssue& i) {
    w.raw("{\"id\":");
    w.text(i.id);
    w.raw(",\"t\":");
    w.text(i.type);
    w.raw(",\"c\":");
    w.text(i.cause);
    w.raw(",\"l\":");
    w.text(i.location);
    w.raw(",\"r\":");
    w.integer(i.reports);
    w.raw(",\"u\":");
    w.integer(i.users);
    w.raw(",\"s\":");
    w.optIso(i.lastReportAt);
    w.c('}');
}

void write(Writer& w, const Review& r) {
    w.raw("{\"id\":");
    w.text(r.id);
    w.raw(",\"a\":");
    w.text(r.author);
    w.raw(",\"s\":");
    w.integer(r.stars);
    w.raw(",\"t\":");
    w.text(r.text);
    w.raw(",\"tm\":");
    w.iso(r.time);
    w.raw(",\"l\":");
    w.optText(r.language);
    w.raw(",\"v\":");
    w.optText(r.appVersion);
    w.raw(",\"d\":");
    w.optText(r.device);
    w.raw(",\"r\":");
    w.optText(r.reply);
    w.c('}');
}

void write(Writer& w, const IosSale& s) {
    w.raw("{\"a\":");
    w.text(s.appleId);
    w.raw(",\"c\":");
    w.text(s.country);
    w.raw(",\"u\":");
    w.integer(s.units);
    w.c('}');
}

void write(Writer& w, const AdMobApp& a) {
    w.raw("{\"id\":");
    w.text(a.id);
    w.raw(",\"n\":");
    w.text(a.name);
    w.raw(",\"p\":");
    w.optText(a.storeId);
    w.c('}');
}

template <class T> void writeList(Writer& w, const List<T>& items) {
    w.c('[');
    bool first = true;
    for (const T& item : items) {
        if (!first) w.c(',');
        first = false;
        write(w, item);
    }
    w.c(']');
}

void write(Writer& w, const AppData& a) {
    w.raw("{\"app\":");
    write(w, a.app);
    w.raw(",\"st\":\"");
    w.raw(appStatusName(a.status));
    w.raw("\",\"rel\":");
    writeList(w, a.releases);
    w.raw(",\"ico\":");
    w.optText(a.iconUrl);
    w.raw(",\"fea\":");
    w.optText(a.featureUrl);
    w.raw(",\"cc\":");
    w.optIso(a.consoleCheckedAt);
    w.raw(",\"inst\":");
    writeList(w, a.installs);
    w.raw(",\"ctry\":");
    writeList(w, a.countries);
    w.raw(",\"vit\":");
    writeList(w, a.vitals);
    w.raw(",\"iss\":");
    writeList(w, a.issues);
    w.raw(",\"rev\":");
    writeList(w, a.reviews);
    w.c('}');
}

// ---------------------------------------------------------------- reading

[[noreturn]] void fail(const char* what) {
    throw FormatError(QStringLiteral("snapshot: ") + QString::fromUtf8(what));
}

enum class Kind : std::uint8_t {
    root,
    snap,
    apps,
    adm,
    rev,
    err,
    ios,
    iosDay,
    app,
    play,
    rels,
    rel,
    vers,
    insts,
    inst,
    ctrys,
    ctry,
    vits,
    vit,
    isss,
    iss,
    revws,
    revw,
    admApp,
    revDay,
    sale,
    skip
};

// Fields by kind, in the order of the key tables below.
enum SnapF { sAt, sApps, sAdm, sRev, sCur, sErr, sIos };
enum AppF { aApp, aSt, aRel, aIco, aFea, aCc, aInst, aCtry, aVit, aIss, aRev };
enum PlayF { pP, pT, pPl, pB };
enum RelF { rT, rS, rN, rV };
enum InstF { iD, iI, iU, iA };
enum CtryF { cC, cI, cA };
enum RevDayF { dD, dA, dE, dI, dR, dM };
enum VitF { vD, vC, vUc, vA, vUa, vU };
enum IssF { eId, eT, eC, eL, eR, eU, eS };
enum RevwF { wId, wA, wS, wT, wTm, wL, wV, wD, wR };
enum SaleF { lA, lC, lU };
enum AdmF { mId, mN, mP };

// Keys are at most four bytes: they are compared as one packed integer.
constexpr std::uint32_t pack(std::string_view k) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < k.size(); ++i)
        v |= std::uint32_t(static_cast<unsigned char>(k[i])) << (8 * i);
    return v;
}

struct KeyTable {
    std::array<std::string_view, 11> keys{};
    std::array<std::uint32_t, 11> packed{};
    std::size_t count = 0;
    std::uint32_t required = 0;
    const char* name = "";

    constexpr KeyTable() = default;
    constexpr KeyTable(std::initializer_list<std::string_view> k, std::uint32_t req, const char* n)
        : required(req), name(n) {
        for (std::string_view key : k) {
            keys[count] = key;
            packed[count++] = pack(key);
        }
    }
};

constexpr std::array<KeyTable, std::size_t(Kind::skip) + 1> kTables = [] {
    std::array<KeyTable, std::size_t(Kind::skip) + 1> t{};
    t[std::size_t(Kind::snap)] = {{"at", "apps", "adm", "rev", "cur", "err", "ios"}, 1u << sAt, "snapshot"};
    t[std::size_t(Kind::app)] = {
        {"app", "st", "rel", "ico", "fea", "cc", "inst", "ctry", "vit", "iss", "rev"}, 1u << aApp, "app"};
    t[std::size_t(Kind::play)] = {{"p", "t", "pl", "b"}, (1u << pP) | (1u << pT), "app identity"};
    t[std::size_t(Kind::rel)] = {{"t", "s", "n", "v"}, (1u << rT) | (1u << rS), "release"};
    t[std::size_t(Kind::inst)] = {{"d", "i", "u", "a"}, 0xf, "install day"};
    t[std::size_t(Kind::ctry)] = {{"c", "i", "a"}, 0x7, "country installs"};
    t[std::size_t(Kind::revDay)] = {{"d", "a", "e", "i", "r", "m"}, 0x3f, "revenue day"};
    t[std::size_t(Kind::vit)] = {{"d", "c", "uc", "a", "ua", "u"}, 1u << vD, "vitals day"};
    t[std::size_t(Kind::iss)] = {{"id", "t", "c", "l", "r", "u", "s"}, 0x3f, "error issue"};
    t[std::size_t(Kind::revw)] = {{"id", "a", "s", "t", "tm", "l", "v", "d", "r"}, 0x1f, "review"};
    t[std::size_t(Kind::sale)] = {{"a", "c", "u"}, 1u << lA, "App Store sale"};
    t[std::size_t(Kind::admApp)] = {{"id", "n", "p"}, 0x3, "AdMob app"};
    return t;
}();

constexpr const KeyTable& table(Kind k) {
    return kTables[std::size_t(k)];
}

int fieldOf(Kind k, std::string_view key) {
    if (key.size() > 4) return -1;
    const std::uint32_t p = pack(key);
    const KeyTable& t = table(k);
    for (std::size_t i = 0; i < t.count; ++i)
        if (t.packed[i] == p) return int(i);
    return -1;
}

// A whole-buffer check, much faster than the parser's check per string on texts with many
// non-ASCII letters: ASCII is skipped eight bytes at a time.
bool validUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int n;
        std::uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf)
            n = 1, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef)
            n = 2, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4)
            n = 3, cp = c & 0x07;
        else
            return false;
        if (end - p <= n) return false;
        for (int i = 1; i <= n; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10ffff ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        p += n + 1;
    }
    return true;
}

// What an array of each kind holds, and the object kind of its elements.
Kind elementOf(Kind arr) {
    switch (arr) {
    case Kind::apps:
        return Kind::app;
    case Kind::adm:
        return Kind::admApp;
    case Kind::rev:
        return Kind::revDay;
    case Kind::iosDay:
        return Kind::sale;
    case Kind::rels:
        return Kind::rel;
    case Kind::insts:
        return Kind::inst;
    case Kind::ctrys:
        return Kind::ctry;
    case Kind::vits:
        return Kind::vit;
    case Kind::isss:
        return Kind::iss;
    case Kind::revws:
        return Kind::revw;
    default:
        return Kind::root;
    }
}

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

class Handler {
public:
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    Snapshot result;

    Handler() {
        frames_.reserve(16);
        frames_.push_back({Kind::root});
    }

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

    bool on_object_begin(boost::json::error_code&) {
        Frame& f = top();
        switch (f.kind) {
        case Kind::skip:
            ++f.depth;
            return true;
        case Kind::root:
            return push(Kind::snap);
        case Kind::snap:
            if (f.field == sErr) {
                result.errors = {};
                return push(Kind::err);
            }
            if (f.field == sIos) {
                result.iosSales = {};
                return push(Kind::ios);
            }
            break;
        case Kind::app:
            if (f.field == aApp) {
                app_.app = PlayApp{};
                return push(Kind::play);
            }
            break;
        case Kind::err:
            fail("a source error is not a text");
        case Kind::ios:
            fail("App Store sales of a day are not an array");
        case Kind::vers:
            fail("a version code is an object");
        default:
            if (const Kind e = elementOf(f.kind); e != Kind::root) {
                startRecord(e);
                return push(e);
            }
            break;
        }
        return container(f);
    }

    bool on_object_end(std::size_t, boost::json::error_code&) {
        const Frame f = pop();
        if (f.kind == Kind::skip) return true;
        if ((f.seen & table(f.kind).required) != table(f.kind).required) missing(f);
        switch (f.kind) {
        case Kind::snap:
            done_ = true;
            break;
        case Kind::app:
            apps_.push_back(std::move(app_));
            break;
        case Kind::play:
            top().seen |= 1u << aApp;
            break;
        case Kind::rel:
            rels_.push_back(std::move(rel_));
            break;
        case Kind::inst:
            insts_.push_back(inst_);
            break;
        case Kind::ctry:
            ctrys_.push_back(std::move(ctry_));
            break;
        case Kind::vit:
            vits_.push_back(vit_);
            break;
        case Kind::iss:
            isss_.push_back(std::move(iss_));
            break;
        case Kind::revw:
            revws_.push_back(std::move(revw_));
            break;
        case Kind::admApp:
            adm_.push_back(std::move(admApp_));
            break;
        case Kind::revDay:
            rev_.push_back(std::move(revDay_));
            break;
        case Kind::sale:
            sales_.push_back(std::move(sale_));
            break;
        default:
            break;
        }
        return true;
    }

    bool on_array_begin(boost::json::error_code&) {
        Frame& f = top();
        switch (f.kind) {
        case Kind::skip:
            ++f.depth;
            return true;
        case Kind::root:
            fail("not an object");
        case Kind::snap:
            switch (f.field) {
            case sApps:
                return push(Kind::apps);
            case sAdm:
                return push(Kind::adm);
            case sRev:
                return push(Kind::rev);
            }
            break;
        case Kind::ios:
            return push(Kind::iosDay);
        case Kind::err:
            fail("a source error is not a text");
        case Kind::vers:
            fail("a version code is an array");
        case Kind::app:
            switch (f.field) {
            case aRel:
                return push(Kind::rels);
            case aInst:
                return push(Kind::insts);
            case aCtry:
                return push(Kind::ctrys);
            case aVit:
                return push(Kind::vits);
            case aIss:
                return push(Kind::isss);
            case aRev:
                return push(Kind::revws);
            }
            break;
        case Kind::rel:
            if (f.field == rV) return push(Kind::vers);
            break;
        default:
            if (elementOf(f.kind) != Kind::root) fail("an array element is not an object");
            break;
        }
        return container(f);
    }

    bool on_array_end(std::size_t, boost::json::error_code&) {
        const Frame f = pop();
        switch (f.kind) {
        case Kind::apps:
            result.apps = take(apps_);
            break;
        case Kind::adm:
            result.admobApps = take(adm_);
            break;
        case Kind::rev:
            result.revenue = take(rev_);
            break;
        case Kind::iosDay:
            result.iosSales.set(std::move(dayKey_), take(sales_));
            break;
        case Kind::rels:
            app_.releases = take(rels_);
            break;
        case Kind::vers:
            rel_.versionCodes = take(vers_);
            break;
        case Kind::insts:
            app_.installs = take(insts_);
            break;
        case Kind::ctrys:
            app_.countries = take(ctrys_);
            break;
        case Kind::vits:
            app_.vitals = take(vits_);
            break;
        case Kind::isss:
            app_.issues = take(isss_);
            break;
        case Kind::revws:
            app_.reviews = take(revws_);
            break;
        default:
            break;
        }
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
        if (f.kind == Kind::err || f.kind == Kind::ios)
            dayKey_ = Text(key);
        else if (f.kind != Kind::skip)
            f.field = fieldOf(f.kind, key);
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
        string(top(), v);
        strBuf_.clear();
        return true;
    }

    bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
        numBuf_.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t v, boost::json::string_view, boost::json::error_code&) {
        numBuf_.clear();
        integer(top(), v);
        return true;
    }
    bool on_uint64(std::uint64_t v, boost::json::string_view, boost::json::error_code&) {
        numBuf_.clear();
        Frame& f = top();
        if (f.kind == Kind::vers) {
            vers_.emplace_back(std::to_string(v));
            return true;
        }
        if (isReal(f)) return real(f, double(v)), true;
        if (isObject(f.kind) && f.field >= 0 && !lenient(f)) fail("an integer is out of range");
        scalarOfWrongType(f);
        return true;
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
        if (f.kind == Kind::vers)
            vers_.emplace_back(numberText(exact));
        else if (isReal(f))
            real(f, exact);
        else if (isObject(f.kind) && f.field >= 0 && !lenient(f))
            fail("a real where an integer belongs");
        else
            scalarOfWrongType(f);
        return true;
    }
    bool on_bool(bool b, boost::json::error_code&) {
        Frame& f = top();
        if (f.kind == Kind::vers)
            vers_.emplace_back(b ? "true" : "false");
        else
            scalarOfWrongType(f);
        return true;
    }
    bool on_null(boost::json::error_code&) {
        null(top());
        return true;
    }

    bool done() const { return done_; }

private:
    struct Frame {
        Kind kind;
        int field = -1;
        std::uint32_t seen = 0;
        int depth = 0;
    };

    Frame& top() { return frames_.back(); }
    bool push(Kind k) {
        frames_.push_back({k});
        return true;
    }
    Frame pop() {
        Frame f = frames_.back();
        if (f.kind == Kind::skip && f.depth > 0) {
            --frames_.back().depth;
            f.depth = 1; // still inside the skipped value
            f.kind = Kind::skip;
            return f;
        }
        frames_.pop_back();
        return f;
    }
    [[noreturn]] void missing(const Frame& f) {
        const KeyTable& t = table(f.kind);
        int i = 0;
        for (std::string_view k : std::span(t.keys.data(), t.count)) {
            if ((t.required & (1u << i)) && !(f.seen & (1u << i))) {
                const std::string msg = std::string("missing \"") + std::string(k) + "\" in " + t.name;
                fail(msg.c_str());
            }
            ++i;
        }
        fail("missing key");
    }
    // A container value under a key: skipped when the key is unknown, else the wrong type.
    bool container(Frame& f) {
        if (f.kind != Kind::skip && f.field >= 0) {
            if (!lenient(f)) wrongType(f);
            lenientDefault(f);
        }
        return push(Kind::skip);
    }
    [[noreturn]] void wrongType(const Frame& f) {
        const KeyTable& t = table(f.kind);
        if (f.field >= 0 && std::size_t(f.field) < t.count) {
            const std::string msg = std::string("wrong type of \"") +
                                    std::string(t.keys[std::size_t(f.field)]) + "\" in " + t.name;
            fail(msg.c_str());
        }
        fail("a value of the wrong type");
    }
    void scalarOfWrongType(Frame& f) {
        if (f.kind == Kind::skip || (isObject(f.kind) && (f.field < 0 || lenient(f)))) {
            if (isObject(f.kind)) lenientDefault(f);
            return;
        }
        if (f.kind == Kind::err) fail("a source error is not a text");
        if (f.kind == Kind::ios) fail("App Store sales of a day are not an array");
        if (f.kind == Kind::root) fail("not an object");
        if (elementOf(f.kind) != Kind::root) fail("an array element is not an object");
        wrongType(f);
    }
    static bool isObject(Kind k) { return table(k).count > 0; }
    // Keys whose odd values read as a default instead of failing.
    static bool lenient(const Frame& f) {
        return (f.kind == Kind::app && (f.field == aSt || f.field == aCc)) ||
               (f.kind == Kind::play && f.field == pPl);
    }
    void lenientDefault(Frame& f) {
        if (f.kind == Kind::app && f.field == aSt)
            app_.status = AppStatus::unknown;
        else if (f.kind == Kind::app && f.field == aCc)
            app_.consoleCheckedAt.reset();
        else if (f.kind == Kind::play && f.field == pPl)
            app_.app.platform = StorePlatform::android;
    }
    static bool isReal(const Frame& f) {
        return (f.kind == Kind::revDay && f.field == dE) ||
               (f.kind == Kind::vit && f.field >= vC && f.field <= vUa);
    }

    void startRecord(Kind k) {
        switch (k) {
        case Kind::app:
            app_ = AppData{};
            break;
        case Kind::rel:
            rel_ = TrackRelease{};
            break;
        case Kind::inst:
            inst_ = InstallDay{};
            break;
        case Kind::ctry:
            ctry_ = CountryInstalls{};
            break;
        case Kind::vit:
            vit_ = VitalsDay{};
            break;
        case Kind::iss:
            iss_ = ErrorIssue{};
            break;
        case Kind::revw:
            revw_ = Review{};
            break;
        case Kind::admApp:
            admApp_ = AdMobApp{};
            break;
        case Kind::revDay:
            revDay_ = RevenueDay{};
            break;
        case Kind::sale:
            sale_ = IosSale{};
            break;
        default:
            break;
        }
    }

    DateTime day(std::string_view v) {
        auto d = DateTime::parse(v, &zone_);
        if (!d) fail("a day that does not parse");
        return *d;
    }
    DateTime instant(std::string_view v) {
        auto d = DateTime::parse(v, &zone_);
        if (!d) fail("a date-time that does not parse");
        return *d;
    }

    void string(Frame& f, std::string_view v) {
        const std::uint32_t bit = f.field >= 0 ? 1u << f.field : 0;
        switch (f.kind) {
        case Kind::skip:
            return;
        case Kind::err:
            result.errors.set(std::move(dayKey_), Text(v));
            return;
        case Kind::vers:
            vers_.emplace_back(v);
            return;
        case Kind::snap:
            if (f.field == sAt)
                result.fetchedAt = instant(v);
            else if (f.field == sCur)
                result.currency = Text(v);
            else
                break;
            f.seen |= bit;
            return;
        case Kind::app:
            switch (f.field) {
            case aSt:
                app_.status = appStatusFromName(v).value_or(AppStatus::unknown);
                return;
            case aIco:
                app_.iconUrl = Text(v);
                return;
            case aFea:
                app_.featureUrl = Text(v);
                return;
            case aCc:
                app_.consoleCheckedAt = DateTime::parse(v, &zone_);
                return;
            }
            break;
        case Kind::play:
            switch (f.field) {
            case pP:
                app_.app.id = Text(v);
                break;
            case pT:
                app_.app.title = Text(v);
                break;
            case pPl:
                app_.app.platform = v == "ios" ? StorePlatform::ios : StorePlatform::android;
                break;
            case pB:
                app_.app.bundleId = Text(v);
                break;
            default:
                return scalarOfWrongType(f);
            }
            f.seen |= bit;
            return;
        case Kind::rel:
            switch (f.field) {
            case rT:
                rel_.track = Text(v);
                break;
            case rS:
                rel_.status = Text(v);
                break;
            case rN:
                rel_.name = Text(v);
                break;
            default:
                return scalarOfWrongType(f);
            }
            f.seen |= bit;
            return;
        case Kind::inst:
            if (f.field != iD) break;
            inst_.day = day(v);
            f.seen |= bit;
            return;
        case Kind::ctry:
            if (f.field != cC) break;
            ctry_.country = Text(v);
            f.seen |= bit;
            return;
        case Kind::revDay:
            if (f.field == dD)
                revDay_.day = day(v);
            else if (f.field == dA)
                revDay_.admobAppId = Text(v);
            else
                break;
            f.seen |= bit;
            return;
        case Kind::vit:
            if (f.field != vD) break;
            vit_.day = day(v);
            f.seen |= bit;
            return;
        case Kind::iss:
            switch (f.field) {
            case eId:
                iss_.id = Text(v);
                break;
            case eT:
                iss_.type = Text(v);
                break;
            case eC:
                iss_.cause = Text(v);
                break;
            case eL:
                iss_.location = Text(v);
                break;
            case eS:
                iss_.lastReportAt = instant(v);
                break;
            default:
                return scalarOfWrongType(f);
            }
            f.seen |= bit;
            return;
        case Kind::revw:
            switch (f.field) {
            case wId:
                revw_.id = Text(v);
                break;
            case wA:
                revw_.author = Text(v);
                break;
            case wT:
                revw_.text = Text(v);
                break;
            case wTm:
                revw_.time = instant(v);
                break;
            case wL:
                revw_.language = Text(v);
                break;
            case wV:
                revw_.appVersion = Text(v);
                break;
            case wD:
                revw_.device = Text(v);
                break;
            case wR:
                revw_.reply = Text(v);
                break;
            default:
                return scalarOfWrongType(f);
            }
            f.seen |= bit;
            return;
        case Kind::sale:
            if (f.field == lA)
                sale_.appleId = Text(v);
            else if (f.field == lC)
                sale_.country = Text(v);
            else
                break;
            f.seen |= bit;
            return;
        case Kind::admApp:
            switch (f.field) {
            case mId:
                admApp_.id = Text(v);
                break;
            case mN:
                admApp_.name = Text(v);
                break;
            case mP:
                admApp_.storeId = Text(v);
                break;
            default:
                return scalarOfWrongType(f);
            }
            f.seen |= bit;
            return;
        default:
            break;
        }
        scalarOfWrongType(f);
    }

    void integer(Frame& f, std::int64_t v) {
        if (f.kind == Kind::vers) {
            char buf[24];
            const auto r = std::to_chars(buf, buf + sizeof buf, v);
            vers_.emplace_back(std::string_view(buf, std::size_t(r.ptr - buf)));
            return;
        }
        if (isReal(f)) return real(f, double(v));
        std::int64_t* slot = nullptr;
        switch (f.kind) {
        case Kind::inst:
            slot = f.field == iI   ? &inst_.installs
                   : f.field == iU ? &inst_.uninstalls
                   : f.field == iA ? &inst_.activeDevices
                                   : nullptr;
            break;
        case Kind::ctry:
            slot = f.field == cI ? &ctry_.installs : f.field == cA ? &ctry_.activeDevices : nullptr;
            break;
        case Kind::revDay:
            slot = f.field == dI   ? &revDay_.impressions
                   : f.field == dR ? &revDay_.requests
                   : f.field == dM ? &revDay_.matchedRequests
                                   : nullptr;
            break;
        case Kind::vit:
            if (f.field == vU) {
                vit_.users = v;
                return;
            }
            break;
        case Kind::iss:
            slot = f.field == eR ? &iss_.reports : f.field == eU ? &iss_.users : nullptr;
            break;
        case Kind::revw:
            slot = f.field == wS ? &revw_.stars : nullptr;
            break;
        case Kind::sale:
            slot = f.field == lU ? &sale_.units : nullptr;
            break;
        default:
            break;
        }
        if (!slot) return scalarOfWrongType(f);
        *slot = v;
        f.seen |= 1u << f.field;
    }

    void real(Frame& f, double v) {
        f.seen |= 1u << f.field;
        if (f.kind == Kind::revDay)
            revDay_.earnings = v;
        else if (f.field == vC)
            vit_.crashRate = v;
        else if (f.field == vUc)
            vit_.userCrashRate = v;
        else if (f.field == vA)
            vit_.anrRate = v;
        else
            vit_.userAnrRate = v;
    }

    void null(Frame& f) {
        switch (f.kind) {
        case Kind::skip:
            return;
        case Kind::vers:
            vers_.emplace_back("null");
            return;
        case Kind::ios:
            result.iosSales.set(std::move(dayKey_), {});
            return;
        case Kind::err:
            fail("a source error is not a text");
        case Kind::root:
            fail("not an object");
        default:
            break;
        }
        if (!isObject(f.kind)) fail("an array element is not an object");
        if (f.field < 0) return;
        if (table(f.kind).required & (1u << f.field)) wrongType(f);
        // Optional keys: null is the default.
        switch (f.kind) {
        case Kind::snap:
            if (f.field == sApps)
                result.apps = {};
            else if (f.field == sAdm)
                result.admobApps = {};
            else if (f.field == sRev)
                result.revenue = {};
            else if (f.field == sCur)
                result.currency = "USD";
            else if (f.field == sErr)
                result.errors = {};
            else if (f.field == sIos)
                result.iosSales = {};
            break;
        case Kind::app:
            switch (f.field) {
            case aSt:
                app_.status = AppStatus::unknown;
                break;
            case aRel:
                app_.releases = {};
                break;
            case aIco:
                app_.iconUrl.reset();
                break;
            case aFea:
                app_.featureUrl.reset();
                break;
            case aCc:
                app_.consoleCheckedAt.reset();
                break;
            case aInst:
                app_.installs = {};
                break;
            case aCtry:
                app_.countries = {};
                break;
            case aVit:
                app_.vitals = {};
                break;
            case aIss:
                app_.issues = {};
                break;
            case aRev:
                app_.reviews = {};
                break;
            }
            break;
        case Kind::play:
            if (f.field == pPl)
                app_.app.platform = StorePlatform::android;
            else
                app_.app.bundleId.reset();
            break;
        case Kind::rel:
            if (f.field == rN)
                rel_.name.reset();
            else
                rel_.versionCodes = {};
            break;
        case Kind::vit:
            if (f.field == vC)
                vit_.crashRate.reset();
            else if (f.field == vUc)
                vit_.userCrashRate.reset();
            else if (f.field == vA)
                vit_.anrRate.reset();
            else if (f.field == vUa)
                vit_.userAnrRate.reset();
            else
                vit_.users.reset();
            break;
        case Kind::iss:
            iss_.lastReportAt.reset();
            break;
        case Kind::revw:
            if (f.field == wL)
                revw_.language.reset();
            else if (f.field == wV)
                revw_.appVersion.reset();
            else if (f.field == wD)
                revw_.device.reset();
            else
                revw_.reply.reset();
            break;
        case Kind::sale:
            if (f.field == lC)
                sale_.country = Text();
            else
                sale_.units = 0;
            break;
        case Kind::admApp:
            admApp_.storeId.reset();
            break;
        default:
            break;
        }
    }

    std::vector<Frame> frames_;
    std::string keyBuf_, strBuf_, numBuf_;
    Text dayKey_; // the current key of "err" or "ios"
    ZoneCache zone_;
    bool done_ = false;

    std::vector<AppData> apps_;
    std::vector<AdMobApp> adm_;
    std::vector<RevenueDay> rev_;
    std::vector<IosSale> sales_;
    std::vector<TrackRelease> rels_;
    std::vector<Text> vers_;
    std::vector<InstallDay> insts_;
    std::vector<CountryInstalls> ctrys_;
    std::vector<VitalsDay> vits_;
    std::vector<ErrorIssue> isss_;
    std::vector<Review> revws_;
    AppData app_;
    TrackRelease rel_;
    InstallDay inst_;
    CountryInstalls ctry_;
    VitalsDay vit_;
    ErrorIssue iss_;
    Review revw_;
    AdMobApp admApp_;
    RevenueDay revDay_;
    IosSale sale_;
};

} // namespace

void Snapshot::appendJson(QByteArray& out) const {
    Writer w(out);
    w.raw("{\"at\":");
    w.iso(fetchedAt);
    w.raw(",\"apps\":");
    writeList(w, apps);
    w.raw(",\"adm\":");
    writeList(w, admobApps);
    w.raw(",\"rev\":");
    writeList(w, revenue);
    w.raw(",\"cur\":");
    w.text(currency);
    w.raw(",\"err\":{");
    bool first = true;
    for (const auto& [name, message] : errors) {
        if (!first) w.c(',');
        first = false;
        w.text(name);
        w.c(':');
        w.text(message);
    }
    w.raw("},\"ios\":{");
    first = true;
    for (const auto& [key, sales] : iosSales) {
        if (!first) w.c(',');
        first = false;
        w.text(key);
        w.c(':');
        writeList(w, sales);
    }
    w.raw("}}");
}

QByteArray Snapshot::toJson() const {
    QByteArray out;
    appendJson(out);
    return out;
}

Snapshot Snapshot::fromJson(std::string_view json) {
    if (!validUtf8(json)) fail("not valid UTF-8");
    boost::json::parse_options options;
    options.allow_invalid_utf8 = true; // checked above, in one pass
    options.max_depth = 256;           // unknown keys may hold deep values; they are skipped
    boost::json::basic_parser<Handler> parser(options);
    boost::json::error_code ec;
    const std::size_t n = parser.write_some(false, json.data(), json.size(), ec);
    if (ec)
        throw FormatError(
            QStringLiteral("snapshot: not valid JSON (%1)").arg(QString::fromStdString(ec.message())));
    if (n < json.size()) fail("text after the JSON value");
    if (!parser.handler().done()) fail("not an object");
    return std::move(parser.handler().result);
}

} // namespace veyra
