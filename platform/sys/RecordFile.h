// A file that a record of a run is written to: created new, appended to,
// synced to the disk, and asked whether it is still the file under its name.
// Kept apart so that the record's writer runs the same on
// POSIX and Win32, and so that tests can give it a file that fails as a full
// disk or a removed drive does.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tarvex {

// Where the file stands: still under the name it was created with, deleted
// (its rows go nowhere anyone can find), or moved away from that name
// (renamed, or another file put in its place).
enum class FilePlace { UnderItsName, Deleted, Renamed };

class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    virtual ~RecordFile() = default;

    // Appends all of `size` bytes with one system write where the system
    // takes them at once. False with the system's error number in *error
    // when the bytes could not all be written; the file is then cut back to
    // its length before the call, so that a part of a line never stays.
    [[nodiscard]] virtual bool Append(const char* data, std::size_t size, int* error) = 0;

    // Makes what was appended durable on the disk. False with *error set.
    [[nodiscard]] virtual bool Sync(int* error) = 0;

    // Whether the file is still under its name. Asked once per write period
    // on the writer's thread; it may block on a slow disk as a write may.
    [[nodiscard]] virtual FilePlace Place() = 0;
};

// Creates the file `path` for writing; an existing file (or anything else
// under that name) is never replaced or opened, and a name that opens
// something other than a file on a disk (a device) is refused before a byte
// is written. Nothing, with the system's
// error number in *error, when it cannot be created.
[[nodiscard]] std::unique_ptr<RecordFile> CreateRecordFile(const std::string& path, int* error);

// True when `error` (from CreateRecordFile) says the name is already taken.
[[nodiscard]] bool IsAlreadyExistsError(int error) noexcept;

}  // namespace tarvex
