// vornd's word that it is alive, for the readers of its status: an exclusive lock that vornd
// holds for its whole life on a file beside the status ("<status>.lock", holding its pid).
// The kernel lets go of the lock the moment vornd ends, however it ends (SIGKILL too), so a
// reader tells a status whose writer is gone from a current one at once instead of after
// the 15 s a status takes to grow old. Readers only look (F_OFD_GETLK): they never take
// the lock, so nothing they do keeps vornd from it.
#pragma once

#include <string>

namespace vorn::packet {

// "<statusPath>.lock".
std::string status_lock_path(const std::string& statusPath);

// The lock, held from construction to destruction; never throws.
class StatusLiveness {
public:
    // Takes the lock beside statusPath, only in a directory the trust rule accepts
    // (secure/trusted_directory.h): a new file (its own name, created exclusively, mode
    // 0644 so that every reader can look), locked and given this process's pid before it
    // is renamed into place, so that a link or file planted at the name is replaced, never
    // written through, and a reader never sees the name unlocked while this runs. Not
    // taken when another live process holds the lock already (another vornd).
    explicit StatusLiveness(const std::string& statusPath);
    StatusLiveness(const StatusLiveness&) = delete;
    StatusLiveness& operator=(const StatusLiveness&) = delete;
    ~StatusLiveness();

    bool held() const { return m_descriptor >= 0; }
    // Another live process holds it: a second vornd must not write the same status.
    bool held_elsewhere() const { return m_elsewhere; }
    // Why it is not held, as "PATH: reason"; empty when it is.
    const std::string& why() const { return m_why; }

private:
    int m_descriptor = -1;
    bool m_elsewhere = false;
    std::string m_why;
};

} // namespace vorn::packet
