#include "data/history/stored_form.h"

#include "data/history/history_store.h"
#include "l10n.h"

#include <array>
#include <sqlite3.h>
#include <zlib.h>

namespace veyra::stored {

namespace {

// Tag bytes of the stored forms. Written into users' files: never reuse one for another form.
constexpr std::uint8_t deflatedText = 0x01; // raw deflate over `reviewWords`
constexpr std::uint8_t playId = 0x10;       // + 4 × prefix + (characters mod 4)
constexpr std::uint8_t lowerUuid = 0x20;
constexpr std::uint8_t upperUuid = 0x21;

// Play ids: a known start, then base64url characters, six bits each.
constexpr std::array<std::string_view, 2> playPrefixes = {"gp:AOqpTO", "gp:"};

// Words and phrases of store reviews and replies, English and Turkish, the most common last
// (deflate reaches the end of its dictionary with the shortest distances). The texts deflated
// with it depend on these exact bytes: a changed list needs a new tag.
constexpr std::string_view reviewWords =
    "subscription refund purchase premium version account login password notification "
    "battery screen keyboard camera video music sound volume offline online internet "
    "connection server error loading freezes freezing crashed black screen white screen "
    "doesn't work does not work won't open can't open stopped working not working anymore "
    "since the last update after the latest update please fix this bug issue problem "
    "waste of time waste of money uninstalled deleted disappointed annoying frustrating "
    "too many ads so many ads every few seconds watch an ad pay to win level levels "
    "graphics controls gameplay characters puzzle puzzles words word game player players "
    "easy to use user friendly helpful useful simple fast smooth amazing awesome excellent "
    "perfect nice cool fun addictive enjoy enjoyed favorite favourite thank you thanks "
    "developers developer team support customer service response reply answer "
    "would recommend highly recommend five stars 5 stars one star 1 star give it "
    "Thank you for your feedback. We're sorry to hear about the issue. Please contact us "
    "at support so we can help. We appreciate your review and will fix it in the next update. "
    "abonelik iade satın alma hesap giriş şifre bildirim pil ekran klavye kamera video müzik "
    "ses internet bağlantı sunucu hata yükleniyor donuyor kapanıyor çöküyor açılmıyor "
    "çalışmıyor siyah ekran son güncellemeden sonra güncellemeden sonra lütfen düzeltin "
    "sorun problem vakit kaybı para kaybı sildim hayal kırıklığı sinir bozucu "
    "çok fazla reklam her seferinde reklam izlemek zorunda bölüm bölümler seviye grafikler "
    "kontroller oyun oyunu oyunun oyuncu bulmaca kelime kelimeler kullanımı kolay "
    "kullanışlı faydalı basit hızlı akıcı mükemmel harika süper güzel eğlenceli bayıldım "
    "beğendim sevdim teşekkür ederim teşekkürler emeği geçenlere elinize sağlık geliştirici "
    "destek cevap yanıt tavsiye ederim herkese tavsiye 5 yıldız bir yıldız verdim puan "
    "Geri bildiriminiz için teşekkür ederiz. Yaşadığınız sorun için üzgünüz. Lütfen destek "
    "adresimizden bize yazın, bir sonraki güncellemede düzelteceğiz. "
    "it's i'm don't can't very really just also even still more much better best good great "
    "love like bad worst terrible horrible useless app application game this is the and "
    "but for with not you your it of to is a in on my was have has be so "
    "ve bir bu çok da de ama için gibi daha en her hiç artık sonra neden ben bana beni "
    "var yok değil olarak oldu olmuş ediyor ediyorum istiyorum uygulama uygulamayı "
    "uygulaması güncelleme reklam reklamlar oyun çok güzel çok iyi kötü berbat iyi ";

// One deflater and one inflater per thread, set up once.
struct Deflater {
    z_stream z{};
    bool ready = false;
    Deflater() { ready = deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK; }
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
};
struct Inflater {
    z_stream z{};
    bool ready = false;
    Inflater() { ready = inflateInit2(&z, -15) == Z_OK; }
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
};

const Bytef* dictionary() {
    return reinterpret_cast<const Bytef*>(reviewWords.data());
}

int sixBits(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

constexpr std::string_view sixBitChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int hexDigit(char c, bool upper) {
    if (c >= '0' && c <= '9') return c - '0';
    const char a = upper ? 'A' : 'a';
    if (c >= a && c <= a + 5) return c - a + 10;
    return -1;
}

bool uuidDash(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

std::optional<std::string> packUuid(std::string_view id, bool upper) {
    if (id.size() != 36) return std::nullopt;
    std::string out(1, char(upper ? upperUuid : lowerUuid));
    int high = -1;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (uuidDash(i)) {
            if (id[i] != '-') return std::nullopt;
            continue;
        }
        const int v = hexDigit(id[i], upper);
        if (v < 0) return std::nullopt;
        if (high < 0) {
            high = v;
        } else {
            out += char((high << 4) | v);
            high = -1;
        }
    }
    return out;
}

[[noreturn]] void damaged() {
    throw HistoryDamaged(
        t("Geçmiş veritabanı: okunamayan kayıt.", "History database: a stored value cannot be read."));
}

} // namespace

std::optional<std::string> packId(std::string_view id) {
    for (std::size_t p = 0; p < playPrefixes.size(); ++p) {
        if (!id.starts_with(playPrefixes[p]) || id.size() == playPrefixes[p].size()) continue;
        const std::string_view rest = id.substr(playPrefixes[p].size());
        std::string out(1, char(playId + 4 * p + rest.size() % 4));
        std::uint32_t bits = 0;
        int held = 0;
        bool valid = true;
        for (const char c : rest) {
            const int v = sixBits(c);
            if (v < 0) {
                valid = false;
                break;
            }
            bits = (bits << 6) | std::uint32_t(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                out += char((bits >> held) & 0xff);
            }
        }
        if (!valid) continue;
        if (held > 0) out += char((bits << (8 - held)) & 0xff);
        return out;
    }
    if (auto uuid = packUuid(id, false)) return uuid;
    return packUuid(id, true);
}

std::string unpackId(std::string_view packed) {
    if (packed.empty()) damaged();
    const auto tag = std::uint8_t(packed[0]);
    const std::string_view bytes = packed.substr(1);
    if (tag >= playId && tag < playId + 4 * playPrefixes.size()) {
        // n characters take ceil(6n / 8) bytes; n mod 4 (in the tag) tells which n.
        const std::size_t rest = (tag - playId) % 4;
        if (bytes.size() < rest || (bytes.size() - rest) % 3 != 0) damaged();
        const std::size_t n = (bytes.size() - rest) / 3 * 4 + rest;
        std::string out(playPrefixes[(tag - playId) / 4]);
        std::uint32_t bits = 0;
        int held = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (held < 6) {
                bits = (bits << 8) | std::uint8_t(bytes[at++]);
                held += 8;
            }
            held -= 6;
            out += sixBitChars[(bits >> held) & 63];
        }
        return out;
    }
    if ((tag == lowerUuid || tag == upperUuid) && bytes.size() == 16) {
        const char* digits = tag == upperUuid ? "0123456789ABCDEF" : "0123456789abcdef";
        std::string out;
        for (std::size_t i = 0; i < 16; ++i) {
            if (out.size() == 8 || out.size() == 13 || out.size() == 18 || out.size() == 23) out += '-';
            out += digits[std::uint8_t(bytes[i]) >> 4];
            out += digits[std::uint8_t(bytes[i]) & 15];
        }
        return out;
    }
    damaged();
}

std::optional<std::string> packText(std::string_view text) {
    // Too short to gain the tag and deflate's end-of-block back.
    if (text.size() < 8) return std::nullopt;
    thread_local Deflater d;
    if (!d.ready || deflateReset(&d.z) != Z_OK ||
        deflateSetDictionary(&d.z, dictionary(), uInt(reviewWords.size())) != Z_OK)
        return std::nullopt;
    std::string out(1 + deflateBound(&d.z, uLong(text.size())), '\0');
    out[0] = char(deflatedText);
    d.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    d.z.avail_in = uInt(text.size());
    d.z.next_out = reinterpret_cast<Bytef*>(out.data() + 1);
    d.z.avail_out = uInt(out.size() - 1);
    if (deflate(&d.z, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    out.resize(out.size() - d.z.avail_out);
    if (out.size() >= text.size()) return std::nullopt;
    return out;
}

std::string unpackText(std::string_view packed) {
    thread_local Inflater f;
    if (packed.empty() || std::uint8_t(packed[0]) != deflatedText || !f.ready || inflateReset(&f.z) != Z_OK ||
        inflateSetDictionary(&f.z, dictionary(), uInt(reviewWords.size())) != Z_OK)
        damaged();
    f.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 1));
    f.z.avail_in = uInt(packed.size() - 1);
    std::string out;
    std::array<char, 4096> chunk;
    for (;;) {
        f.z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        f.z.avail_out = uInt(chunk.size());
        const int rc = inflate(&f.z, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - f.z.avail_out);
        if (rc == Z_STREAM_END) return out;
        if (rc != Z_OK || (f.z.avail_in == 0 && f.z.avail_out != 0)) damaged();
    }
}

void bindId(sql::Stmt& s, int i, std::string_view id) {
    if (const auto packed = packId(id))
        s.bindBlob(i, *packed);
    else
        s.bind(i, id);
}

Text id(const sql::Stmt& s, int c) {
    return s.isBlob(c) ? Text(unpackId(s.blob(c))) : Text(s.text(c));
}

void bindText(sql::Stmt& s, int i, std::string_view text) {
    if (const auto packed = packText(text))
        s.bindBlob(i, *packed);
    else
        s.bind(i, text);
}

void bindText(sql::Stmt& s, int i, const MaybeText& text) {
    if (text)
        bindText(s, i, text->view());
    else
        s.bindNull(i);
}

Text text(const sql::Stmt& s, int c) {
    return s.isBlob(c) ? Text(unpackText(s.blob(c))) : Text(s.text(c));
}

MaybeText maybeText(const sql::Stmt& s, int c) {
    if (s.isNull(c)) return std::nullopt;
    return text(s, c);
}

QByteArray name(const char* column) {
    return QByteArray("(SELECT text FROM review_names WHERE id = ") + column + ')';
}

namespace {

constexpr std::int64_t rowMicros(std::int64_t row) {
    return (row >> rowSecondBits) * 1000000;
}

} // namespace

std::int64_t firstRow(DateTime time) {
    return time.secsSinceEpoch() * (std::int64_t(1) << rowSecondBits);
}

std::int64_t keptTime(std::int64_t row, DateTime time) {
    return time.microsSinceEpoch() - rowMicros(row);
}

DateTime reviewTime(std::int64_t row, std::int64_t kept) {
    return DateTime::fromMicros(kept + rowMicros(row));
}

QByteArray reviewTime(const char* alias) {
    return QByteArray("(") + alias + ".time + (" + alias + ".id >> " + QByteArray::number(rowSecondBits) +
           ") * 1000000)";
}

namespace {

std::string_view argBytes(sqlite3_value* v) {
    const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
    return p ? std::string_view(p, std::size_t(sqlite3_value_bytes(v))) : std::string_view();
}

// f(x) over TEXT values only; anything else passes through as it is.
template <auto pack> void packedFunction(sqlite3_context* c, int, sqlite3_value** v) {
    if (sqlite3_value_type(v[0]) != SQLITE_TEXT) {
        sqlite3_result_value(c, v[0]);
        return;
    }
    const std::string_view plain(reinterpret_cast<const char*>(sqlite3_value_text(v[0])),
                                 std::size_t(sqlite3_value_bytes(v[0])));
    if (const std::optional<std::string> packed = pack(plain))
        sqlite3_result_blob(c, packed->data(), int(packed->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_value(c, v[0]);
}

void plainFunction(sqlite3_context* c, int, sqlite3_value** v) {
    if (sqlite3_value_type(v[0]) != SQLITE_BLOB) {
        sqlite3_result_value(c, v[0]);
        return;
    }
    try {
        const std::string text = unpackText(argBytes(v[0]));
        sqlite3_result_text(c, text.data(), int(text.size()), SQLITE_TRANSIENT);
    } catch (const HistoryDamaged&) {
        sqlite3_result_error_code(c, SQLITE_CORRUPT);
    }
}

} // namespace

void addFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    sql::check(db, sqlite3_create_function(db, "plain", 1, flags, nullptr, plainFunction, nullptr, nullptr));
    sql::check(db, sqlite3_create_function(db, "packed_id", 1, flags, nullptr, packedFunction<packId>,
                                           nullptr, nullptr));
    sql::check(db, sqlite3_create_function(db, "packed_text", 1, flags, nullptr, packedFunction<packText>,
                                           nullptr, nullptr));
}

} // namespace veyra::stored
