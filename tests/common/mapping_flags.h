// What /proc/self/smaps says of the mapping that holds an address: its VmFlags (such as
// "lo" for locked and "dd" for left out of core files).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace vorn::test {

// The flags of the mapping that holds address; empty when no mapping holds it.
inline std::set<std::string> mapping_flags(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> start >> dash >> end && dash == '-' &&
            line.find(':') > line.find(' ')) {
            inside = wanted >= start && wanted < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::set<std::string> flags;
            for (std::string flag; words >> flag;) {
                flags.insert(flag);
            }
            return flags;
        }
    }
    return {};
}

// Whether a mapping of process pid has every one of the flags.
inline bool has_mapping_with(pid_t pid, const std::set<std::string>& wanted) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("VmFlags:", 0) != 0) {
            continue;
        }
        std::istringstream words(line.substr(8));
        std::set<std::string> flags;
        for (std::string flag; words >> flag;) {
            flags.insert(flag);
        }
        if (std::includes(flags.begin(), flags.end(), wanted.begin(), wanted.end())) {
            return true;
        }
    }
    return false;
}

} // namespace vorn::test
