#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veyra {

// Store title keys indexed for the AdMob name matching: a look-up costs about the key's length
// squared instead of a scan of every title, so matching stays linear in the portfolio.
class TitleIndex {
public:
    // `keys` in store order; an empty key takes no part.
    explicit TitleIndex(const std::vector<std::string>& keys);

    // The first position whose key starts with `key` or is the start of it; none for an empty key.
    std::optional<std::size_t> firstMatch(std::string_view key) const;

private:
    std::size_t minPosition(std::size_t from, std::size_t to) const; // over sorted_[from, to)

    std::vector<std::pair<std::string, std::size_t>> sorted_; // (key, position) by key, then position
    std::vector<std::vector<std::size_t>> minOf_;             // [level][i]: min position of 2^level keys
    std::unordered_map<std::string, std::size_t> firstOf_;    // key -> its first position
};

} // namespace veyra
