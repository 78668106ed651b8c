#pragma once

#include <string_view>

namespace veyra {

// Strict UTF-8 check (no overlongs, no surrogates, nothing past U+10FFFF). The bulk goes through
// simdjson's vectorised validator, several times faster than a byte loop on texts with many
// non-ASCII letters. Fed piece by piece, it carries a sequence cut at the end of one piece into
// the next.
class Utf8Check {
public:
    bool feed(std::string_view s);
    // Whether the text did not end inside a sequence.
    bool complete() const { return held_ == 0; }

private:
    unsigned char carry_[4] = {};
    int held_ = 0, need_ = 0;
};

inline bool isValidUtf8(std::string_view bytes) {
    Utf8Check check;
    return check.feed(bytes) && check.complete();
}

} // namespace veyra
