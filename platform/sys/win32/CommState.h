// The port's settings block (DCB) and the plain line settings, both ways.
// Kept apart from SerialPort so that the mapping, which decides every field
// the line runs with, is tested on its own, without a port.
#pragma once

#include "platform/WindowsHeaders.h"

#include "platform/sys/LineSettings.h"

namespace tarvex {

// The line as the block describes it. DTR or RTS count as raised unless
// their control is "disable"; a handshake on either counts as flow control.
[[nodiscard]] LineSettings LineSettingsOf(const DCB& dcb);

// Changes the fields that LineSettings names in a block as the port reported
// it, and those that would change or hold back bytes: binary mode, no null
// stripping, no replacement of bytes received with an error, no stop of all
// I/O after an error. Every other field (XON/XOFF limits and characters, the
// end-of-file and event characters, ...) keeps its value. Without flow
// control every kind is switched off (CTS, DSR, DSR sensitivity, XON/XOFF
// both ways); with it, RTS/CTS handshaking is used and `rts` is ignored.
void ApplyLineSettings(DCB& dcb, const LineSettings& settings);

[[nodiscard]] bool HasFlowControl(const DCB& dcb);

}  // namespace tarvex
