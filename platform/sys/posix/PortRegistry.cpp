#include "platform/sys/PortRegistry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "platform/sys/Trace.h"
#include "platform/sys/posix/PrivateFolder.h"
#include "platform/sys/posix/TerminalDevices.h"
#include "platform/sys/posix/TextFiles.h"
#include "platform/sys/posix/VirtualPorts.h"

namespace tarvex {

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

std::vector<std::string> ReadEntries(DIR* dir) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

// Entries of a folder, without "." and "..". Nothing when it cannot be read.
std::optional<std::vector<std::string>> FolderEntries(const std::string& folder) {
    DirPtr dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    return ReadEntries(dir.get());
}

// Entries of the virtual folder, read through the descriptor that passed the
// privacy check. Nothing when the folder is not private or not there.
std::optional<std::vector<std::string>> PrivateFolderEntries(const UniqueFd& folder) {
    if (!folder) {
        return std::nullopt;
    }
    const int copy = ::fcntl(folder.Get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return std::nullopt;
    }
    DirPtr dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return std::nullopt;
    }
    return ReadEntries(dir.get());
}

// A UTF-8 sequence that a display can show: well formed, no overlong
// forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const char32_t smallest = length == 2 ? 0x80 : (length == 3 ? 0x800 : 0x10000);
        if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool Contains(const std::vector<dev_t>& devices, dev_t device) {
    return std::find(devices.begin(), devices.end(), device) != devices.end();
}

// The rules for a line, with the tables they read taken once per listing:
// the sessions' controlling terminals only when a candidate gets that far
// (the process table can be long).
class LineRules {
  public:
    explicit LineRules(const PortSources& sources)
        : sources_(sources),
          drivers_(ReadTerminalDrivers(sources.procFolder)),
          consoles_(SystemConsoleDevices(sources)) {}

    [[nodiscard]] bool Allow(const struct stat& node) {
        if (!S_ISCHR(node.st_mode) || !IsSerialLineDevice(node.st_rdev, drivers_) ||
            Contains(consoles_, node.st_rdev) ||
            (IsPseudoTerminalDevice(node.st_rdev, drivers_) && node.st_uid != ::geteuid())) {
            return false;
        }
        return !IsSessionTerminal(node.st_rdev);
    }
    [[nodiscard]] bool IsSessionTerminal(dev_t device) {
        if (!sessions_) {
            sessions_ = ControllingTerminals(sources_.procFolder);
        }
        return Contains(*sessions_, device);
    }
    [[nodiscard]] bool IsConsole(dev_t device) const { return Contains(consoles_, device); }
    [[nodiscard]] const std::vector<TerminalDriver>& Drivers() const { return drivers_; }

  private:
    const PortSources& sources_;
    std::vector<TerminalDriver> drivers_;
    std::vector<dev_t> consoles_;
    std::optional<std::vector<dev_t>> sessions_;
};

void SortByCharacterCodes(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return a.compare(b) < 0; });
}

// "<major>:<minor>" from a sysfs dev attribute.
std::optional<dev_t> TerminalDevice(const PortSources& sources, const std::string& name) {
    const std::string line =
        ReadFirstLine(Join(Join(sources.sysClassTty, name), "dev")).value_or("");
    const std::vector<std::string_view> words = WordsOf(line);
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string_view text = words.front();
    const char* const end = text.data() + text.size();
    unsigned major = 0;
    unsigned minor = 0;
    const auto [colon, majorError] = std::from_chars(text.data(), end, major);
    if (majorError != std::errc() || colon == end || *colon != ':') {
        return std::nullopt;
    }
    const auto [rest, minorError] = std::from_chars(colon + 1, end, minor);
    if (minorError != std::errc() || rest != end) {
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
           name.find('/') == std::string_view::npos && !HasControlCharacter(name) &&
           IsValidUtf8(name);
}

bool IsDevFolderName(std::string_view name, const PortSources& sources) {
    return Exists(Join(sources.devFolder, name)) ||
           IsKernelTerminalName(name, ReadTerminalDrivers(sources.procFolder));
}

std::optional<std::string> DevicePathForPort(std::string_view name, const PortSources& sources) {
    if (!IsSafePortName(name)) {
        return std::nullopt;
    }
    std::string devPath = Join(sources.devFolder, name);
    if (IsDevFolderName(name, sources)) {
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
    const std::string active =
        ReadFirstLine(Join(Join(sources.sysClassTty, "console"), "active")).value_or("");
    for (const std::string_view word : WordsOf(active)) {
        const std::string name(word);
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
    return Contains(SystemConsoleDevices(sources), device);
}

bool IsListableLine(const struct stat& node, const PortSources& sources) {
    return LineRules(sources).Allow(node);
}

namespace {

std::vector<std::string> ListRealPortsBy(const PortSources& sources, LineRules& rules) {
    std::vector<std::string> ports;
    const auto entries = FolderEntries(sources.sysClassTty);
    if (!entries) {
        return ports;
    }
    for (const std::string& name : *entries) {
        // Without a device behind it the name is no line at all (a virtual
        // terminal): left out without a word.
        if (!IsSafePortName(name) || !HasDevice(sources, name)) {
            continue;
        }
        if (IsPhantom(sources, name) || !Exists(Join(sources.devFolder, name))) {
            trace::Say("ports", name, " not listed: no line behind it (type 0) or no node in ",
                       sources.devFolder);
            continue;
        }
        const auto device = TerminalDevice(sources, name);
        if (!device || rules.IsConsole(*device) || rules.IsSessionTerminal(*device)) {
            trace::Say("ports", name, " not listed: no device number, a console or a session's");
            continue;
        }
        ports.push_back(name);
    }
    SortByCharacterCodes(ports);
    return ports;
}

std::vector<std::string> ListVirtualPortsBy(const PortSources& sources, LineRules& rules) {
    std::vector<std::string> ports;
    if (sources.virtualFolder.empty()) {
        return ports;
    }
    const UniqueFd folder = OpenPrivateFolder(sources.virtualFolder);
    const auto entries = PrivateFolderEntries(folder);
    if (!entries) {
        trace::Say("ports", "no virtual ports: cannot read ", sources.virtualFolder);
        return ports;
    }
    for (const std::string& name : *entries) {
        if (!IsSafePortName(name) || name.front() == '.' || Exists(Join(sources.devFolder, name)) ||
            IsKernelTerminalName(name, rules.Drivers())) {
            trace::Say("ports", "virtual ", name, " not listed: hidden, unsafe or a system name");
            continue;
        }
        struct stat link {};
        struct stat target {};
        if (::fstatat(folder.Get(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode) || ::fstatat(folder.Get(), name.c_str(), &target, 0) != 0 ||
            !rules.Allow(target) || IsPublisherGone(folder.Get(), name)) {
            trace::Say("ports", "virtual ", name,
                       " not listed: no link, leads nowhere allowed, or its publisher is gone");
            continue;
        }
        ports.push_back(name);
    }
    SortByCharacterCodes(ports);
    return ports;
}

}  // namespace

std::vector<std::string> ListRealPorts(const PortSources& sources) {
    LineRules rules(sources);
    return ListRealPortsBy(sources, rules);
}

std::vector<std::string> ListVirtualPorts(const PortSources& sources) {
    LineRules rules(sources);
    return ListVirtualPortsBy(sources, rules);
}

bool PortRegistry::Open(const PortSources& sources) {
    Close();
    const bool haveRegistry = FolderEntries(sources.sysClassTty).has_value();
    const bool haveVirtual =
        !sources.virtualFolder.empty() && OpenPrivateFolder(sources.virtualFolder).Valid();
    if (!haveRegistry && !haveVirtual) {
        trace::Say("ports", "no list: cannot read ", sources.sysClassTty, " nor ",
                   sources.virtualFolder);
        return false;
    }
    // One set of rules for both sources: the sessions' terminals are looked
    // up at most once for the whole list.
    LineRules rules(sources);
    names_ = ListRealPortsBy(sources, rules);
    for (std::string& name : ListVirtualPortsBy(sources, rules)) {
        names_.push_back(std::move(name));
    }
    open_ = true;
    return true;
}

}  // namespace tarvex
