#include "platform/sys/posix/TerminalDevices.h"

#include <dirent.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>

namespace tarvex {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "64" or "64-111".
bool ParseMinorRange(const std::string& text, unsigned& first, unsigned& last) {
    const auto dash = text.find('-');
    const std::string low = text.substr(0, dash);
    const std::string high = dash == std::string::npos ? low : text.substr(dash + 1);
    if (!IsNumber(low) || !IsNumber(high) || low.size() > 9 || high.size() > 9) {
        return false;
    }
    first = static_cast<unsigned>(std::stoul(low));
    last = static_cast<unsigned>(std::stoul(high));
    return first <= last;
}

}  // namespace

std::vector<TerminalDriver> ParseTerminalDrivers(std::string_view text) {
    std::vector<TerminalDriver> drivers;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        TerminalDriver driver;
        std::string major;
        std::string minors;
        if (!(fields >> driver.name >> driver.prefix >> major >> minors >> driver.type) ||
            !IsNumber(major) || major.size() > 9 ||
            !ParseMinorRange(minors, driver.minorFirst, driver.minorLast)) {
            continue;
        }
        driver.major = static_cast<unsigned>(std::stoul(major));
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

std::vector<TerminalDriver> ReadTerminalDrivers(const std::string& procFolder) {
    return ParseTerminalDrivers(ReadWholeFile(procFolder + "/tty/drivers"));
}

namespace {

bool HasDriverOfType(dev_t device, const std::vector<TerminalDriver>& drivers,
                     std::initializer_list<std::string_view> types) {
    const unsigned deviceMajor = major(device);
    const unsigned deviceMinor = minor(device);
    return std::any_of(drivers.begin(), drivers.end(), [&](const TerminalDriver& d) {
        return std::find(types.begin(), types.end(), d.type) != types.end() &&
               d.major == deviceMajor && deviceMinor >= d.minorFirst &&
               deviceMinor <= d.minorLast;
    });
}

}  // namespace

bool IsSerialLineDevice(dev_t device, const std::vector<TerminalDriver>& drivers) {
    return HasDriverOfType(device, drivers, {"serial", "pty:slave"});
}

bool IsPseudoTerminalDevice(dev_t device, const std::vector<TerminalDriver>& drivers) {
    return HasDriverOfType(device, drivers, {"pty:slave"});
}

bool IsKernelTerminalName(std::string_view name, const std::vector<TerminalDriver>& drivers) {
    if (name.substr(0, 3) == "tty") {
        return true;
    }
    constexpr std::string_view kDev = "/dev/";
    return std::any_of(drivers.begin(), drivers.end(), [&](const TerminalDriver& d) {
        const std::string_view prefix(d.prefix);
        if (prefix.substr(0, kDev.size()) != kDev) {
            return false;
        }
        const std::string_view base = prefix.substr(kDev.size());
        return !base.empty() && base.find('/') == std::string_view::npos &&
               name.substr(0, base.size()) == base;
    });
}

dev_t ControllingTerminalOfStatLine(std::string_view line) {
    // "pid (comm) state ppid pgrp session tty_nr ...": the command may hold
    // spaces and parentheses, so the fields are counted from the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string_view::npos) {
        return 0;
    }
    std::istringstream fields{std::string(line.substr(close + 1))};
    std::string state;
    long long ppid = 0;
    long long pgrp = 0;
    long long session = 0;
    long long tty = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> tty) || tty <= 0) {
        return 0;
    }
    // The kernel encodes the number as glibc's 32-bit dev_t layout does.
    return static_cast<dev_t>(static_cast<unsigned long long>(tty));
}

std::vector<dev_t> ControllingTerminals(const std::string& procFolder) {
    std::vector<dev_t> terminals;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(procFolder.c_str()));
    if (!dir) {
        return terminals;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        std::ifstream stat(procFolder + "/" + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;  // the process has ended meanwhile
        }
        const dev_t tty = ControllingTerminalOfStatLine(line);
        if (tty != 0 && std::find(terminals.begin(), terminals.end(), tty) == terminals.end()) {
            terminals.push_back(tty);
        }
    }
    return terminals;
}

}  // namespace tarvex
