// The rules that turn what a system says of a device into an identity; the
// same on every system, so they are tested once.
#include "platform/sys/AdapterIdentity.h"

#include <algorithm>
#include <cctype>

namespace tarvex {

namespace {

bool IsHexDigits(std::string_view text, std::size_t length) {
    return text.size() == length && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string Lowercase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return out;
}

}  // namespace

std::optional<std::string> IdentityFromUsbAttributes(std::string_view vendor,
                                                     std::string_view product,
                                                     std::string_view serial) {
    vendor = TrimmedBlanks(vendor);
    product = TrimmedBlanks(product);
    serial = TrimmedBlanks(serial);
    if (!IsHexDigits(vendor, 4) || !IsHexDigits(product, 4) || serial.empty() ||
        HasControlCharacter(serial)) {
        return std::nullopt;
    }
    std::string identity = "usb:" + Lowercase(vendor) + ":" + Lowercase(product) + ":";
    identity += serial;
    return identity;
}

namespace {

// The FTDI driver's own bus names its devices VID_xxxx+PID_xxxx+<serial>;
// without a serial number it puts a made-up location there, which holds '&'.
bool IsFtdiHardwareWithSerial(std::string_view hardware) {
    const std::size_t vid = hardware.find('+');
    const std::size_t pid = vid == std::string_view::npos ? vid : hardware.find('+', vid + 1);
    return vid != std::string_view::npos && pid != std::string_view::npos &&
           pid + 1 < hardware.size() && hardware.find('&', pid + 1) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> IdentityFromInstanceId(std::string_view instanceId) {
    const std::size_t first = instanceId.find('\\');
    if (first == std::string_view::npos || first == 0) {
        return std::nullopt;
    }
    const std::size_t second = instanceId.find('\\', first + 1);
    if (second == std::string_view::npos || second == first + 1) {
        return std::nullopt;
    }
    const std::string bus = Lowercase(instanceId.substr(0, first));
    const std::string_view hardware = instanceId.substr(first + 1, second - first - 1);
    const std::string_view instance = instanceId.substr(second + 1);
    if (instance.empty() || instance.find('\\') != std::string_view::npos ||
        HasControlCharacter(instanceId)) {
        return std::nullopt;
    }
    // Only a USB device's own serial number tells one adapter from another.
    // A root-enumerated port (ROOT\PORTS\0000), a virtual pair or a network
    // port numbers its instances itself: the next one under the same name may
    // lead anywhere.
    const bool usbSerial = bus == "usb" && instance.find('&') == std::string_view::npos;
    const bool ftdiSerial = bus == "ftdibus" && IsFtdiHardwareWithSerial(hardware);
    if (!usbSerial && !ftdiSerial) {
        return std::nullopt;
    }
    // Instance IDs are case-insensitive; the same device may be reported in
    // either case.
    std::string identity = "win:";
    identity += Lowercase(instanceId);
    return identity;
}

}  // namespace tarvex
