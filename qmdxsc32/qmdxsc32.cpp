// The exports: each runs one dialog inside a region that turns the framework's
// exceptions into -1. The published header comes first: its declarations check the
// definitions below.
#include <qmdxsc32.h>

#include <cstring>
#include <direct.h>

#include "config_app.h"
#include "genlocal.h"
#include "keyinfo.h"
#include "keytype.h"
#include "logindlg.h"
#include "password.h"
#include "resource.h"
#include "vorn/tables.h"

BEGIN_MESSAGE_MAP(CConfigApp, CWinApp)
END_MESSAGE_MAP()

CConfigApp::CConfigApp() : CWinApp(nullptr) {}

void CConfigApp::WinHelp(ULONG_PTR data, UINT command) {
    // The framework's help context of a dialog: this base plus its template's id.
    constexpr ULONG_PTR kDialogHelpBase = 0x20000;
    static const struct {
        UINT dialog;
        UINT help;
    } kHelpTexts[] = {{IDD_SET_PASSWORD, IDS_HELP_SET_PASSWORD},
                      {IDD_KEY_INFO, IDS_HELP_KEY_INFO},
                      {IDD_GEN_LOCAL, IDS_HELP_GEN_LOCAL},
                      {IDD_KEY_TYPE, IDS_HELP_KEY_TYPE},
                      {IDD_LOGIN, IDS_HELP_LOGIN}};
    if (command == HELP_CONTEXT) {
        for (const auto& entry : kHelpTexts) {
            if (data == kDialogHelpBase + entry.dialog) {
                AfxMessageBox(entry.help, MB_OK | MB_ICONASTERISK, 0);
                return;
            }
        }
    }
    CWinApp::WinHelp(data, command);
}

namespace {

CConfigApp theApp;

// The largest buffers the hosts are promised: 15 password characters, 64 description
// characters, each with its terminator. The dialogs keep within them; the copy makes
// sure of it.
constexpr std::size_t kPasswordBuffer = 16;

void copy_text(char* buffer, const char* text, std::size_t size) {
    const std::size_t length = strnlen(text, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// The frame of every export: the framework's exceptions, raised while a dialog is built,
// run or destroyed or its results copied, end the call with -1.
template <typename Run> int guarded(Run run) {
    try {
        return run();
    } catch (CException* failure) {
        failure->Delete();
        return -1;
    }
}

} // namespace

int MapDialogResult(INT_PTR endCode) {
    switch (endCode) {
    case IDOK:
        return 0;
    case IDCANCEL:
        return 1;
    default:
        return -1;
    }
}

extern "C" {

int WINAPI Login32(int) {
    return guarded([] {
        CLogin dialog;
        return MapDialogResult(dialog.DoModal());
    });
}

// Change mode when the host gives a buffer for the old password, set mode without one.
// Without a buffer for the new password there is nowhere to put the result.
int WINAPI ChgPasswd32(char* newPassword, char* oldPassword, int) {
    if (!newPassword) {
        return -1;
    }
    return guarded([&] {
        CPassword dialog(nullptr, oldPassword != nullptr);
        const INT_PTR code = dialog.DoModal();
        if (code == IDOK) {
            copy_text(newPassword, dialog.m_newPassword, kPasswordBuffer);
            if (oldPassword) {
                copy_text(oldPassword, dialog.m_oldPassword, kPasswordBuffer);
            }
        }
        return MapDialogResult(code);
    });
}

int WINAPI GenLocalKey32(char* description, char* pool, int) {
    if (!description || !pool) {
        return -1;
    }
    return guarded([&] {
        CGenLocal dialog;
        const INT_PTR code = dialog.DoModal();
        if (code == IDOK) {
            copy_text(description, dialog.m_description, CGenLocal::kDescriptionChars + 1);
            std::memcpy(pool, dialog.m_pool, CGenLocal::kPoolChars);
        }
        return MapDialogResult(code);
    });
}

namespace {

// The file dialog, then the key type dialog; the end code of the last one shown.
INT_PTR choose_key_file(int kind, char* path, unsigned char* nsid, char* description) {
    constexpr DWORD kPathSize = 128;
    CFileDialog fileDialog(TRUE, kind == 0 ? "key" : "crt", kind == 0 ? "c:\\*.key" : "c:\\*.crt",
                           OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                           kind == 0 ? "Private Keys (dh.key) ||" : "Certificates (*.crt) ||");
    INT_PTR endCode = fileDialog.DoModal();
    if (endCode != IDOK) {
        return endCode;
    }
    CKeyType keyType(kind);
    endCode = keyType.DoModal();
    if (endCode != IDOK) {
        return endCode;
    }
    copy_text(description, keyType.m_description, CKeyType::kDescriptionChars + 1);
    // A short form that does not fit the buffer is as good as none. A file that has no
    // short form (it does not exist) leaves its full path, when that fits, so that the
    // caller can say which file it was.
    const CString chosen = fileDialog.GetPathName();
    const DWORD length = GetShortPathNameA(chosen, path, kPathSize);
    if (length == 0 || length >= kPathSize) {
        const bool fits = length == 0 && std::strlen(chosen) < kPathSize;
        copy_text(path, fits ? static_cast<const char*>(chosen) : "", kPathSize);
        return -1;
    }
    vorn_nsid_by_name(keyType.m_namespace, nsid);
    return IDOK;
}

} // namespace

// Chooses a key or certificate file, then asks for its name space and description.
int WINAPI GetKeyPath32(int kind, char* path, unsigned char* nsid, char* description, int) {
    if (!path || !nsid || !description) {
        return -1;
    }
    path[0] = '\0';
    // Choosing a file changes the current directory; it is put back on every path. One
    // that does not fit the buffer cannot be put back and is left as the dialog leaves it.
    char savedDirectory[256];
    const bool saved = _getcwd(savedDirectory, sizeof savedDirectory) != nullptr;
    const int result =
        guarded([&] { return MapDialogResult(choose_key_file(kind, path, nsid, description)); });
    if (saved) {
        _chdir(savedDirectory);
    }
    return result;
}

// Shows a key's or certificate's attributes; a changed description goes to the key
// manager from the dialog itself.
int WINAPI ShowKeyAttr32(int kind, vorn_name_t* name, const char* attributes, int) {
    if (!name) {
        return -1;
    }
    return guarded([&] {
        CKeyInfo dialog(kind, name, attributes);
        dialog.DoModal();
        return 0;
    });
}
}
