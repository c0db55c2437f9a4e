// The record file on Win32: CreateFileW(CREATE_NEW) on the UTF-8 name made
// wide, refused unless GetFileType says it is a file on a disk (a name such
// as COM4 or NUL opens a device), WriteFile continued after a partial write,
// FlushFileBuffers.
#include "platform/sys/RecordFile.h"

#include <cstdint>

#include "platform/WindowsHeaders.h"
#include "platform/sys/win32/UniqueHandle.h"

namespace tarvex {

namespace {

std::wstring Wide(const std::string& utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), length);
    return wide;
}

class Win32RecordFile final : public RecordFile {
  public:
    explicit Win32RecordFile(UniqueHandle file) : file_(std::move(file)) {}

    bool Append(const char* data, std::size_t size, int* error) override {
        const std::uint64_t before = length_;
        while (size > 0) {
            const DWORD chunk = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
            DWORD written = 0;
            if (!::WriteFile(file_.Get(), data, chunk, &written, nullptr)) {
                *error = static_cast<int>(::GetLastError());
                return CutBack(before);
            }
            if (written == 0) {
                *error = ERROR_DISK_FULL;
                return CutBack(before);
            }
            data += written;
            size -= written;
            length_ += written;
        }
        return true;
    }

    bool Sync(int* error) override {
        if (!::FlushFileBuffers(file_.Get())) {
            *error = static_cast<int>(::GetLastError());
            return false;
        }
        return true;
    }

    // The file is open without FILE_SHARE_DELETE, so the system refuses to
    // delete or rename it while it is recorded into
    // (https://learn.microsoft.com/en-us/windows/win32/api/fileapi/nf-fileapi-createfilew).
    FilePlace Place() override { return FilePlace::UnderItsName; }

  private:
    // Best effort, as on a removed drive nothing can be cut. Always false,
    // for Append to return.
    bool CutBack(std::uint64_t length) {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(length);
        if (::SetFilePointerEx(file_.Get(), at, nullptr, FILE_BEGIN)) {
            ::SetEndOfFile(file_.Get());
        }
        length_ = length;
        return false;
    }

    UniqueHandle file_;
    std::uint64_t length_ = 0;
};

}  // namespace

std::unique_ptr<RecordFile> CreateRecordFile(const std::string& path, int* error) {
    const std::wstring wide = Wide(path);
    if (wide.empty()) {
        *error = ERROR_INVALID_NAME;
        return nullptr;
    }
    UniqueHandle file(::CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        *error = static_cast<int>(::GetLastError());
        return nullptr;
    }
    // A reserved device name (COM4, NUL, CON) is opened as that device
    // whatever the disposition. Nothing has been written yet; the name is
    // refused as a name that is taken, as an existing device is on POSIX
    // (https://learn.microsoft.com/en-us/windows/win32/api/fileapi/nf-fileapi-getfiletype).
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK) {
        *error = ERROR_FILE_EXISTS;
        return nullptr;
    }
    return std::make_unique<Win32RecordFile>(std::move(file));
}

bool IsAlreadyExistsError(int error) noexcept {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

}  // namespace tarvex
