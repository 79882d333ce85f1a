// The subcommands: each calls one export and prints result=N, then name=value for every
// output buffer the export wrote; list prints what the key manager stores.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "library.h"
#include "tolvak32.h"

namespace vornconfig {

// How a subcommand ended.
enum class Ending {
    ran,        // an export ran; its result says how it went
    listed,     // list printed the stored certificates
    usage,      // a bad command line (told on standard error)
    no_export,  // QMDXSC32 lacks the export
    no_service, // the key manager could not give what was needed (told on standard error)
};

struct Outcome {
    Ending ending = Ending::ran;
    int result = 0; // the export's result: 0, 1 or -1
};

Outcome run_command(const Library& library, const std::vector<std::string>& arguments,
                    std::FILE* out = stdout);

// The exit status: 0, 1 or 2 for the results 0, 1 and -1; 64 for a bad command line, 3
// for a missing export, 2 when the key manager could not help.
int exit_code(const Outcome& outcome);

// Passwords pass through this process: a crash must not leave them in a core file, and
// no other process of the user may read its memory.
void no_core_files();

// The subcommands offered as a menu when none is named.
std::vector<std::string> menu_choice(int number);
void print_menu();

// What the key manager says about itself, from one probe.
struct KeyManagerState {
    bool reachable = false;
    kmk_state keys = KMK_STATE_NO_PASSWORD;
};
KeyManagerState probe_key_manager();
// The socket tolvak32 talks to.
std::string key_manager_socket();
// Tells on standard error, naming the socket, that the key manager does not answer.
void report_unreachable();

// The stored certificates, or a message on standard error and false.
bool stored_certificates(std::vector<kmi_certificate>& certificates);
// A certificate's attributes as the certificate dialog takes them: name and value, each
// ended by a zero byte, the block ended by an empty name.
std::string attribute_block(const std::vector<std::pair<std::string, std::string>>& attributes);
// The node identifier in lower-case hexadecimal.
std::string node_text(const vorn_name_t& name);
// The show command line for a stored certificate, as both menus offer it.
std::vector<std::string> show_arguments(const kmi_certificate& certificate);
// The stored value of attribute name, or "".
std::string attribute_value(const kmi_certificate& certificate, const std::string& name);

} // namespace vornconfig
