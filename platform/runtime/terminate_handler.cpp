// What a binary that carries the C++ runtime inside it does with an exception nobody
// caught: it says what the exception said and aborts. The runtime's own handler also names
// the exception's type, and for that it brings its name demangler into every such binary
// (39 KiB of code each, in each of the several a process loads), for a message that
// should never be printed: every exported entry point and window procedure catches its own.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

void say(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0) {
            return;
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void terminate_tersely() noexcept {
    // A what() that throws comes back here: the second time, abort at once.
    static bool terminating = false;
    if (!terminating) {
        terminating = true;
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                say("terminate called after throwing an exception: ");
                say(error.what());
                say("\n");
            } catch (...) {
                say("terminate called after throwing an exception of a type of its own\n");
            }
        } else {
            say("terminate called without an active exception\n");
        }
    }
    std::abort();
}

} // namespace

// The runtime keeps the handler in this variable. Defined here, the runtime's definition,
// which names its verbose handler, is never linked, and the linker's unused-code removal
// drops the handler and the demangler with it.
namespace __cxxabiv1 {
std::terminate_handler __terminate_handler = terminate_tersely;
} // namespace __cxxabiv1
