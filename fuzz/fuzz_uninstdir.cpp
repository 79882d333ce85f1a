// GetUninstDir over any command line, in a single-byte code page and in 932 (the first
// byte chooses): the directory fits its buffer, ends in a real backslash or is empty, and
// is a piece of the command line.
#include <cstdlib>
#include <cstring>
#include <string>

#include "../purgex32/operations.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    if ((data[0] & 1) != 0) {
        ::setenv("VORN_CODEPAGE", "932", 1);
    } else {
        ::unsetenv("VORN_CODEPAGE");
    }
    std::string commandLine(reinterpret_cast<const char*>(data) + 1, size - 1);
    commandLine.resize(std::strlen(commandLine.c_str()));
    char directory[kPathBufferSize + 16];
    std::memset(directory, 0x7F, sizeof directory);
    int found = GetUninstDir(commandLine.c_str(), directory);
    std::size_t length = std::strlen(directory);
    FUZZ_CHECK(length <= kLongestPath);
    FUZZ_CHECK(static_cast<unsigned char>(directory[kPathBufferSize]) == 0x7F);
    if (found == 0) {
        FUZZ_CHECK(length == 0);
        FUZZ_CHECK(commandLine.size() > kLongestPath ||
                   commandLine.find("-c") == std::string::npos);
    }
    if (length > 0) {
        FUZZ_CHECK(LastCharIs(directory, '\\') == 1);
        FUZZ_CHECK(commandLine.find(directory) != std::string::npos);
    }
    return 0;
}
