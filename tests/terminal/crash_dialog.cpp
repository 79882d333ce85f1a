// A program with one dialog whose "Memory" button ends it with SIGSEGV from inside the
// button's handler: the terminal tests run it to see the terminal come back from a crash.
#include <csignal>

#include "test_dialogs.h"

namespace {

class CCrashDialog : public CDialog {
public:
    CCrashDialog() : CDialog(IDD_THROWER) {}

protected:
    void OnCrash() { std::raise(SIGSEGV); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCrashDialog, CDialog)
ON_BN_CLICKED(IDC_THROW_MEMORY, OnCrash)
END_MESSAGE_MAP()

} // namespace

int main() {
    CCrashDialog dialog;
    return dialog.DoModal() == IDOK ? 0 : 1;
}
