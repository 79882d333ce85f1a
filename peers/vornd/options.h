// vornd's command line.
#pragma once

#include <string>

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
};

enum class Parsed { run, help, version, bad };

// bad: why says what is wrong.
Parsed parse_options(int argc, char** argv, Options& options, std::string& why);

extern const char kVorndHelp[];

} // namespace vorn::packet
