#pragma once
// Figures of this process from /proc, for the benchmarks' memory lines.
#include <cstring>
#include <fstream>
#include <string>

namespace veyra::bench {

// A "Name:   1234 kB" line of /proc/self/status in kB, -1 when absent.
inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::stol(line.substr(n + 1));
    return -1;
}

} // namespace veyra::bench
