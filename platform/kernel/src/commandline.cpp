// The command line from the process's real arguments, as the host received them, in the
// code page. The program comes first in Windows form, as Windows starts it.
#include <string>
#include <vector>

#include "host_files.h"
#include "kernel/codepage.h"
#include "kernel/paths.h"
#include "win32/commandline.h"

namespace {

std::vector<std::string> process_arguments() {
    const std::string raw = vorn::kernel::read_whole_file("/proc/self/cmdline").value_or("");
    std::vector<std::string> arguments;
    std::string current;
    for (char c : raw) {
        if (c == '\0') {
            arguments.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        arguments.push_back(current);
    }
    return arguments;
}

// What a Windows program finds on its command line for this argument: the argument as
// it was given, put in quotes only when it holds a blank or a tab and no quote of its own
// (and when it is empty, so that it still counts). Quotes in it stand as they are, so
// -c"C:\PROD\PURGEX32.DLL" reaches the uninstall extension unchanged.
std::string quoted(const std::string& argument) {
    if (argument.empty()) {
        return "\"\"";
    }
    bool blank = argument.find_first_of(" \t") != std::string::npos;
    bool quote = argument.find('"') != std::string::npos;
    return blank && !quote ? '"' + argument + '"' : argument;
}

std::string joined_command_line() {
    std::vector<std::string> arguments = process_arguments();
    for (std::string& argument : arguments) {
        std::optional<std::string> windows;
        if (&argument == &arguments.front() && argument.find('/') != std::string::npos) {
            windows = vorn::kernel::windows_path(argument);
        }
        argument = windows ? std::move(*windows) : vorn::kernel::argument_in_code_page(argument);
    }
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quoted(argument);
    }
    return line;
}

} // namespace

LPSTR WINAPI GetCommandLineA() {
    static std::string s_commandLine = joined_command_line();
    return s_commandLine.data();
}
