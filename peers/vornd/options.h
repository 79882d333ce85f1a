// vornd's command line.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorn::packet {

struct Options {
    std::string interfaceName = "vorn0";
    unsigned port = 51820;
    unsigned table = 51820;
    unsigned mark = 0x766f;
    unsigned priority = 10000;
    std::string key; // "": the first key in name order
    std::string engine = "wireguard-go";
    std::string stateDir = "/var/lib/vorn/vornd";
    std::string statusFile = "/run/vorn/vornd.status";
    unsigned pollSeconds = 2;
    bool stopOnLock = false;
    unsigned syslogLevel = 7; // the support library's threshold, through the driver module
};

// What the driver module answers request 16 with: the settings by name.
std::vector<std::pair<std::string, long>> driver_parameters(const Options& options);

enum class Parsed { run, help, version, bad };

// bad: why says what is wrong.
Parsed parse_options(int argc, char** argv, Options& options, std::string& why);

extern const char kVorndHelp[];

} // namespace vorn::packet
