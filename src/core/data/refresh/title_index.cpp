#include "data/refresh/title_index.h"

#include <algorithm>
#include <bit>

namespace veyra {

TitleIndex::TitleIndex(const std::vector<std::string>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (!keys[i].empty()) {
            sorted_.emplace_back(keys[i], i);
            firstOf_.try_emplace(keys[i], i);
        }
    std::sort(sorted_.begin(), sorted_.end());
    if (sorted_.empty()) return;
    minOf_.emplace_back();
    for (const auto& entry : sorted_)
        minOf_[0].push_back(entry.second);
    for (std::size_t level = 1; (std::size_t(1) << level) <= sorted_.size(); ++level) {
        const std::vector<std::size_t>& below = minOf_[level - 1];
        const std::size_t half = std::size_t(1) << (level - 1);
        std::vector<std::size_t> row(sorted_.size() - 2 * half + 1);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = std::min(below[i], below[i + half]);
        minOf_.push_back(std::move(row));
    }
}

std::size_t TitleIndex::minPosition(std::size_t from, std::size_t to) const {
    const std::size_t level = std::size_t(std::bit_width(to - from) - 1);
    return std::min(minOf_[level][from], minOf_[level][to - (std::size_t(1) << level)]);
}

std::optional<std::size_t> TitleIndex::firstMatch(std::string_view key) const {
    if (key.empty() || sorted_.empty()) return std::nullopt;
    std::optional<std::size_t> best;
    auto consider = [&](std::size_t position) {
        if (!best || position < *best) best = position;
    };
    // Titles that are the start of the key (the key itself included).
    std::string prefix;
    prefix.reserve(key.size());
    for (const char c : key) {
        prefix += c;
        if (auto it = firstOf_.find(prefix); it != firstOf_.end()) consider(it->second);
    }
    // Titles that start with the key: one run of the sorted keys.
    const auto begin =
        std::lower_bound(sorted_.begin(), sorted_.end(), key,
                         [](const auto& entry, std::string_view k) { return entry.first < k; });
    const auto end = std::partition_point(begin, sorted_.end(),
                                          [&](const auto& entry) { return entry.first.starts_with(key); });
    if (begin != end)
        consider(minPosition(std::size_t(begin - sorted_.begin()), std::size_t(end - sorted_.begin())));
    return best;
}

} // namespace veyra
