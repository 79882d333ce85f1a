// The key manager client library as the dialogs call it. Each dialog handler builds one
// keymgr_cli for one operation and destroys it before returning; a connection that
// cannot reach the key manager shows as a nonzero kmi_err from the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "keymgr_codes.h"
#include "secure/locked_memory.h"
#include "vorn/nodeid.h"

#define TOLVAK32_API __attribute__((visibility("default")))

// The caller's operating-system record; the dialogs pass -1, 0, 0.
struct kmi_osT_ {
    std::int32_t words[3];
};

// The name of a key or certificate: name-space identifier in byte 0, node identifier
// from byte 4.
struct vorn_name_t {
    std::uint8_t nsid;
    std::uint8_t reserved[3];
    vorn_nodeid_t node;
};

// A stored entry as hosts list it: its name record, what it is, and its attributes (name,
// value) in the order they were first stored.
struct kmi_certificate {
    vorn_name_t name;
    kmi_kind kind = KMI_KIND_ATTRIBUTES;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// What entryAdd is asked to store.
struct kmi_addition {
    // KMI_KIND_KEY for a private key file; anything else for a certificate or a bare
    // public value.
    kmi_kind expected = KMI_KIND_CERTIFICATE;
    // The file's bytes, PEM or DER, in memory for secrets: a private key among them.
    vorn::secure::LockedString data;
    std::uint8_t nsid = 0; // the name space the user chose
    // The node identifier the host names (for a key file, or a certificate that names no
    // address); otherwise it is read from the certificate.
    bool nodeGiven = false;
    vorn_nodeid_t node{};
    std::string description;
    bool replace = false; // replace an entry of the same name
};

// What entryAdd did.
struct kmi_added {
    vorn_name_t name{};                   // the name it is stored under
    kmi_kind kind = KMI_KIND_CERTIFICATE; // what the data was found to be
    std::string message; // why it was refused, or a warning when it was stored (expired)
};

// One link of a stored certificate's chain: the certificate's name and the names it
// carries.
struct kmi_chain_link {
    vorn_name_t name{};
    std::string subject;
    std::string issuer;
};

// What the packet engine needs of one stored entry: this host's keys and the peers, each
// with its public value (empty when it has none the engine can use, note saying why: a
// certificate's value is given only while the key manager trusts it) and, for a peer, its
// IPv4 address ("192.0.2.7"; empty when none is stored).
struct kmi_engine_entry {
    vorn_name_t name{};
    kmi_kind kind = KMI_KIND_PUBLIC;
    std::string address;
    std::string publicValue; // 32 bytes of X25519, or empty
    std::string note;        // words read after "blocked: "; empty when publicValue is given
    std::string description; // the entry's DESCRIPTION; empty when none
};

class TOLVAK32_API Xstring {
public:
    explicit Xstring(const char* text);
    Xstring(const Xstring& other);
    Xstring& operator=(const Xstring& other);
    ~Xstring();

    const char* c_str() const { return m_text; }

private:
    char* m_text;
};

class TOLVAK32_API vorn_attrib {
public:
    vorn_attrib(vorn_attrtype type, Xstring& name, Xstring& value);
    ~vorn_attrib();
    vorn_attrib(const vorn_attrib&) = delete;
    vorn_attrib& operator=(const vorn_attrib&) = delete;

    vorn_attrtype type() const { return m_type; }
    const Xstring& name() const { return m_name; }
    const Xstring& value() const { return m_value; }

private:
    vorn_attrtype m_type;
    Xstring m_name;
    Xstring m_value;
};

class TOLVAK32_API keymgr_cli {
public:
    keymgr_cli(int service, kmi_osT_& os);
    // Out of line, so callers bind to the library's own destructor.
    ~keymgr_cli(); // NOLINT(performance-trivially-destructible)
    keymgr_cli(const keymgr_cli&) = delete;
    keymgr_cli& operator=(const keymgr_cli&) = delete;

    // mode names the key store; this key manager keeps store 0 only.
    kmi_err login(unsigned char mode, const char* password);
    kmi_err probe(kmi_state& state, kmk_state& keyState);
    kmi_err passwordSet(unsigned char mode, const char* newPassword, const char* oldPassword);
    // Stores the one attribute that *attributes points to for that name record.
    kmi_err certEdit(vorn_name_t& name, vorn_attrib** attributes);
    // For hosts: every stored entry with its attributes; refused while locked.
    kmi_err certList(std::vector<kmi_certificate>& certificates);
    // One page of that listing, for hosts that show entries as they arrive: whole
    // entries in name order after *after (from the first when after is null); next
    // receives the name to pass for the following page, and more whether there is one.
    // Paging on, an entry that exists for the whole listing is listed exactly once.
    // onlyKind (a kmi_kind) lists entries of that kind alone; -1 every kind. With damage,
    // it receives what the key manager knows of damage to its store as a whole (confirmed
    // changes found missing, a part no listing can read), empty when nothing; damage to
    // one entry comes as its DAMAGED attribute.
    kmi_err certPage(const vorn_name_t* after, std::vector<kmi_certificate>& page,
                     vorn_name_t& next, bool& more, int onlyKind = -1,
                     std::string* damage = nullptr);

    // One stored entry as certList gives it, TRUST included, without listing the others;
    // KMI_ERR_NOT_FOUND when none is stored by that name. Refused while locked.
    kmi_err entryGet(const vorn_name_t& name, kmi_certificate& entry);
    // The stored certificate's chain of stored issuers from the certificate up: at each
    // link, the first certificate in name order whose subject is the link's issuer, until
    // a self-signed link, an issuer that is not stored, or 16 links. KMI_ERR_NOT_FOUND when
    // no certificate is stored by that name. Refused while locked.
    kmi_err entryChain(const vorn_name_t& name, std::vector<kmi_chain_link>& links);

    // For hosts; each is refused while locked.
    // Locks the key manager now; key material is wiped.
    kmi_err lock();
    // A new Diffie-Hellman key pair from the random-data pool (mixed with the system's
    // generator), stored with its description; name receives its name in name space 8.
    kmi_err keyCreate(const void* pool, std::size_t poolSize, const char* description,
                      vorn_name_t& name);
    // Stores a certificate, a bare public value or a private key read from a file.
    kmi_err entryAdd(const kmi_addition& addition, kmi_added& added);
    // Stores each addition as entryAdd would, the key manager writing those of one request
    // together: as many go in a request as its limits take. statuses and added get one
    // element per addition, in order. KMI_OK once each was answered; otherwise what stopped
    // the exchange (unreachable, locked, malformed), with the rest left unanswered
    // (KMI_ERR_UNREACHABLE, or that status).
    kmi_err entryAddBatch(const std::vector<kmi_addition>& additions,
                          std::vector<kmi_err>& statuses, std::vector<kmi_added>& added);
    // A stored certificate (PEM) or the public value of a stored key or public value (a
    // PEM public key); private keys are never exported.
    kmi_err entryExport(const vorn_name_t& name, std::string& pem);
    kmi_err entryRemove(const vorn_name_t& name);

    // For the packet service; refused while locked, and neither counts as use for the
    // idle lock. The key manager writes one of this host's private keys (key; nsid 0: the
    // first one stored) to the control socket of the engine on that interface itself, so
    // the key never passes through the caller; used receives the name of the key given.
    kmi_err engineKey(const vorn_name_t& key, const char* interfaceName, vorn_name_t& used);
    // Every key and peer (bare public values, certificates named by an address).
    kmi_err engineEntries(std::vector<kmi_engine_entry>& entries);
    // The same; verdictsEnd receives the earliest time (seconds since the epoch) at which a
    // certificate's verdict among them ends, INT64_MAX when none does: ask again then.
    kmi_err engineEntries(std::vector<kmi_engine_entry>& entries, std::int64_t& verdictsEnd);
    // Waits up to seconds (at most 15) until what engineEntries and the lock state serve
    // may differ from the generation known (empty: none known yet), and gives the
    // generation of then: a text to hand back, different after any change to the entries,
    // a lock or an unlock, new trust anchors or a restart of the key manager. Answered at
    // once when it differs already; answered while locked; not use for the idle lock.
    kmi_err engineWait(const std::string& known, unsigned seconds, std::string& generation);
    // What changed since the generation known (as engineWait gave it before a listing):
    // generation receives the one of now; whole says that it cannot be told (list
    // everything with engineEntries); otherwise changed receives each entry changed since
    // as engineEntries gives it, gone the names no longer served, and verdictsEnd the
    // earliest end of a verdict among them. Refused while locked.
    kmi_err engineChanges(const std::string& known, std::string& generation, bool& whole,
                          std::vector<kmi_engine_entry>& changed, std::vector<vorn_name_t>& gone,
                          std::int64_t& verdictsEnd);

private:
    // Where keymgrd listens, fixed at construction; empty when the path is too long.
    char m_socketPath[108] = {};
};

// The listing walked a page at a time (certPage), for hosts that show or take entries as
// they arrive: each page after the last name of the one before, so that an entry that
// exists for the whole listing comes exactly once. Each page is asked on the client given,
// which may be a new one every time.
class TOLVAK32_API kmi_page_cursor {
public:
    // onlyKind: a kmi_kind to list that kind alone; -1 every kind.
    explicit kmi_page_cursor(int onlyKind = -1);

    // The next page into page (it may be empty): KMI_OK, or what stopped the listing, with
    // page empty. Once ended, KMI_OK with page empty.
    kmi_err next(keymgr_cli& client, std::vector<kmi_certificate>& page);
    // Whether the last page was read, or a page failed.
    bool ended() const { return m_ended; }
    // What the key manager last said of damage to its store as a whole (empty: nothing).
    const std::string& damage() const { return m_damage; }

private:
    int m_onlyKind;
    bool m_started = false; // m_after holds where the next page starts
    bool m_ended = false;
    vorn_name_t m_after{};
    std::string m_damage;
};

// The node's meaningful bytes.
inline std::string_view node_bytes(const vorn_name_t& name) {
    return {reinterpret_cast<const char*>(name.node.bytes),
            name.node.length < sizeof name.node.bytes ? name.node.length : sizeof name.node.bytes};
}

// An entry's vocabulary over the records above, as the key manager's own (keymgr_protocol's
// entry_name.h, peer_address.h) writes and reads it: hosts name, parse and place entries
// here and nowhere else. A kind in words is the key manager's kind_text (entry_name.h).
// A name as people see it: "1:192.0.2.7", "8:0011-2233-...", other nodes in hex.
TOLVAK32_API std::string entry_name_text(const vorn_name_t& name);
// A name as the packet service and its status file key it: "NSID:HEX".
TOLVAK32_API std::string entry_name_key(const vorn_name_t& name);
// Reads a name in either form ("" with name set) or says why the text is none.
TOLVAK32_API std::string entry_name_problem(const std::string& text, vorn_name_t& name);
// Reads a node of name space nsid as a name's text after the colon ("" with node set), or
// says why it is none.
TOLVAK32_API std::string node_text_problem(const std::string& text, std::uint8_t nsid,
                                           vorn_nodeid_t& node);
// A peer's address, dotted: a certificate's named in the address name space, a public
// value's ADDRESS attribute; "" for an entry that has none.
TOLVAK32_API std::string peer_address_of(const kmi_certificate& entry);
