/* One open that excludes other editors, the growth reserved on disk, one mapping, one
   move of the tail, one truncation: the least an in-place insertion can cost. */
#define _GNU_SOURCE
#include "floor.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/* The match includes the CR LF, so a "[Rename]" header followed by a bare LF is not found, and a
   new header is appended at the end instead. */
static const char kHeader[] = "[Rename]\r\n";
#define HEADER_LENGTH (sizeof kHeader - 1)

int floor_insert(const char* path, const char* source, const char* destination) {
    char line[1024];
    int length =
        snprintf(line, sizeof line, "%s=%s\r\n", destination ? destination : "NUL", source);
    /* A negative result, or one that reached 1024 (terminator included), means the line did not
       fit, so nothing is written. */
    if (length < 0 || (size_t)length >= sizeof line) {
        return 0;
    }
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return 0;
    }
    struct stat info;
    /* LOCK_NB makes a file held by another editor fail at once instead of waiting. */
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &info) != 0) {
        close(fd);
        return 0;
    }
    size_t size = (size_t)info.st_size;
    /* Reserves enough for both cases; when the header already exists, the unused header bytes are
       cut off again by the final ftruncate. */
    size_t room = size + (size_t)length + HEADER_LENGTH;
    int result = 0;
    if (posix_fallocate(fd, 0, (off_t)room) == 0) {
        char* view = mmap(NULL, room, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            /* The search stops at the first zero byte in the mapping. */
            const char* header = strstr(view, kHeader);
            size_t at;
            if (header != NULL) {
                at = (size_t)(header - view) + HEADER_LENGTH;
                /* Opens a gap the size of the new line; for example, with size 50, the header
                   ending at 38 and length 20, bytes 38 to 49 move to 58 to 69. */
                memmove(view + at + length, view + at, size - at);
            } else {
                memcpy(view + size, kHeader, HEADER_LENGTH);
                size += HEADER_LENGTH;
                at = size;
            }
            memcpy(view + at, line, (size_t)length);
            size += (size_t)length;
            munmap(view, room);
            result = 1;
        }
    }
    /* Runs on every path after fstat: on failure it restores the old size, and on success it sets
       the size to the written content. */
    if (ftruncate(fd, (off_t)size) != 0) {
        result = 0;
    }
    close(fd);
    return result;
}
