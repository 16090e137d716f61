// The names offered for new files about the vehicle: the make where it is
// set, then the moment; never a name a shell takes for an option.

#include <gtest/gtest.h>

#include "app/core/App_file_names.h"

namespace {

constexpr const char* kMoment = "2026-01-05-070809";

}  // namespace

TEST(ProposedFileName, TheMakeWhereItIsSetThenTheMoment) {
    const struct {
        const char* name;
        const char* make;
        const char* expected;
    } cases[] = {
        {"a make", "Corvane", "Corvane-2026-01-05-070809"},
        {"no make", "", "2026-01-05-070809"},
        {"blanks only", "   ", "2026-01-05-070809"},
        {"beginning with option characters", "--help", "help-2026-01-05-070809"},
        {"beginning with a dot or a path", "../etc", "etc-2026-01-05-070809"},
        {"separators only", "./", "2026-01-05-070809"},
        {"blanks around", " Corvane  ", "Corvane-2026-01-05-070809"},
        {"unsafe characters inside", "a/b\\c:d*f?\"<>|\x01\x7f", "a_b_c_d_f_______-2026-01-05-070809"},
        {"letters beyond ASCII", "Škoda", "Škoda-2026-01-05-070809"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = proposedFileName(c.make, kMoment);
        EXPECT_EQ(name, c.expected);
        ASSERT_FALSE(name.empty());
        EXPECT_NE(name.front(), '-');
        EXPECT_NE(name.front(), '.');
    }
}
