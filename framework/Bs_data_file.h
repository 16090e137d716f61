#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Reading the program's data files (settings, tables, texts, catalogues) and
// the files a user picks (vehicle data files, recordings, firmware files,
// pictures) within bounds. Only a regular file is opened: a named pipe would
// block the window thread for good, and a device might never end. A file
// larger than the reader's cap is not read at all, so a huge file costs
// neither time nor memory.
enum class eDataFileRead {
    ok,           // contents hold the whole file
    missing,      // nothing of that name (or a folder on the way is missing)
    directory,    // a folder of that name
    notRegular,   // a pipe, socket or device
    tooLarge,     // more than the cap
    failed,       // it exists but cannot be read (permissions, I/O error)
};

// Reads the file at path into contents when it is a regular file of at most
// maxBytes; contents is empty for every other result.
eDataFileRead readDataFile(const std::string& path, std::size_t maxBytes, std::string& contents);

// An open file descriptor, closed with this object.
class cDataFileHandle {
public:
    cDataFileHandle() = default;
    explicit cDataFileHandle(int fd) : fd_(fd) {}
    ~cDataFileHandle() { reset(); }
    cDataFileHandle(cDataFileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    cDataFileHandle& operator=(cDataFileHandle&& other) noexcept;
    cDataFileHandle(const cDataFileHandle&) = delete;
    cDataFileHandle& operator=(const cDataFileHandle&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes the descriptor held and takes fd in its place.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens the file at path for reading when it is a regular file of at most
// maxBytes, for a reader that takes it a piece at a time: looked at before
// opening (opening a device can act on it), opened without blocking, and
// checked again on the opened descriptor (the name may have been replaced
// meanwhile). On ok, file holds the descriptor; otherwise it holds none.
eDataFileRead openDataFile(const std::string& path, std::uint64_t maxBytes, cDataFileHandle& file);
