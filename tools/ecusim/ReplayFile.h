// The record file a replay reads, kept apart as the program's one use of a
// file it is given: only a regular file is opened (a FIFO would wait for a
// writer, a device such as /dev/zero never ends, a folder has no text), and
// it is read in blocks, never whole.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/posix/UniqueFd.h"

namespace tarvex {

namespace ecusim {

class ReplayFile {
  public:
    // Opens `path` for reading; nothing, with the reason in `why`, when it is
    // missing, unreadable or not a regular file.
    [[nodiscard]] static std::optional<ReplayFile> Open(const std::string& path, std::string& why);

    // Reads up to `size` bytes: 0 at the end of the file, nothing on a read
    // error (errno says which).
    [[nodiscard]] std::optional<std::size_t> Read(char* buffer, std::size_t size);

  private:
    explicit ReplayFile(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

}  // namespace ecusim

}  // namespace tarvex
