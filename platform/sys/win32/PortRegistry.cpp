// The port list on Win32: the values of the serial-device map in the
// registry. Each value stands for one port; its data is the name under which
// the port opens (COM3), its name the driver's device name, which is not
// used.
#include "platform/sys/PortRegistry.h"

#include "platform/WindowsHeaders.h"

#include <algorithm>

#include "platform/sys/win32/OpenErrors.h"
#include "platform/win32/WideText.h"

namespace tarvex {

namespace {

constexpr DWORD kNameBufferSize = 256;
constexpr DWORD kDataBufferSize = 256;

class RegistryKey {
  public:
    RegistryKey(HKEY root, const std::string& path) {
        if (::RegOpenKeyExW(root, platform::Widen(path).c_str(), 0, KEY_READ, &key_) !=
            ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    ~RegistryKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }

    [[nodiscard]] HKEY Get() const noexcept { return key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }

  private:
    HKEY key_ = nullptr;
};

HKEY RootKey(RegistryRoot root) {
    return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// The text of a string value's data (UTF-16, `size` in bytes), up to its
// first zero, in UTF-8; the data need not end with one.
std::string TextOf(const wchar_t* data, DWORD size) {
    const wchar_t* end = data + size / sizeof(wchar_t);
    return platform::Narrow(
        std::wstring_view(data, static_cast<std::size_t>(std::find(data, end, L'\0') - data)));
}

}  // namespace

bool IsSafePortName(std::string_view name) {
    if (name.empty() || name.size() > kMaxPortNameLength || name == "." || name == "..") {
        return false;
    }
    // Nothing that would make \\.\<name> another path, and only characters
    // that show as themselves in the list.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code < 0x20 || code == 0x7F || c == '\\' || c == '/' || c == ':';
    });
}

std::optional<std::string> DevicePathForPort(std::string_view name, const PortSources&) {
    if (!IsSafePortName(name)) {
        return std::nullopt;
    }
    return "\\\\.\\" + std::string(name);
}

std::optional<std::vector<std::string>> ReadRegistryPorts(const PortSources& sources) {
    const RegistryKey key(RootKey(sources.root), sources.key);
    if (!key) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        // The wide form: a name in the narrow one would come in the
        // machine's ANSI code page.
        // https://learn.microsoft.com/windows/win32/api/winreg/nf-winreg-regenumvaluew
        wchar_t valueName[kNameBufferSize];
        DWORD valueNameSize = kNameBufferSize;
        wchar_t data[kDataBufferSize];
        DWORD dataSize = sizeof data;
        DWORD type = REG_NONE;
        const LSTATUS status = ::RegEnumValueW(key.Get(), index, valueName, &valueNameSize, nullptr,
                                               &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_MORE_DATA) {
            continue;  // not read whole: never listed
        }
        if (status != ERROR_SUCCESS) {
            break;
        }
        if (type != REG_SZ) {
            continue;
        }
        std::string name = TextOf(data, dataSize);
        if (IsSafePortName(name)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

bool PortRegistry::Open(const PortSources& sources) {
    Close();
    auto names = ReadRegistryPorts(sources);
    if (!names) {
        return false;
    }
    NoteListedPorts(*names);
    // Sorted before anyone takes the first N, so that the same ports are
    // kept whatever order the registry hands its values out in.
    std::sort(names->begin(), names->end());
    names_ = std::move(*names);
    open_ = true;
    return true;
}

}  // namespace tarvex
