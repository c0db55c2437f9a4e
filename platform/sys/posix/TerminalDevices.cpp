#include "platform/sys/posix/TerminalDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "platform/posix/UniqueFd.h"
#include "platform/sys/posix/TextFiles.h"

namespace tarvex {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of at most nine digits.
bool ParseSmallNumber(std::string_view text, unsigned& value) {
    if (!IsNumber(text) || text.size() > 9) {
        return false;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

// "64" or "64-111".
bool ParseMinorRange(std::string_view text, unsigned& first, unsigned& last) {
    const auto dash = text.find('-');
    const std::string_view low = text.substr(0, dash);
    const std::string_view high = dash == std::string_view::npos ? low : text.substr(dash + 1);
    return ParseSmallNumber(low, first) && ParseSmallNumber(high, last) && first <= last;
}

}  // namespace

std::vector<TerminalDriver> ParseTerminalDrivers(std::string_view text) {
    // One driver a line: name, device prefix, major, minors, type.
    std::vector<TerminalDriver> drivers;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::vector<std::string_view> fields = WordsOf(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        TerminalDriver driver;
        if (fields.size() < 5 || !ParseSmallNumber(fields[2], driver.major) ||
            !ParseMinorRange(fields[3], driver.minorFirst, driver.minorLast)) {
            continue;
        }
        driver.name = fields[0];
        driver.prefix = fields[1];
        driver.type = fields[4];
        drivers.push_back(std::move(driver));
    }
    return drivers;
}

std::vector<TerminalDriver> ReadTerminalDrivers(const std::string& procFolder) {
    return ParseTerminalDrivers(ReadTextFile(procFolder + "/tty/drivers").value_or(""));
}

namespace {

bool HasDriverOfType(dev_t device, const std::vector<TerminalDriver>& drivers,
                     std::initializer_list<std::string_view> types) {
    const unsigned deviceMajor = major(device);
    const unsigned deviceMinor = minor(device);
    return std::any_of(drivers.begin(), drivers.end(), [&](const TerminalDriver& d) {
        return std::find(types.begin(), types.end(), d.type) != types.end() &&
               d.major == deviceMajor && deviceMinor >= d.minorFirst && deviceMinor <= d.minorLast;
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

namespace {

// Skips the spaces at `at`, then reads one field: a number into `value`
// (when given) or, without one, any word. False when there is none.
bool NextField(std::string_view text, std::size_t& at, long long* value) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end == at) {
        return false;
    }
    if (value != nullptr) {
        const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, *value);
        if (error != std::errc() || stop != text.data() + end) {
            return false;
        }
    }
    at = end;
    return true;
}

}  // namespace

std::optional<StatSession> ParseStatSession(std::string_view line) {
    // "pid (comm) state ppid pgrp session tty_nr ...": the command may hold
    // spaces and parentheses, so the fields are counted from the last ')'.
    // Every field after the command is a number, so a line cut after the
    // tty field still finds the command's own ')'.
    const auto close = line.rfind(')');
    const auto open = line.find(" (");
    if (close == std::string_view::npos || open == std::string_view::npos || open > close) {
        return std::nullopt;
    }
    StatSession process;
    std::size_t at = 0;
    const std::string_view pid = line.substr(0, open);
    const std::string_view rest = line.substr(close + 1);
    std::size_t pidAt = 0;
    long long ignored = 0;
    long long tty = 0;
    if (!NextField(pid, pidAt, &process.pid) || !NextField(rest, at, nullptr) ||
        !NextField(rest, at, &ignored) || !NextField(rest, at, &ignored) ||
        !NextField(rest, at, &process.session) || !NextField(rest, at, &tty)) {
        return std::nullopt;
    }
    // The kernel encodes the number as glibc's 32-bit dev_t layout does.
    process.tty = tty > 0 ? static_cast<dev_t>(static_cast<unsigned long long>(tty)) : 0;
    return process;
}

dev_t ControllingTerminalOfStatLine(std::string_view line) {
    const auto process = ParseStatSession(line);
    return process ? process->tty : 0;
}

bool SpeaksForSession(const StatSession& process) {
    return process.session == process.pid || process.session == 0;
}

namespace {

// Enough of /proc/<pid>/stat to reach the tty field: the pid, a command of
// at most 64 bytes and four numbers.
constexpr std::size_t kStatHead = 256;

// The beginning of <folder>/<pid>/stat, read with one system call into
// `buffer`; empty when the process has ended meanwhile.
std::string_view ReadStatHead(int folder, const char* pid, char (&buffer)[kStatHead]) {
    char path[32];
    const int length = std::snprintf(path, sizeof path, "%s/stat", pid);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) {
        return {};
    }
    int fd;
    do {
        fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return {};
    }
    const UniqueFd file(fd);
    ssize_t got;
    do {
        got = ::read(file.Get(), buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? std::string_view(buffer, static_cast<std::size_t>(got)) : std::string_view();
}

// Calls `found` with the terminal of every session seen in `procFolder`
// (see SpeaksForSession) until it returns false.
template <typename Found>
void ForEachSessionTerminal(const std::string& procFolder, Found found) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(procFolder.c_str()));
    if (!dir) {
        return;
    }
    const int folder = ::dirfd(dir.get());
    char buffer[kStatHead];
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsNumber(entry->d_name)) {
            continue;
        }
        const auto process = ParseStatSession(ReadStatHead(folder, entry->d_name, buffer));
        if (process && process->tty != 0 && SpeaksForSession(*process) && !found(process->tty)) {
            return;
        }
    }
}

}  // namespace

std::vector<dev_t> ControllingTerminals(const std::string& procFolder) {
    std::vector<dev_t> terminals;
    ForEachSessionTerminal(procFolder, [&](dev_t tty) {
        if (std::find(terminals.begin(), terminals.end(), tty) == terminals.end()) {
            terminals.push_back(tty);
        }
        return true;
    });
    return terminals;
}

bool IsControllingTerminal(dev_t device, const std::string& procFolder) {
    bool held = false;
    ForEachSessionTerminal(procFolder, [&](dev_t tty) {
        held = tty == device;
        return !held;
    });
    return held;
}

}  // namespace tarvex
