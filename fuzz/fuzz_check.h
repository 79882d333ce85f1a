// What the next start's fuzz targets share: a check that holds in every build type (the
// fuzz build defines NDEBUG) and a scratch $VORN_ROOT for the targets that touch files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

inline const std::string& fuzz_scratch_root() {
    // Kept for the whole process: the clean-up at exit still needs it.
    static const std::string& root = *new std::string([] {
        std::string path =
            std::filesystem::temp_directory_path() / ("vornfuzz" + std::to_string(::getpid()));
        std::filesystem::create_directories(path + "/drive_c/WINDOWS");
        ::setenv("VORN_ROOT", path.c_str(), 1);
        ::unsetenv("VORN_PLATFORM");
        std::atexit([] { std::filesystem::remove_all(fuzz_scratch_root()); });
        return path;
    }());
    return root;
}
