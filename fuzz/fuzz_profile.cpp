// The profile reader over any file: lists and values always fit the caller's buffer,
// terminated as the caller expects.
#include <cstring>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

#include <windows.h>

#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = fuzz_scratch_root();
    FuzzedDataProvider input(data, size);
    DWORD bufferSize = input.ConsumeIntegralInRange<DWORD>(0, 300);
    std::string section = input.ConsumeRandomLengthString(16);
    std::string contents = input.ConsumeRemainingBytesAsString();
    std::ofstream(root + "/drive_c/WINDOWS/FUZZ.INI", std::ios::binary | std::ios::trunc)
        << contents;

    std::vector<char> buffer(bufferSize + 1, '\x7F');
    auto check_list = [&](DWORD length) {
        if (bufferSize == 0) {
            FUZZ_CHECK(length == 0);
            return;
        }
        FUZZ_CHECK(length < bufferSize);
        FUZZ_CHECK(buffer[length] == '\0');
        // The list ends with two zero bytes: the last name's and the empty name; a list
        // that is cut ends with them at the end of the buffer.
        bool cut = bufferSize >= 2 && length == bufferSize - 2 && buffer[length + 1] == '\0';
        FUZZ_CHECK(length == 0 || buffer[length - 1] == '\0' || cut);
        FUZZ_CHECK(buffer[bufferSize] == '\x7F'); // nothing written past the buffer
    };
    check_list(
        GetPrivateProfileStringA(nullptr, nullptr, "", buffer.data(), bufferSize, "FUZZ.INI"));
    DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(), bufferSize,
                                            "FUZZ.INI");
    check_list(length);
    std::vector<std::string> keys;
    for (const char* key = buffer.data(); bufferSize >= 2 && *key != '\0';
         key += std::strlen(key) + 1) {
        keys.emplace_back(key);
    }
    for (const std::string& key : keys) {
        DWORD valueLength = GetPrivateProfileStringA(section.c_str(), key.c_str(), "dflt",
                                                     buffer.data(), bufferSize, "FUZZ.INI");
        FUZZ_CHECK(bufferSize == 0 || (valueLength < bufferSize && buffer[valueLength] == '\0'));
        FUZZ_CHECK(buffer[bufferSize] == '\x7F');
    }
    return 0;
}
