// The key manager's codes, the same on the wire, in the client library's calls and in the
// service: statuses, kinds of entry, the service's and the keys' states, attribute types.
#pragma once

#include <cstdint>

enum kmi_err : std::int32_t {
    KMI_OK = 0,
    KMI_ERR_UNREACHABLE = 1, // no key manager answers
    KMI_ERR_REFUSED = 2,     // wrong password, or not allowed in this state
    KMI_ERR_LOCKED = 3,      // needs a successful login first
    KMI_ERR_PROTOCOL = 4,    // a malformed request or reply
    KMI_ERR_NOT_FOUND = 5,   // no such certificate
    KMI_ERR_STORAGE = 6,     // the key manager could not keep the change
    KMI_ERR_BUSY = 7,        // too many connections at once; try again
    KMI_ERR_EXISTS = 8,      // an entry of that name exists and replacing it was not asked
    KMI_ERR_INVALID = 9,     // the data is not what the operation takes (the message says why)
    KMI_ERR_DAMAGED = 10,    // a stored entry failed its integrity check
    KMI_ERR_DISK_FULL = 11,  // the disk of the key manager's state is full; nothing was kept
    KMI_ERR_ENGINE = 12,     // the packet engine's control socket is missing, not trusted or
                             // refused the key
    KMI_ERR_UNREADABLE = 13, // the key manager could not read its store (its log says why)
};

// What a stored entry is.
enum kmi_kind : std::int32_t {
    KMI_KIND_KEY = 0,         // one of this host's private keys, with its public value
    KMI_KIND_CERTIFICATE = 1, // an X.509 certificate
    KMI_KIND_PUBLIC = 2,      // a peer's bare public value
    KMI_KIND_ATTRIBUTES = 3,  // attributes only, as earlier versions stored them
};

// The name spaces entries are named in: the node of a name in KMI_NSID_ADDRESS is a peer's
// IPv4 address (4 bytes, network order), in KMI_NSID_DIGEST a key's or certificate's
// digest (16 bytes). Name space 0 names nothing (an empty node).
enum kmi_nsid : std::uint8_t {
    KMI_NSID_ADDRESS = 1,
    KMI_NSID_DIGEST = 8,
};

enum kmi_state : std::int32_t {
    KMI_STATE_FAILED = -1,
    KMI_STATE_WORKING = 0,
    KMI_STATE_STARTING = 1,
};

enum kmk_state : std::int32_t {
    KMK_STATE_NO_PASSWORD = 0,
    KMK_STATE_LOCKED = 1,
    KMK_STATE_UNLOCKED = 2,
};

enum vorn_attrtype : std::int32_t {
    VORN_ATTR_TEXT = 1,
};
