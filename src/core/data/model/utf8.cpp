#include "data/model/utf8.h"

#include <simdjson.h>

namespace veyra {

namespace {

// The length a lead byte announces; 0 for a byte no sequence starts with.
int sequenceLength(unsigned char c) {
    return c < 0x80                 ? 1
           : c >= 0xc2 && c <= 0xdf ? 2
           : c >= 0xe0 && c <= 0xef ? 3
           : c >= 0xf0 && c <= 0xf4 ? 4
                                    : 0;
}

bool valid(const char* p, std::size_t n) {
    return n == 0 || simdjson::validate_utf8(p, n);
}

} // namespace

bool Utf8Check::feed(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    if (held_) {
        while (held_ < need_ && n > 0) {
            carry_[held_++] = static_cast<unsigned char>(*p++);
            --n;
        }
        if (held_ < need_) return true;
        if (!valid(reinterpret_cast<const char*>(carry_), std::size_t(need_))) return false;
        held_ = 0;
    }
    // A sequence the piece ends inside waits for the next piece; the rest is checked now.
    std::size_t keep = 0;
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(p[n - back]);
        if ((c & 0xc0) == 0x80) continue;
        const int len = sequenceLength(c);
        if (std::size_t(len) > back) {
            keep = back;
            need_ = len;
        }
        break;
    }
    if (!valid(p, n - keep)) return false;
    for (std::size_t i = n - keep; i < n; ++i)
        carry_[held_++] = static_cast<unsigned char>(p[i]);
    return true;
}

} // namespace veyra
