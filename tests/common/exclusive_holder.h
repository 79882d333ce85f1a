// A child process that keeps a file open the way another program would, for tests of
// sharing violations.
#pragma once

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <windows.h>

namespace vorn::test {

// A child process that holds a file open (share mode 0) until release() or destruction;
// the parent waits for the child's word that the file is open.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const std::string& windowsPath) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            char word = file != INVALID_HANDLE_VALUE ? 'y' : 'n';
            (void)::write(ready[1], &word, 1);
            char ignored = 0;
            // Ends when the parent closes its end, or dies.
            (void)::read(release[0], &ignored, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char word = 'n';
        m_holding = m_child > 0 && ::read(ready[0], &word, 1) == 1 && word == 'y';
        ::close(ready[0]);
    }
    ExclusiveHolder(const ExclusiveHolder&) = delete;
    ExclusiveHolder& operator=(const ExclusiveHolder&) = delete;
    ~ExclusiveHolder() { release(); }

    bool holding() const { return m_holding; }

    void release() {
        if (m_child < 0) {
            return;
        }
        ::close(m_release);
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = -1;
        m_holding = false;
    }

private:
    pid_t m_child = -1;
    int m_release = -1;
    bool m_holding = false;
};

} // namespace vorn::test
