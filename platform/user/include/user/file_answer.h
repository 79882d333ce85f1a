// The file dialog's reading of a name the person gave: what it is and where it lies on the
// host. The one reading the framework's dialog and the views' own dialogs share, so that a
// view can refuse a name at once, as the framework would.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorn::user {

struct FileAnswer {
    enum class Kind {
        nowhere, // empty, or on a drive that is not mapped
        pattern, // a wildcard in its last name: host is the folder it lists
        folder,  // an existing folder: host is the folder
        file,    // an existing file (with the default extension when it had none)
        missing, // nothing there: host is the file it would be
    };
    Kind kind = Kind::nowhere;
    std::string host;
};

// A name given in the dialog that shows folder (Windows form, in the code page): a host
// path ("/..."), one in the person's home ("~/..."), an absolute Windows path, one rooted
// on the folder's drive ("\..."), or one relative to the folder. A name whose last part
// has no dot gets the default extension (when there is one) unless it names a folder.
FileAnswer read_file_answer(std::string_view answer, const std::string& folder,
                            const std::string& defaultExtension);

} // namespace vorn::user
