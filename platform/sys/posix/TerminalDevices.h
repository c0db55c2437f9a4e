// What the kernel says about a terminal device: which driver class it
// belongs to (from the kernel's table of terminal drivers), which names the
// kernel gives its terminals, and whether some session holds it as its
// controlling terminal (from the processes' status). Kept apart from the
// port list because it reads the kernel's process and driver tables, not
// the device registry.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

// One line of the kernel's terminal driver table (/proc/tty/drivers): the
// device name prefix, the major number, the range of minors and the type
// ("serial", "pty:slave", "console", "system:...").
struct TerminalDriver {
    std::string name;
    std::string prefix;  // "/dev/ttyUSB", "/dev/pts", ...
    unsigned major = 0;
    unsigned minorFirst = 0;
    unsigned minorLast = 0;
    std::string type;
};

// Parses the table's text; lines that do not have its shape are skipped.
[[nodiscard]] std::vector<TerminalDriver> ParseTerminalDrivers(std::string_view text);

// The table of the running kernel, read from `procFolder`/tty/drivers.
[[nodiscard]] std::vector<TerminalDriver> ReadTerminalDrivers(const std::string& procFolder);

// True when `device` belongs to a driver that carries a serial line: a
// serial port (UART, USB adapter, modem) or the terminal side of a
// pseudo-terminal. Virtual consoles, the console and terminal aliases and
// pseudo-terminal masters are not serial lines.
[[nodiscard]] bool IsSerialLineDevice(dev_t device, const std::vector<TerminalDriver>& drivers);

// True when `device` is the terminal side of a pseudo-terminal: a line that
// any local user can create, so whose owner tells whose it is.
[[nodiscard]] bool IsPseudoTerminalDevice(dev_t device, const std::vector<TerminalDriver>& drivers);

// True when `name` is one the kernel gives, or could give, to a terminal:
// it starts with "tty" or with the device name of a driver in the table
// ("ttyUSB0", "pts", "rfcomm0" while that driver is loaded).
[[nodiscard]] bool IsKernelTerminalName(std::string_view name,
                                        const std::vector<TerminalDriver>& drivers);

// The controlling terminals of the sessions that can be seen in
// `procFolder`: a shell's, a login's, a console's. Such a terminal belongs to
// a session and is no serial line. Only the sessions' leaders are read for it
// (a process whose pid is its session id): the kernel gives a session its
// terminal through the leader and takes it from the whole session when the
// leader ends. A process whose leader lies outside this pid namespace
// (session id 0) is read too. The scan still opens every process's status:
// the kernel tells a terminal's session only to the session itself.
[[nodiscard]] std::vector<dev_t> ControllingTerminals(const std::string& procFolder);

// True when `device` is the controlling terminal of a session seen in
// `procFolder`, by the same rule; the scan ends at the first such session.
[[nodiscard]] bool IsControllingTerminal(dev_t device, const std::string& procFolder);

// The fields of one /proc/<pid>/stat line that tell a session's terminal.
struct StatSession {
    long long pid = 0;
    long long session = 0;
    dev_t tty = 0;  // 0: none
};

// Parses one /proc/<pid>/stat line (or its beginning, up to the tty field);
// nothing when it does not have the shape.
[[nodiscard]] std::optional<StatSession> ParseStatSession(std::string_view line);

// Parses the tty field of one /proc/<pid>/stat line; 0 when it has none.
[[nodiscard]] dev_t ControllingTerminalOfStatLine(std::string_view line);

// True when the line's process speaks for its session's terminal: the
// session's leader, or a process whose leader this namespace cannot see.
[[nodiscard]] bool SpeaksForSession(const StatSession& process);

}  // namespace tarvex
