// The short system files the port listing reads: whole files, first lines and
// words, from real files in a temporary folder and from procfs.
#include "platform/sys/posix/TextFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/PtyPeer.h"

using namespace tarvex;

namespace {

TEST(TextFilesTest, TheFirstLineOfEachShapeOfFile) {
    const test::TempFolder folder;
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: the file is not made
        std::optional<std::string> firstLine;
    };
    const std::vector<Case> cases = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"one line", "188:0\n", "188:0"},
        {"no line end", "tty0", "tty0"},
        {"two lines", "ttyS0 tty0\nsecond\n", "ttyS0 tty0"},
        {"a blank line", "\n", ""},
        {"a long line", std::string(10000, 'x') + "\nrest", std::string(10000, 'x')},
    };
    for (const Case& c : cases) {
        const std::string path = folder / c.name;
        if (c.content) {
            std::ofstream(path, std::ios::binary) << *c.content;
        }
        EXPECT_EQ(ReadFirstLine(path), c.firstLine) << c.name;
    }
    EXPECT_EQ(ReadFirstLine(folder.Path()), std::nullopt) << "a folder is not a file";
}

TEST(TextFilesTest, AWholeFileComesAcrossManyReadsUpToTheLimit) {
    const test::TempFolder folder;
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += std::to_string(i) + "\n";
    }
    const std::string path = folder / "table";
    std::ofstream(path, std::ios::binary) << content;
    EXPECT_EQ(ReadTextFile(path), content);
    EXPECT_EQ(ReadTextFile(path, 100), content.substr(0, 100));
    // procfs reports a size of 0 for its files: they are read to their end.
    const std::optional<std::string> status = ReadTextFile("/proc/self/status");
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
}

TEST(TextFilesTest, WordsAreTheRunsBetweenBlanks) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> words;
    };
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {" \t\n", {}},
             {"tty0", {"tty0"}},
             {"ttyS0 tty0", {"ttyS0", "tty0"}},
             {"  serial   /dev/ttyS\t4 64-111 serial\n",
              {"serial", "/dev/ttyS", "4", "64-111", "serial"}},
         }) {
        EXPECT_EQ(WordsOf(c.text), c.words) << "'" << c.text << "'";
    }
}

}  // namespace
