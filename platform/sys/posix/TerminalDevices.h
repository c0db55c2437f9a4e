// What the kernel says about a terminal device: which driver class it
// belongs to (from the kernel's table of terminal drivers), which names the
// kernel gives its terminals, and whether some session holds it as its
// controlling terminal (from the processes' status). Kept apart from the
// port list because it reads the kernel's process and driver tables, not
// the device registry.
#pragma once

#include <sys/types.h>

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

// The controlling terminals of every process that can be seen in
// `procFolder` (the tty field of /proc/<pid>/stat): a shell's, a login's,
// a console's. Such a terminal belongs to a session and is no serial line.
[[nodiscard]] std::vector<dev_t> ControllingTerminals(const std::string& procFolder);

// Parses the tty field of one /proc/<pid>/stat line; 0 when it has none.
[[nodiscard]] dev_t ControllingTerminalOfStatLine(std::string_view line);

}  // namespace tarvex
