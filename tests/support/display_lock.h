// One X display serves several tests at once: ctest runs suites side by side under one xvfb-run, and
// an end-to-end run may use the same server. Keys or buttons held by one test would show up in
// another, so whatever sends X input (native tests, the tuvora-xinput driver of the end-to-end tests)
// holds this lock on the display first. It is a file lock named after the display in the temporary
// folder, released when the holder ends, however it ends.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class DisplayLock {
  public:
    explicit DisplayLock(std::string display) {
        for (char& ch : display)
            if (ch == ':' || ch == '/' || ch == '.')
                ch = '_';
        auto path = std::filesystem::temp_directory_path() / ("tuvora-x11-input" + display + ".lock");
        m_fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~DisplayLock() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DisplayLock(const DisplayLock&) = delete;
    DisplayLock& operator=(const DisplayLock&) = delete;

  private:
    int m_fd = -1;
};
