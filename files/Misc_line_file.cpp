/*
 * Opens an output file that already holds its header, then appends records to it through one
 * descriptor. Both ways of creating a file set the descriptor, the name and the length written so
 * far, and write() relies on that length to take back a record that went in only partly.
 */
#include "files/Misc_line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "framework/Bs_result.h"

namespace {

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal before any byte was written is no failure; the same piece is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// A new file beside the target, so that the rename stays on one file system.
// 0666 lets the umask decide, as for any file the program creates.
int createBeside(const std::string& fileName, std::string& tempName) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = fileName + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(random() % 1000000000);
        const int fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL makes open fail on a name that is taken, and only that failure is worth another
        // name. Others, such as a missing folder, end the search at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool privateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // Not followed through a link: someone else's folder is never used.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // A folder of this user's that others can enter, say 0755, is narrowed to 0700; if that fails
    // it is refused.
    return (st.st_mode & 077) == 0 || ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

int cLineFile::create(const std::string& fileName, std::string_view header) {
    // The previous file is closed first, so it stays closed even when the new one cannot be
    // created.
    close();
    std::string tempName;
    const int fd = createBeside(fileName, tempName);
    if (fd < 0) return errSystem;
    struct stat existing {};
    if (::stat(fileName.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
    // The descriptor refers to the file, not its name, so it stays usable for later records after
    // the rename.
    if (!writeAll(fd, header) || ::rename(tempName.c_str(), fileName.c_str()) != 0) {
        ::close(fd);
        ::unlink(tempName.c_str());
        return errSystem;
    }
    fd_ = fd;
    fileName_ = fileName;
    end_ = static_cast<off_t>(header.size());
    return errOk;
}

int cLineFile::createPrivate(const std::string& folder, std::string_view prefix, std::string_view suffix,
                             std::string_view header) {
    close();
    if (!privateFolder(folder)) return errSystem;
    std::string name = folder + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
    // Replaces the XXXXXX inside `name` itself, using the suffix length to find it, so `name` then
    // holds the real file name.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return errSystem;
    if (!writeAll(fd, header)) {
        ::close(fd);
        ::unlink(name.c_str());
        return errSystem;
    }
    fd_ = fd;
    fileName_ = name;
    end_ = static_cast<off_t>(header.size());
    return errOk;
}

bool cLineFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    if (writeAll(fd_, bytes)) {
        end_ += static_cast<off_t>(bytes.size());
        return true;
    }
    // Part of the record may be in: it goes, and the next write (if any)
    // starts where it began.
    if (::ftruncate(fd_, end_) == 0) ::lseek(fd_, end_, SEEK_SET);
    return false;
}

void cLineFile::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the object closed, so a second close() or the destructor does nothing more. The file
    // name stays readable.
    fd_ = -1;
    end_ = 0;
}
