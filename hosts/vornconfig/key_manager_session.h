// One key manager connection for one operation, as the dialogs make theirs: made where the
// operation is asked, gone when it returns.
#pragma once

#include "tolvak32.h"

namespace vornconfig {

class KeyManagerSession {
public:
    keymgr_cli* operator->() { return &m_client; }
    keymgr_cli& operator*() { return m_client; }

private:
    static constexpr int kService = 20;
    kmi_osT_ m_os{{-1, 0, 0}};
    keymgr_cli m_client{kService, m_os};
};

} // namespace vornconfig
