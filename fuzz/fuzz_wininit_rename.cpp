// WinInitRename over any WinInit.Ini and any names: when the line fits it is written and
// the file becomes exactly what the edit promises (the line after the first "[Rename]\r\n",
// or the header and the line at the end), never longer; otherwise, and when the line would
// land behind a zero byte, nothing changes.
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <iterator>
#include <optional>

#include "../purgex32/operations.h"
#include "fuzz_check.h"

namespace {

std::optional<std::string> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz_scratch_root() + "/drive_c/WINDOWS/WinInit.Ini";
    FuzzedDataProvider input(data, size);
    bool exists = input.ConsumeBool();
    bool hasDestination = input.ConsumeBool();
    std::string source = input.ConsumeRandomLengthString(1100);
    std::string destination = input.ConsumeRandomLengthString(1100);
    source.resize(std::strlen(source.c_str()));
    destination.resize(std::strlen(destination.c_str()));
    std::string before = input.ConsumeRemainingBytesAsString();
    std::filesystem::remove(path);
    if (exists) {
        std::ofstream(path, std::ios::binary) << before;
    } else {
        before.clear();
    }

    int result = WinInitRename(source.c_str(), hasDestination ? destination.c_str() : nullptr);
    std::string line = (hasDestination ? destination : "NUL") + "=" + source + "\r\n";
    std::optional<std::string> after = read(path);
    if (line.size() > 1023) {
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(after.has_value() == exists && after.value_or("") == before);
        return 0;
    }
    const std::string header = "[Rename]\r\n";
    std::string text = before.substr(0, before.find('\0'));
    auto found = text.find(header);
    if (found == std::string::npos && text.size() < before.size()) {
        // The header and line would land behind a zero byte, where no start reads.
        FUZZ_CHECK(result == 0);
        FUZZ_CHECK(after.value_or("") == before);
        return 0;
    }
    FUZZ_CHECK(result == 1 && after);
    std::string expected =
        found != std::string::npos
            ? before.substr(0, found + header.size()) + line + before.substr(found + header.size())
            : before + header + line;
    FUZZ_CHECK(*after == expected);
    return 0;
}
