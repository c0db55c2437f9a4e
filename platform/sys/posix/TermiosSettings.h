// Line settings of a serial device through termios and the modem-control
// ioctls. Separate from SerialPort so that the settings block can be read,
// changed field by field and applied, like any settings record, and tested
// on its own.
#pragma once

#include <termios.h>

#include <cstdint>

// The settings block as read from a port: the termios record plus the modem
// control lines, where the device has them (a pseudo-terminal has none).
struct LineSettings {
    termios tio{};
    bool hasModemLines = false;
    int modemLines = 0;  // TIOCM_* bits
};

enum class Parity { None, Odd, Even };

// Reads the current settings of the terminal `fd`. False when `fd` is not a
// terminal or the device has gone.
[[nodiscard]] bool ReadLineSettings(int fd, LineSettings& settings);

// Applies `settings` at once, then the modem lines when the device has them.
// False when the terminal refuses the record or does not keep the character
// format and speed that were asked for.
[[nodiscard]] bool ApplyLineSettings(int fd, const LineSettings& settings);

// Field changes; each touches only what its name says. SetBaudRate accepts
// the standard rates only and returns false for any other.
[[nodiscard]] bool SetBaudRate(LineSettings& settings, unsigned baud);
void SetCharacterFormat(LineSettings& settings, int dataBits, Parity parity, int stopBits);
void SetModemLine(LineSettings& settings, int line, bool on);
void DisableFlowControl(LineSettings& settings);

// Every byte value passes unchanged in both directions: no echo, no
// canonical mode, no signals, no CR/NL mapping, no XON/XOFF, no stripping,
// no break or parity marking. The receiver is enabled and modem status is ignored.
void MakeByteTransparent(LineSettings& settings);
