#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "framework/Bs_data_file.h"

// A file read through a std::istream a piece at a time, for readers of files
// too long to hold whole (recordings). It is opened as openDataFile opens:
// only a regular file, never blocking.
class cDataFileStream : public std::istream {
public:
    cDataFileStream();
    cDataFileStream(const cDataFileStream&) = delete;
    cDataFileStream& operator=(const cDataFileStream&) = delete;

    // ok, or why the file cannot be read; the stream then fails every read.
    eDataFileRead open(const std::string& path, std::uint64_t maxBytes);

private:
    class cBuffer : public std::streambuf {
    public:
        cDataFileHandle file;

    protected:
        int_type underflow() override;

    private:
        std::array<char, 64 * 1024> data_{};
    };

    cBuffer buffer_;
};
