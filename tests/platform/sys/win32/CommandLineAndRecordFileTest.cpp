// Under Wine: the command line split from its UTF-16 text, so that a name
// outside the ANSI code page arrives whole; a record file that would be a
// device (NUL, COM4) is refused before a byte is written, and one whose name
// is not ASCII is made.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/CommandLineArguments.h"
#include "platform/sys/RecordFile.h"

namespace tarvex {
namespace {

TEST(CommandLineWin32, ArgumentsArriveAsUtf8WhateverTheCodePage) {
    const struct {
        const wchar_t* line;
        std::vector<std::string> arguments;
    } cases[] = {
        {L"tarvex.exe --record C:\\Users\\Zo\u00EB\\run.csv",
         {"tarvex.exe", "--record", "C:\\Users\\Zo\xC3\xAB\\run.csv"}},
        {L"\"C:\\Program Files\\Tarvex\\tarvex.exe\" --record \"D:\\L\u00E4ufe\\run 1.csv\"",
         {"C:\\Program Files\\Tarvex\\tarvex.exe", "--record", "D:\\L\xC3\xA4ufe\\run 1.csv"}},
        {L"tarvex.exe --record \u65E5\u672C\\\U0001F600.csv",
         {"tarvex.exe", "--record", "\xE6\x97\xA5\xE6\x9C\xAC\\\xF0\x9F\x98\x80.csv"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArgumentsOfCommandLine(c.line), c.arguments);
    }
    EXPECT_FALSE(CommandLineArguments(0, nullptr).empty()) << "the program's own command line";
}

TEST(RecordFileWin32, ADeviceIsRefusedAsATakenName) {
    for (const char* device : {"NUL", "nul.csv"}) {
        int error = 0;
        EXPECT_EQ(CreateRecordFile(device, &error), nullptr) << device;
        EXPECT_TRUE(IsAlreadyExistsError(error)) << device << ": error " << error;
    }
    int error = 0;
    EXPECT_EQ(CreateRecordFile("COM4", &error), nullptr) << "a COM port is no record";
}

TEST(RecordFileWin32, ANameOutsideTheCodePageIsMade) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tarvex-record-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path name = folder / std::filesystem::path(L"Zo\u00EB.csv");
    int error = 0;
    {
        std::unique_ptr<RecordFile> file =
            CreateRecordFile((folder.string() + "\\Zo\xC3\xAB.csv"), &error);
        ASSERT_NE(file, nullptr) << "error " << error;
        EXPECT_TRUE(file->Append("head\n", 5, &error));
        EXPECT_EQ(file->Place(), FilePlace::UnderItsName);
    }
    EXPECT_TRUE(std::filesystem::exists(name));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvex
