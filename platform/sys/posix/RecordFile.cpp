// The record file on POSIX: open(O_CREAT | O_EXCL), write() retried after a
// signal or a partial write, fsync().
#include "platform/sys/RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/UniqueFd.h"

namespace tarvex {

namespace {

class PosixRecordFile final : public RecordFile {
  public:
    explicit PosixRecordFile(UniqueFd fd) : fd_(std::move(fd)) {}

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
    return std::make_unique<PosixRecordFile>(UniqueFd(fd));
}

bool IsAlreadyExistsError(int error) noexcept {
    return error == EEXIST;
}

}  // namespace tarvex
