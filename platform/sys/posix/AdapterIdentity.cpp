// The identity of a port's adapter on Linux: the USB device above the tty in
// sysfs (<sysClassTty>/<name>/device leads into the USB interface; the USB
// device is the nearest folder above it with idVendor and idProduct).
#include "platform/sys/AdapterIdentity.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/sys/Trace.h"
#include "platform/sys/posix/TextFiles.h"

namespace tarvex {

namespace {

// A USB device sits a few folders above its tty: the interface, then the
// device (the usb-serial drivers put one more folder between them).
constexpr int kMostFoldersUp = 4;

std::optional<std::string> ReadAttribute(const std::string& folder, const char* name) {
    return ReadFirstLine(folder + "/" + name);
}

std::optional<std::string> RealPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

std::string Parent(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

}  // namespace

std::optional<std::string> IdentifyAdapter(const std::string& name, const PortSources& sources) {
    // Only a name of the dev folder leads to a device of the machine; every
    // other name is a virtual port, which proves nothing.
    if (!IsSafePortName(name) || !IsDevFolderName(name, sources)) {
        trace::Say("adapter", name, ": none, a virtual port proves no identity");
        return std::nullopt;
    }
    std::optional<std::string> folder = RealPath(sources.sysClassTty + "/" + name + "/device");
    for (int up = 0; folder && *folder != "/" && up <= kMostFoldersUp; ++up) {
        const std::optional<std::string> vendor = ReadAttribute(*folder, "idVendor");
        const std::optional<std::string> product = ReadAttribute(*folder, "idProduct");
        if (vendor && product) {
            const std::optional<std::string> serial = ReadAttribute(*folder, "serial");
            const auto identity =
                serial ? IdentityFromUsbAttributes(*vendor, *product, *serial) : std::nullopt;
            trace::Say("adapter", name, ": USB ", *vendor, ":", *product, ", identity ",
                       identity.value_or("none (no usable serial number)"));
            return identity;
        }
        folder = Parent(*folder);
    }
    trace::Say("adapter", name, ": none, no USB device above it");
    return std::nullopt;
}

}  // namespace tarvex
