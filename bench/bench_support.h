#pragma once
// Timing and memory figures shared by the benchmarks.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ems::bench {

inline double seconds_of(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Kilobytes of a /proc/self/status field (VmHWM, VmRSS).
inline long status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts a fresh peak-memory measurement (Linux: clear_refs 5 resets VmHWM to VmRSS).
inline void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace ems::bench
