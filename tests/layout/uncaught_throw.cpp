// Throws what its argument names and never catches it: what a binary that carries the C++
// runtime inside it says before it aborts.
#include <cstring>
#include <stdexcept>

// NOLINTNEXTLINE(bugprone-exception-escape): escaping main is what this program is for
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "int") == 0) {
        throw 7;
    }
    throw std::runtime_error("the marker of this throw");
}
