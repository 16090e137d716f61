// The error list file, the event dump file and the recorder's numbers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/App_file_names.h"
#include "device/Dev_tarvos.h"
#include "gui/diag/core/App_diag_files.h"

namespace {

// Checks on plain data, with no window and no connection, how error codes and event records are
// picked from a device tree and how lists, records, names and progress numbers become text or
// figures. Picking and formatting are tested apart: the text tests pass literal entries or bytes,
// the others take a tree from treeAt. That helper puts the firmware both in the tree's version and
// in its softwareVer node, so the two agree.
std::unique_ptr<cDevTarvos> treeAt(unsigned firmware) {
    auto tree = std::make_unique<cDevTarvos>();
    tree->setVersion(firmware);
    *tree->controller.softwareVer.value() = firmware;
    return tree;
}

}  // namespace

TEST(ErrorListFile, HeaderThenCodeTabDescriptionWithCrLf) {
    const std::string header = "\x43\x4F\x44\x45\x3A\x09\x44\x45\x53\x43\x52\x49\x50\x54\x49\x4F\x4E\x3A\x0D\x0A";
    // An empty list gives an empty file, without even the header. Entries keep their order and
    // their duplicates, and a lone \n inside a description becomes \r\n.
    struct Case {
        std::vector<std::pair<int, std::string>> entries;
        std::string file;
    } cases[] = {
        {{}, ""},
        {{{3, "Reducer temperature too high"}, {12, "TPS sensor signal level too low"}},
         header + "3\tReducer temperature too high\r\n12\tTPS sensor signal level too low\r\n"},
        {{{200, "Unauthorized access"}, {7, "x"}, {7, "x"}}, header + "200\tUnauthorized access\r\n7\tx\r\n7\tx\r\n"},
        {{{5, "two\nlines"}}, header + "5\ttwo\r\nlines\r\n"},
        {{{5, "Ci\xc5\x9bnienie"}}, header + "5\tCi\xc5\x9bnienie\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(errorListFileText(c.entries), c.file);
}

TEST(ErrorListFile, TheCodesComeFromTheArrayOfTheFirmware) {
    auto fill = [](cDevTarvos& t, std::vector<unsigned char> events, std::vector<unsigned char> old) {
        for (std::size_t i = 0; i < events.size(); ++i) t.diagn.events.value()[i] = events[i];
        for (std::size_t i = 0; i < old.size(); ++i) t.diagn.obsEvents.value()[i] = old[i];
    };
    // From 1100000 the codes come from events, below it from obsEvents. The first 0 ends the list,
    // so the 7 behind it is left out.
    auto newer = treeAt(1100000);
    fill(*newer, {3, 12, 0, 7}, {9, 9});
    EXPECT_EQ(errorCodesOf(*newer), (std::vector<unsigned char>{3, 12}));
    auto older = treeAt(1099999);
    fill(*older, {3, 12, 0, 7}, {9, 8, 0, 1});
    EXPECT_EQ(errorCodesOf(*older), (std::vector<unsigned char>{9, 8}));
    // No end mark: the whole array and nothing beyond it.
    auto full = treeAt(1220000);
    for (int i = 0; i < 50; ++i) full->diagn.events.value()[i] = 200;
    EXPECT_EQ(errorCodesOf(*full).size(), 50u);
    auto fullOld = treeAt(10000);
    // The values run from 1 to 200, because a 0 among them would end the list early.
    for (int i = 0; i < 200; ++i) fullOld->diagn.obsEvents.value()[i] = static_cast<unsigned char>(i % 255 + 1);
    EXPECT_EQ(errorCodesOf(*fullOld).size(), 200u);
}

TEST(EventDump, OneLinePerRecordTimeThenCode) {
    std::vector<unsigned char> records(eventRecordBytes, 0);
    // A record is the code, then the time with its high byte first: 1 * 256 + 44 = 300.
    records[0] = 7;
    records[1] = 1;
    records[2] = 44;
    records[3 * 999] = 255;
    records[3 * 999 + 1] = 255;
    records[3 * 999 + 2] = 255;
    const std::string dump = eventDumpText(records);
    std::string expected = "Time Event\r\n300 7\r\n";
    for (int r = 1; r < 999; ++r) expected += "0 0\r\n";
    expected += "65535 255\r\n";
    EXPECT_EQ(dump, expected);
}

TEST(EventDump, TheRecordsOfATreeBankByBank) {
    auto tree = treeAt(1220000);
    // A bank holds 100 records of 3 bytes, so events1 ends at byte 299, events2 starts at 300 and
    // events10 ends at 9 * 300 + 299 = 2999.
    tree->diagn2.events.events1.value()[0][0] = 1;
    tree->diagn2.events.events1.value()[99][2] = 2;
    tree->diagn2.events.events2.value()[0][0] = 3;
    tree->diagn2.events.events10.value()[99][2] = 4;
    const std::vector<unsigned char> records = eventRecordsOf(*tree);
    ASSERT_EQ(records.size(), eventRecordBytes);
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(records[299], 2);
    EXPECT_EQ(records[300], 3);
    EXPECT_EQ(records[2999], 4);
}

TEST(DumpName, TheMakeMadeSafeThenTheLocalTime) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(eventDumpProposal("Corvane", t), "Corvane-2026-01-05-070809.dat");
    // Without a make the name begins with the moment, not with "-".
    EXPECT_EQ(eventDumpProposal("", t), "2026-01-05-070809.dat");
    // The leading "../" leaves nothing behind. Every other forbidden or control character becomes
    // one underscore, hence eight after the c.
    EXPECT_EQ(eventDumpProposal("../a\\b:c*?\"<>|\x01\x7f", t), "a_b_c________-2026-01-05-070809.dat");
    EXPECT_EQ(fileNameSafe("Škoda 1.9"), "Škoda 1.9");
}

TEST(Recorder, IdleFullAndTheGauges) {
    EXPECT_TRUE(recorderIdle(0, 5));
    EXPECT_TRUE(recorderIdle(1, 999));
    EXPECT_FALSE(recorderIdle(1, 998));
    EXPECT_FALSE(recorderIdle(2, 999));
    // Full needs the count 999 together with state 0 or 1; state 2 is neither idle nor full.
    EXPECT_TRUE(recorderFull(0, 999));
    EXPECT_TRUE(recorderFull(1, 999));
    EXPECT_FALSE(recorderFull(0, 5));
    EXPECT_FALSE(recorderFull(2, 999));
    EXPECT_EQ(recordingProgress(0), 0u);
    // 499 * 100 / 999 is 49.95, cut to 49; likewise 998 gives 99, which leaves 100 to 999 itself.
    EXPECT_EQ(recordingProgress(499), 49u);
    EXPECT_EQ(recordingProgress(998), 99u);
    EXPECT_EQ(recordingProgress(999), 100u);
    // A higher step means less progress: 9 gives 0, and 0 gives 90, not 100.
    for (unsigned step = 0; step <= 9; ++step) EXPECT_EQ(downloadProgress(step), 90 - 10 * static_cast<int>(step));
}
