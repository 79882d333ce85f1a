// Devices are driver modules: shared objects with the entry points vorn_driver_open,
// vorn_driver_close and vorn_driver_control. A module runs in the caller's address
// space, so addresses inside a request are real.
#include "kernel/devices.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "kernel/driver_module.h"
#include "kernel/handles.h"
#include "kernel/paths.h"
#include "win32/devices.h"
#include "win32/files.h"

#ifndef VORN_INSTALLED_DRIVER_DIR
// Last entry of the default search, used after the two directories found beside the loaded
// library; a build can set its own value.
#define VORN_INSTALLED_DRIVER_DIR "/usr/local/lib/vorn/drivers"
#endif

namespace vorn::kernel {
namespace {

using OpenEntry = vorn_driver_open_t*;
using CloseEntry = vorn_driver_close_t*;
using ControlEntry = vorn_driver_control_t*;

// Owns one loaded module: its library handle and its close and control entry points. Copying is
// deleted because the destructor runs close and dlclose; instances are shared through shared_ptr,
// so that work happens once, when the last DeviceObject and any resident pin let go.
class DriverModule {
public:
    DriverModule(void* library, CloseEntry closeEntry, ControlEntry controlEntry)
        : m_library(library), m_close(closeEntry), m_control(controlEntry) {}
    DriverModule(const DriverModule&) = delete;
    DriverModule& operator=(const DriverModule&) = delete;
    ~DriverModule() {
        // Close runs before dlclose, because after dlclose the entry pointer would point into
        // unmapped code.
        m_close();
        ::dlclose(m_library);
    }

    int control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned) const {
        // The driver's result is passed back unchanged; DeviceIoControl reads nonzero as success.
        return m_control(code, in, inSize, out, outSize, returned);
    }

private:
    void* m_library;
    CloseEntry m_close;
    ControlEntry m_control;
};

// The handle table's object for an open device. Each handle holds a shared reference, so the
// module stays loaded while any handle to it is open.
class DeviceObject : public KernelObject {
public:
    explicit DeviceObject(std::shared_ptr<DriverModule> module) : m_module(std::move(module)) {}
    const DriverModule& module() const { return *m_module; }

private:
    std::shared_ptr<DriverModule> m_module;
};

// Guards s_loaded and s_resident together and is held across load_module, so two concurrent opens
// of one name load it once.
std::mutex s_lock;
// Modules by lower-case name. A weak entry goes away with the last handle that asked to
// unload on close; a module opened once without that flag stays resident.
std::map<std::string, std::weak_ptr<DriverModule>> s_loaded;
// Strong references that keep modules loaded after their last handle closes; a module enters at
// most once.
std::vector<std::shared_ptr<DriverModule>> s_resident;

// The directories a module is looked for in, when VORN_DRIVER_PATH does not say.
std::vector<std::string> default_driver_directories() {
    std::vector<std::string> directories;
    // dladdr names the file of the library holding this function. The directory keeps its trailing
    // slash, so for /opt/k/lib/libk.so the candidates are /opt/k/lib/vorn/drivers and
    // /opt/k/lib/../lib/vorn/drivers.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&default_driver_directories), &info) != 0 &&
        info.dli_fname != nullptr) {
        std::string self = info.dli_fname;
        std::string directory = self.substr(0, self.find_last_of('/') + 1);
        directories.push_back(directory + "vorn/drivers");
        directories.push_back(directory + "../lib/vorn/drivers");
    }
    directories.emplace_back(VORN_INSTALLED_DRIVER_DIR);
    return directories;
}

std::vector<std::string> driver_directories() {
    const char* path = std::getenv("VORN_DRIVER_PATH");
    // A set but empty variable counts as unset.
    if (path == nullptr || *path == '\0') {
        return default_driver_directories();
    }
    return search_path_directories(path);
}

// Tries each directory in order. A missing file or a failed dlopen moves on to the next directory,
// but a library lacking an entry point, or whose open returns 0, ends the search with null.
std::shared_ptr<DriverModule> load_module(const std::string& name) {
    for (const std::string& directory : driver_directories()) {
        std::string file = directory + "/" + name + ".so";
        if (::access(file.c_str(), F_OK) != 0) {
            continue;
        }
        void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            continue;
        }
        auto open = reinterpret_cast<OpenEntry>(::dlsym(library, "vorn_driver_open"));
        auto close = reinterpret_cast<CloseEntry>(::dlsym(library, "vorn_driver_close"));
        auto control = reinterpret_cast<ControlEntry>(::dlsym(library, "vorn_driver_control"));
        // Short-circuiting calls open only once all three symbols resolved, so every opened module
        // has its close.
        if (open == nullptr || close == nullptr || control == nullptr || open() == 0) {
            ::dlclose(library);
            return nullptr;
        }
        return std::make_shared<DriverModule>(library, close, control);
    }
    return nullptr;
}

} // namespace

bool is_device_path(std::string_view path) {
    return path.size() > 4 && path.substr(0, 4) == "\\\\.\\";
}

HANDLE open_device(std::string_view path, DWORD flags) {
    std::string name(path.substr(4));
    // Names are folded to lower case, so \\.\Foo and \\.\FOO share one module and one s_loaded
    // entry.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The name is joined into directory/name.so, so a separator in it is reported as not found.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    std::shared_ptr<DriverModule> module;
    {
        std::lock_guard guard(s_lock);
        // operator[] inserts an empty weak entry for a new name; lock gives null both for that and
        // for a module already unloaded, and either case loads it again.
        module = s_loaded[name].lock();
        if (!module) {
            module = load_module(name);
            if (!module) {
                // Removes the empty entry operator[] just made, so failed names leave nothing
                // behind.
                s_loaded.erase(name);
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            s_loaded[name] = module;
        }
        bool resident = std::find(s_resident.begin(), s_resident.end(), module) != s_resident.end();
        // A module is pinned the first time it is opened without FILE_FLAG_DELETE_ON_CLOSE. Opened
        // only with that flag, it unloads when its last handle closes and its weak entry expires.
        if ((flags & FILE_FLAG_DELETE_ON_CLOSE) == 0 && !resident) {
            s_resident.push_back(module);
        }
    }
    SetLastError(ERROR_SUCCESS);
    return insert_handle(std::make_shared<DeviceObject>(std::move(module)));
}

} // namespace vorn::kernel

// The overlapped argument is ignored and the request runs synchronously. bytesReturned is written
// even on failure, with what the driver set, starting from 0.
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inSize,
                            LPVOID outBuffer, DWORD outSize, LPDWORD bytesReturned, LPOVERLAPPED) {
    auto object = vorn::kernel::find_handle_as<vorn::kernel::DeviceObject>(device);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::uint32_t returned = 0;
    int ok =
        object->module().control(ioControlCode, inBuffer, inSize, outBuffer, outSize, &returned);
    if (bytesReturned != nullptr) {
        *bytesReturned = returned;
    }
    if (ok == 0) {
        SetLastError(ERROR_GEN_FAILURE);
        return FALSE;
    }
    return TRUE;
}
