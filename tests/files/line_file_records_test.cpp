// A line file that meets a full disk keeps whole records only: the record
// that did not fit goes entirely, and the file ends where the last whole one
// did. A file size limit stands in for the full disk.

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "capture_file_builder.h"
#include "files/Misc_line_file.h"
#include "framework/Bs_result.h"

namespace {

std::string lineFileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Files of this process cannot grow past `bytes` while it lasts; a write
// past it fails (EFBIG) instead of ending the process.
class cScopedFileSizeLimit {
public:
    explicit cScopedFileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~cScopedFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    cScopedFileSizeLimit(const cScopedFileSizeLimit&) = delete;
    cScopedFileSizeLimit& operator=(const cScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int);
};

class LineFileRecords : public ::testing::Test {
protected:
    TempCaptureFile file{"records.dat"};
};

}  // namespace

TEST_F(LineFileRecords, ARecordThatDoesNotFitLeavesNothingOfItself) {
    const std::string header = "header\r\n";             // 8 bytes
    const std::string first = "1\t2.5\t3\t\r\n";          // 10 bytes: ends at 18
    const std::string second = "4\t5.25\t6\t7\t\r\n";    // 13 bytes
    const struct {
        const char* name;
        rlim_t limit;   // where the disk is full
    } cases[] = {
        {"half of the record fits", 24},
        {"one byte of it fits", 19},
        {"none of it fits", 18},
        {"all but its line end fits", 29},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cLineFile f;
        ASSERT_EQ(f.create(file.path(), header), errOk);
        ASSERT_TRUE(f.write(first));
        bool written = true;
        {
            const cScopedFileSizeLimit full(c.limit);
            written = f.write(second);
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(lineFileContents(file.path()), header + first);
        // Room again: the next record follows the last whole one.
        ASSERT_TRUE(f.write(second));
        f.close();
        EXPECT_EQ(lineFileContents(file.path()), header + first + second);
    }
}

TEST_F(LineFileRecords, AFeedFileKeepsWholeRecordsToo) {
    cLineFile f;
    ASSERT_EQ(f.createPrivate(file.folder() + "/feed", "scope-", ".dat", "names\r\n"), errOk);
    ASSERT_TRUE(f.write("a\tb\r\n"));
    {
        const cScopedFileSizeLimit full(20);
        EXPECT_FALSE(f.write("0.5\t0.75\t0.875\r\n"));
    }
    f.close();
    EXPECT_EQ(lineFileContents(f.fileName()), "names\r\na\tb\r\n");
}
