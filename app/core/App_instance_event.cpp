#include "app/core/App_instance_event.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/Msw_user_folders.h"

namespace {

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool isFifo(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// The creator's end: opened for reading and writing, so that it never sees
// the end of the stream when the writers go, and never blocks.
int openFifoForCreator(const std::string& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (mkfifo(path.c_str(), 0600) != 0 && errno != EEXIST) return -1;
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 && isFifo(fd)) return fd;
        if (fd >= 0) ::close(fd);
        // Something else has the name: it is ours to replace.
        ::unlink(path.c_str());
    }
    return -1;
}

}  // namespace

cInstanceEvent::~cInstanceEvent() { close(); }

cInstanceEvent::eOpened cInstanceEvent::open(const std::string& folder, const std::string& name) {
    close();
    if (folder.empty() || !isPlainName(name)) return eOpened::failed;
    const std::string base = folder + "/" + name;
    const int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return eOpened::failed;
    wakePath_ = base + ".wake";
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lockFd_ = fd;
        wakeFd_ = openFifoForCreator(wakePath_);
        consume();   // nothing signals an event before it exists
        return eOpened::created;
    }
    if (errno == EWOULDBLOCK) {
        lockFd_ = fd;
        return eOpened::alreadyExisted;
    }
    ::close(fd);
    wakePath_.clear();
    return eOpened::failed;
}

void cInstanceEvent::close() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (lockFd_ >= 0) ::close(lockFd_);
    wakeFd_ = lockFd_ = -1;
    wakePath_.clear();
}

bool cInstanceEvent::set() {
    if (lockFd_ < 0 || wakePath_.empty()) return false;
    // Without a reader (the creator has gone or never listened) the open fails.
    const int fd = ::open(wakePath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = false;
    if (isFifo(fd)) {
        const char byte = 1;
        const ssize_t n = ::write(fd, &byte, 1);
        // A full pipe holds signals enough.
        ok = n == 1 || (n < 0 && errno == EAGAIN);
    }
    ::close(fd);
    return ok;
}

bool cInstanceEvent::consume() {
    if (wakeFd_ < 0) return false;
    bool signalled = false;
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(wakeFd_, buffer, sizeof buffer);
        if (n > 0) {
            signalled = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return signalled;
}

std::string cInstanceEvent::defaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
    const std::string folder = userConfigFolder("karsolin");
    makeFolders(folder);
    return folder;
}
