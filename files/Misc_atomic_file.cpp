#include "files/Misc_atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "framework/Bs_result.h"

namespace {

bool writeAll(int fd, std::span<const unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file of a name no one else uses, in the target's folder so that the
// rename stays on one file system. 0666 lets the umask decide, as for any
// file the program creates.
int createBeside(const std::string& fileName, std::string& tempName) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = fileName + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000000);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

int saveFileAtomically(const std::string& fileName, std::span<const unsigned char> bytes) {
    std::string tempName;
    const int fd = createBeside(fileName, tempName);
    if (fd < 0) return errSystem;
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(tempName.c_str(), fileName.c_str()) != 0) {
        ::unlink(tempName.c_str());
        return errSystem;
    }
    return errOk;
}
