#include "key_manager_probe.h"

#include "keymgr_wire.h"

namespace vornconfig {

// Probes the key manager over a fresh connection.
KeyManagerState probe_key_manager() {
    KeyManagerState state;
    kmi_osT_ os{{-1, 0, 0}};
    keymgr_cli client(20, os);
    kmi_state working = KMI_STATE_FAILED;
    // Reachable only when the probe succeeds and reports a working state; keys holds whatever the
    // probe reported.
    state.reachable = client.probe(working, state.keys) == KMI_OK && working == KMI_STATE_WORKING;
    return state;
}

std::string key_manager_socket() {
    return vorn::keymgr::default_socket_path();
}

std::string unreachable_text() {
    return "the key manager does not answer at " + key_manager_socket() + " (is keymgrd running?)";
}

} // namespace vornconfig
