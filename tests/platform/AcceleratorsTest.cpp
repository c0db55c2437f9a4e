#include "platform/ui/Accelerators.h"

#include <gtest/gtest.h>

namespace tarvex::platform {
namespace {

TEST(Accelerators, AKeyMatchesOnlyWithExactlyItsModifiers) {
    constexpr ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'T', 32},
        {FVIRTKEY | FCONTROL | FSHIFT, 'T', 33},
        {FVIRTKEY | FALT, '1', 34},
        {FCONTROL, 'R', 35},  // not a virtual-key entry: never matches
    };
    struct Case {
        KeyPress press;
        std::optional<WORD> command;
    };
    for (const Case& c : {
             Case{{'T', true, false, false}, 32},
             Case{{'T', true, true, false}, 33},
             Case{{'T', false, false, false}, std::nullopt},
             Case{{'T', true, false, true}, std::nullopt},
             Case{{'1', false, false, true}, 34},
             Case{{'R', true, false, false}, std::nullopt},
             Case{{'X', true, false, false}, std::nullopt},
         }) {
        EXPECT_EQ(FindAccelerator(table, c.press), c.command)
            << char(c.press.key) << " ctrl " << c.press.control << " shift " << c.press.shift
            << " alt " << c.press.alt;
    }
    EXPECT_EQ(FindAccelerator({}, KeyPress{'T', true, false, false}), std::nullopt);
}

}  // namespace
}  // namespace tarvex::platform
