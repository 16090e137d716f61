#pragma once

#include <fstream>
#include <string>

// The process-wide log object. It only keeps its file name: nothing opens
// the stream or writes to it.
class cLog {
public:
    static cLog* instance();

    void setFileName(const std::string& name) { fileName_ = name; }
    const std::string& fileName() const { return fileName_; }
    const std::string& header() const { return header_; }

private:
    cLog();
    std::string fileName_;
    std::ofstream stream_;
    std::string header_;
};
