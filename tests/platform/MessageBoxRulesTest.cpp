#include <gtest/gtest.h>

#include "platform/ui/MessageBoxRules.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

struct PlanCase {
    const char* name;
    UINT type;
    std::vector<int> buttons;
    std::size_t defaultButton;
    std::optional<int> escape;
    MessageBoxIcon icon;
};

TEST(MessageBoxPlan, ButtonsDefaultEscapeAndIconFollowTheType) {
    const PlanCase cases[] = {
        {"ok", MB_OK, {IDOK}, 0, IDOK, MessageBoxIcon::None},
        {"ok cancel",
         MB_OKCANCEL | MB_ICONINFORMATION,
         {IDOK, IDCANCEL},
         0,
         IDCANCEL,
         MessageBoxIcon::Information},
        {"yes no, No the default",
         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2,
         {IDYES, IDNO},
         1,
         std::nullopt,
         MessageBoxIcon::Warning},
        {"yes no question",
         MB_YESNO | MB_ICONQUESTION,
         {IDYES, IDNO},
         0,
         std::nullopt,
         MessageBoxIcon::Question},
        {"yes no cancel, third",
         MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONERROR,
         {IDYES, IDNO, IDCANCEL},
         2,
         IDCANCEL,
         MessageBoxIcon::Error},
        {"abort retry ignore",
         MB_ABORTRETRYIGNORE,
         {IDABORT, IDRETRY, IDIGNORE},
         0,
         std::nullopt,
         MessageBoxIcon::None},
        {"retry cancel",
         MB_RETRYCANCEL | MB_DEFBUTTON2,
         {IDRETRY, IDCANCEL},
         1,
         IDCANCEL,
         MessageBoxIcon::None},
        {"default past the last button",
         MB_YESNO | MB_DEFBUTTON3,
         {IDYES, IDNO},
         0,
         std::nullopt,
         MessageBoxIcon::None},
        {"unknown button set", 0x0000000E, {IDOK}, 0, IDOK, MessageBoxIcon::None},
    };
    for (const PlanCase& c : cases) {
        const MessageBoxPlan plan = PlanMessageBox(c.type);
        std::vector<int> ids;
        for (const MessageBoxButton& b : plan.buttons) {
            ids.push_back(b.id);
        }
        EXPECT_EQ(ids, c.buttons) << c.name;
        EXPECT_EQ(plan.defaultButton, c.defaultButton) << c.name;
        EXPECT_EQ(plan.escapeResult, c.escape) << c.name;
        EXPECT_EQ(plan.icon, c.icon) << c.name;
    }
}

TEST(MessageBoxPlan, ButtonTextsCarryTheirMnemonics) {
    const MessageBoxPlan plan = PlanMessageBox(MB_YESNOCANCEL);
    ASSERT_EQ(plan.buttons.size(), 3U);
    EXPECT_EQ(plan.buttons[0].text, "&Yes");
    EXPECT_EQ(plan.buttons[1].text, "&No");
    EXPECT_EQ(plan.buttons[2].text, "Cancel");
}

}  // namespace
}  // namespace tarvex::platform
