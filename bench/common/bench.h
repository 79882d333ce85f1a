// What every bench item shares: a monotonic clock, samples taken in interleaved rounds,
// and the one line per figure that bench/run.sh prints.
//
// Times are CPU times (user and system) unless an item says otherwise: on a machine shared
// with other work, wall-clock times mostly measure the others.
//
// A figure's ratios are taken round by round (ours and the floor or the peer measured
// one right after the other), so a burst of load from elsewhere on the machine falls on
// both sides of a ratio; the line gives the median and the minimum of those ratios.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace bench {

inline double now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// CPU time of the calling thread, user and system: what the work itself cost, without the
// time other programs on a loaded machine held the processor.
inline double cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Per-round times of the three sides of a figure; an empty side is left out of the line.
struct Figure {
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> peer;
};

inline std::vector<double> ratios(const std::vector<double>& top,
                                  const std::vector<double>& bottom) {
    std::vector<double> result;
    for (std::size_t i = 0; i < top.size() && i < bottom.size(); ++i) {
        if (bottom[i] > 0) {
            result.push_back(top[i] / bottom[i]);
        }
    }
    return result;
}

inline std::string number(double value) {
    char text[64];
    if (value >= 100) {
        std::snprintf(text, sizeof text, "%.0f", value);
    } else if (value >= 10) {
        std::snprintf(text, sizeof text, "%.1f", value);
    } else {
        std::snprintf(text, sizeof text, "%.3g", value);
    }
    return text;
}

// Prints "<name>: ours V UNIT | floor V | peer V | ours/floor M (min m) | ours/peer M (min m)";
// values are medians, divided by scale to reach the unit.
inline void report(const std::string& name, const Figure& figure, const char* unit, double scale) {
    std::string line = name + ": ours " + number(median(figure.ours) / scale) + " " + unit;
    if (!figure.floor.empty()) {
        line += " | floor " + number(median(figure.floor) / scale);
    }
    if (!figure.peer.empty()) {
        line += " | peer " + number(median(figure.peer) / scale);
    }
    if (!figure.floor.empty()) {
        auto r = ratios(figure.ours, figure.floor);
        line += " | ours/floor " + number(median(r)) + " (min " + number(minimum(r)) + ")";
    }
    if (!figure.peer.empty()) {
        auto r = ratios(figure.ours, figure.peer);
        line += " | ours/peer " + number(median(r)) + " (min " + number(minimum(r)) + ")";
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline void skipped(const std::string& name, const std::string& why) {
    std::printf("%s: skipped: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
}

} // namespace bench
