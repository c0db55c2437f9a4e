// The machine's serial ports as a list of names, read from the kernel's
// device registry (sysfs) and from a folder of symbolic links to virtual
// ports. Kept apart from SerialPort: this only looks, it never opens a
// device.
//
// Names are bare (no slash). A name maps to its device path by one fixed
// rule (DevicePathForPort):
//   - a name that is empty, ".", "..", longer than 255 characters, holds a
//     slash or a control character, or is not valid UTF-8 maps to nothing
//     and is never listed: every listed name can be shown and typed back;
//   - a name for which <dev folder>/<name> exists, or that the kernel gives
//     to terminals (ttyUSB0, pts, ...), maps to <dev folder>/<name> only,
//     even after its device has gone;
//   - any other name maps to <virtual folder>/<name> (SIM0 -> the link SIM0
//     in the virtual folder).
// The listing follows the same rule: a virtual link whose name belongs to the
// dev folder is not listed, so every listed name maps to what was listed.
//
// Only serial lines are listed: devices of a serial or pseudo-terminal
// driver, never a console and never a terminal that a session holds as its
// controlling terminal. The virtual folder is used only while it and the
// folder holding it are private to this user (see PrivateFolder.h).
//
// On Windows the list is the data of the values of the registry key
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM (the value names are the
// drivers' device names and are not used), and a name opens as \\.\<name>.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

inline constexpr std::size_t kMaxPortNameLength = 255;

[[nodiscard]] bool IsSafePortName(std::string_view name);

#ifdef _WIN32
enum class RegistryRoot { LocalMachine, CurrentUser };

struct PortSources {
    RegistryRoot root = RegistryRoot::LocalMachine;
    std::string key = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
};

// \\.\<name> for a safe name, which opens COM1 to COM9 and COM10 and above
// alike.
[[nodiscard]] std::optional<std::string> DevicePathForPort(std::string_view name,
                                                           const PortSources& sources);

// The names listed in the key's values, in the registry's order. A value
// that is not text, or whose name or data does not fit 256 bytes, or whose
// text is not a safe port name, is left out. Nothing when the key cannot be
// opened.
[[nodiscard]] std::optional<std::vector<std::string>> ReadRegistryPorts(const PortSources& sources);
#else
struct PortSources {
    std::string sysClassTty = "/sys/class/tty";
    std::string devFolder = "/dev";
    std::string procFolder = "/proc";
    std::string virtualFolder;  // empty: no virtual ports
};
[[nodiscard]] std::optional<std::string> DevicePathForPort(std::string_view name,
                                                           const PortSources& sources);

// Device numbers of every terminal that is now a system console (the entries
// of <sysClassTty>/console/active, the virtual terminal behind tty0, and the
// console and current-terminal aliases). Such a device is never listed and
// must never be opened.
[[nodiscard]] std::vector<dev_t> SystemConsoleDevices(const PortSources& sources);
[[nodiscard]] bool IsSystemConsoleDevice(dev_t device, const PortSources& sources);

// True when `name` belongs to the dev folder: it exists there, or the kernel
// gives such names to terminals. Such a name never maps to a virtual link.
[[nodiscard]] bool IsDevFolderName(std::string_view name, const PortSources& sources);

// Real ports: entries of <sysClassTty> backed by a device, not phantom
// (a serial-core port whose type is 0 has no hardware), not a console, not
// a session's controlling terminal, with a node in the dev folder. Sorted by
// character codes.
[[nodiscard]] std::vector<std::string> ListRealPorts(const PortSources& sources);

// Virtual ports: symbolic links in the private virtual folder that lead to a
// serial line (see IsListableLine). Dangling links, links to other kinds of
// file, stale links (see IsPublisherGone), names of the dev folder, names
// beginning with '.' (the publishers' own files) and unsafe names are left
// out. Nothing when the folder is not private. Sorted by character codes.
[[nodiscard]] std::vector<std::string> ListVirtualPorts(const PortSources& sources);

// True when the node `node` (its status) may be listed and opened as a
// port: a character device of a serial or pseudo-terminal driver, not a
// system console, not a session's controlling terminal and, for a
// pseudo-terminal, one that belongs to this process's effective user:
// another local user can create one under a number a link still names.
[[nodiscard]] bool IsListableLine(const struct stat& node, const PortSources& sources);
#endif

// The list as a source that is opened, read entry by entry and closed. The
// entries are taken when it is opened: real ports first, then virtual ones,
// each group sorted (on Windows the registry's names, sorted), so that a cut after the first N
// names always keeps the same ports whatever order the folders are read in.
class PortRegistry {
  public:
    enum class EnumStatus { Ok, NoMoreItems };

    // False when neither the device registry nor the virtual folder can be
    // read: there is no source at all.
    [[nodiscard]] bool Open(const PortSources& sources);
    // The entry at `index`, or NoMoreItems past the last one.
    [[nodiscard]] EnumStatus Enum(std::size_t index, std::string& name) const;
    void Close() noexcept;
    [[nodiscard]] bool IsOpen() const noexcept { return open_; }

  private:
    bool open_ = false;
    std::vector<std::string> names_;
};

}  // namespace tarvex
