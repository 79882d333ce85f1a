/* What a driver module exports: the device loader finds these entry points by name and
 * calls them through these types. vorn_driver_control receives the caller's input buffer
 * (for the packet-security driver, its request block) and writes the reply into the output
 * buffer. Each returns nonzero on success. Declaring each entry point by its type makes a
 * module that defines it differently fail to compile. */
#ifndef VORN_KERNEL_DRIVER_MODULE_H
#define VORN_KERNEL_DRIVER_MODULE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int vorn_driver_open_t(void);
typedef void vorn_driver_close_t(void);
typedef int vorn_driver_control_t(uint32_t code, const void* in, uint32_t in_size, void* out,
                                  uint32_t out_size, uint32_t* returned);

vorn_driver_open_t vorn_driver_open;
vorn_driver_close_t vorn_driver_close;
vorn_driver_control_t vorn_driver_control;

#ifdef __cplusplus
}
#endif

#endif
