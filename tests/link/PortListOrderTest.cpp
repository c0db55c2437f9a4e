#include "link/PortListOrder.h"

#include <gtest/gtest.h>

using namespace tarvex;

namespace {

using Names = std::vector<std::string>;

TEST(PortListOrder, SortsByCharacterCodes) {
    struct Case {
        Names in;
        Names sorted;
    };
    const Case cases[] = {
        {{"COM3", "COM1"}, {"COM1", "COM3"}},
        {{"COM2", "COM10"}, {"COM10", "COM2"}},
        {{"ttyUSB2", "ttyUSB10", "ttyACM0", "SIM0"}, {"SIM0", "ttyACM0", "ttyUSB10", "ttyUSB2"}},
        // No case folding: upper case sorts before lower case.
        {{"sim", "SIM", "Sim"}, {"SIM", "Sim", "sim"}},
        // Bytes above 0x7F compare as unsigned and sort last.
        {{"\xC3\xA9t", "zed", "abc"}, {"abc", "zed", "\xC3\xA9t"}},
        {{}, {}},
        {{"only"}, {"only"}},
    };
    for (const Case& c : cases) {
        Names names = c.in;
        SortPortNames(names);
        EXPECT_EQ(names, c.sorted);
    }
}

TEST(PortListOrder, FindsThePreviousChoiceExactly) {
    const Names names = {"COM1", "COM10", "COM2"};
    EXPECT_EQ(FindPortName(names, "COM10"), std::optional<std::size_t>(1));
    EXPECT_EQ(FindPortName(names, "COM2"), std::optional<std::size_t>(2));
    EXPECT_EQ(FindPortName(names, "COM"), std::nullopt);
    EXPECT_EQ(FindPortName(names, "com1"), std::nullopt);
    EXPECT_EQ(FindPortName(names, ""), std::nullopt);
    EXPECT_EQ(FindPortName({}, "COM1"), std::nullopt);
}

}  // namespace
