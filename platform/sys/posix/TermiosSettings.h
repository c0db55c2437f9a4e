// Line settings of a serial device through termios and the modem-control
// ioctls. Separate from SerialPort so that the settings block can be read,
// changed field by field and applied, like any settings record, and tested
// on its own.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/sys/LineSettings.h"

namespace tarvex {

// The settings block as read from a port: the termios record plus the modem
// control lines, where the device has them (a pseudo-terminal has none).
struct TerminalSettings {
    termios tio{};
    bool hasModemLines = false;
    int modemLines = 0;  // TIOCM_* bits
};

// Reads the current settings of the terminal `fd`. False when `fd` is not a
// terminal or the device has gone.
[[nodiscard]] bool ReadLineSettings(int fd, TerminalSettings& settings);

// Applies `settings` at once, then the modem lines when the device has them.
// False when the terminal refuses the record or does not keep the character
// format and speed that were asked for.
[[nodiscard]] bool ApplyLineSettings(int fd, const TerminalSettings& settings);

// Field changes; each touches only what its name says. SetBaudRate accepts
// the standard rates only and returns false for any other.
[[nodiscard]] bool SetBaudRate(TerminalSettings& settings, unsigned baud);
// False for a format that termios cannot express (mark or space parity, one
// and a half stop bits, fewer than 5 or more than 8 data bits).
[[nodiscard]] bool SetCharacterFormat(TerminalSettings& settings, int dataBits, Parity parity,
                                      StopBits stopBits);
void SetModemLine(TerminalSettings& settings, int line, bool on);
void DisableFlowControl(TerminalSettings& settings);

// Every byte value passes unchanged in both directions: no echo, no
// canonical mode, no signals, no CR/NL mapping, no XON/XOFF, no stripping,
// no break or parity marking. The receiver is enabled and modem status is ignored.
void MakeByteTransparent(TerminalSettings& settings);

// The plain line settings into the block: speed, character format, DTR and
// RTS, flow control (RTS/CTS when asked for, none of any kind otherwise),
// and always byte transparency. Everything else stays as read. False when
// the speed or the format cannot be set.
[[nodiscard]] bool ApplyLineToTerminal(TerminalSettings& settings, const LineSettings& line);

// The plain line settings that the block describes. A device without modem
// lines reports DTR and RTS as off.
[[nodiscard]] LineSettings LineOfTerminal(const TerminalSettings& settings);

}  // namespace tarvex
