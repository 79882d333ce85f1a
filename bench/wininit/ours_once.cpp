// One insertion through the product's WinInitRename as its own process, the Windows
// directory under $VORN_ROOT: ours_once SOURCE DESTINATION.
#include <cstdio>

#include "operations.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: ours_once SOURCE DESTINATION\n", stderr);
        return 64;
    }
    return WinInitRename(argv[1], argv[2]) == 1 ? 0 : 1;
}
