/* One floor insertion as its own process: floor_once PATH SOURCE DESTINATION. */
#include <stdio.h>

#include "floor.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        fputs("usage: floor_once PATH SOURCE DESTINATION\n", stderr);
        return 64;
    }
    return floor_insert(argv[1], argv[2], argv[3]) ? 0 : 1;
}
