// The subcommands: each parses its command line, runs one workflow (workflows.h) and prints
// what it gave back: result=N first for those that run a dialog, then name=value lines on
// standard output, and what to tell the person on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "library.h"
#include "tolvak32.h"

namespace vornconfig {

// How a subcommand ended.
enum class Ending {
    ran,   // it ran; status says how it went
    usage, // a bad command line (told on standard error)
};

struct Outcome {
    Ending ending = Ending::ran;
    int status = 0; // 0 done, 1 cancelled, 2 failed
};

// out takes the results, err what the person is told.
Outcome run_command(const Library& library, const std::vector<std::string>& arguments,
                    std::FILE* out = stdout, std::FILE* err = stderr);

// The exit status: the workflow's status (0, 1, 2); 64 for a bad command line.
int exit_code(const Outcome& outcome);

// Every line vornconfig prints goes through here: code-page text, in the locale's
// encoding (or as it is with --raw).
void put_text(std::FILE* stream, const std::string& text);

// The subcommands offered as a menu when none is named.
std::vector<std::string> menu_choice(int number);
void print_menu();

} // namespace vornconfig
