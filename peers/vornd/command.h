// Running another program (ip, the engine) without a shell: the arguments as given.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace vorn::packet {

// Runs argv[0] (looked up in PATH) to its end, its output discarded; its exit status, or
// -1 when it could not be run or ended by a signal.
int run_command(const std::vector<std::string>& argv);
// The same with input on its standard input.
int run_command(const std::vector<std::string>& argv, const std::string& input);

// Starts argv[0] with the extra environment ("NAME=value" each), its standard output and
// error on output; it is sent SIGTERM should this process die first. Its process id, or -1.
pid_t start_program(const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment, int output);

} // namespace vorn::packet
