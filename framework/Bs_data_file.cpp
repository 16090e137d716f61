#include "framework/Bs_data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

eDataFileRead classify(const struct stat& st, std::uint64_t maxBytes) {
    if (S_ISDIR(st.st_mode)) return eDataFileRead::directory;
    if (!S_ISREG(st.st_mode)) return eDataFileRead::notRegular;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes) return eDataFileRead::tooLarge;
    return eDataFileRead::ok;
}

eDataFileRead openFailure(int error) {
    return error == ENOENT || error == ENOTDIR ? eDataFileRead::missing : eDataFileRead::failed;
}

}  // namespace

cDataFileHandle& cDataFileHandle::operator=(cDataFileHandle&& other) noexcept {
    if (this != &other) {
        reset(other.fd_);
        other.fd_ = -1;
    }
    return *this;
}

void cDataFileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

eDataFileRead openDataFile(const std::string& path, std::uint64_t maxBytes, cDataFileHandle& file) {
    file.reset();
    // Looked at before opening: opening a device can act on it (a serial
    // port's control lines, a tape), and opening a pipe can wait for a writer.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return openFailure(errno);
    if (const eDataFileRead kind = classify(st, maxBytes); kind != eDataFileRead::ok) return kind;

    // Not blocking and not becoming a terminal's owner, in case the name was
    // replaced meanwhile; the descriptor's own kind is what counts.
    cDataFileHandle opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!opened.isOpen()) return openFailure(errno);
    if (::fstat(opened.fd(), &st) != 0) return eDataFileRead::failed;
    if (const eDataFileRead kind = classify(st, maxBytes); kind != eDataFileRead::ok) return kind;
    file = std::move(opened);
    return eDataFileRead::ok;
}

eDataFileRead readDataFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
    contents.clear();
    cDataFileHandle file;
    if (const eDataFileRead opened = openDataFile(path, maxBytes, file); opened != eDataFileRead::ok) return opened;
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return eDataFileRead::failed;

    // One byte more than the cap shows a file that grew past it meanwhile.
    std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == data.size()) {
            if (data.size() > maxBytes) return eDataFileRead::tooLarge;
            data.resize(std::min(data.size() * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(file.fd(), data.data() + done, data.size() - done);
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
