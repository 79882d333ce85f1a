// Removing the product's files before the uninstall extension removes the uninstaller.
#include "product_files.h"

#include <cstdio>
#include <vector>

#include <windows.h>

#include "kernel/codepage.h"
#include "kernel/host_errors.h"

namespace {

// A path as the terminal shows it: in the locale's encoding, or as the list has it.
std::string shown(const char* path) {
    return vorn::kernel::process_code_page().to_locale(path).value_or(path);
}

// Collects the key names of the section [files]: the profile call fills the 64 KiB buffer with the
// names, each ended by a zero byte, and an empty name after the last one ends the list.
std::vector<std::string> key_names(const char* listFile) {
    std::vector<char> list(65536);
    GetPrivateProfileStringA("files", nullptr, "", list.data(), static_cast<DWORD>(list.size()),
                             listFile);
    std::vector<std::string> names;
    // Steps past the name just stored and its zero byte, so the walk stops on the empty name that
    // ends the list.
    for (const char* key = list.data(); *key != '\0'; key += names.back().size() + 1) {
        names.emplace_back(key);
    }
    return names;
}

// A path whose attributes say directory is removed as a directory; anything else goes to
// DeleteFileA, including a path whose attributes cannot be read, and that failure is what gets
// reported.
bool remove_one(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return RemoveDirectoryA(path) != FALSE;
    }
    return DeleteFileA(path) != FALSE;
}

} // namespace

// Returns how many listed paths stayed; each key's value is read again by its name, and every path
// is reported as removed or not.
int remove_product_files(const std::string& listFile) {
    int failures = 0;
    for (const std::string& key : key_names(listFile.c_str())) {
        char path[MAX_PATH + 1];
        DWORD length =
            GetPrivateProfileStringA("files", key.c_str(), "", path, sizeof path, listFile.c_str());
        // An empty value, or a key that vanished meanwhile, is passed over and not counted as a
        // failure.
        if (length == 0) {
            continue;
        }
        // The buffer holds MAX_PATH characters plus the zero, so a value of MAX_PATH characters or
        // more comes back at MAX_PATH and may be cut; it is refused rather than removed under a
        // shorter name.
        if (length >= MAX_PATH) {
            std::printf("not removed: %s...: the path is too long\n", shown(path).c_str());
            ++failures;
        } else if (remove_one(path)) {
            std::printf("removed %s\n", shown(path).c_str());
        } else {
            std::printf("not removed: %s: %s\n", shown(path).c_str(),
                        vorn::kernel::error_text(GetLastError()));
            ++failures;
        }
    }
    return failures;
}
