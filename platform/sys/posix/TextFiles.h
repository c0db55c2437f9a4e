// The short text files of sysfs and procfs, read with read(2). A port listing
// reads dozens of them (each terminal's dev and type, the console's, the
// driver table); a standard stream for each would build a locale and a buffer
// every time, and keep the library's stream code in the panel's memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kTextFileLimit = 1 << 20;

// The file's bytes, at most `limit` of them; nothing when it cannot be
// opened or read (a folder, a missing file, an attribute that refuses).
[[nodiscard]] std::optional<std::string> ReadTextFile(const std::string& path,
                                                      std::size_t limit = kTextFileLimit);

// The file's first line without its end; nothing when the file cannot be
// read or is empty.
[[nodiscard]] std::optional<std::string> ReadFirstLine(const std::string& path);

// The words of a text: the runs of characters between blanks (spaces, tabs
// and line ends). They point into the text, so a string about to end (the
// value_or of a line just read) is refused.
[[nodiscard]] std::vector<std::string_view> WordsOf(std::string_view text);
std::vector<std::string_view> WordsOf(std::string&& text) = delete;

}  // namespace tarvex
