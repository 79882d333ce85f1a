#include "afx/file_dialog.h"

#include <cstdlib>
#include <direct.h>
#include <optional>
#include <string>
#include <sys/stat.h>

#include "afx/seams.h"
#include "kernel/paths.h"
#include "user/file_answer.h"
#include "user/view.h"

namespace {

using vorn::user::FileAnswer;
using vorn::user::FileDialogInfo;
using vorn::user::FileFilter;

// The host directory that holds a host path (never empty: the root holds itself).
std::string host_parent(const std::string& host) {
    const std::size_t at = host.find_last_of('/');
    return at == std::string::npos || at == 0 ? std::string("/") : host.substr(0, at);
}

bool is_directory(const std::string& host) {
    struct stat info {};
    return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The "label|pattern|" pairs of a filter, up to the empty label that ends them.
std::vector<FileFilter> filters_of(const std::string& filter) {
    std::vector<FileFilter> entries;
    std::size_t at = 0;
    while (at < filter.size()) {
        const std::size_t labelEnd = filter.find('|', at);
        if (labelEnd == std::string::npos || labelEnd == at) {
            break;
        }
        const std::size_t patternEnd = filter.find('|', labelEnd + 1);
        const std::size_t end = patternEnd == std::string::npos ? filter.size() : patternEnd;
        entries.push_back(
            {filter.substr(at, labelEnd - at), filter.substr(labelEnd + 1, end - labelEnd - 1)});
        at = end + 1;
    }
    return entries;
}

// An open dialog offers, after its caller's file types, those that key and certificate
// files come as (openssl writes .pem; .der and .cer are the binary forms; a peer's public
// value comes as .pub), and every file:
// a file of another type is then never hidden from the person who has it.
void add_common_types(std::vector<FileFilter>& filters) {
    static const FileFilter kCommon[] = {{"PEM files (*.pem)", "*.pem"},
                                         {"DER files (*.der)", "*.der"},
                                         {"Certificate files (*.cer)", "*.cer"},
                                         {"Public values (*.pub)", "*.pub"},
                                         {"All files (*.*)", "*.*"}};
    for (const FileFilter& common : kCommon) {
        bool offered = false;
        for (const FileFilter& given : filters) {
            offered = offered || given.pattern == common.pattern;
        }
        if (!offered) {
            filters.push_back(common);
        }
    }
}

// A host path in the Windows form the dialog shows; nothing when no drive holds it.
std::optional<std::string> shown_form(const std::string& host) {
    return vorn::kernel::windows_path(host);
}

// The folder of the last file chosen in this process (Windows form): the next dialog
// opens there, as a person who adds several files from one place expects.
std::string& remembered_folder() {
    static std::string folder;
    return folder;
}

// The shown form of a host folder that is there; nothing otherwise.
std::optional<std::string> existing_folder(const std::string& host) {
    return is_directory(host) ? shown_form(host) : std::nullopt;
}

// The folder the dialog opens on: where the last file was chosen, else the person's home,
// else the current one. Never the initial name's own folder: callers name a drive's root
// there ("c:\*.key"), which holds nothing of the person's; its pattern is what counts.
std::string initial_folder() {
    if (!remembered_folder().empty()) {
        if (const auto host = vorn::kernel::host_path(remembered_folder());
            host && is_directory(*host)) {
            return remembered_folder();
        }
    }
    if (const char* home = std::getenv("HOME"); home && *home == '/') {
        if (auto shown = existing_folder(home)) {
            return *shown;
        }
    }
    char current[4096];
    const char* cwd = _getcwd(current, sizeof current);
    return shown_form(cwd ? cwd : "/").value_or("C:\\");
}

// Says, over the dialog, that an open dialog cannot take a name: no file has it.
void refuse_missing(const std::string& answer) {
    const std::string text = answer + "\nFile not found.\nCheck the file name and try again.";
    ::MessageBoxA(::GetActiveWindow(), text.c_str(), "Open", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

namespace vorn::afx::seams {

void forget_file_dialog_folder() {
    remembered_folder().clear();
}

} // namespace vorn::afx::seams

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName,
                         DWORD flags, const char* filter, CWnd* parent)
    : CDialog(0, parent), m_openFileDialog(openFileDialog), m_defaultExtension(defaultExtension),
      m_fileName(fileName), m_flags(flags), m_filter(filter) {}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
    vorn::user::View* view = vorn::user::current_view();
    if (!view) {
        return IDCANCEL;
    }
    FileDialogInfo info;
    info.save = !m_openFileDialog;
    info.initialName = m_fileName;
    info.folder = initial_folder();
    info.filters = filters_of(std::string(m_filter));
    if (m_openFileDialog) {
        add_common_types(info.filters);
    }
    info.defaultExtension = m_defaultExtension;
    info.flags = m_flags;
    // Each answer that is not yet a file keeps the dialog open, as browsing does.
    for (;;) {
        const std::optional<std::string> answer = view->choose_file(info);
        if (!answer) {
            return IDCANCEL;
        }
        const FileAnswer read =
            vorn::user::read_file_answer(*answer, info.folder, info.defaultExtension);
        switch (read.kind) {
        case FileAnswer::Kind::nowhere:
            continue;
        case FileAnswer::Kind::pattern:
        case FileAnswer::Kind::folder:
            // A pattern lists the folder it names; a folder is opened.
            info.folder = shown_form(read.host).value_or(info.folder);
            continue;
        case FileAnswer::Kind::missing:
            if (m_openFileDialog) {
                // Refused at once, before the caller asks anything about the file.
                refuse_missing(shown_form(read.host).value_or(*answer));
                continue;
            }
            break;
        case FileAnswer::Kind::file:
            break;
        }
        const std::optional<std::string> chosen = shown_form(read.host);
        if (!chosen) {
            continue;
        }
        m_pathName = chosen->c_str();
        remembered_folder() = shown_form(host_parent(read.host)).value_or(std::string());
        // As the platform's own dialog does: the chosen file's folder becomes current.
        _chdir(host_parent(read.host).c_str());
        return IDOK;
    }
}
