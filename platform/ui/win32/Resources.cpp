#include "platform/ui/Resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/WindowsHeaders.h"

using namespace tarvex;

namespace tarvex::platform {
namespace {

// An icon of the table; destroyed with the table at the program's end.
struct IconHandle {
    HICON icon = nullptr;
    explicit IconHandle(HICON h) noexcept : icon(h) {}
    IconHandle(const IconHandle&) = delete;
    IconHandle& operator=(const IconHandle&) = delete;
    ~IconHandle() {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
};

// A registered icon at the system's large icon size, the PNG it came from
// (none for pixels), and the other sizes made from it so far.
struct IconEntry {
    IconHandle icon;
    std::vector<BYTE> png;
    std::map<int, std::unique_ptr<IconHandle>> otherSizes;
    IconEntry(HICON h, std::vector<BYTE> source) : icon(h), png(std::move(source)) {}
};

struct IconTable {
    std::mutex mutex;
    std::map<UINT, std::unique_ptr<IconEntry>> icons;
};

IconTable& Table() {
    static IconTable table;
    return table;
}

BOOL StoreIcon(UINT id, HICON icon, std::vector<BYTE> png) {
    if (icon == nullptr) {
        return FALSE;
    }
    auto handle = std::make_unique<IconEntry>(icon, std::move(png));
    IconTable& t = Table();
    const std::lock_guard lock(t.mutex);
    // An icon handed out stays valid: a second registration of an id is refused.
    return t.icons.try_emplace(id, std::move(handle)).second ? TRUE : FALSE;
}

bool IsPng(const unsigned char* data, std::size_t size) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size > sizeof kSignature && std::equal(kSignature, kSignature + 8, data);
}

// The icon from ARGB pixels: a 32-bit colour image with its alpha, and a
// mask that the alpha makes irrelevant.
HICON IconFromArgb(int width, int height, const std::uint32_t* argb) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = width;
    header.bV5Height = -height;
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                        DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (colour == nullptr) {
        return nullptr;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::copy(argb, argb + pixels, static_cast<std::uint32_t*>(bits));
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour;
    info.hbmMask = mask;
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(colour);
    if (mask != nullptr) {
        ::DeleteObject(mask);
    }
    return icon;
}

// The call takes a writable pointer but only reads.
HICON IconFromPng(std::vector<BYTE>& png, int width, int height) {
    return ::CreateIconFromResourceEx(png.data(), static_cast<DWORD>(png.size()), TRUE, 0x00030000,
                                      width, height, LR_DEFAULTCOLOR);
}

// Another size of a registered icon: decoded again from its PNG, else the
// registered one scaled by the system.
HICON MakeOtherSize(IconEntry& entry, int size) {
    if (!entry.png.empty()) {
        return IconFromPng(entry.png, size, size);
    }
    return static_cast<HICON>(::CopyImage(entry.icon.icon, IMAGE_ICON, size, size, 0));
}

}  // namespace

// A PNG becomes an icon through the system itself: icon images may be PNG
// data, which CreateIconFromResourceEx decodes and scales to the size asked
// for (the system's large icon size). Other image formats are not taken.
BOOL RegisterIconResource(UINT id, const unsigned char* fileData, std::size_t size) {
    if (fileData == nullptr || !IsPng(fileData, size) || size > 0x7FFFFFFF) {
        return FALSE;
    }
    std::vector<BYTE> copy(fileData, fileData + size);
    HICON icon = IconFromPng(copy, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON));
    return StoreIcon(id, icon, std::move(copy));
}

BOOL RegisterIconResource(UINT id, int width, int height, const std::uint32_t* argb) {
    if (argb == nullptr || width <= 0 || height <= 0) {
        return FALSE;
    }
    return StoreIcon(id, IconFromArgb(width, height, argb), {});
}

}  // namespace tarvex::platform

HICON LoadIconResource(UINT id) {
    platform::IconTable& t = platform::Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.icons.find(id);
    return it != t.icons.end() ? it->second->icon.icon : nullptr;
}

// The small icon of a window's caption has a size of its own (SM_CXSMICON),
// which the system's large icon, scaled down as it is drawn, would only
// approximate.
// https://learn.microsoft.com/windows/win32/winmsg/wm-seticon
// https://learn.microsoft.com/windows/win32/api/winuser/nf-winuser-createiconfromresourceex
HICON LoadIconResource(UINT id, int size) {
    platform::IconTable& t = platform::Table();
    const std::lock_guard lock(t.mutex);
    const auto it = t.icons.find(id);
    if (it == t.icons.end()) {
        return nullptr;
    }
    platform::IconEntry& entry = *it->second;
    if (size <= 0 || size == ::GetSystemMetrics(SM_CXICON)) {
        return entry.icon.icon;
    }
    std::unique_ptr<platform::IconHandle>& made = entry.otherSizes[size];
    if (!made) {
        HICON icon = platform::MakeOtherSize(entry, size);
        if (icon == nullptr) {
            entry.otherSizes.erase(size);
            return entry.icon.icon;
        }
        made = std::make_unique<platform::IconHandle>(icon);
    }
    return made->icon;
}
