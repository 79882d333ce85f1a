// A library loaded by name, as a host loads it, and its exports looked up by name.
#pragma once

#include <dlfcn.h>

namespace vorn::test {

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
#ifdef QMDXSC32_PATH
    // QMDXSC32 as the build made it.
    LoadedLibrary() : LoadedLibrary(QMDXSC32_PATH) {}
#endif
    ~LoadedLibrary() {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const {
        return m_handle != nullptr;
    }

    // The export, or null (dlerror() says why).
    template <typename Function> Function entry(const char* name) const {
        return m_handle != nullptr ? reinterpret_cast<Function>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

} // namespace vorn::test
