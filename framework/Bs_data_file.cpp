#include "framework/Bs_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

eDataFileRead classify(const struct stat& st, std::size_t maxBytes) {
    if (S_ISDIR(st.st_mode)) return eDataFileRead::directory;
    if (!S_ISREG(st.st_mode)) return eDataFileRead::notRegular;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) return eDataFileRead::tooLarge;
    return eDataFileRead::ok;
}

eDataFileRead openFailure(int error) {
    return error == ENOENT || error == ENOTDIR ? eDataFileRead::missing : eDataFileRead::failed;
}

class cFileDescriptor {
public:
    explicit cFileDescriptor(int fd) : fd_(fd) {}
    ~cFileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    cFileDescriptor(const cFileDescriptor&) = delete;
    cFileDescriptor& operator=(const cFileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

eDataFileRead readDataFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    contents.clear();
    // Looked at before opening: opening a device can act on it (a serial
    // port's control lines, a tape), and opening a pipe can wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return openFailure(errno);
    if (const eDataFileRead kind = classify(st, maxBytes); kind != eDataFileRead::ok) return kind;

    // Not blocking and not becoming a terminal's owner, in case the name was
    // replaced meanwhile; the descriptor's own kind is what counts.
    const cFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return openFailure(errno);
    if (::fstat(fd.get(), &st) != 0) return eDataFileRead::failed;
    if (const eDataFileRead kind = classify(st, maxBytes); kind != eDataFileRead::ok) return kind;

    // One byte more than the cap shows a file that grew past it meanwhile.
    std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            if (data.size() > maxBytes) return eDataFileRead::tooLarge;
            data.resize(std::min(data.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd.get(), data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return eDataFileRead::failed;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    contents = std::move(data);
    return eDataFileRead::ok;
}
