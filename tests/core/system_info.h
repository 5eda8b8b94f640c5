// What the operating system reports about the processor, read independently
// of the library: the feature flags and vendor of /proc/cpuinfo and the cache
// sizes of /sys. Linux only; on Windows (and under wine) nothing is known and
// the tests that need it skip.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace systeminfo {

#if defined(__linux__)
constexpr bool kAvailable = true;
#else
constexpr bool kAvailable = false;
#endif

// The value of the first "key : value" line of /proc/cpuinfo with this key.
inline std::string cpuinfoField(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string k = line.substr(0, colon);
        while (!k.empty() && (k.back() == ' ' || k.back() == '\t')) k.pop_back();
        if (k != key) continue;
        size_t v = colon + 1;
        while (v < line.size() && line[v] == ' ') ++v;
        return line.substr(v);
    }
    return {};
}

// The feature flags the kernel reports for the first processor.
inline std::set<std::string> cpuFlags() {
    std::istringstream words(cpuinfoField("flags"));
    std::set<std::string> out;
    for (std::string w; words >> w;) out.insert(w);
    return out;
}

// Sizes in bytes of the caches of processor 0 ("48K", "2048K", "1M" ...).
inline std::vector<int64_t> cacheSizes() {
    std::vector<int64_t> out;
    for (int i = 0;; ++i) {
        std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(i) + "/size");
        std::string text;
        if (!(in >> text)) break;
        char* end = nullptr;
        int64_t v = std::strtoll(text.c_str(), &end, 10);
        if (*end == 'K') v <<= 10;
        else if (*end == 'M') v <<= 20;
        else if (*end == 'G') v <<= 30;
        out.push_back(v);
    }
    return out;
}

}  // namespace systeminfo
