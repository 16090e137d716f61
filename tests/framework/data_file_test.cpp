// Reading data files whole: only regular files, never more than the cap.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "framework/Bs_data_file.h"

namespace fs = std::filesystem;

namespace {

// Each test works in a temporary folder of its own, removed afterwards with whatever the test put
// there.
class DataFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "data-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }

    fs::path dir_;
};

// Passed as the limit to readDataFile and used to size the files on either side of it: 1000 bytes
// are accepted, 1001 refused.
constexpr std::size_t cap = 1000;

}  // namespace

TEST_F(DataFile, OnlyRegularFilesWithinTheCapAreRead) {
    write("text", "line 1\nline 2\n");
    write("empty", "");
    write("at-cap", std::string(cap, 'a'));
    write("over-cap", "");
    fs::resize_file(path("over-cap"), cap + 1);
    write("huge", "");
    // Growing the file without writing to it gives it a size of 400 MiB with hardly any disk space
    // used.
    fs::resize_file(path("huge"), std::uintmax_t{400} * 1024 * 1024);   // sparse
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    fs::create_symlink(path("text"), path("link-to-text"));
    fs::create_symlink(path("pipe"), path("link-to-pipe"));
    // A listening socket: opening it as a file is not possible at all.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = path("socket");
    // Strictly less, to leave room for the terminating zero. The copy below adds none; it comes
    // from the zero-initialised address.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding is what creates the socket's entry in the folder, so the path exists for the cases
    // below.
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A path that goes on below a regular file counts as missing, just like a name that is not
    // there.
    const struct {
        std::string path;
        eDataFileRead result;
        std::string contents;
    } cases[] = {
        {path("text"), eDataFileRead::ok, "line 1\nline 2\n"},
        {path("empty"), eDataFileRead::ok, ""},
        {path("at-cap"), eDataFileRead::ok, std::string(cap, 'a')},
        {path("over-cap"), eDataFileRead::tooLarge, ""},
        {path("huge"), eDataFileRead::tooLarge, ""},
        {path("pipe"), eDataFileRead::notRegular, ""},
        {path("socket"), eDataFileRead::notRegular, ""},
        {"/dev/null", eDataFileRead::notRegular, ""},
        {path("folder"), eDataFileRead::directory, ""},
        {path("link-to-text"), eDataFileRead::ok, "line 1\nline 2\n"},
        {path("link-to-pipe"), eDataFileRead::notRegular, ""},
        {path("missing"), eDataFileRead::missing, ""},
        {path("text/below-a-file"), eDataFileRead::missing, ""},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that a refused read is seen to clear the text instead of leaving the
        // old contents.
        std::string contents = "left over";
        EXPECT_EQ(readDataFile(c.path, cap, contents), c.result) << c.path;
        EXPECT_EQ(contents, c.contents) << c.path;
    }
    // Closes the descriptor only; the socket's entry in the folder stays until TearDown.
    close(sock);
}

// A regular file whose size the system does not know beforehand is read to
// its end, and still only up to the cap.
TEST_F(DataFile, AFileWithoutAKnownSizeIsReadToItsEndWithinTheCap) {
    std::string contents;
    // Files under /proc report a size of 0 yet have contents, so a reader that relied on the size
    // would return nothing.
    ASSERT_EQ(readDataFile("/proc/self/status", 1u << 20, contents), eDataFileRead::ok);
    EXPECT_NE(contents.find("Name:"), std::string::npos);
    // The text is longer than 10 bytes, which can only be noticed while reading. The contents from
    // the call above must be gone afterwards.
    EXPECT_EQ(readDataFile("/proc/self/status", 10, contents), eDataFileRead::tooLarge);
    EXPECT_EQ(contents, "");
}

TEST_F(DataFile, AFileWithoutReadPermissionFails) {
    // Permission bits do not stop root from reading, so the expected failure could not occur.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    write("secret", "x");
    // Deleting a file needs write permission on its folder, not on the file, so TearDown can still
    // remove it.
    chmod(path("secret").c_str(), 0);
    std::string contents;
    EXPECT_EQ(readDataFile(path("secret"), cap, contents), eDataFileRead::failed);
}
