/* The packet-security driver's requests: the request block that the support library sends
 * over the device \\.\QMDXVORN, its control code and request numbers. What a driver
 * module must export is the platform kernel's to say, since its device loader calls it. */
#ifndef VORN_DRIVER_REQUESTS_H
#define VORN_DRIVER_REQUESTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define VORN_STATIC_ASSERT static_assert
#else
#define VORN_STATIC_ASSERT _Static_assert
#endif

/* Every request carries this control code, both as the call's code and in word 0. */
#define VORN_CONTROL_CODE 22

#define VORN_REQUEST_READ_CRYPT_ALG_INFO 14
#define VORN_REQUEST_READ_KEY_ALG_INFO 15
#define VORN_REQUEST_READ_PARAM 16

/* What the packet service's driver module adds (docs/protecting-traffic.md). */
#define VORN_REQUEST_PEER_STATE 17      /* IPv4 address (network order); int32_t*: 1/0 */
#define VORN_REQUEST_PEER_COUNT 18      /* int32_t*: the peers the service names */
#define VORN_REQUEST_PROTECTED_COUNT 19 /* int32_t*: the peers protected now */
#define VORN_REQUEST_PROTECTING 24      /* reply 1: at least one peer protected now */

/* The driver module's replies besides 0 (done) and request 24's 1. */
#define VORN_REPLY_NOT_ANSWERED 2 /* a request it has no meaning for, or a null address */
#define VORN_REPLY_SERVICE_DOWN 3 /* the packet service is not running, stopped or stale */
#define VORN_REPLY_NOT_KNOWN 4    /* no such parameter, no peer at that address */

/* Requests 14 and 15 fill a buffer of this size: two arrays of 256 signed 16-bit
 * values in its first 1024 bytes. */
#define VORN_ALG_INFO_SIZE 2048
#define VORN_ALG_INFO_ENTRIES 256

/* An argument word: an integer or an address in the caller's process. It is 32 bits on
 * a 32-bit build and pointer-sized on a 64-bit build, so that no address is cut. */
typedef uintptr_t vorn_word_t;

typedef struct vorn_request_block {
    uint32_t control_code;
    uint32_t request;
    vorn_word_t param1;
    vorn_word_t param2;
    vorn_word_t param3;
    vorn_word_t param4;
} vorn_request_block;

VORN_STATIC_ASSERT(sizeof(vorn_word_t) == sizeof(void*), "an argument word holds an address");
VORN_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(vorn_request_block) == 24,
                   "six 32-bit words on a 32-bit build");
VORN_STATIC_ASSERT(sizeof(void*) != 8 || sizeof(vorn_request_block) == 40,
                   "two 32-bit words and four 64-bit words on a 64-bit build");

#ifdef __cplusplus
}
#endif

#endif
