// The platform's own state files under $VORN_ROOT, read and written under an exclusive
// advisory lock (flock) so that processes never interleave their lines. Every append
// reaches the disk before it is confirmed, and one that fails part-way is cut back, so a
// reader never sees half a line from a writer that was told it failed.
#pragma once

#include <string>

namespace vorn::kernel {

// A state file held open under its exclusive lock for as long as the object lives.
class LockedFile {
public:
    // Opens (creating it, and $VORN_ROOT, when create is set) and waits for the lock. Only
    // a regular file that this user or root owns and nobody else can write, in such a
    // directory, is opened; never through a link, and never waiting on a FIFO.
    LockedFile(const std::string& path, bool create);
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile();

    // False with the last error set when the file could not be opened or locked; a file
    // that does not exist (without create) gives false and ERROR_FILE_NOT_FOUND.
    bool is_open() const { return m_descriptor >= 0; }
    // Why a file that is there was not opened, or its next version not written: "PATH:
    // reason" (a link, not a regular file, another user's, writable by others, or in a
    // directory that is); empty otherwise.
    const std::string& why() const { return m_why; }

    // The whole contents; false with the last error set when they could not be read.
    bool read_all(std::string& contents) const;

    // Writes text at the end and waits until it is on the disk. When any of it fails, the
    // file is cut back to its length before the call and false is returned (last error set).
    bool append_durably(const std::string& text);

    // Cuts the file to length (durably).
    bool cut_to(std::size_t length);

    // Puts contents in the file's place whole, or leaves the file as it was whatever stops
    // the writing (an error, a kill, a power cut): they are written to a new file
    // (next_version_path), synced, and renamed over the old one. The lock passes to the new
    // file; waiters on the old one find the new one when they get their turn. Something
    // planted where the new file goes is refused, with why() saying what.
    bool replace_durably(const std::string& contents);

private:
    bool open_checked(bool create);
    void close();

    std::string m_path;
    std::string m_why;
    int m_descriptor = -1;
};

// Where replace_durably writes the next version of the file at path.
std::string next_version_path(const std::string& path);
// Why the next version of the file at path could not be written there (something planted:
// a link, a FIFO, another user's file), as "PATH: reason"; empty when it can. Changes
// nothing, for a dry run that predicts what a start would do.
std::string next_version_refusal(const std::string& path);

// Appends text in one durable write, creating the file (and $VORN_ROOT) when missing. A
// last line left without its line end by a writer that died is cut off first: nobody was
// told it was stored. False with the last error set (and the file as it was) on failure.
bool append_locked(const std::string& path, const std::string& text);

} // namespace vorn::kernel
