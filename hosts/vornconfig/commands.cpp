#include "commands.h"
#include "encoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "keymgr_wire.h"
#include "qmdxsc32.h"

namespace vornconfig {

namespace {

// Buffers start filled with this byte, so a buffer the export wrote can be told apart.
constexpr char kUntouched = '\xff';

bool written(const char* buffer) {
    return buffer[0] != kUntouched;
}

void print(std::FILE* out, const char* name, const char* value) {
    std::fprintf(out, "%s=", name);
    print_text(out, value);
    std::fputc('\n', out);
}

Outcome bad(const char* why) {
    std::fprintf(stderr, "vornconfig: %s\n", why);
    return {Ending::usage, 0};
}

Outcome missing(const char* name) {
    std::fprintf(stderr, "vornconfig: QMDXSC32 has no %s\n", name);
    return {Ending::no_export, 0};
}

Outcome ran(int result) {
    return {Ending::ran, result};
}

// The socket answers a connection: a quick check, with no request, that costs the
// dialogs nothing.
bool accepts_connections(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A full backlog (EAGAIN) is a service that is there but busy.
    bool there = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                 errno == EAGAIN;
    ::close(fd);
    return there;
}

// Before a dialog that talks to the key manager: say so when it is not there, since the
// dialog's own messages cannot tell a stopped service from a wrong password.
void check_key_manager() {
    if (!accepts_connections(key_manager_socket())) {
        report_unreachable();
    }
}

// Text as keymgrd --show writes it: quotes, backslashes and control bytes escaped.
std::string quoted(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Outcome list(std::FILE* out) {
    std::vector<kmi_certificate> certificates;
    if (!stored_certificates(certificates)) {
        return {Ending::no_service, 0};
    }
    for (const kmi_certificate& certificate : certificates) {
        std::fprintf(out, "certificate nsid=%u node=%s\n", certificate.name.nsid,
                     node_text(certificate.name).c_str());
        for (const auto& [name, value] : certificate.attributes) {
            print_text(out, "  attribute name=\"" + quoted(name) + "\" value=\"" + quoted(value) +
                                "\"\n");
        }
    }
    return {Ending::listed, 0};
}

template <typename Function> Function entry(const Library& library, const char* name) {
    return reinterpret_cast<Function>(library.entry(name));
}

bool number(const std::string& text, long& value, int base = 10) {
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return !text.empty() && *end == '\0';
}

Outcome login(std::FILE* out, const Library& library) {
    auto function = entry<Login32Function>(library, "Login32");
    if (!function) {
        return missing("Login32");
    }
    check_key_manager();
    const int result = function(0);
    std::fprintf(out, "result=%d\n", result);
    return ran(result);
}

Outcome passwd(std::FILE* out, const Library& library, bool change) {
    auto function = entry<ChgPasswd32Function>(library, "ChgPasswd32");
    if (!function) {
        return missing("ChgPasswd32");
    }
    check_key_manager();
    char newPassword[64];
    char oldPassword[64];
    std::memset(newPassword, kUntouched, sizeof newPassword);
    std::memset(oldPassword, kUntouched, sizeof oldPassword);
    const int result = function(newPassword, change ? oldPassword : nullptr, 0);
    std::fprintf(out, "result=%d\n", result);
    if (written(newPassword)) {
        print(out, "new_password", newPassword);
    }
    if (change && written(oldPassword)) {
        print(out, "old_password", oldPassword);
    }
    explicit_bzero(newPassword, sizeof newPassword);
    explicit_bzero(oldPassword, sizeof oldPassword);
    return ran(result);
}

Outcome genkey(std::FILE* out, const Library& library) {
    auto function = entry<GenLocalKey32Function>(library, "GenLocalKey32");
    if (!function) {
        return missing("GenLocalKey32");
    }
    char description[128];
    char pool[1025];
    std::memset(description, kUntouched, sizeof description);
    std::memset(pool, kUntouched, sizeof pool);
    const int result = function(description, pool, 0);
    std::fprintf(out, "result=%d\n", result);
    if (written(description)) {
        print(out, "description", description);
    }
    if (written(pool)) {
        pool[1024] = '\0'; // the pool has no terminator of its own
        print(out, "pool", pool);
    }
    return ran(result);
}

Outcome addkey(std::FILE* out, const Library& library, const std::vector<std::string>& arguments) {
    long kind = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == "--kind" && i + 1 < arguments.size() &&
            number(arguments[i + 1], kind)) {
            ++i;
        } else {
            return bad("usage: vornconfig addkey [--kind N]");
        }
    }
    auto function = entry<GetKeyPath32Function>(library, "GetKeyPath32");
    if (!function) {
        return missing("GetKeyPath32");
    }
    char path[128];
    unsigned char nsid = 0xFF;
    char description[64];
    std::memset(path, kUntouched, sizeof path);
    std::memset(description, kUntouched, sizeof description);
    const int result = function(static_cast<int>(kind), path, &nsid, description, 0);
    std::fprintf(out, "result=%d\n", result);
    if (written(description)) {
        print(out, "description", description);
    }
    if (written(path) && path[0]) {
        print(out, "path", path);
    }
    if (nsid != 0xFF) {
        std::fprintf(out, "namespace=%u\n", nsid);
    }
    return ran(result);
}

bool parse_node(const std::string& hex, vorn_name_t& name) {
    if (hex.size() % 2 || hex.size() / 2 > sizeof name.node.bytes) {
        return false;
    }
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        long byte = 0;
        // Two digits each: no sign, blank or prefix slips through.
        if (!std::isxdigit(static_cast<unsigned char>(hex[i])) ||
            !std::isxdigit(static_cast<unsigned char>(hex[i + 1])) ||
            !number(hex.substr(i, 2), byte, 16)) {
            return false;
        }
        name.node.bytes[i / 2] = static_cast<std::uint8_t>(byte);
    }
    name.node.length = static_cast<std::uint32_t>(hex.size() / 2);
    return true;
}

// NOLINTNEXTLINE(readability-function-size): the options, then the dialog, read as one
Outcome show(std::FILE* out, const Library& library, const std::vector<std::string>& arguments) {
    const char* usage =
        "usage: vornconfig show --kind N --nsid N --node HEX [--attr NAME=VALUE]...";
    long kind = 0;
    bool haveKind = false;
    long nsid = -1;
    vorn_name_t name{};
    bool haveNode = false;
    std::string block;
    bool haveAttributes = false;
    for (std::size_t i = 1; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size()) {
            return bad(usage);
        }
        const std::string& option = arguments[i];
        const std::string& value = arguments[i + 1];
        bool good = false;
        if (option == "--kind") {
            good = haveKind = number(value, kind);
        } else if (option == "--nsid") {
            good = number(value, nsid) && nsid >= 0 && nsid <= 255;
        } else if (option == "--node") {
            good = haveNode = parse_node(value, name);
        } else if (option == "--attr") {
            const auto equals = value.find('=');
            good = equals != std::string::npos && equals > 0;
            haveAttributes = true;
            if (good) {
                block += value.substr(0, equals) + '\0' + value.substr(equals + 1) + '\0';
            }
        }
        if (!good) {
            return bad(usage);
        }
    }
    if (!haveKind || nsid < 0 || !haveNode) {
        return bad(usage);
    }
    name.nsid = static_cast<std::uint8_t>(nsid);
    block += '\0';
    auto function = entry<ShowKeyAttr32Function>(library, "ShowKeyAttr32");
    if (!function) {
        return missing("ShowKeyAttr32");
    }
    if (haveAttributes) {
        check_key_manager();
    } else {
        // What is stored, so that a description typed in the dialog never replaces one
        // that was not shown.
        std::vector<kmi_certificate> certificates;
        if (!stored_certificates(certificates)) {
            return {Ending::no_service, 0};
        }
        std::vector<std::pair<std::string, std::string>> none;
        const auto* stored = &none;
        for (const kmi_certificate& certificate : certificates) {
            if (certificate.name.nsid == name.nsid &&
                node_text(certificate.name) == node_text(name)) {
                stored = &certificate.attributes;
            }
        }
        block = attribute_block(*stored);
    }
    const int result = function(static_cast<int>(kind), &name, block.data(), 0);
    std::fprintf(out, "result=%d\n", result);
    return ran(result);
}

} // namespace

std::string key_manager_socket() {
    return vorn::keymgr::default_socket_path();
}

void report_unreachable() {
    std::fprintf(stderr,
                 "vornconfig: the key manager does not answer at %s (is keymgrd running?)\n",
                 key_manager_socket().c_str());
}

KeyManagerState probe_key_manager() {
    KeyManagerState state;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    kmi_state working = KMI_STATE_FAILED;
    state.reachable = client.probe(working, state.keys) == KMI_OK && working == KMI_STATE_WORKING;
    return state;
}

bool stored_certificates(std::vector<kmi_certificate>& certificates) {
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    const kmi_err result = client.certList(certificates);
    if (result == KMI_OK) {
        return true;
    }
    if (result == KMI_ERR_UNREACHABLE) {
        report_unreachable();
    } else if (result == KMI_ERR_LOCKED) {
        std::fputs("vornconfig: the key manager is locked; log in first (vornconfig login)\n",
                   stderr);
    } else {
        std::fprintf(stderr, "vornconfig: the key manager refused the listing (error %d)\n",
                     static_cast<int>(result));
    }
    return false;
}

std::string attribute_block(const std::vector<std::pair<std::string, std::string>>& attributes) {
    std::string block;
    for (const auto& [name, value] : attributes) {
        block += name + '\0' + value + '\0';
    }
    return block + '\0';
}

std::vector<std::string> show_arguments(const kmi_certificate& certificate) {
    return {"show",
            "--kind",
            "1",
            "--nsid",
            std::to_string(certificate.name.nsid),
            "--node",
            node_text(certificate.name)};
}

std::string node_text(const vorn_name_t& name) {
    std::string text;
    const std::uint32_t length = std::min<std::uint32_t>(name.node.length, sizeof name.node.bytes);
    for (std::uint32_t i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", name.node.bytes[i]);
        text += hex;
    }
    return text;
}

std::string attribute_value(const kmi_certificate& certificate, const std::string& name) {
    std::string value;
    for (const auto& [storedName, storedValue] : certificate.attributes) {
        if (storedName == name) {
            value = storedValue;
        }
    }
    return value;
}

void no_core_files() {
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

int exit_code(const Outcome& outcome) {
    switch (outcome.ending) {
    case Ending::ran:
        return outcome.result == 0 ? 0 : outcome.result == 1 ? 1 : 2;
    case Ending::listed:
        return 0;
    case Ending::usage:
        return 64;
    case Ending::no_export:
        return 3;
    case Ending::no_service:
        return 2;
    }
    return 2;
}

Outcome run_command(const Library& library, const std::vector<std::string>& arguments,
                    std::FILE* out) {
    const std::string& command = arguments.at(0);
    if (command == "login" && arguments.size() == 1) {
        return login(out, library);
    }
    if (command == "passwd" &&
        (arguments.size() == 1 || (arguments.size() == 2 && arguments[1] == "--change"))) {
        return passwd(out, library, arguments.size() == 2);
    }
    if (command == "genkey" && arguments.size() == 1) {
        return genkey(out, library);
    }
    if (command == "addkey") {
        return addkey(out, library, arguments);
    }
    if (command == "show") {
        return show(out, library, arguments);
    }
    if (command == "list" && arguments.size() == 1) {
        return list(out);
    }
    return bad(("unknown command: " + command).c_str());
}

namespace {

// The key manager's state when the menu was printed: it decides what choice 2 does.
KeyManagerState& printed_state() {
    static KeyManagerState state;
    return state;
}

bool password_is_set() {
    return printed_state().reachable && printed_state().keys != KMK_STATE_NO_PASSWORD;
}

// The stored certificates, numbered, then the number read from standard input.
std::vector<std::string> chosen_certificate() {
    std::vector<kmi_certificate> certificates;
    if (!stored_certificates(certificates)) {
        return {};
    }
    if (certificates.empty()) {
        std::fputs("vornconfig: no certificate is stored\n", stderr);
        return {};
    }
    for (std::size_t i = 0; i < certificates.size(); ++i) {
        const std::string description = attribute_value(certificates[i], "DESCRIPTION");
        std::printf("%zu) nsid=%u node=%s%s", i + 1, certificates[i].name.nsid,
                    node_text(certificates[i].name).c_str(), description.empty() ? "" : " ");
        print_text(stdout, description + "\n");
    }
    std::printf("Certificate: ");
    std::fflush(stdout);
    char line[32];
    if (!std::fgets(line, sizeof line, stdin)) {
        std::fputs("\n", stdout);
        return {};
    }
    const long number = std::atol(line);
    if (number < 1 || static_cast<std::size_t>(number) > certificates.size()) {
        return {};
    }
    return show_arguments(certificates[static_cast<std::size_t>(number) - 1]);
}

} // namespace

void print_menu() {
    printed_state() = probe_key_manager();
    if (!printed_state().reachable) {
        report_unreachable();
    }
    std::printf("1) login\n2) %s\n3) genkey\n4) addkey\n5) addkey --kind 1\n"
                "6) show a stored certificate\n7) list\nChoice: ",
                password_is_set() ? "passwd --change" : "passwd");
    std::fflush(stdout);
}

std::vector<std::string> menu_choice(int number) {
    switch (number) {
    case 1:
        return {"login"};
    case 2:
        return password_is_set() ? std::vector<std::string>{"passwd", "--change"}
                                 : std::vector<std::string>{"passwd"};
    case 3:
        return {"genkey"};
    case 4:
        return {"addkey"};
    case 5:
        return {"addkey", "--kind", "1"};
    case 6:
        return chosen_certificate();
    case 7:
        return {"list"};
    default:
        return {};
    }
}

} // namespace vornconfig
