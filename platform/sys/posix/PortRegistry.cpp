#include "platform/sys/PortRegistry.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

std::string Join(const std::string& folder, std::string_view name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

// Entries of a folder, without "." and "..". Nothing when it cannot be read.
std::optional<std::vector<std::string>> FolderEntries(const std::string& folder) {
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

// "<major>:<minor>" from a sysfs dev attribute.
std::optional<dev_t> TerminalDevice(const PortSources& sources, const std::string& name) {
    const auto line = ReadFirstLine(Join(Join(sources.sysClassTty, name), "dev"));
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    std::istringstream in(line.value_or(""));
    if (!(in >> major >> colon >> minor) || colon != ':') {
        return std::nullopt;
    }
    return makedev(major, minor);
}

bool IsPhantom(const PortSources& sources, const std::string& name) {
    const auto type = ReadFirstLine(Join(Join(sources.sysClassTty, name), "type"));
    return type.has_value() && *type == "0";
}

bool HasDevice(const PortSources& sources, const std::string& name) {
    struct stat info {};
    return ::lstat(Join(Join(sources.sysClassTty, name), "device").c_str(), &info) == 0;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

bool IsSafePortName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxPortNameLength && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> DevicePathForPort(std::string_view name, const PortSources& sources) {
    if (!IsSafePortName(name)) {
        return std::nullopt;
    }
    std::string devPath = Join(sources.devFolder, name);
    if (Exists(devPath)) {
        return devPath;
    }
    if (sources.virtualFolder.empty()) {
        return std::nullopt;
    }
    return Join(sources.virtualFolder, name);
}

std::vector<dev_t> SystemConsoleDevices(const PortSources& sources) {
    // The console and current-terminal aliases and the foreground virtual
    // terminal are consoles whatever sysfs says.
    std::vector<dev_t> devices = {makedev(5, 1), makedev(5, 0), makedev(4, 0)};
    const auto active = ReadFirstLine(Join(Join(sources.sysClassTty, "console"), "active"));
    std::istringstream names(active.value_or(""));
    std::string name;
    while (names >> name) {
        if (const auto device = TerminalDevice(sources, name)) {
            devices.push_back(*device);
        }
        if (name == "tty0") {
            const auto vt = ReadFirstLine(Join(Join(sources.sysClassTty, "tty0"), "active"));
            if (vt && IsSafePortName(*vt)) {
                if (const auto device = TerminalDevice(sources, *vt)) {
                    devices.push_back(*device);
                }
            }
        }
    }
    return devices;
}

bool IsSystemConsoleDevice(dev_t device, const PortSources& sources) {
    const auto consoles = SystemConsoleDevices(sources);
    return std::find(consoles.begin(), consoles.end(), device) != consoles.end();
}

std::vector<std::string> ListRealPorts(const PortSources& sources) {
    std::vector<std::string> ports;
    const auto entries = FolderEntries(sources.sysClassTty);
    if (!entries) {
        return ports;
    }
    const auto consoles = SystemConsoleDevices(sources);
    for (const std::string& name : *entries) {
        if (!IsSafePortName(name) || !HasDevice(sources, name) || IsPhantom(sources, name) ||
            !Exists(Join(sources.devFolder, name))) {
            continue;
        }
        const auto device = TerminalDevice(sources, name);
        if (!device || std::find(consoles.begin(), consoles.end(), *device) != consoles.end()) {
            continue;
        }
        ports.push_back(name);
    }
    return ports;
}

std::vector<std::string> ListVirtualPorts(const PortSources& sources) {
    std::vector<std::string> ports;
    if (sources.virtualFolder.empty()) {
        return ports;
    }
    const auto entries = FolderEntries(sources.virtualFolder);
    if (!entries) {
        return ports;
    }
    const auto consoles = SystemConsoleDevices(sources);
    for (const std::string& name : *entries) {
        if (!IsSafePortName(name) || Exists(Join(sources.devFolder, name))) {
            continue;
        }
        const std::string path = Join(sources.virtualFolder, name);
        struct stat link {};
        struct stat target {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode) ||
            ::stat(path.c_str(), &target) != 0 || !S_ISCHR(target.st_mode) ||
            std::find(consoles.begin(), consoles.end(), target.st_rdev) != consoles.end()) {
            continue;
        }
        ports.push_back(name);
    }
    return ports;
}

bool PortRegistry::Open(const PortSources& sources) {
    Close();
    const bool haveRegistry = FolderEntries(sources.sysClassTty).has_value();
    const bool haveVirtual =
        !sources.virtualFolder.empty() && FolderEntries(sources.virtualFolder).has_value();
    if (!haveRegistry && !haveVirtual) {
        return false;
    }
    names_ = ListRealPorts(sources);
    for (std::string& name : ListVirtualPorts(sources)) {
        names_.push_back(std::move(name));
    }
    open_ = true;
    return true;
}

PortRegistry::EnumStatus PortRegistry::Enum(std::size_t index, std::string& name) const {
    if (!open_ || index >= names_.size()) {
        return EnumStatus::NoMoreItems;
    }
    name = names_[index];
    return EnumStatus::Ok;
}

void PortRegistry::Close() noexcept {
    open_ = false;
    names_.clear();
}
