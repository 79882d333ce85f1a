// uninst -c"C:\PROD\PURGEX32.DLL": the host uninstaller. Loads PURGEX32.DLL from the
// directory of the -c value, calls UninstInitialize, removes the product's files listed
// in that directory's UNINSTAL.INI, and calls UninstUnInitialize, which schedules the
// restoration of replaced files, removes the uninstaller and asks for a restart.
//
// The extension finds its directory on its own, in the process's command line and by its
// own rules (the first "-c" anywhere, 259 characters at most, by whole characters of the
// code page). uninst reads the command line with those very rules and goes on only when
// they give the directory it loads the extension from; otherwise the extension would
// restore nothing and delete the files of some other directory.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>

#include <purgex32.h>
#include <vorn_version.h>

#include "kernel/codepage.h"
#include "kernel/paths.h"
#include "product_files.h"
#include "uninstdir.h"

namespace {

constexpr int kNothingDone = 2;

const char kUsage[] =
    "Usage: uninst -c\"C:\\DIR\\PURGEX32.DLL\"\n"
    "\n"
    "The product's uninstaller (installed by setup as UNINST.EXE). Loads the uninstall\n"
    "extension PURGEX32.DLL from the directory of the -c value (joined to the option, with\n"
    "or without quotes), removes the product's files listed in the section [files] of that\n"
    "directory's UNINSTAL.INI, then lets the extension schedule the replaced files to be put\n"
    "back at the next start, remove the uninstaller and ask for a restart.\n"
    "\n"
    "Options:\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 a product file stayed (each is reported); 2 nothing was done:\n"
    "no -c, a command line the extension would read differently (longer than 259\n"
    "characters, or another \"-c\" before the option), or no extension to load.\n";

// The -c argument's value in the code page, as the command line has it.
std::optional<std::string> option_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "-c", 2) == 0) {
            return vorn::kernel::argument_in_code_page(argv[i]).substr(2);
        }
    }
    return std::nullopt;
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "uninst: %s; nothing done\n", why.c_str());
    return kNothingDone;
}

// The directory uninst means: the -c value up to its last backslash, by whole characters.
bool intended_directory(const char* argument, std::string& directory) {
    char value[kPathBufferSize];
    std::size_t length = std::strlen(argument);
    if (length > kLongestPath) {
        return false;
    }
    std::memcpy(value, argument, length + 1);
    const char* start = value;
    if (value[0] == '"') {
        ++start;
        if (LastCharIs(start, '"')) {
            value[length - 1] = '\0';
        }
    }
    char folder[kPathBufferSize];
    char fileName[kPathBufferSize];
    SplitAtLastChar(start, folder, fileName, '\\');
    directory = folder;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (vorn_answered_help_or_version(argv[i], "uninst", kUsage)) {
            return 0;
        }
    }
    const std::optional<std::string> argument = option_argument(argc, argv);
    if (!argument) {
        std::fprintf(stderr, "uninst: no -c option; nothing done\n\n%s", kUsage);
        return kNothingDone;
    }
    std::string directory;
    if (!intended_directory(argument->c_str(), directory)) {
        return refuse("the -c value is longer than " + std::to_string(kLongestPath) +
                      " characters");
    }
    if (directory.empty()) {
        return refuse("the -c value names no directory");
    }
    char extensionDirectory[kPathBufferSize];
    if (GetUninstDir(GetCommandLineA(), extensionDirectory) == 0) {
        return refuse("the uninstall extension would find no -c in the command line (it reads "
                      "at most " +
                      std::to_string(kLongestPath) + " characters)");
    }
    if (directory != extensionDirectory) {
        return refuse("the uninstall extension would take the directory \"" +
                      std::string(extensionDirectory) + "\" from the command line, not \"" +
                      directory + "\"");
    }
    std::string library = directory + "PURGEX32.DLL";
    auto host = vorn::kernel::host_path(library);
    void* module = host ? ::dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (module == nullptr) {
        std::fprintf(stderr, "uninst: cannot load %s: %s\n", library.c_str(),
                     host ? ::dlerror() : "no such drive");
        return kNothingDone;
    }
    auto initialize = reinterpret_cast<UninstEntryPoint>(::dlsym(module, "UninstInitialize"));
    auto uninitialize = reinterpret_cast<UninstEntryPoint>(::dlsym(module, "UninstUnInitialize"));
    if (initialize == nullptr || uninitialize == nullptr) {
        std::fprintf(stderr, "uninst: %s lacks the uninstall entry points\n", library.c_str());
        ::dlclose(module);
        return kNothingDone;
    }
    initialize(0, 0, 0);
    int failures = remove_product_files(directory + "UNINSTAL.INI");
    uninitialize(0, 0, 0);
    ::dlclose(module);
    return failures == 0 ? 0 : 1;
}
