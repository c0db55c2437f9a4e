// The record file on POSIX: open(O_CREAT | O_EXCL), write() retried after a
// signal or a partial write, fsync(), and fstat() against stat() of the name
// to see whether the file was deleted or moved while it is written.
#include "platform/sys/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/posix/UniqueFd.h"

namespace tarvex {

namespace {

class PosixRecordFile final : public RecordFile {
  public:
    PosixRecordFile(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    bool Append(const char* data, std::size_t size, int* error) override {
        const std::size_t before = length_;
        while (size > 0) {
            const ssize_t written = ::write(fd_.Get(), data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                *error = errno;
                return CutBack(before);
            }
            if (written == 0) {
                *error = ENOSPC;
                return CutBack(before);
            }
            data += written;
            size -= static_cast<std::size_t>(written);
            length_ += static_cast<std::size_t>(written);
        }
        return true;
    }

    bool Sync(int* error) override {
        if (::fsync(fd_.Get()) != 0) {
            *error = errno;
            return false;
        }
        return true;
    }

    // A file whose last link is gone was deleted; a name that leads to
    // another file, or to none, was moved away. When the system cannot say
    // (a failing disk), the file counts as in place: the next write tells.
    FilePlace Place() override {
        struct stat own {};
        if (::fstat(fd_.Get(), &own) != 0) {
            return FilePlace::UnderItsName;
        }
        if (own.st_nlink == 0) {
            return FilePlace::Deleted;
        }
        struct stat named {};
        if (::stat(path_.c_str(), &named) != 0) {
            return errno == ENOENT || errno == ENOTDIR ? FilePlace::Renamed
                                                       : FilePlace::UnderItsName;
        }
        return named.st_dev == own.st_dev && named.st_ino == own.st_ino ? FilePlace::UnderItsName
                                                                        : FilePlace::Renamed;
    }

  private:
    // Best effort: on a removed drive the cut fails too, and nothing more is
    // written after a failure anyway. Always false, for Append to return.
    bool CutBack(std::size_t length) {
        int cut = 0;
        do {
            cut = ::ftruncate(fd_.Get(), static_cast<off_t>(length));
        } while (cut != 0 && errno == EINTR);
        length_ = length;
        return false;
    }

    UniqueFd fd_;
    const std::string path_;  // absolute: the check must not follow a change of folder
    std::size_t length_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> CreateRecordFile(const std::string& path, int* error) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    UniqueFd owned(fd);
    std::error_code failed;
    std::string absolute = std::filesystem::absolute(path, failed).string();
    return std::make_unique<PosixRecordFile>(std::move(owned), failed ? path : std::move(absolute));
}

bool IsAlreadyExistsError(int error) noexcept {
    return error == EEXIST;
}

}  // namespace tarvex
