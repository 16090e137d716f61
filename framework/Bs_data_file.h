#pragma once

#include <cstddef>
#include <string>

// Reading the program's data files (settings, tables, texts, catalogues)
// whole and within bounds. Only a regular file is opened: a named pipe would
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
