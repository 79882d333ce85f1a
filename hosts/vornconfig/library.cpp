/*
 * Loads a shared library with dlopen, holds its handle until destruction, and looks up entries in
 * it.
 */
#include "library.h"

#include <dlfcn.h>

#include "program_path.h"

namespace vornconfig {

std::string Library::default_path() {
    return beside_program("VORN_QMDXSC32", "../lib/libqmdxsc32.so", "libqmdxsc32.so");
}

Library::Library(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!m_handle) {
        const char* why = dlerror();
        // Keeps dlerror's text when there is one, else a message naming the path.
        m_error = why ? why : "cannot load " + path;
    }
}

Library::~Library() {
    if (m_handle) {
        dlclose(m_handle);
    }
}

void* Library::entry(const char* name) const {
    // Returns nullptr when the library failed to load.
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

} // namespace vornconfig
