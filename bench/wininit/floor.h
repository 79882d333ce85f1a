/* The floor of a WinInit.Ini insertion: the same edit as plain C on POSIX calls, with no
   platform layer. */
#ifndef BENCH_WININIT_FLOOR_H
#define BENCH_WININIT_FLOOR_H

#ifdef __cplusplus
extern "C" {
#endif

/* Puts "DESTINATION=SOURCE\r\n" right after the first "[Rename]\r\n" of the file at path
   (or a new header and the line at its end); 1 when written, 0 when not. */
int floor_insert(const char* path, const char* source, const char* destination);

#ifdef __cplusplus
}
#endif

#endif
