// Opening a data file for a reader that takes it a piece at a time: only a
// regular file, never waiting for a pipe's writer, and read through a
// stream to its very end.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "fifo_watchdog.h"
#include "framework/Bs_data_file.h"
#include "framework/Bs_data_file_stream.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder with a text file, a pipe, a folder and links to the
// last two.
class OpenDataFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters in place, so the pattern must be a
        // modifiable string.
        std::string pattern = (fs::temp_directory_path() / "open-data-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::ofstream(path("text"), std::ios::binary) << "line 1\nline 2\n";
        // Nobody opens this pipe for writing, so a plain blocking open for reading would hang on
        // it.
        ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
        fs::create_symlink(path("pipe"), path("link-to-pipe"));
        fs::create_directory(path("folder"));
        fs::create_directory_symlink(path("folder"), path("link-to-folder"));
    }
    void TearDown() override {
        // The error code overload keeps a failed clean-up from throwing; links are removed
        // themselves, not followed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

}  // namespace

TEST_F(OpenDataFile, OnlyARegularFileIsOpenedAndNothingWaitsForAWriter) {
    // The text is 14 bytes long, so a cap of 13 is one too few. Links are judged by what they lead
    // to.
    const struct {
        const char* name;
        std::uint64_t cap;
        eDataFileRead result;
    } cases[] = {
        {"text", 1000, eDataFileRead::ok},
        {"text", 13, eDataFileRead::tooLarge},
        {"pipe", 1000, eDataFileRead::notRegular},
        {"link-to-pipe", 1000, eDataFileRead::notRegular},
        {"folder", 1000, eDataFileRead::directory},
        {"link-to-folder", 1000, eDataFileRead::directory},
        {"missing", 1000, eDataFileRead::missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handle starts with a duplicate of descriptor 0, so a failed open must also leave it
        // closed rather than still holding the old one.
        cDataFileHandle file(::dup(0));   // something held before: it goes
        cFifoWatchdog watchdog(path("pipe"));
        EXPECT_EQ(openDataFile(path(c.name), c.cap, file), c.result);
        EXPECT_FALSE(watchdog.finish()) << "waited for a writer";
        EXPECT_EQ(file.isOpen(), c.result == eDataFileRead::ok);
    }
}

TEST_F(OpenDataFile, AStreamReadsTheWholeFileInPieces) {
    // Longer than the stream's buffer, with no line end at its end.
    std::string contents;
    // Carriage returns are included because the comparison is byte for byte: any translation of
    // line ends would show.
    for (int i = 0; contents.size() < 200 * 1024; ++i) contents += "record " + std::to_string(i) + "\r\n";
    contents += "last";
    // The temporary stream closes at the end of this statement, so all bytes are in the file
    // before it is opened for reading.
    std::ofstream(path("long"), std::ios::binary) << contents;

    cDataFileStream in;
    // The largest possible cap, so that size is no ground for refusal here.
    ASSERT_EQ(in.open(path("long"), UINT64_MAX), eDataFileRead::ok);
    const std::string read{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(read, contents);
}

TEST_F(OpenDataFile, AStreamOfAnythingButAFileReadsNothing) {
    for (const char* name : {"link-to-pipe", "link-to-folder", "missing"}) {
        SCOPED_TRACE(name);
        cDataFileStream in;
        cFifoWatchdog watchdog(path("pipe"));
        EXPECT_NE(in.open(path(name), UINT64_MAX), eDataFileRead::ok);
        std::string line;
        EXPECT_FALSE(std::getline(in, line));
        EXPECT_FALSE(watchdog.finish()) << "waited for a writer";
    }
    // A stream on which open() was never called must fail its first read in the same way.
    cDataFileStream unopened;
    std::string line;
    EXPECT_FALSE(std::getline(unopened, line));
}
