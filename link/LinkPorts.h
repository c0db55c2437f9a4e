// Where the link finds its ports and which line it runs on them: the
// system's ports under this program's name (see platform/sys/SystemPorts.h
// for what a backend lists, opens and watches) and the engine controller's
// line settings.
#pragma once

#include "link/PortListReader.h"
#include "platform/sys/LineSettings.h"
#include "platform/sys/SystemPorts.h"

namespace tarvex {

// The name under which the link's ports are found where the system keeps
// ports per program (the virtual ports folder on Linux).
inline constexpr std::string_view kLinkProgramName = "tarvex";

// The system's sources for this program.
[[nodiscard]] PortSources LinkPortSources();

// The first kMaxListedPorts names of the system's list for this program, in
// its order; nothing when there is no source at all. Slow where the system
// looks through its processes (see PortListReader.h).
[[nodiscard]] PortNames ReadLinkPorts();

// The line of the engine controller: 9600 baud, 8 data bits, no parity, two
// stop bits, DTR and RTS off, no flow control. Applied to a port, every
// byte passes unchanged and everything else stays as the port reported it.
void ConfigureLinkLine(LineSettings& settings);

}  // namespace tarvex
