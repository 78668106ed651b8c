#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace veyra {

// Strict UTF-8 check (no overlongs, no surrogates), much faster than a JSON parser's check per
// string on texts with many non-ASCII letters: ASCII is skipped eight bytes at a time. Fed
// piece by piece, it carries a sequence cut at the end of one piece into the next.
class Utf8Check {
public:
    bool feed(std::string_view s) {
        auto* p = reinterpret_cast<const unsigned char*>(s.data());
        const auto* end = p + s.size();
        if (held_) {
            while (held_ < need_ && p < end)
                carry_[held_++] = *p++;
            if (held_ < need_) return true;
            if (!sequence(carry_, need_)) return false;
            held_ = 0;
        }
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
            const int n = c >= 0xc2 && c <= 0xdf   ? 2
                          : c >= 0xe0 && c <= 0xef ? 3
                          : c >= 0xf0 && c <= 0xf4 ? 4
                                                   : 0;
            if (n == 0) return false;
            if (end - p < n) {
                need_ = n;
                while (p < end)
                    carry_[held_++] = *p++;
                return true;
            }
            if (!sequence(p, n)) return false;
            p += n;
        }
        return true;
    }
    // Whether the text did not end inside a sequence.
    bool complete() const { return held_ == 0; }

private:
    static bool sequence(const unsigned char* p, int n) {
        std::uint32_t cp = p[0] & (n == 2 ? 0x1f : n == 3 ? 0x0f : 0x07);
        for (int i = 1; i < n; ++i) {
            if ((p[i] & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (p[i] & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        return !((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10ffff ||
                 (cp >= 0xd800 && cp <= 0xdfff));
    }
    unsigned char carry_[4] = {};
    int held_ = 0, need_ = 0;
};

inline bool isValidUtf8(std::string_view bytes) {
    Utf8Check check;
    return check.feed(bytes) && check.complete();
}

} // namespace veyra
