// Texts between the program (UTF-8) and the system's wide calls (UTF-16):
// what the system says in French, Russian or Chinese arrives as the same
// letters, and the same error gives the same text every time (the status
// line is redrawn only when its text changes).
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include <string>

#include "platform/sys/SystemError.h"
#include "platform/win32/WideText.h"

using namespace tarvex;

namespace {

struct TextCase {
    const char* utf8;
    const wchar_t* utf16;
};

TEST(WideTextTest, EachTextCrossesBothWaysUnchanged) {
    const TextCase cases[] = {
        {"", L""},
        {"COM12", L"COM12"},
        {"Acc\xC3\xA8s refus\xC3\xA9", L"Acc\u00E8s refus\u00E9"},
        {"\xD0\x9E\xD1\x82\xD0\xBA\xD0\xB0\xD0\xB7\xD0\xB0\xD0\xBD\xD0\xBE",
         L"\u041E\u0442\u043A\u0430\u0437\u0430\u043D\u043E"},
        {"\xE6\x8B\x92\xE7\xBB\x9D\xE8\xAE\xBF\xE9\x97\xAE", L"\u62D2\u7EDD\u8BBF\u95EE"},
        {"5 \xC2\xB0"
         "C",
         L"5 \u00B0C"},
        {"\xF0\x9F\x94\x8C", L"\xD83D\xDD0C"},  // outside the basic plane: a surrogate pair
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(platform::Widen(c.utf8), std::wstring(c.utf16)) << c.utf8;
        EXPECT_EQ(platform::Narrow(c.utf16), std::string(c.utf8)) << c.utf8;
    }
}

TEST(WideTextTest, ASystemErrorReadsTheSameEveryTimeWithoutItsEnding) {
    for (const DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND},
                             DWORD{ERROR_SHARING_VIOLATION}}) {
        const std::string first = SystemErrorText(static_cast<int>(code));
        ASSERT_FALSE(first.empty()) << code;
        EXPECT_EQ(SystemErrorText(static_cast<int>(code)), first) << code;
        EXPECT_NE(first.back(), '.') << first;
        EXPECT_EQ(first.find_first_of("\r\n"), std::string::npos) << first;
    }
    EXPECT_EQ(SystemErrorText(0x7FFFABCD), "error " + std::to_string(0x7FFFABCD))
        << "a code the system has no text for";
}

}  // namespace
