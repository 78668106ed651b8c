#pragma once

#include <cstdint>
#include <initializer_list>

namespace veyra::sandbox {

// Stateless, portable randomness: every value is a hash of the seed and a few keys, so
// one day's figure never depends on which other days were asked for, and the same
// seed gives the same account on every platform (std distributions do not promise that).
inline std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

inline std::uint64_t hashOf(std::uint64_t seed, std::initializer_list<std::int64_t> keys) {
    std::uint64_t h = mix(seed);
    for (const std::int64_t k : keys)
        h = mix(h ^ static_cast<std::uint64_t>(k));
    return h;
}

// Uniform in [0, 1).
inline double unit(std::uint64_t seed, std::initializer_list<std::int64_t> keys) {
    return static_cast<double>(hashOf(seed, keys) >> 11) * 0x1.0p-53;
}

// Uniform integer in [lo, hi].
inline std::int64_t between(std::uint64_t seed, std::initializer_list<std::int64_t> keys, std::int64_t lo,
                            std::int64_t hi) {
    return lo + static_cast<std::int64_t>(hashOf(seed, keys) % static_cast<std::uint64_t>(hi - lo + 1));
}

// A sequential stream for the few places that draw many values in a row.
class Stream {
public:
    Stream(std::uint64_t seed, std::int64_t key) : state_(hashOf(seed, {key})) {}
    std::uint64_t next() {
        const std::uint64_t v = state_;
        state_ = v + 1;
        return mix(v);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    std::int64_t between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t state_;
};

} // namespace veyra::sandbox
