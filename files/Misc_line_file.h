#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// An output file written a line at a time, each line handed to the file as
// soon as it is complete, so that a recording cut short by a crash or a
// power loss keeps every line written before.
class cLineFile {
public:
    cLineFile() = default;
    ~cLineFile() { close(); }
    cLineFile(const cLineFile&) = delete;
    cLineFile& operator=(const cLineFile&) = delete;

    // Creates `fileName` holding `header`, whole or not at all: the header
    // goes to a new file beside it, which then takes the name, so an existing
    // file is replaced only once the new one has its header. errOk, or
    // errSystem with an existing file untouched and nothing left behind.
    int create(const std::string& fileName, std::string_view header);
    // A new file of a fresh name in `folder`, made for this user alone: the
    // folder is created with mode 0700 when missing and refused when it is
    // not a folder of this user's. errOk or errSystem.
    int createPrivate(const std::string& folder, std::string_view prefix, std::string_view suffix,
                      std::string_view header);

    bool is_open() const { return fd_ >= 0; }
    const std::string& fileName() const { return fileName_; }
    // Appends the bytes (one record) and hands them to the file: false when
    // they did not all reach it (disk full, medium gone). A record is in the
    // file whole or not at all: after a short write the file is cut back to
    // where the record began, so a reader never meets half a line.
    bool write(std::string_view bytes);
    void close();

private:
    int fd_ = -1;
    std::string fileName_;
    // The length of the whole records (and the header) written so far.
    off_t end_ = 0;
};
