#pragma once

// Keeps the number of a pseudo-terminal whose master side was closed from
// being handed out again while the far end lives.
//
// Closing the master removes /dev/pts/N at once, but the kernel frees N only
// when the last slave descriptor closes. Tests run in parallel processes:
// a program that still retries the old path of a closed line would otherwise
// open another test's new line under the same name, talk to its controller
// and take its lock. Holding one slave descriptor past the close leaves the
// old path missing, as an unplugged adapter's is, until the far end stops.

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

class cPtyNumberHold {
public:
    cPtyNumberHold() = default;
    cPtyNumberHold(const cPtyNumberHold&) = delete;
    cPtyNumberHold& operator=(const cPtyNumberHold&) = delete;
    ~cPtyNumberHold() { release(); }

    // Takes over an open slave descriptor of a line about to be closed.
    void keep(int slaveFd) {
        if (slaveFd >= 0) held_.push_back(slaveFd);
    }

    // For a line whose own slave side is closed: opens one while the master
    // is still open. Call before closing the master.
    void keepByPath(const std::string& slavePath) {
        if (slavePath.empty()) return;
        keep(::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    }

    void release() {
        for (int fd : held_) ::close(fd);
        held_.clear();
    }

private:
    std::vector<int> held_;
};
