// The names offered for new files about the vehicle: the make and model
// that are set, then the moment; never a name a shell takes for an option.

#include <gtest/gtest.h>

#include "app/core/App_file_names.h"

namespace {

constexpr const char* kMoment = "2026-01-05-070809";

}  // namespace

TEST(ProposedFileName, TheMakeAndModelThatAreSetThenTheMoment) {
    const struct {
        const char* name;
        const char* make;
        const char* model;
        const char* expected;
    } cases[] = {
        {"both set", "Corvane", "Astra 1.6", "Corvane-Astra 1.6-2026-01-05-070809"},
        {"empty make", "", "Astra", "Astra-2026-01-05-070809"},
        {"empty model", "Corvane", "", "Corvane-2026-01-05-070809"},
        {"both empty", "", "", "2026-01-05-070809"},
        {"blanks only", "   ", " ", "2026-01-05-070809"},
        {"beginning with option characters", "--help", "-rf", "help-rf-2026-01-05-070809"},
        {"beginning with a dot or a path", "../etc", ".hidden", "etc-hidden-2026-01-05-070809"},
        {"a part of separators only", "-", "./", "2026-01-05-070809"},
        {"blanks around", " Corvane  ", "Astra ", "Corvane-Astra-2026-01-05-070809"},
        {"unsafe characters inside", "a/b\\c:d", "e*f?\"<>|\x01\x7f", "a_b_c_d-e_f_______-2026-01-05-070809"},
        {"letters beyond ASCII", "Škoda", "Ōtaki", "Škoda-Ōtaki-2026-01-05-070809"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = proposedFileName({c.make, c.model}, kMoment);
        EXPECT_EQ(name, c.expected);
        ASSERT_FALSE(name.empty());
        EXPECT_NE(name.front(), '-');
        EXPECT_NE(name.front(), '.');
    }
}
