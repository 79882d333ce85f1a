// What the terminal library (lib/libvornterminal.so) lets its users reach; the rest of it
// stays hidden like every library's insides.
#pragma once

#define VORN_TERMINAL_API __attribute__((visibility("default")))
